#pragma once

#include "hrtf/HrtfExtraction.h"
#include "hrtf/Verdict.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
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
        ormalix::hrtf::Verdict verdict;
        ormalix::hrtf::VerdictFigures figures;
        juce::File report;                  // the folder of the report beside the SOFA file
        juce::StringArray leftOut;          // "12 taken while the head turned too fast", most first
        juce::File measurementWav;          // the recording it was computed from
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

    // What is being done now ("Finding the chirps"); empty before the first report.
    juce::String stage() const;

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
    mutable std::mutex stageLock;
    juce::String currentStage;
    std::mutex outcomeLock;
    std::optional<Outcome> outcome;
};

// The report's folder beside a SOFA file: "OrmalixHRTF-report" beside "OrmalixHRTF.sofa".
juce::File reportFolderFor (const juce::File& sofa);

// What step 6 says of an outcome: first line the verdict, then its reasons, what to do next (or
// what to redo), where the file and its report are, the coverage (and, given step 4's figure for
// the same recording, why they differ), the setup as found and the warnings not said already; or,
// for a failure, what went wrong and that the archive is kept. pathText shows a file's path (the
// wizard wraps it at its separators); by default the full path.
juce::String hrtfOutcomeText (const HrtfComputation::Outcome& outcome, std::optional<double> stepFourCoveragePercent = std::nullopt,
                              const std::function<juce::String (const juce::File&)>& pathText = {});
