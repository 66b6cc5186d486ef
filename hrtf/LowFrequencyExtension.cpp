#include "LowFrequencyExtension.h"

#include "HrirWindow.h"

#include <unsupported/Eigen/FFT>

#include <algorithm>
#include <cmath>
#include <complex>

namespace ormalix::hrtf
{
namespace
{
using Complex = std::complex<double>;
constexpr double pi = 3.14159265358979323846;

// The ear's delay in the band: its phase, unwrapped from the lowest bin up after the direct
// sound's onset is taken out, fitted by a line through zero. The onset, not the peak: a peak
// that comes later (a pinna's, a shadowed ear's) by more than half a period of the band would
// slip the fit by a whole one.
double bandDelaySamples (const std::vector<Complex>& spectrum, const std::vector<float>& x, int n, int fromBin, int toBin)
{
    const double rough = (double) earOnset (x, (int) x.size());
    double num = 0.0, den = 0.0, previous = 0.0, unwrapped = 0.0;
    for (int k = fromBin; k <= toBin; ++k)
    {
        const double w = 2.0 * pi * k / n;
        const double phase = std::arg (spectrum[(size_t) k] * std::polar (1.0, w * rough));
        unwrapped = k == fromBin ? phase : unwrapped + std::remainder (phase - previous, 2.0 * pi);
        previous = phase;
        const double weight = std::abs (spectrum[(size_t) k]);
        num += weight * w * -unwrapped;
        den += weight * w * w;
    }
    return den > 0.0 ? rough + num / den : rough;
}
} // namespace

double lowFrequencyCrossoverHz (double reflectionFreeSeconds, double stimulusLowestHz)
{
    return std::max (stimulusLowestHz, reflectionFreeSeconds > 0.0 ? 1.0 / reflectionFreeSeconds : 0.0);
}

LowFrequencyBand extendLowFrequencies (std::vector<Hrir>& hrirs, double rate, double crossoverHz)
{
    LowFrequencyBand band;
    band.crossoverHz = crossoverHz;
    if (hrirs.empty() || hrirs.front().left.empty() || ! (crossoverHz > 0.0) || 4.0 * crossoverHz >= rate)
        return band;
    const int taps = (int) hrirs.front().left.size();
    int n = 1;
    while (n < std::max (4 * taps, 1024))
        n <<= 1;
    const int fromBin = std::max (1, (int) std::ceil (crossoverHz * n / rate));
    const int toBin = std::min (n / 2 - 1, (int) std::floor (2.0 * crossoverHz * n / rate));
    if (toBin < fromBin)
        return band;

    // Only the bins up to the band's top change: each ear keeps those, and gets what the
    // extension changes added back in the time domain.
    Eigen::FFT<float> fft;
    std::vector<std::vector<Complex>> low;
    low.reserve (2 * hrirs.size());
    std::vector<float> padded ((size_t) n);
    std::vector<std::complex<float>> spectrum;
    double sum = 0.0;
    int count = 0;
    for (const auto& h : hrirs)
        for (const auto* x : { &h.left, &h.right })
        {
            std::fill (padded.begin(), padded.end(), 0.0f);
            std::copy_n (x->begin(), std::min<size_t> (x->size(), (size_t) n), padded.begin());
            fft.fwd (spectrum, padded);
            low.emplace_back (spectrum.begin(), spectrum.begin() + toBin + 1);
            for (int k = fromBin; k <= toBin; ++k, ++count)
                sum += std::abs (spectrum[(size_t) k]);
        }
    band.level = sum / std::max (1, count);

    size_t s = 0;
    std::vector<std::complex<float>> change ((size_t) n);
    std::vector<float> added;
    for (auto& h : hrirs)
        for (auto* x : { &h.left, &h.right })
        {
            const auto& measured = low[s++];
            const double delay = bandDelaySamples (measured, *x, n, fromBin, toBin);
            std::fill (change.begin(), change.end(), 0.0f);
            for (int k = 0; k <= toBin; ++k)
            {
                const double f = (double) k * rate / n;
                const double w = f <= crossoverHz ? 1.0 : f >= 2.0 * crossoverHz ? 0.0 : 0.5 + 0.5 * std::cos (pi * std::log2 (f / crossoverHz));
                const Complex extension = std::polar (band.level, -2.0 * pi * k * delay / n);
                change[(size_t) k] = (std::complex<float>) (w * (extension - measured[(size_t) k]));
                if (k > 0)
                    change[(size_t) (n - k)] = std::conj (change[(size_t) k]);
            }
            fft.inv (added, change);
            for (size_t i = 0; i < x->size(); ++i)
                (*x)[i] += added[i];
        }
    return band;
}
} // namespace ormalix::hrtf
