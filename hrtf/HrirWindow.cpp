#include "HrirWindow.h"

#include <algorithm>
#include <cmath>

namespace ormalix::hrtf
{
namespace
{
constexpr double pi = 3.14159265358979323846;

int onsetOf (const std::vector<float>& x, int searchBack, int peakFrom, int peakTo)
{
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
} // namespace

int earlierOnset (const std::vector<float>& left, const std::vector<float>& right, int searchBack, int peakFrom, int peakTo)
{
    if (left.empty() || right.empty())
        return 0;
    return std::min (onsetOf (left, searchBack, peakFrom, peakTo), onsetOf (right, searchBack, peakFrom, peakTo));
}

int reflectionFreeLength (const std::vector<ChirpSound>& sounds, int minimum, int longest, int fallback)
{
    std::vector<double> energy ((size_t) longest, 0.0);
    int used = 0;
    for (const auto& s : sounds)
    {
        const int n = (int) std::min (s.left.size(), s.right.size());
        if (s.onset + longest > n)
            continue;
        double peak = 0.0;
        for (int k = 0; k < longest; ++k)
        {
            const double e = (double) s.left[(size_t) (s.onset + k)] * s.left[(size_t) (s.onset + k)]
                           + (double) s.right[(size_t) (s.onset + k)] * s.right[(size_t) (s.onset + k)];
            peak = std::max (peak, e);
        }
        if (! (peak > 0.0))
            continue;
        for (int k = 0; k < longest; ++k)
            energy[(size_t) k] += ((double) s.left[(size_t) (s.onset + k)] * s.left[(size_t) (s.onset + k)]
                                   + (double) s.right[(size_t) (s.onset + k)] * s.right[(size_t) (s.onset + k)]) / peak;
        ++used;
    }
    if (used == 0)
        return std::max (minimum, fallback);

    // Smoothed over about 0.1 ms at 48 kHz, so that single samples do not count as a rise.
    std::vector<double> smooth ((size_t) longest, 0.0);
    for (int k = 0; k < longest; ++k)
    {
        double sum = 0.0;
        int c = 0;
        for (int j = std::max (0, k - 2); j <= std::min (longest - 1, k + 2); ++j, ++c)
            sum += energy[(size_t) j];
        smooth[(size_t) k] = sum / c;
    }

    const double direct = *std::max_element (smooth.begin(), smooth.begin() + std::min (longest, minimum));
    // The head's own response has mostly died away by the shortest allowed window; a reflection
    // is a rise well above what is left of it and no more than 25 dB below the direct sound.
    double settled = 0.0;
    const int settleFrom = minimum * 3 / 5;
    for (int k = settleFrom; k < minimum; ++k)
        settled += smooth[(size_t) k];
    settled /= std::max (1, minimum - settleFrom);

    const double threshold = std::max (4.0 * settled, 0.003 * direct);
    for (int k = settleFrom; k < longest; ++k)
        if (smooth[(size_t) k] > threshold)
        {
            // End a little before the rise begins.
            int start = k;
            while (start > 0 && smooth[(size_t) start - 1] > 0.5 * threshold)
                --start;
            return std::max (minimum, start - 8);
        }
    return std::max (minimum, fallback);
}

CutHrir cutHrir (const ChirpSound& sound, int lead, int length, int fade, int taps)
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

    // Noise: what precedes the direct sound (the previous chirp's late tail and the room's noise).
    double noise = 0.0;
    int noiseCount = 0;
    for (int i = 0; i < start - fade; ++i, ++noiseCount)
        noise += (double) sound.left[(size_t) i] * sound.left[(size_t) i] + (double) sound.right[(size_t) i] * sound.right[(size_t) i];

    const double signalPower = signal / std::max (1, length);
    const double noisePower = noiseCount > 0 ? noise / noiseCount : 0.0;
    cut.snrDb = noisePower > 0.0 ? 10.0 * std::log10 (signalPower / noisePower) : 120.0;
    if (! std::isfinite (cut.snrDb))
        cut.snrDb = -120.0;
    return cut;
}
} // namespace ormalix::hrtf
