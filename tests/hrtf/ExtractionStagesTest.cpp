/*
 * Tests three extraction stages on their own with tables of cases. alignToTrain moves onset bins
 * that stray from a regular train of chirps. chirpVerdict picks the first reason to leave a chirp
 * out. noChirpUsedError turns those reasons into one message.
 */
#include "hrtf/ExtractionStages.h"

#include <gtest/gtest.h>

using namespace ormalix;

// A chirp whose strongest bin is a reflection lies off its neighbours' grid and is put back on
// it; a chirp on the grid, or with too few neighbours to tell, is left alone.
TEST (ExtractionStages, AlignToTrainMovesOnlyWhatLiesOffTheGrid)
{
    struct Case
    {
        const char* what;
        std::vector<juce::int64> bins, expected;
    };
    // The spacing is 250 bins. 753 is three bins off and goes back to 750, while 752 is two off
    // and stays. A gap in the train still lets 1003 return to 1000. With only four bins, 507
    // cannot be judged and stays.
    const Case cases[] = {
        { "on the grid", { 0, 250, 500, 750, 1000, 1250, 1500 }, { 0, 250, 500, 750, 1000, 1250, 1500 } },
        { "one reflection 3 ms late", { 0, 250, 500, 753, 1000, 1250, 1500 }, { 0, 250, 500, 750, 1000, 1250, 1500 } },
        { "within two bins stays", { 0, 250, 500, 752, 1000, 1250, 1500 }, { 0, 250, 500, 752, 1000, 1250, 1500 } },
        { "a missing slot", { 0, 250, 750, 1003, 1250, 1500 }, { 0, 250, 750, 1000, 1250, 1500 } },
        { "too few neighbours", { 0, 250, 507, 750 }, { 0, 250, 507, 750 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (hrtf::alignToTrain (c.bins, 250.0), c.expected) << c.what;
}

// The first reason that applies is the one given.
TEST (ExtractionStages, ChirpVerdictGivesTheFirstReasonThatApplies)
{
    const hrtf::ExtractionInputs limits;   // 50 degrees/s, 10 dB
    hrtf::ChirpCircumstances fine;
    fine.timeSeconds = 10.0;
    // The window opens leadSeconds before timeSeconds. At 0.0003 s it would start before the
    // recording. At 59.95 s the 0.1 s chirp would end at 60.05 s, past the 60 s recording.
    fine.leadSeconds = 0.0005;
    fine.chirpSeconds = 0.1;
    fine.recordingSeconds = 60.0;
    fine.logSeconds = 60.0;
    fine.turnSpeedDegPerSec = 20.0;
    fine.snrDb = 30.0;

    struct Case
    {
        const char* what;
        void (*change) (hrtf::ChirpCircumstances&);
        hrtf::LeftOutReason expected;
    };
    // "fast and noisy" shows the turn speed is tested before the SNR. "at the limits" shows 50
    // degrees/s and 10 dB themselves still pass.
    const Case cases[] = {
        { "fine", [] (hrtf::ChirpCircumstances&) {}, hrtf::LeftOutReason::none },
        { "window before the start", [] (hrtf::ChirpCircumstances& c) { c.timeSeconds = 0.0003; }, hrtf::LeftOutReason::cutByRecordingEnds },
        { "chirp past the end", [] (hrtf::ChirpCircumstances& c) { c.timeSeconds = 59.95; }, hrtf::LeftOutReason::cutByRecordingEnds },
        { "after the log", [] (hrtf::ChirpCircumstances& c) { c.logSeconds = 9.0; }, hrtf::LeftOutReason::afterLogEnd },
        { "turning fast", [] (hrtf::ChirpCircumstances& c) { c.turnSpeedDegPerSec = 51.0; }, hrtf::LeftOutReason::turnedTooFast },
        { "noisy", [] (hrtf::ChirpCircumstances& c) { c.snrDb = 9.9; }, hrtf::LeftOutReason::poorSnr },
        { "fast and noisy", [] (hrtf::ChirpCircumstances& c) { c.snrDb = 3.0; c.turnSpeedDegPerSec = 80.0; }, hrtf::LeftOutReason::turnedTooFast },
        { "at the limits", [] (hrtf::ChirpCircumstances& c) { c.snrDb = 10.0; c.turnSpeedDegPerSec = 50.0; }, hrtf::LeftOutReason::none },
    };
    for (const auto& c : cases)
    {
        auto chirp = fine;
        c.change (chirp);
        const auto reason = hrtf::chirpVerdict (chirp, limits);
        EXPECT_EQ (reason, c.expected) << c.what;
        // Only LeftOutReason::none has empty words; every other reason must describe itself.
        EXPECT_EQ (std::string (hrtf::leftOutReasonWords (reason)).empty(), reason == hrtf::LeftOutReason::none) << c.what;
    }
}

TEST (ExtractionStages, NoChirpUsedCountsTheReasons)
{
    std::vector<hrtf::ChirpRecord> chirps (5);
    chirps[0].reason = chirps[1].reason = chirps[2].reason = hrtf::LeftOutReason::poorSnr;
    chirps[3].reason = hrtf::LeftOutReason::turnedTooFast;
    chirps[4].reason = hrtf::LeftOutReason::cutByRecordingEnds;
    // All five chirps count in the total. Only the poor-SNR and fast-turn groups are named, and
    // the chirp cut by the recording's ends is not.
    EXPECT_EQ (hrtf::noChirpUsedError (chirps),
               "none of the 5 chirps could be used: 3 with a poor signal-to-noise ratio, 1 taken while the head turned too fast");
}
