#pragma once

#include "hrtf/HrtfExtraction.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <mutex>
#include <optional>

// Step 6's HRTF: the extraction of the archived files and the two SOFA files written from it
// (the whole sphere for renderers, and beside it the measured directions alone), on a thread of
// its own so that the window stays responsive. Quitting asks the extraction to stop and waits for
// it; each file is written under a temporary name and renamed, and both go when either fails, so
// no partial result is left.
class HrtfComputation : private juce::Thread
{
public:
    struct Outcome
    {
        bool ok = false;
        juce::String error;                 // plain words, when !ok
        juce::File sofa;                    // the full-sphere file written, when ok
        juce::File measuredSofa;            // the measured directions alone, beside it
        double coveragePercent = 0.0;
        double sphereCoveragePercent = 0.0;
        double headingCorrectionDeg = 0.0;
        bool headingRefused = false;
        juce::StringArray warnings;         // sentences
        ormalix::hrtf::SetupFindings setup;
        juce::Image coverageMap;
    };

    HrtfComputation();
    ~HrtfComputation() override;

    // Starts on these files, the full-sphere file to get the first free "OrmalixHRTF.sofa" name in
    // folder and the measured one its name with "-measured" ("OrmalixHRTF(2)-measured.sofa").
    // False, changing nothing, while a computation runs.
    bool start (const ormalix::hrtf::ExtractionInputs& inputs, const juce::File& folder);

    bool isRunning() const { return running.load (std::memory_order_acquire); }

    // 0 to 1; the extraction's share ends at 0.95, the file and the map take the rest.
    double progress() const { return fraction.load (std::memory_order_acquire); }

    // The outcome of a computation that has ended, once.
    std::optional<Outcome> takeOutcome();

    // The whole computation on the calling thread (the benchmark's and the thread's).
    static Outcome compute (const ormalix::hrtf::ExtractionInputs& inputs, const juce::File& folder,
                            const ormalix::hrtf::Progress& progress);

private:
    void run() override;

    ormalix::hrtf::ExtractionInputs job;
    juce::File jobFolder;
    std::atomic<bool> running { false };
    std::atomic<double> fraction { 0.0 };
    std::mutex outcomeLock;
    std::optional<Outcome> outcome;
};

// What step 6 says of an outcome: the file's name, the coverage, the heading correction and the
// extraction's warnings; or, for a failure, what went wrong and that the archive is kept.
juce::String hrtfOutcomeText (const HrtfComputation::Outcome& outcome);
