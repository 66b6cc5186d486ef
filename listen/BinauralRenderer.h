#pragma once

#include "HrirLookup.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

namespace ormalix::listen
{
// A mono sound put on a moving direction through an HRIR set: the input is cut into frames of
// `frameSamples` that overlap by half under a periodic Hann window (the frames sum to the input
// exactly), each frame is convolved (FFT) with the filter of the direction at its centre, and
// the results are added. Adjacent filters thus cross-fade over a whole frame: no click where
// the direction changes.
struct BinauralRenderer
{
    static constexpr int frameSamples = 512;

    // Where the sound is at `seconds`, head frame.
    using Path = std::function<Eigen::Vector3d (double seconds)>;

    // Stereo (channel 0 left), as long as `mono`; the responses' tails beyond its end are cut.
    static juce::AudioBuffer<float> render (const HrirLookup& set, const std::vector<float>& mono, const Path& path);
};
} // namespace ormalix::listen
