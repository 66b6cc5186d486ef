#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>

namespace ormalix::listen
{
// The impulse responses headphone virtual-surround convolvers read: seven loudspeakers at
// elevation 0, each heard by both ears, fourteen channels in the order these convolvers expect.
struct VirtualSurround
{
    struct Channel
    {
        const char* name;      // "FL-left": the front-left loudspeaker heard by the left ear
        double azimuthDeg;     // counter-clockwise from the front (+ is the listener's left)
        int ear;               // 0 left, 1 right
    };

    static constexpr std::array<Channel, 14> channels { {
        { "FL-left", 30.0, 0 },   { "FL-right", 30.0, 1 },  { "SL-left", 90.0, 0 },   { "SL-right", 90.0, 1 },
        { "BL-left", 135.0, 0 },  { "BL-right", 135.0, 1 }, { "FC-left", 0.0, 0 },    { "FR-right", -30.0, 1 },
        { "FR-left", -30.0, 0 },  { "SR-right", -90.0, 1 }, { "SR-left", -90.0, 0 },  { "BR-right", -135.0, 1 },
        { "BR-left", -135.0, 0 }, { "FC-right", 0.0, 1 },
    } };

    // The fourteen responses of `sofa` at `rateHz` (libmysofa resamples, its loudness normalised);
    // an empty buffer with `error` set to one line when the set cannot be opened.
    static juce::AudioBuffer<float> make (const juce::File& sofa, double rateHz, juce::String& error);
};
} // namespace ormalix::listen
