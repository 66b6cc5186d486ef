/*
 * Runs the whole extraction as a fixed list of stage functions that share one ExtractionState, and
 * turns a left-out chirp's reason into words for display. The stages run in order and the first
 * one to return false ends the run. A run that ends early returns a fresh result holding only the
 * stop flag or the error, while a run that completes returns the state's accumulated result marked
 * ok.
 */
#include "HrtfExtraction.h"

#include "ExtractionStages.h"

#include <algorithm>

namespace ormalix::hrtf
{
const char* leftOutReasonWords (LeftOutReason reason)
{
    switch (reason)
    {
        case LeftOutReason::none: return "";
        case LeftOutReason::cutByRecordingEnds: return "cut off by the start or end of the recording";
        case LeftOutReason::afterLogEnd: return "outside the orientation log";
        case LeftOutReason::turnedTooFast: return "head turned too fast";
        case LeftOutReason::poorSnr: return "poor signal-to-noise ratio";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return "";
}

int ExtractionResult::chirpsUsed() const
{
    return (int) std::count_if (chirps.begin(), chirps.end(), [] (const ChirpRecord& c) { return c.used; });
}

ExtractionResult extractHrtf (const ExtractionInputs& inputs, const Progress& progress)
{
    // Each stage takes the shared state and returns false to end the run.
    static constexpr ExtractionStage stages[] = {
        openRecordings,
        readHeadTrajectory,
        findMeasurementChirps,
        findSystemResponseChirps,
        chooseWindow,
        equaliseBySystemResponse,
        hearChirps,
        findSetupFromSound,
        cutChirps,
        resampleHrirs,
        combineDirections,
        extendLowFrequencyBand,
        fitWholeSphere,
    };

    ExtractionState state (inputs, progress);
    for (const auto stage : stages)
    {
        if (! stage (state))
        {
            // A failed or stopped extraction carries its reason alone, never a part of a result.
            ExtractionResult ended;
            // The error is carried only when the run was not stopped, so a stopped result never
            // has an error text.
            ended.stopped = state.result.stopped;
            if (! ended.stopped)
                ended.error = state.result.error.empty() ? "the extraction ended without a reason" : state.result.error;
            return ended;
        }
    }
    // ok is set before the final report, so the result is complete whatever the callback returns.
    state.result.ok = true;
    state.report (1.0, "Done");
    state.result.stopped = false;   // asked to stop when already done: the result stands
    return std::move (state.result);
}
} // namespace ormalix::hrtf
