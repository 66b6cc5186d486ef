/*
 * Runs a chirp count of one recording on a background thread and hands its result over once. start
 * stops any running count, clears the old finding and launches a new one; run stores its finding
 * under the lock only if not told to stop, and takeFinding empties it.
 */
#include "StimulusCheck.h"

#include "WizardTexts.h"

StimulusCheck::StimulusCheck() : juce::Thread ("Stimulus check") {}

StimulusCheck::~StimulusCheck()
{
    signalThreadShouldExit();
    waitForThreadToExit (-1);
}

void StimulusCheck::start (const juce::File& recording, int step)
{
    // The count reads in blocks and asks for leave between them, so the wait is short.
    signalThreadShouldExit();
    waitForThreadToExit (-1);
    {
        std::lock_guard<std::mutex> lock (findingLock);
        // A finding left from the previous recording is dropped, so it cannot be taken after this
        // count starts.
        finding.reset();
    }
    job = recording;
    jobStep = step;
    startThread();
}

std::optional<StimulusCheck::Finding> StimulusCheck::takeFinding()
{
    std::lock_guard<std::mutex> lock (findingLock);
    auto taken = std::move (finding);
    finding.reset();
    return taken;
}

void StimulusCheck::run()
{
    auto count = ormalix::hrtf::countChirps (job, [this] (double) { return ! threadShouldExit(); });
    // A count cut short by start or the destructor is dropped rather than reported as too few
    // chirps.
    if (threadShouldExit())
        return;
    std::lock_guard<std::mutex> lock (findingLock);
    finding = Finding { jobStep, job, std::move (count) };
}

juce::String stimulusCheckSentence (const ormalix::hrtf::ChirpCount& count, int step)
{
    if (! count.tooFew())
        return {};
    const auto seconds = juce::String (juce::roundToInt (count.recordedSeconds));
    const juce::String found = count.chirps == 0
        ? "No chirp of the stimulus was found in this recording of " + seconds + " s"
        : "Only " + juce::String (count.chirps) + " chirps of the stimulus were found in this recording of " + seconds
              + " s, where about " + juce::String (count.expected()) + " were expected";
    return found + ": the stimulus may have ended or be too quiet. Restart the player and record this step again (press "
           + WizardTexts::stepName (step) + ").";
}
