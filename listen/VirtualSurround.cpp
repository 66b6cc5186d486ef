/*
 * Builds one buffer row per entry of channels from the set's response pair at that entry's azimuth
 * and elevation 0, each row taps samples long.
 */
#include "VirtualSurround.h"

#include "HrirLookup.h"

#include <vector>

namespace ormalix::listen
{
juce::AudioBuffer<float> VirtualSurround::make (const juce::File& sofa, double rateHz, juce::String& error)
{
    const auto set = HrirLookup::open (sofa, rateHz, error);
    if (set == nullptr)
        return {};
    const int taps = set->taps();
    juce::AudioBuffer<float> out ((int) channels.size(), taps);
    std::vector<float> left ((size_t) taps), right ((size_t) taps);
    for (size_t c = 0; c < channels.size(); ++c)
    {
        set->filterFor (channels[c].azimuthDeg, 0.0, left.data(), right.data());
        // An ear of 0 keeps the left response; any other value keeps the right.
        out.copyFrom ((int) c, 0, channels[c].ear == 0 ? left.data() : right.data(), taps);
    }
    return out;
}
} // namespace ormalix::listen
