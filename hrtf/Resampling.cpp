/*
 * Converts impulse responses between sample rates by windowed-sinc interpolation. resampleResponse
 * computes each output tap as a weighted sum of the input taps around its position.
 * resampledResponse sizes a vector for it, and resampledSet applies it to both ears of every HRIR
 * while keeping the rest of each entry.
 */
#include "Resampling.h"

#include <algorithm>
#include <cmath>

namespace ormalix::hrtf
{
void resampleResponse (const float* in, int inTaps, double inRate, float* out, int outTaps, double outRate)
{
    constexpr int halfWidth = 32;
    constexpr double pi = 3.14159265358979323846;
    const double step = inRate / outRate;
    const double cutoff = std::min (1.0, outRate / inRate);   // of the input's Nyquist

    for (int m = 0; m < outTaps; ++m)
    {
        const double centre = m * step;
        // When downsampling, the kernel widens by 1 / cutoff: 96 kHz to 48 kHz gives cutoff 0.5,
        // so input taps up to 64 samples either side of the centre contribute, clipped to the
        // input's ends.
        const int first = std::max (0, (int) std::ceil (centre - halfWidth / cutoff));
        const int last = std::min (inTaps - 1, (int) std::floor (centre + halfWidth / cutoff));
        double sum = 0.0;
        for (int n = first; n <= last; ++n)
        {
            const double x = (n - centre) * cutoff;
            const double sinc = x == 0.0 ? 1.0 : std::sin (pi * x) / (pi * x);
            const double window = 0.5 + 0.5 * std::cos (pi * x / halfWidth);
            sum += in[n] * sinc * window;
        }
        // Sampled faster, the same response spreads over more taps: each carries less.
        out[m] = (float) (sum * cutoff * inRate / outRate);
    }
}

std::vector<float> resampledResponse (const std::vector<float>& in, double inRate, double outRate)
{
    if (inRate == outRate)
        return in;
    // Ceil keeps the whole response: 200 taps from 44.1 kHz to 48 kHz give 217.7, so 218; an empty
    // input gives an empty output.
    std::vector<float> out ((size_t) std::ceil ((double) in.size() * outRate / inRate));
    resampleResponse (in.data(), (int) in.size(), inRate, out.data(), (int) out.size(), outRate);
    return out;
}

HrirSet resampledSet (const HrirSet& set, double rate)
{
    if (rate == set.sampleRate)
        return set;
    HrirSet out;
    out.sampleRate = rate;
    out.hrirs = set.hrirs;
    for (auto& h : out.hrirs)
    {
        h.left = resampledResponse (h.left, set.sampleRate, rate);
        h.right = resampledResponse (h.right, set.sampleRate, rate);
    }
    return out;
}
} // namespace ormalix::hrtf
