#pragma once

#include "hrtf/ChirpCount.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <optional>

// Right after a recording of step 4 or 5, its chirps are counted on a thread of its own (a
// 15-minute recording takes about a second), so that the window stays responsive; the wizard's
// timer takes the finding. Quitting stops the count and waits for it.
class StimulusCheck : private juce::Thread
{
public:
    struct Finding
    {
        int step = 0;
        juce::File recording;
        ormalix::hrtf::ChirpCount count;
    };

    StimulusCheck();
    ~StimulusCheck() override;

    // Counts the chirps of `recording`, made in `step`; a count still running is given up.
    void start (const juce::File& recording, int step);

    // The finding of a count that has ended, once.
    std::optional<Finding> takeFinding();

private:
    void run() override;

    juce::File job;
    int jobStep = 0;
    std::mutex findingLock;
    std::optional<Finding> finding;
};

// The orange sentence for a recording with none, or far fewer chirps than its time should hold;
// empty when the count is fine (or could not be made).
juce::String stimulusCheckSentence (const ormalix::hrtf::ChirpCount& count, int step);
