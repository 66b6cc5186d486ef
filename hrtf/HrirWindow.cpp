/*
 * Finds where the direct sound starts at each ear of a deconvolved chirp, and cuts a windowed,
 * zero-padded HRIR pair from it together with an SNR estimate. earOnset finds the largest sample
 * in a bounded range and walks back to the earliest sample that reaches a fifth of it.
 * earlierOnset takes the smaller of the two ears' results. findEarOnsets stores each ear's own
 * onset, never earlier than the shared one. cutHrir reads sound.onset and sound.earOnsets, so each
 * ear's window is lengthened only after findEarOnsets has filled earOnsets; while they stay -1,
 * both ears get the common window.
 */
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
    // A negative peakTo means the whole vector, and a larger one is cut to the vector's size.
    peakTo = peakTo < 0 ? (int) x.size() : std::min (peakTo, (int) x.size());
    // peakFrom is kept within [0, peakTo - 1], so peak is always a valid index; an empty or
    // inverted range falls back to that single sample.
    peakFrom = std::clamp (peakFrom, 0, std::max (0, peakTo - 1));
    int peak = peakFrom;
    for (int i = peakFrom + 1; i < peakTo; ++i)
        if (std::abs (x[(size_t) i]) > std::abs (x[(size_t) peak]))
            peak = i;

    const float threshold = 0.2f * std::abs (x[(size_t) peak]);
    int onset = peak;
    // Overwriting onset at every sample at or above the threshold leaves the earliest one, even
    // across quieter dips. Example: peak 1.0 at 50, 0.25 at 44 and 0.1 at 47 give onset 44. A
    // silent ear has threshold 0, so the onset becomes max (0, peak - searchBack).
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

void findEarOnsets (ChirpSound& sound, double rate)
{
    // At 48 kHz, 0.0009 s rounds to 43 samples, so each ear's peak is sought in [onset, onset +
    // 44).
    const int maxDelay = std::max (1, (int) std::lround (earOnsetSpreadSeconds * rate));
    const std::vector<float>* ears[2] = { &sound.left, &sound.right };
    // The search back can land before sound.onset; the max keeps each ear's onset at or after the
    // shared one. An empty ear simply takes the shared onset.
    for (int e = 0; e < 2; ++e)
        sound.earOnsets[e] = ears[e]->empty() ? sound.onset
                                               : std::max (sound.onset, earOnset (*ears[e], maxDelay, sound.onset, sound.onset + maxDelay + 1));
}

CutHrir cutHrir (const ChirpSound& sound, int lead, int length, int fade, int taps, int harmonicsBefore)
{
    CutHrir cut;
    // Raising taps to at least length guarantees that the common window always fits.
    taps = std::max (taps, length);
    cut.left.assign ((size_t) taps, 0.0f);
    cut.right.assign ((size_t) taps, 0.0f);
    // start may be negative; indices outside the recording leave the zeros that assign wrote.
    const int start = sound.onset - lead;
    const int n = (int) std::min (sound.left.size(), sound.right.size());

    // The half-sample offsets make the fades symmetric and keep their end samples non-zero. With
    // fade 0 neither branch is taken and the window is rectangular; when the fades overlap, the
    // fade-in branch wins.
    auto windowAt = [fade] (int k, int end)
    {
        if (k < fade)
            return 0.5 - 0.5 * std::cos (pi * (k + 0.5) / fade);
        if (k >= end - fade)
            return 0.5 - 0.5 * std::cos (pi * (end - k - 0.5) / fade);
        return 1.0;
    };
    const std::vector<float>* ears[2] = { &sound.left, &sound.right };
    std::vector<float>* cuts[2] = { &cut.left, &cut.right };
    for (int e = 0; e < 2; ++e)
    {
        // Example: onset 100, right ear's onset 130, length 200, taps 256 gives later 30 and end
        // 230. An ear at -1 or at the shared onset gets later 0 and end length.
        const int later = sound.earOnsets[e] > sound.onset ? sound.earOnsets[e] - sound.onset : 0;
        const int end = std::min (taps, length + later);
        for (int k = 0; k < end; ++k)
            if (const int i = start + k; i >= 0 && i < n)
                (*cuts[e])[(size_t) k] = (float) (windowAt (k, end) * (*ears[e])[(size_t) i]);
    }

    // The signal is the common window's, whatever each ear keeps.
    double signal = 0.0;
    // Summed over both ears over the common length only, so the per-ear extension does not change
    // the SNR.
    for (int k = 0; k < length; ++k)
        if (const int i = start + k; i >= 0 && i < n)
            signal += (double) sound.left[(size_t) i] * sound.left[(size_t) i] + (double) sound.right[(size_t) i] * sound.right[(size_t) i];

    // Noise: what precedes the direct sound and its harmonics (the previous chirp's late tail and
    // the room's noise).
    double noise = 0.0;
    int noiseCount = 0;
    // Noise is summed from index 0 up to the earlier of the fade-in's start and the harmonics'
    // region. If noiseEnd is at or below 0, nothing is counted.
    const int noiseEnd = std::min (start - fade, sound.onset - harmonicsBefore);
    for (int i = 0; i < std::min (noiseEnd, n); ++i, ++noiseCount)
        noise += (double) sound.left[(size_t) i] * sound.left[(size_t) i] + (double) sound.right[(size_t) i] * sound.right[(size_t) i];

    const double signalPower = signal / std::max (1, length);
    const double noisePower = noiseCount > 0 ? noise / noiseCount : 0.0;
    // With no noise measured (or pure zeros) the SNR is taken as 120 dB. A silent window gives
    // log10 (0), which the check below turns into -120 dB.
    cut.snrDb = noisePower > 0.0 ? 10.0 * std::log10 (signalPower / noisePower) : 120.0;
    if (! std::isfinite (cut.snrDb))
        cut.snrDb = -120.0;
    return cut;
}
} // namespace ormalix::hrtf
