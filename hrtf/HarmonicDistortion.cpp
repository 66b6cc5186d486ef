#include "HarmonicDistortion.h"

#include "audio/ChirpModel.h"

#include <unsupported/Eigen/FFT>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>

namespace ormalix::hrtf
{
namespace
{
using audio::ChirpModel;
constexpr double pi = 3.14159265358979323846;

// Each response is taken from a little before its onset for a little less than the 2.7 ms between
// the second and third harmonics, so that no window reaches into its neighbour.
constexpr double leadSeconds = 0.00025, lengthSeconds = 0.00225, fadeSeconds = 0.000125;
constexpr int fftSize = 256;
constexpr int noisiestHarmonic = 8;

struct Windows
{
    int lead, length, fade;
    std::vector<double> taper;
};

Windows windowsAt (double rate)
{
    Windows w;
    w.lead = (int) std::lround (leadSeconds * rate);
    w.length = std::min (fftSize, (int) std::lround (lengthSeconds * rate));
    w.fade = std::max (1, (int) std::lround (fadeSeconds * rate));
    w.taper.assign ((size_t) w.length, 1.0);
    for (int k = 0; k < w.fade; ++k)
        w.taper[(size_t) k] = w.taper[(size_t) (w.length - 1 - k)] = 0.5 - 0.5 * std::cos (pi * (k + 0.5) / w.fade);
    return w;
}
} // namespace

double stretchBeforeOnsetSeconds()
{
    return ChirpModel::harmonicAdvanceSeconds (noisiestHarmonic) + leadSeconds + lengthSeconds + 0.0005;
}

int harmonicsBeforeOnset (double rate)
{
    return (int) std::lround ((ChirpModel::harmonicAdvanceSeconds (noisiestHarmonic) + leadSeconds) * rate);
}

HarmonicDistortion estimateHarmonicDistortion (const std::vector<ChirpSound>& sounds, double rate)
{
    HarmonicDistortion result;
    if (! (rate > 0.0))
        return result;
    const auto w = windowsAt (rate);
    constexpr int K = HarmonicDistortion::highestHarmonic;

    // Starts relative to the onset: the linear response (k = 1), the harmonics, then the noise.
    std::array<int, K + 2> starts {};
    for (int k = 1; k <= K; ++k)
        starts[(size_t) k] = -(int) std::lround (ChirpModel::harmonicAdvanceSeconds (k) * rate) - w.lead;
    const int noiseSlot = K + 1;
    starts[(size_t) noiseSlot] = -harmonicsBeforeOnset (rate) - w.length;

    // Power spectra summed over chirps and ears, one per window.
    std::array<std::vector<double>, K + 2> power;
    for (auto& p : power)
        p.assign (fftSize / 2 + 1, 0.0);

    Eigen::FFT<double> fft;
    std::vector<double> frame ((size_t) fftSize);
    std::vector<std::complex<double>> spectrum;
    for (const auto& s : sounds)
    {
        const int n = (int) std::min (s.left.size(), s.right.size());
        if (s.onset + starts[(size_t) noiseSlot] < 0 || s.onset + starts[1] + w.length > n)
            continue;
        for (int slot = 1; slot <= noiseSlot; ++slot)
            for (const auto* ear : { &s.left, &s.right })
            {
                std::fill (frame.begin(), frame.end(), 0.0);
                const int from = s.onset + starts[(size_t) slot];
                for (int j = 0; j < w.length; ++j)
                    frame[(size_t) j] = w.taper[(size_t) j] * (*ear)[(size_t) (from + j)];
                fft.fwd (spectrum, frame);
                for (int b = 0; b <= fftSize / 2; ++b)
                    power[(size_t) slot][(size_t) b] += std::norm (spectrum[(size_t) b]);
            }
        ++result.chirpsUsed;
    }
    if (result.chirpsUsed == 0)
        return result;

    // Harmonic k covers k times the sweep's band, up to the sweep's top and short of Nyquist.
    const double binHz = rate / fftSize;
    const double top = std::min (ChirpModel::endHz(), 0.45 * rate);
    double total = 0.0;
    for (int k = 2; k <= K; ++k)
    {
        const int low = (int) std::ceil (1.1 * k * ChirpModel::startHz() / binHz), high = (int) std::floor (top / binHz);
        double harmonic = 0.0, linear = 0.0;
        for (int b = low; b <= high; ++b)
        {
            harmonic += power[(size_t) k][(size_t) b] - power[(size_t) noiseSlot][(size_t) b];
            linear += power[1][(size_t) b] - power[(size_t) noiseSlot][(size_t) b];
        }
        const double ratio = linear > 0.0 ? std::max (0.0, harmonic / linear) : 0.0;
        result.harmonicPercent[(size_t) k] = 100.0 * std::sqrt (ratio);
        total += ratio;
    }
    result.percent = 100.0 * std::sqrt (total);
    result.measured = true;
    return result;
}

std::string highDistortionWarning (double percent)
{
    char text[32];
    std::snprintf (text, sizeof text, "%.0f", percent);
    return std::string ("The loudspeaker distorts the sound (") + text
           + " % harmonic distortion): turn the loudspeaker down until it sounds clean, and keep it at that volume.";
}
} // namespace ormalix::hrtf
