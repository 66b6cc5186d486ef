// A whole measurement at its real length: the wizard in a window with the real clock, the
// simulated head tracker on a pseudo-terminal and the simulated card in the shared device
// manager, for 15 minutes of measurement, 30 seconds of system response and the archive.
// About 17 minutes; labelled "long" and left out of the default test command.
#include <gtest/gtest.h>

#include "support/LittleEndian.h"
#include "support/RunCommand.h"
#include "support/XvfbWindowAtoms.h"
#include "wizard/WizardHarness.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace ormalix::test;

namespace
{
// The room without noise repeats itself exactly every stimulus period, so a dropped or repeated
// block anywhere in a recording shows as a frame that differs from the one a period earlier.
constexpr int periodFrames = 12000; // 0.25 s at 48 kHz

struct WavContents
{
    int64_t frames = -1;
    int64_t framesOffPeriod = 0; // frames unlike the frame a period earlier
    int peak = 0;
};

WavContents readRecording (const juce::File& wav)
{
    WavContents result;
    juce::MemoryMappedFile map (wav, juce::MemoryMappedFile::readOnly);
    if (map.getData() == nullptr || map.getSize() < 104)
        return result;

    juce::MemoryBlock header (map.getData(), 104);
    if (fourCC (header, 96) != "data" || le32 (header, 100) != map.getSize() - 104)
        return result;

    const auto* frames = reinterpret_cast<const uint32_t*> (static_cast<const char*> (map.getData()) + 104);
    result.frames = (int64_t) le32 (header, 100) / 4;
    for (int64_t i = 0; i < result.frames; ++i)
    {
        if (i >= periodFrames && frames[i] != frames[i - periodFrames])
            ++result.framesOffPeriod;
        const auto left = (int16_t) (frames[i] & 0xffff);
        result.peak = std::max (result.peak, std::abs ((int) left));
    }
    return result;
}

long residentKiB()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stol (line.substr (6));
    return -1;
}

// The card's block count on both sides of the moment the recorder was seen to change: the
// count read just before the last look that found the old state, and just after the first
// look that found the new one. A block counted in neither reading cannot have been missed.
struct Change
{
    int64_t before = 0, after = 0;
    double atMs = 0.0;
    bool seen = false;
};

Change pumpUntilRecorderIs (WizardHarness& h, bool recording, int timeoutMs, const std::function<void()>& meanwhile = {})
{
    Change change;
    change.before = h.card->blocksDelivered();
    change.seen = pumpMessagesUntil ([&]
    {
        const auto count = h.card->blocksDelivered();
        if (h.wizard->getRecorder().isRecording() == recording)
        {
            change.after = h.card->blocksDelivered();
            change.atMs = juce::Time::getMillisecondCounterHiRes();
            return true;
        }
        change.before = count;
        if (meanwhile)
            meanwhile();
        return false;
    }, timeoutMs);
    return change;
}

// Starts a recording with `button` and waits for the wizard to end it by its clock; checks
// that the file holds every frame the card delivered in between, without a gap.
WavContents recordAndCheck (WizardHarness& h, juce::Button& button, const juce::File& wav, double seconds,
                            const std::function<void()>& meanwhile = {})
{
    button.triggerClick();
    const auto started = pumpUntilRecorderIs (h, true, 5000);
    EXPECT_TRUE (started.seen);
    const auto stopped = pumpUntilRecorderIs (h, false, (int) (seconds * 1000.0) + 60000, meanwhile);
    EXPECT_TRUE (stopped.seen);
    const double elapsed = (stopped.atMs - started.atMs) / 1000.0;

    const auto contents = readRecording (wav);
    const int64_t blockFrames = 2048;
    const int64_t fewest = (stopped.before - started.after) * blockFrames;
    const int64_t most = (stopped.after - started.before) * blockFrames;
    std::printf ("[ figures  ] %s: %lld frames in %.3f s; card delivered %lld to %lld frames meanwhile; "
                 "%lld frames off the period; peak %d\n",
                 wav.getFileName().toRawUTF8(), (long long) contents.frames, elapsed, (long long) fewest,
                 (long long) most, (long long) contents.framesOffPeriod, contents.peak);

    EXPECT_GE (contents.frames, fewest) << "frames dropped";
    EXPECT_LE (contents.frames, most) << "frames repeated";
    EXPECT_EQ (contents.frames % blockFrames, 0);
    EXPECT_EQ (contents.framesOffPeriod, 0) << "a gap or a repeat inside the recording";
    EXPECT_GT (contents.peak, 3000) << "the room's chirp is missing";
    // The wizard's clock ends it on time and the card kept pace with the real clock.
    EXPECT_NEAR (elapsed, seconds, 0.5);
    EXPECT_NEAR ((double) contents.frames / 48000.0, elapsed, 0.02 * seconds);
    return contents;
}
} // namespace

TEST (FullLengthRun, AFifteenMinuteMeasurementASystemResponseAndTheArchiveInRealTime)
{
    if (! windowManagerAtoms.available)
        GTEST_SKIP() << "needs an X display";

    WizardHarness h (true, true, false);
    auto mc = h.screen();
    auto room = h.card->getRoom();
    room.noise = 0.0f;
    h.card->setRoom (room);

    h.showInWindow();
    const auto docs = h.documents();

    // Step 2 finds the tracker; the measurement of step 4 runs its 15 minutes.
    h.click (mc.stepButton2);
    ASSERT_TRUE (mc.bridge.connected);
    h.click (mc.stepButton4);
    ASSERT_TRUE (mc.measurementButton.isVisible());

    std::vector<long> resident;   // KiB, every 30 s of the measurement
    auto nextSample = juce::Time::getMillisecondCounterHiRes();
    const auto sampleMemory = [&]
    {
        if (juce::Time::getMillisecondCounterHiRes() < nextSample)
            return;
        resident.push_back (residentKiB());
        nextSample += 30000.0;
    };

    recordAndCheck (h, mc.measurementButton, docs.getChildFile ("OrmalixMeasurement.wav"), 900.0, sampleMemory);
    resident.push_back (residentKiB());

    // Every stored sample but the newest is in the log, and the samples cover the whole
    // measurement without a gap (the bridge decodes at most one sample per read, so the count
    // follows its 10 ms timer rather than the tracker's 100 lines a second).
    const auto stored = numImuData;
    juce::StringArray lines;
    lines.addLines (docs.getChildFile ("OrmalixMeasurement.csv").loadFileAsString().trimEnd());
    EXPECT_EQ ((unsigned) lines.size(), stored - 1);
    int malformed = 0;
    double firstUs = 0.0, previousUs = 0.0, longestGapUs = 0.0;
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto fields = juce::StringArray::fromTokens (lines[i], ",", {});
        malformed += fields.size() != 11 ? 1 : 0;
        const double us = fields[0].getDoubleValue();
        if (i == 0)
            firstUs = us;
        else if (us >= previousUs) // the host time wraps after about 28 hours
            longestGapUs = std::max (longestGapUs, us - previousUs);
        previousUs = us;
    }
    EXPECT_EQ (malformed, 0);
    // The bridge reads on the message thread, which a loaded machine may hold up for a second
    // (1.1 s was seen with four busy processes on two cores); a bridge that stopped shows as minutes.
    EXPECT_LT (longestGapUs, 3.0e6);
    EXPECT_NEAR ((previousUs - firstUs) / 1.0e6, 900.0, 2.0);
    std::printf ("[ figures  ] log: %u samples stored (%.1f a second), longest gap %.0f ms\n", stored,
                 stored / 900.0, longestGapUs / 1000.0);

    // Memory stays flat once the measurement runs: what it needs is allocated at its start.
    ASSERT_GE (resident.size(), 30u);
    const long afterFirstMinute = resident[2];
    const long highest = *std::max_element (resident.begin() + 2, resident.end());
    std::printf ("[ figures  ] resident memory: %ld KiB at the start, %ld KiB after one minute, "
                 "at most %ld KiB later, %ld KiB at the end; %u samples stored\n",
                 resident.front(), afterFirstMinute, highest, resident.back(), stored);
    EXPECT_LT (highest - afterFirstMinute, 16 * 1024) << "memory grows during the measurement";

    h.click (mc.stepButton5);
    ASSERT_TRUE (mc.systemResponseButton.isVisible());
    recordAndCheck (h, mc.systemResponseButton, docs.getChildFile ("OrmalixCalibration.wav"), 30.0);

    h.click (mc.stepButton6);
    h.click (mc.archiveButton);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! mc.zipProgressBar.isVisible(); }, 300000));
    const auto zip = docs.getChildFile ("OrmalixMeasurement.zip");
    ASSERT_TRUE (zip.existsAsFile());
    const auto listing = runCommand ("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                              "assert z.testzip() is None; print(sorted((i.filename, i.file_size) for i in z.infolist()))\" '"
                              + zip.getFullPathName().toStdString() + "'");
    const auto size = [&] (const char* name) { return juce::String (docs.getChildFile (name).getSize()); };
    EXPECT_EQ (juce::String (listing).trim(),
               "[('OrmalixCalibration.wav', " + size ("OrmalixCalibration.wav") + "), ('OrmalixMeasurement.csv', "
                   + size ("OrmalixMeasurement.csv") + "), ('OrmalixMeasurement.wav', " + size ("OrmalixMeasurement.wav") + ")]");
}
