#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace ormalix::listen
{
// A listening preview: the sound on PreviewPath through an HRTF set, optionally followed, after
// a second of silence, by the same through another set; 48 kHz stereo, peak at -1 dBFS.
struct Preview
{
    static constexpr double rateHz = 48000.0;
    static constexpr double gapSeconds = 1.0;
    static constexpr float peakDbfs = -1.0f;
    static constexpr double longestSoundSeconds = 600.0;

    // The first channel of an audio file at rateHz, looped or cut to the path's length, faded
    // in and out over 10 ms; nothing with `error` set to one line when the file is not audio,
    // is empty or lasts longer than longestSoundSeconds.
    static std::optional<std::vector<float>> loadSound (const juce::File& file, juce::String& error);

    // PinkBursts over the path's length.
    static std::vector<float> defaultSound();

    // The preview of `sound` through `hrtf`, then through `compare` when given; an empty buffer
    // with `error` set when a set cannot be opened.
    static juce::AudioBuffer<float> render (const juce::File& hrtf, const std::vector<float>& sound,
                                            const std::optional<juce::File>& compare, juce::String& error);

    // Scales the whole buffer so that its largest sample is at `dbfs`; silence stays silent.
    static void normalisePeak (juce::AudioBuffer<float>& buffer, float dbfs = peakDbfs);
};

// Writes `buffer` as a 32-bit float WAV at `rateHz`, beside `target` under a hidden temporary
// name, renamed when complete, so that a failure leaves no file. Empty on success, else one line.
juce::String writeFloatWav (const juce::AudioBuffer<float>& buffer, double rateHz, const juce::File& target);
} // namespace ormalix::listen
