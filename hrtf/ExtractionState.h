#pragma once

#include "Equalisation.h"
#include "HeadTrajectory.h"
#include "HrirWindow.h"
#include "HrtfExtraction.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ormalix::hrtf
{
// Every chirp's deconvolved direct sound in one recording.
struct FoundChirps
{
    std::vector<ChirpSound> sounds;
    std::vector<double> timesSeconds;   // start of the direct sound in the recording
    double periodSeconds = 0.0;
};

// The one window every HRIR and the system response are cut with, in samples of the recording.
struct HrirCut
{
    int lead = 0;             // before the onset
    int length = 0;           // lead plus the reflection-free time
    int fade = 0;
    int taps = 0;             // padded to
};

// A chirp that passed: its cut, equalised sound and interaural time difference.
struct KeptChirp
{
    size_t record = 0;        // index into result.chirps
    CutHrir cut;
    double itdSeconds = 0.0;
};

// What the stages hand on to one another. A stage reads what earlier ones filled, fills its
// own part and returns false to end the chain (after fail() or when report() was told to stop).
struct ExtractionState
{
    ExtractionState (const ExtractionInputs& in, Progress callback) : inputs (in), progress (std::move (callback)) {}

    const ExtractionInputs& inputs;
    Progress progress;

    std::unique_ptr<juce::AudioFormatReader> measurement, systemResponse;
    std::optional<HeadTrajectory> trajectory;
    FoundChirps measured, reference;
    HrirCut window;
    std::optional<Equalisation> equalisation;
    std::vector<KeptChirp> kept;
    std::vector<Hrir> hrirs;          // at the output rate, before nearby directions are combined
    ExtractionResult result;

    double rate() const { return measurement != nullptr ? measurement->sampleRate : 0.0; }
    double recordingSeconds() const { return (double) measurement->lengthInSamples / rate(); }

    // Passes progress on; false (and the result marked stopped) when asked to stop.
    bool report (double fraction, const juce::String& stage)
    {
        if (! progress || progress (fraction, stage))
            return true;
        result.stopped = true;
        return false;
    }

    // Always false, so that a stage can `return state.fail (...)`.
    bool fail (std::string error)
    {
        result.error = std::move (error);
        return false;
    }

    // Adds a warning as a sentence: capital first letter, full stop at the end.
    void warn (std::string sentence)
    {
        if (sentence.empty())
            return;
        sentence[0] = (char) std::toupper ((unsigned char) sentence[0]);
        if (sentence.back() != '.')
            sentence += '.';
        result.warnings.push_back (std::move (sentence));
    }
};
} // namespace ormalix::hrtf
