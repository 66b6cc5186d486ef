#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace ormalix::sim
{
// The file the loudspeaker's music player plays: the program's chirp, repeated every `period`
// seconds after `leadSeconds` of silence, the same on both channels, 16-bit at 48000 Hz.
struct StimulusOptions
{
    double period = 0.25;        // 0.1 to 1 s
    double leadSeconds = 5.0;    // silence before the first chirp
    double minutes = 20.0;       // whole length: a 15-minute measurement and time to start it

    static constexpr double sampleRate = 48000.0;
    static constexpr double peak = 0.7079457843841379;  // -3 dBFS

    int64_t totalFrames() const;
    int periodFrames() const;
    int leadFrames() const;
};

// Sample `frame` of the stimulus (either channel), before 16-bit rounding.
float stimulusSample (const StimulusOptions& options, int64_t frame);

// Writes the file beside `target` and renames it there; on failure nothing is left and `error`
// says why in one line.
bool writeStimulusFile (const juce::File& target, const StimulusOptions& options, juce::String& error);
} // namespace ormalix::sim
