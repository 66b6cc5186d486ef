// What the wizard leaves on disk for the HRTF to be computed from: each measurement's own log,
// a card that comes back after being pulled out, and words when a log could not be written.
#include <gtest/gtest.h>

#include "WizardHarness.h"
#include "support/DiskStall.h"
#include "support/WavFrames.h"
#include "files/FilesTestSupport.h"
#include "archive/ArchiveGlobals.h"
#include "wizard/WizardTexts.h"

#include <fstream>
#include <string>
#include <vector>

using ormalix::test::WizardHarness;

namespace
{
// The host times (first column, in microseconds as the log stores them) of a log's lines.
std::vector<double> logTimes (const juce::File& csv)
{
    std::vector<double> times;
    std::ifstream in (csv.getFullPathName().toStdString());
    std::string text;
    while (std::getline (in, text))
        times.push_back (std::stod (text));
    return times;
}

// The host time now, in the log's form.
double logTimeNow()
{
    return (double) (float) std::fmod (juce::Time::getMillisecondCounterHiRes(), 100000000.0) * 1000.0;
}

// Feeds `lines` still tracker lines through the wizard's own decoder, one read each, as 15 minutes
// of a 100 Hz tracker would arrive.
void feedTrackerLines (ormalix::test::WizardScreen& mc, int lines, double& trackerTimeUs)
{
    const std::lock_guard<std::mutex> lock (mtx);
    for (int i = 0; i < lines; ++i)
    {
        trackerTimeUs += 10000.0;
        const auto text = juce::String (trackerTimeUs, 0) + ",0,0,-1000,0,0,0,30,0,-40,\r\n";
        mc.bridge.imu.getQuaternion (text);
    }
}

// float keeps about 8 ms at these magnitudes.
constexpr double timeSlackUs = 20000.0;
} // namespace

TEST (MeasurementData, EveryMeasurementLogHoldsOnlyItsOwnSamples)
{
    WizardHarness h (true, true);
    auto mc = h.screen();
    h.click (mc.stepButton4);
    ASSERT_TRUE (mc.measurementButton.isVisible()) << mc.notFoundPanel.getText();

    // An attempt aborted after a moment, then a second one: the second log starts with the second.
    h.click (mc.measurementButton);
    ormalix::test::pumpMessagesFor (1200);
    h.click (mc.measurementButton);
    ormalix::test::pumpMessagesFor (300);
    const double secondStart = logTimeNow();
    h.click (mc.measurementButton);
    ormalix::test::pumpMessagesFor (1200);
    h.click (mc.measurementButton);

    const auto first = logTimes (h.documents().getChildFile ("OrmalixMeasurement.csv"));
    const auto second = logTimes (h.documents().getChildFile ("OrmalixMeasurement(2).csv"));
    ASSERT_GT (first.size(), 40u);   // the simulated tracker streams about 100 lines a second
    ASSERT_GT (second.size(), 40u);
    EXPECT_LT (first.back(), secondStart);
    EXPECT_GE (second.front(), secondStart - timeSlackUs);

    // Three full-length measurements, 15 minutes of tracker lines each: every log is complete and
    // holds nothing from before its start (180000 columns hold two such measurements, not three).
    double trackerTimeUs = 1.0e9;
    for (int k = 3; k <= 5; ++k)
    {
        const double start = logTimeNow();
        h.click (mc.measurementButton);
        ASSERT_TRUE (mc.recorder.isRecording());
        // One line more than the log keeps (it drops its last): a fragment the terminal left in the
        // decoder joins the first fed line into one too long to be a line, and both are dropped.
        feedTrackerLines (mc, 90002, trackerTimeUs);
        h.now += 900050;
        h.tick (0);
        ASSERT_FALSE (mc.measurementButton.getToggleState());

        const auto log = logTimes (h.documents().getChildFile ("OrmalixMeasurement(" + juce::String (k) + ").csv"));
        EXPECT_GE (log.size(), 90000u) << "measurement " << k;
        EXPECT_LT (log.size(), 90100u) << "measurement " << k;   // the fed lines and a few from the terminal
        if (! log.empty())
        {
            EXPECT_GE (log.front(), start - timeSlackUs) << "measurement " << k;
        }
    }
}

TEST (MeasurementData, SoundLostToAHeldUpDiskIsSilenceOfItsLengthAndTheStepSaysHowMuch)
{
    WizardHarness h (false, true);
    auto mc = h.screen();
    h.click (mc.stepButton5);
    const auto blocksBefore = mc.recorder.recordedBlocks.load();

    h.card->setSpeed (0.0);   // as fast as it goes: the recorder's buffer fills within moments
    {
        ormalix::test::DiskStall stall (mc.recorder.diskThread);
        h.click (mc.systemResponseButton);
        ASSERT_TRUE (mc.recorder.isRecording());
        ASSERT_TRUE (ormalix::test::pumpMessagesUntil ([&] { return mc.recorder.lostFrames.load() > 48000; }, 30000));
        EXPECT_FALSE (mc.notFoundPanel.isVisible());   // said once the recording ends
    }
    h.card->setSpeed (4.0);
    ormalix::test::pumpMessagesFor (500);
    h.click (mc.systemResponseButton);
    ASSERT_FALSE (mc.recorder.isRecording());

    EXPECT_TRUE (mc.notFoundPanel.isVisible());
    EXPECT_FALSE (mc.instructionPanel5.isVisible());
    EXPECT_EQ (mc.notFoundPanel.getText(), WizardTexts::soundLost (mc.recorder.lostSeconds(), "'step5'"));
    EXPECT_GT (mc.recorder.lostSeconds(), 1.0);

    const auto blocks = (int64_t) (mc.recorder.recordedBlocks.load() - blocksBefore);
    EXPECT_EQ (ormalix::test::framesTheFrameworkReads (h.documents().getChildFile ("OrmalixCalibration.wav")), blocks * 2048);
}

TEST (MeasurementData, ALogThatCouldNotBeWrittenIsSaidInStep4AndTheArchiveWarnsOfTheOlderOne)
{
    WizardHarness h (true, true);
    auto mc = h.screen();
    h.click (mc.stepButton4);
    ASSERT_TRUE (mc.measurementButton.isVisible()) << mc.notFoundPanel.getText();

    // A first measurement with its log.
    h.click (mc.measurementButton);
    ormalix::test::pumpMessagesFor (500);
    h.click (mc.measurementButton);
    ASSERT_TRUE (h.documents().getChildFile ("OrmalixMeasurement.csv").existsAsFile());
    EXPECT_FALSE (mc.notFoundPanel.isVisible());
    ormalix::test::pumpMessagesFor (50);   // the next recording is born in a later millisecond

    // A second one whose log does not fit on the disk (its recording does).
    h.click (mc.measurementButton);
    double trackerTimeUs = 1.0e9;
    feedTrackerLines (mc, 20000, trackerTimeUs);   // about 2 MB of log
    {
        ormalix::test::FileSizeLimit full (1000000);
        h.click (mc.measurementButton);
    }
    EXPECT_FALSE (h.documents().getChildFile ("OrmalixMeasurement(2).csv").exists());
    EXPECT_TRUE (h.documents().getChildFile ("OrmalixMeasurement(2).wav").existsAsFile());
    EXPECT_TRUE (mc.notFoundPanel.isVisible());
    EXPECT_FALSE (mc.instructionPanel4.isVisible());
    EXPECT_EQ (mc.notFoundPanel.getText(), WizardTexts::logNotWritten (h.documents().getFullPathName()));

    // Step 6 pairs the new recording with the older log, and says so.
    h.click (mc.stepButton5);
    h.click (mc.systemResponseButton);
    ormalix::test::pumpMessagesFor (300);
    h.click (mc.systemResponseButton);
    h.click (mc.stepButton6);
    h.click (mc.archiveButton);
    EXPECT_EQ (imuRecordingToZip, h.documents().getChildFile ("OrmalixMeasurement.csv"));
    EXPECT_TRUE (mc.archiveReportPanel.getText().endsWith (WizardTexts::logOlderThanRecording (imuRecordingToZip.getFullPathName())))
        << mc.archiveReportPanel.getText();
    EXPECT_EQ (mc.archiveReportPanel.findColour (juce::TextEditor::textColourId), juce::Colours::orange);
    ASSERT_TRUE (ormalix::test::pumpMessagesUntil ([&] { return ! mc.wizard.isBuildingArchive(); }, 20000));
}
