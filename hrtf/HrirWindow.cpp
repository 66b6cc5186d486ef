#include "HrirWindow.h"

#include <algorithm>
#include <cmath>

namespace ormalix::hrtf
{
namespace
{
constexpr double pi = 3.14159265358979323846;
} // namespace

int earOnset (const std::vector<float>& x, int searchBack, int peakFrom, int peakTo)
{
    if (x.empty())
        return 0;
    peakTo = peakTo < 0 ? (int) x.size() : std::min (peakTo, (int) x.size());
    peakFrom = std::clamp (peakFrom, 0, std::max (0, peakTo - 1));
    int peak = peakFrom;
    for (int i = peakFrom + 1; i < peakTo; ++i)
        if (std::abs (x[(size_t) i]) > std::abs (x[(size_t) peak]))
            peak = i;

    const float threshold = 0.2f * std::abs (x[(size_t) peak]);
    int onset = peak;
    for (int i = peak; i >= std::max (0, peak - searchBack); --i)
        if (std::abs (x[(size_t) i]) >= threshold)
            onset = i;
    return onset;
}

int earlierOnset (const std::vector<float>& left, const std::vector<float>& right, int searchBack, int peakFrom, int peakTo)
{
    if (left.empty() || right.empty())
        return 0;
    return std::min (earOnset (left, searchBack, peakFrom, peakTo), earOnset (right, searchBack, peakFrom, peakTo));
}

CutHrir cutHrir (const ChirpSound& sound, int lead, int length, int fade, int taps, int harmonicsBefore)
{
    CutHrir cut;
    taps = std::max (taps, length);
    cut.left.assign ((size_t) taps, 0.0f);
    cut.right.assign ((size_t) taps, 0.0f);
    const int start = sound.onset - lead;
    const int n = (int) std::min (sound.left.size(), sound.right.size());

    double signal = 0.0;
    for (int k = 0; k < length; ++k)
    {
        const int i = start + k;
        if (i < 0 || i >= n)
            continue;
        double w = 1.0;
        if (k < fade)
            w = 0.5 - 0.5 * std::cos (pi * (k + 0.5) / fade);
        else if (k >= length - fade)
            w = 0.5 - 0.5 * std::cos (pi * (length - k - 0.5) / fade);
        cut.left[(size_t) k] = (float) (w * sound.left[(size_t) i]);
        cut.right[(size_t) k] = (float) (w * sound.right[(size_t) i]);
        signal += (double) sound.left[(size_t) i] * sound.left[(size_t) i] + (double) sound.right[(size_t) i] * sound.right[(size_t) i];
    }

    // Noise: what precedes the direct sound and its harmonics (the previous chirp's late tail and
    // the room's noise).
    double noise = 0.0;
    int noiseCount = 0;
    const int noiseEnd = std::min (start - fade, sound.onset - harmonicsBefore);
    for (int i = 0; i < std::min (noiseEnd, n); ++i, ++noiseCount)
        noise += (double) sound.left[(size_t) i] * sound.left[(size_t) i] + (double) sound.right[(size_t) i] * sound.right[(size_t) i];

    const double signalPower = signal / std::max (1, length);
    const double noisePower = noiseCount > 0 ? noise / noiseCount : 0.0;
    cut.snrDb = noisePower > 0.0 ? 10.0 * std::log10 (signalPower / noisePower) : 120.0;
    if (! std::isfinite (cut.snrDb))
        cut.snrDb = -120.0;
    return cut;
}
} // namespace ormalix::hrtf
