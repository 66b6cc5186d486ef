/*
 * Builds an inverse filter for each ear from a measured system response and applies it to HRIRs by
 * multiplying spectra. fromSystemResponse picks a power-of-two length n of at least twice the
 * taps. For each ear it smooths the response's power over a sixth of an octave, forms a
 * regularised inverse magnitude and gives it minimum phase at a finer resolution. It then cuts
 * that filter's impulse to n − taps samples and stores the spectrum. apply multiplies each HRIR's
 * spectrum by it, holds the magnitude below lowestBin at that bin's level and fades the last
 * samples. Empty responses give a default-built Equalisation.
 */
#include "Equalisation.h"

#include "MinimumPhase.h"

#include <unsupported/Eigen/FFT>

#include <algorithm>
#include <cmath>

namespace ormalix::hrtf
{
namespace
{
using Complex = std::complex<float>;
constexpr double pi = 3.14159265358979323846;
constexpr double regularisation = 1.0e-3;
constexpr double smoothingOctaves = 1.0 / 6.0;
constexpr int tailFade = 8;

// The system's power, smoothed over a fraction of an octave around each bin (0 to n / 2).
std::vector<double> smoothedPower (const std::vector<float>& response, int n)
{
    std::vector<double> padded ((size_t) n, 0.0);
    std::copy_n (response.begin(), std::min<size_t> (response.size(), (size_t) n), padded.begin());
    Eigen::FFT<double> fft;
    std::vector<std::complex<double>> spectrum;
    fft.fwd (spectrum, padded);

    const int half = n / 2;
    std::vector<double> power ((size_t) half + 1), prefix ((size_t) half + 2, 0.0);
    for (int k = 0; k <= half; ++k)
    {
        power[(size_t) k] = std::norm (spectrum[(size_t) k]);
        prefix[(size_t) k + 1] = prefix[(size_t) k] + power[(size_t) k];
    }
    const double edge = std::pow (2.0, 0.5 * smoothingOctaves);
    std::vector<double> smooth ((size_t) half + 1);
    for (int k = 0; k <= half; ++k)
    {
        // The window runs from k/edge to k·edge, with edge = 2^(1/12) ≈ 1.059. For example, k =
        // 100 averages bins 94 to 106; the prefix sums give each mean in constant time.
        const int from = std::max (0, (int) std::floor (k / edge)), to = std::min (half, (int) std::ceil (k * edge));
        smooth[(size_t) k] = (prefix[(size_t) to + 1] - prefix[(size_t) from]) / (to - from + 1);
    }
    return smooth;
}

// The inverse at `n` bins: found at a finer resolution (so that the minimum-phase filter's
// cepstrum does not fold onto itself), its impulse response cut to what leaves room for `taps`
// samples of HRIR without wrapping, with a short fade.
std::vector<Complex> inverseOf (const std::vector<float>& response, int n, int taps)
{
    int fine = n;
    // n is a power of two, so doubling keeps fine a power-of-two multiple of n, at least 4096 and
    // at least 8 × taps.
    while (fine < std::max (8 * taps, 4096))
        fine <<= 1;
    const auto power = smoothedPower (response, fine);
    // With λ tied to the peak power, sqrt(P)/(P + λ) is about 1/sqrt(P) where P is much larger
    // than λ. It tends to zero as P falls to zero, and its largest value is 1/(2 sqrt λ), reached
    // at P = λ.
    const double lambda = regularisation * *std::max_element (power.begin(), power.end());
    std::vector<double> magnitude (power.size());
    for (size_t k = 0; k < power.size(); ++k)
        magnitude[k] = std::sqrt (power[k]) / (power[k] + lambda);
    std::vector<Complex> filter;
    for (const auto& f : minimumPhaseSpectrum (magnitude, fine))
        filter.push_back ((Complex) f);

    Eigen::FFT<float> fft;
    std::vector<float> impulse;
    fft.inv (impulse, filter);
    // n ≥ 2 × taps, so keep ≥ taps. A taps-long HRIR convolved with a keep-long filter spans n − 1
    // samples, which fits the length-n circular product without wrapping.
    const int keep = n - taps, fade = std::min (keep / 4, 16);
    std::vector<float> cut ((size_t) n, 0.0f);
    for (int i = 0; i < keep; ++i)
    {
        const int fromEnd = keep - 1 - i;
        // A raised cosine falls from 1 to near 0 over the last `fade` kept samples; everything
        // after keep stays zero.
        cut[(size_t) i] = impulse[(size_t) i] * (fromEnd < fade ? (float) (0.5 - 0.5 * std::cos (pi * (fromEnd + 0.5) / fade)) : 1.0f);
    }
    std::vector<Complex> spectrum;
    fft.fwd (spectrum, cut);
    return spectrum;
}
} // namespace

Equalisation Equalisation::fromSystemResponse (const std::vector<float>& left, const std::vector<float>& right,
                                               int windowLength, int taps)
{
    Equalisation e;
    if (left.empty() || right.empty())
        return e;
    // Room for the HRIR and as many taps of the filter without wrapping.
    int n = 1;
    while (n < 2 * taps)
        n <<= 1;
    e.fftLength = n;
    e.taps = taps;
    // lowestBin is the first bin whose period fits in windowLength samples; for example, n = 1024
    // and a window of 256 give 4.
    e.lowestBin = std::max (1, (int) std::ceil ((double) n / std::max (1, windowLength)));
    e.inverseLeft = inverseOf (left, n, taps);
    e.inverseRight = inverseOf (right, n, taps);
    return e;
}

void Equalisation::apply (std::vector<float>& left, std::vector<float>& right) const
{
    applyTo (left, inverseLeft);
    applyTo (right, inverseRight);
}

void Equalisation::applyTo (std::vector<float>& x, const std::vector<Complex>& inverse) const
{
    if (! isValid())
        return;
    std::vector<float> padded ((size_t) fftLength, 0.0f);
    std::copy_n (x.begin(), std::min (x.size(), padded.size()), padded.begin());

    // Each thread keeps its own plan between HRIRs.
    thread_local Eigen::FFT<float> fft;
    std::vector<Complex> spectrum;
    fft.fwd (spectrum, padded);
    for (size_t k = 0; k < spectrum.size(); ++k)
        spectrum[k] *= inverse[k];

    // Low-frequency extension, mirrored onto the negative frequencies.
    const float held = std::abs (spectrum[(size_t) lowestBin]);
    for (int k = 0; k < lowestBin; ++k)
    {
        const float magnitude = std::abs (spectrum[(size_t) k]);
        const Complex unit = magnitude > 0.0f ? spectrum[(size_t) k] / magnitude : Complex (1.0f, 0.0f);
        spectrum[(size_t) k] = k == 0 ? Complex (held, 0.0f) : held * unit;
        if (k > 0)
            spectrum[(size_t) (fftLength - k)] = std::conj (spectrum[(size_t) k]);
    }

    std::vector<float> out;
    fft.inv (out, spectrum);
    // The result is cut to the input's length, and its last tailFade samples fade to near zero.
    const int keep = (int) x.size();
    for (int i = 0; i < keep; ++i)
    {
        const int fromEnd = keep - 1 - i;
        const float w = fromEnd < tailFade ? (float) (0.5 - 0.5 * std::cos (pi * (fromEnd + 0.5) / tailFade)) : 1.0f;
        x[(size_t) i] = out[(size_t) i] * w;
    }
}
} // namespace ormalix::hrtf
