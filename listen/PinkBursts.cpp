#include "PinkBursts.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace ormalix::listen
{
std::vector<float> PinkBursts::make (double rateHz, double seconds, uint32_t seed)
{
    const auto n = (size_t) std::max (0.0, std::round (seconds * rateHz));
    std::vector<float> out (n, 0.0f);

    // White noise through a sum of first-order low-passes whose poles are spread evenly in log
    // frequency: within about 0.5 dB of -3 dB per octave over the audible band.
    juce::Random random ((juce::int64) seed);
    float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    std::vector<float> pink (n);
    for (auto& p : pink)
    {
        const float white = random.nextFloat() * 2.0f - 1.0f;
        b0 = 0.99886f * b0 + white * 0.0555179f;
        b1 = 0.99332f * b1 + white * 0.0750759f;
        b2 = 0.96900f * b2 + white * 0.1538520f;
        b3 = 0.86650f * b3 + white * 0.3104856f;
        b4 = 0.55000f * b4 + white * 0.5329522f;
        b5 = -0.7616f * b5 - white * 0.0168980f;
        p = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362f;
        b6 = white * 0.115926f;
    }

    const double period = 1.0 / burstsPerSecond;
    const double half = burstSeconds / 2.0;
    constexpr double pi = 3.14159265358979323846;
    // A burst that would end within 20 ms of the end is left out, so its response fits.
    for (int k = 0; k * period + half + 0.02 <= seconds; ++k)
    {
        const double centre = k * period;
        const double start = std::max (0.0, centre - half), end = std::min (seconds, centre + half);
        for (auto i = (size_t) std::ceil (start * rateHz); i < n && (double) i < end * rateHz; ++i)
        {
            const double t = (double) i / rateHz;
            const double fromEdge = std::min (t - start, end - t);
            const double gain = fromEdge >= fadeSeconds ? 1.0 : 0.5 - 0.5 * std::cos (pi * fromEdge / fadeSeconds);
            out[i] = (float) (gain * pink[i]);
        }
    }

    float peak = 0.0f;
    for (auto v : out)
        peak = std::max (peak, std::abs (v));
    if (peak > 0.0f)
        for (auto& v : out)
            v *= 0.5f / peak;
    return out;
}
} // namespace ormalix::listen
