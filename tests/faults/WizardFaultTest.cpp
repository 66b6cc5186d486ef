// Faults while the real wizard works: devices that go away mid-step, a documents folder that
// cannot be written, a disk that fills up. The pass conditions are those a user would notice:
// the step ends, the screen keeps moving, what is on disk stays readable, and the panel says why
// where the wizard has words for it.
#include <gtest/gtest.h>

#include "FaultTestSupport.h"
#include "audio/AudioGlobals.h"
#include "files/FilesTestSupport.h"
#include "headtracker/TrackerTestSupport.h"
#include "support/MessagePump.h"
#include "support/WavFrames.h"
#include "support/WizardScreen.h"
#include "tools/sim/SimulatedSoundCard.h"
#include "tools/sim/TrackerSimulator.h"
#include "wizard/MainComponent.h"
#include "wizard/Settings.h"
#include "wizard/WizardTexts.h"

using namespace ormalix;
using namespace ormalix::test;

namespace
{
constexpr int bytesPerSecond = 48000 * 2 * 2;
constexpr int wavHeaderBytes = 104;
// The longest the message loop may stand still: generous, since the suite runs two tests at a
// time on small machines and under sanitizers; a hang shows as many seconds.
constexpr double maxStallMs = 2000.0;

juce::File documents() { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory); }

// Sample frames the header of a recording admits to (0 when it cannot be read).
int64_t framesInHeader (const juce::File& wav)
{
    juce::MemoryBlock bytes;
    if (! wav.loadFileAsData (bytes) || bytes.getSize() < (size_t) wavHeaderBytes)
        return 0;
    const auto* p = static_cast<const uint8_t*> (bytes.getData()) + 100;
    const uint32_t dataBytes = (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
    return juce::jmin ((int64_t) dataBytes, (int64_t) bytes.getSize() - wavHeaderBytes) / 4;
}

class WizardFaults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetTrackerState();
        card = sim::SimulatedSoundCard::install (audioDeviceManager);
        card.setCard ({});
        card.setRoom ({});
        card.setSpeed (1.0);
        card.setPluggedIn (true);
        ASSERT_TRUE (tracker.start (devices.folder));
    }

    void TearDown() override
    {
        wizard.reset();
        tracker.stop();
        audioDeviceManager.closeAudioDevice();
        pumpPendingMessages();
    }

    // The wizard, pointed at the simulated tracker, its time running `factor` times as fast as
    // the card's (which runs that much faster than real time).
    WizardScreen makeWizard (double factor)
    {
        card.setSpeed (factor);
        const auto base = juce::Time::getMillisecondCounter();
        clock.source = [base, factor]
        {
            return base + (uint32_t) ((juce::Time::getMillisecondCounter() - base) * factor);
        };
        WizardOptions options;
        options.serialDeviceFolder = devices.path();
        options.serialProbeWaitMs = 1000;
        options.clock = clock;
        wizard = std::make_unique<MainComponent> (std::move (options));
        wizard->setSize (1440, 875);
        return WizardScreen (*wizard);
    }

    void click (juce::Button& b)
    {
        wizard->buttonClicked (&b);
        pumpPendingMessages();
    }

    TempDeviceFolder devices;
    sim::SimulatedSoundCard card;
    sim::TrackerSimulator tracker;
    WizardClock clock;
    std::unique_ptr<MainComponent> wizard;
};
} // namespace

TEST_F (WizardFaults, TrackerUnpluggedDuringAMeasurementLetsItRecordToItsEnd)
{
    auto mc = makeWizard (60.0);
    click (mc.stepButton4);
    ASSERT_TRUE (mc.measurementButton.isVisible()) << mc.notFoundPanel.getText();

    const auto blocksAtStart = card.blocksDelivered();
    click (mc.measurementButton);
    ASSERT_TRUE (mc.recorder.isRecording());
    pumpMessagesFor (1500);

    const auto samplesBefore = numImuData;
    const auto blocksAtUnplug = card.blocksDelivered();
    tracker.stop();
    ResponsivenessProbe probe;
    const bool ended = pumpMessagesUntil ([&] { return ! mc.measurementButton.getToggleState(); }, 120000);
    const auto blocksAtEnd = card.blocksDelivered();

    ASSERT_TRUE (ended) << "the measurement never ended";
    EXPECT_FALSE (mc.recorder.isRecording());
    EXPECT_LT (probe.longestGap(), maxStallMs);
    EXPECT_GT (samplesBefore, 0u);

    const auto wav = documents().getChildFile ("OrmalixMeasurement.wav");
    // Sixty times real time is more than a busy machine (or a sanitizer build) can always
    // deliver and write: the recorder's FIFO holds 11 ms of such sound, so a loaded disk thread
    // drops blocks. The file is held to most of what the card delivered; that no frame is lost
    // at the real speed is the full-length run's check.
    const int64_t delivered = (blocksAtEnd - blocksAtStart) * 2048;
    const int64_t beforeUnplug = (blocksAtUnplug - blocksAtStart) * 2048;
    EXPECT_GE (framesInHeader (wav), (int64_t) (0.8 * (double) delivered));
    EXPECT_GT (framesInHeader (wav), 3 * beforeUnplug) << "the recording did not go on after the unplug";
    EXPECT_EQ (framesTheFrameworkReads (wav), framesInHeader (wav));
    EXPECT_TRUE (documents().getChildFile ("OrmalixMeasurement.csv").existsAsFile());
}

TEST_F (WizardFaults, SoundCardPulledOutDuringARecordingEndsItSoonWithWordsAndKeepsTheSound)
{
    // The silence is timed in real seconds (the card's time), so the wizard's clock runs only
    // twice as fast here: the 30-second recording would otherwise end on time first.
    auto mc = makeWizard (2.0);
    click (mc.stepButton5);
    const auto blocksAtStart = card.blocksDelivered();
    click (mc.systemResponseButton);
    ASSERT_TRUE (mc.recorder.isRecording());
    pumpMessagesFor (1000);

    card.setPluggedIn (false);
    const int64_t framesBeforePull = (card.blocksDelivered() - blocksAtStart) * 2048;
    const auto pulledAt = clock.now();
    ResponsivenessProbe probe;
    const bool ended = pumpMessagesUntil ([&] { return ! mc.systemResponseButton.getToggleState(); }, 30000);

    ASSERT_TRUE (ended) << "the recording hung after the card went";
    EXPECT_FALSE (mc.recorder.isRecording());
    EXPECT_LT (probe.longestGap(), maxStallMs);
    // Ended by the silence, before its 30 seconds were up, and the panel says why.
    EXPECT_LT (clock.now() - pulledAt, 20000u);
    EXPECT_TRUE (mc.notFoundPanel.isVisible());
    EXPECT_EQ (mc.notFoundPanel.getText(), WizardTexts::recordingStalled ("'step5'"));
    for (auto* b : { &mc.stepButton1, &mc.stepButton3, &mc.stepButton6 })
        EXPECT_TRUE (b->isEnabled());

    const auto wav = documents().getChildFile ("OrmalixCalibration.wav");
    EXPECT_GE (framesInHeader (wav), framesBeforePull - 2048);
    EXPECT_LE (framesInHeader (wav), framesBeforePull + 2048);
    EXPECT_EQ (framesTheFrameworkReads (wav), framesInHeader (wav));

    // The framework still counts the silent card as running, but the next step press sees that
    // nothing arrives: while the card is out, the step says it is not found.
    click (mc.stepButton4);
    EXPECT_FALSE (mc.measurementButton.isVisible());
    EXPECT_EQ (mc.notFoundPanel.getText(), WizardTexts::devicesNotFound);

    // Plugged back in, the press opens it again and a measurement records. Pulled out during the
    // measurement, it ends after the same few seconds instead of recording 15 minutes of
    // nothing, and keeps its log.
    card.setPluggedIn (true);
    click (mc.stepButton4);
    ASSERT_TRUE (mc.measurementButton.isVisible()) << mc.notFoundPanel.getText();
    click (mc.measurementButton);
    ASSERT_TRUE (mc.recorder.isRecording());
    const auto blocksAtMeasurement = mc.recorder.recordedBlocks.load();
    pumpMessagesFor (1000);
    EXPECT_GT (mc.recorder.recordedBlocks.load() - blocksAtMeasurement, 10u) << "the reopened card records";
    card.setPluggedIn (false);
    const auto startedAt = clock.now();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! mc.measurementButton.getToggleState(); }, 30000));
    EXPECT_LT (clock.now() - startedAt, 20000u);
    EXPECT_EQ (mc.notFoundPanel.getText(), WizardTexts::recordingStalled ("'step4'"));
    EXPECT_FALSE (mc.coverageReportPanel.isVisible()) << "the coverage would cover the reason";
    EXPECT_EQ (mc.measurementButton.getButtonText(), "HRTF Measurement");
    EXPECT_TRUE (documents().getChildFile ("OrmalixMeasurement.csv").existsAsFile());
    EXPECT_GT (framesTheFrameworkReads (documents().getChildFile ("OrmalixMeasurement.wav")), 48000);
    EXPECT_TRUE (mc.stepButton5.isEnabled());

    // And once more for the system response: plugged back, pressed, recorded.
    card.setPluggedIn (true);
    click (mc.stepButton5);
    click (mc.systemResponseButton);
    ASSERT_TRUE (mc.recorder.isRecording());
    pumpMessagesFor (1000);
    click (mc.systemResponseButton);
    EXPECT_GT (framesTheFrameworkReads (documents().getChildFile ("OrmalixCalibration(2).wav")), 48000);
}

TEST_F (WizardFaults, SoundCardPulledOutDuringTheAudioCheckEndsItWithTheNoSoundMessage)
{
    auto mc = makeWizard (2.0);
    click (mc.stepButton3);
    ASSERT_TRUE (mc.checkAudioButton.isVisible()) << mc.audioResultPanel.getText();
    click (mc.checkAudioButton);
    ASSERT_TRUE (mc.checkAudioButton.getToggleState());
    pumpMessagesFor (800);

    card.setPluggedIn (false);
    ResponsivenessProbe probe;
    const bool ended = pumpMessagesUntil ([&] { return ! mc.checkAudioButton.getToggleState(); }, 30000);

    ASSERT_TRUE (ended) << "the audio check hung after the card went";
    EXPECT_LT (probe.longestGap(), maxStallMs);
    EXPECT_EQ (mc.audioResultPanel.getText(), WizardTexts::noSoundFromSoundcard);
    EXPECT_TRUE (mc.checkAudioButton.isEnabled());
    EXPECT_TRUE (mc.stepButton4.isEnabled());

    // Plugged back in and 'step3' pressed, as the message asks: the card is opened again and
    // the check passes.
    card.setPluggedIn (true);
    click (mc.stepButton3);
    ASSERT_TRUE (mc.checkAudioButton.isVisible()) << mc.audioResultPanel.getText();
    click (mc.checkAudioButton);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! mc.checkAudioButton.getToggleState(); }, 30000));
    EXPECT_EQ (mc.audioResultPanel.getText(), "All audio checks have been successfully passed. You are ready to roll! ");
}

TEST_F (WizardFaults, AReadOnlyDocumentsFolderRecordsNothingAndSaysWhy)
{
    // Root writes through permission bits, so a read-only mount stands in where it can.
    std::unique_ptr<PrivateTmpfs> mount;
    if (::geteuid() == 0)
    {
        mount = std::make_unique<PrivateTmpfs> (documents(), 1 << 20, true);
        if (! mount->ok())
            GTEST_SKIP() << "running as root without the right to mount";
    }
    else
    {
        documents().setReadOnly (true, false);
    }

    auto mc = makeWizard (10.0);
    EXPECT_FALSE (documents().getChildFile (settingsFileToWrite).exists());

    click (mc.stepButton4);
    ASSERT_TRUE (mc.measurementButton.isVisible());
    click (mc.measurementButton);
    EXPECT_FALSE (mc.recorder.isRecording());
    EXPECT_FALSE (mc.measurementButton.getToggleState());
    EXPECT_EQ (mc.notFoundPanel.getText(),
               WizardTexts::recordingFileFailed (documents().getFullPathName(), "'step4'"));
    EXPECT_TRUE (mc.stepButton5.isEnabled());

    click (mc.stepButton5);
    click (mc.systemResponseButton);
    EXPECT_FALSE (mc.recorder.isRecording());
    EXPECT_EQ (mc.notFoundPanel.getText(),
               WizardTexts::recordingFileFailed (documents().getFullPathName(), "'step5'"));

    click (mc.stepButton6);
    click (mc.archiveButton);
    pumpMessagesFor (300);
    EXPECT_TRUE (mc.archiveReportPanel.isVisible());
    EXPECT_FALSE (mc.archiveReportPanel.getText().isEmpty());
    EXPECT_EQ (documents().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (WizardFaults, AFullDiskDuringAMeasurementKeepsWhatWasWrittenAndTheOlderFiles)
{
    // A 3 MB disk of its own holds about 15 s of sound. Without the right to mount, the file size
    // limit gives the same failing writes.
    constexpr size_t diskBytes = 3 << 20;
    PrivateTmpfs mount (documents(), diskBytes);
    std::unique_ptr<FileSizeLimit> limit;
    if (! mount.ok())
        limit = std::make_unique<FileSizeLimit> (diskBytes);

    const auto older = documents().getChildFile ("OrmalixCalibration.wav");
    writeBytes (older, 200000, 7);
    juce::MemoryBlock olderBytes;
    ASSERT_TRUE (older.loadFileAsData (olderBytes));

    auto mc = makeWizard (60.0);
    click (mc.stepButton4);
    ASSERT_TRUE (mc.measurementButton.isVisible()) << mc.notFoundPanel.getText();
    click (mc.measurementButton);
    ASSERT_TRUE (mc.recorder.isRecording());

    ResponsivenessProbe probe;
    const bool ended = pumpMessagesUntil ([&] { return ! mc.measurementButton.getToggleState(); }, 120000);
    ASSERT_TRUE (ended);
    EXPECT_LT (probe.longestGap(), maxStallMs);

    const auto wav = documents().getChildFile ("OrmalixMeasurement.wav");
    const auto frames = framesInHeader (wav);
    EXPECT_GT (frames, 5 * 48000) << "less than the disk could hold";
    EXPECT_LE (wavHeaderBytes + frames * 4, (int64_t) diskBytes);
    // The header names exactly the frames that reached the disk, and the framework reads them.
    EXPECT_EQ (wavHeaderBytes + frames * 4, wav.getSize());
    EXPECT_EQ (framesTheFrameworkReads (wav), frames);

    // The archive cannot be written either: it is reported and leaves nothing half-made.
    click (mc.stepButton6);
    click (mc.archiveButton);
    pumpMessagesUntil ([&] { return ! mc.zipProgressBar.isVisible() && mc.archiveReportPanel.getText().isNotEmpty(); }, 60000);
    pumpMessagesFor (300);
    EXPECT_FALSE (mc.archiveReportPanel.getText().isEmpty());

    juce::MemoryBlock after;
    ASSERT_TRUE (older.loadFileAsData (after));
    EXPECT_EQ (after, olderBytes) << "an older recording was changed";
}
