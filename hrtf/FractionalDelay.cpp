#include "FractionalDelay.h"

#include "RealFft.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace ormalix::hrtf
{
namespace
{
using Complex = std::complex<double>;
constexpr double pi = 3.14159265358979323846;

int powerOfTwoAtLeast (int n)
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

} // namespace

double lagInSamples (const Channels& reference, const Channels& x, int maxLag)
{
    size_t length = 0;
    for (const auto* c : reference)
        length = std::max (length, c->size());
    for (const auto* c : x)
        length = std::max (length, c->size());
    if (length == 0 || reference.size() != x.size())
        return 0.0;
    maxLag = std::max (1, maxLag);
    const int n = powerOfTwoAtLeast ((int) length + maxLag + 1);

    // Real signals: bins 0 to n / 2 say it all.
    const auto& fft = RealFft::ofLength (n);
    std::vector<Complex> cross ((size_t) n / 2 + 1, 0.0);
    for (size_t c = 0; c < x.size(); ++c)
    {
        const auto r = fft.spectrumOf (reference[c]->data(), reference[c]->size()), s = fft.spectrumOf (x[c]->data(), x[c]->size());
        for (size_t k = 0; k < cross.size(); ++k)
            cross[k] += std::conj (r[k]) * s[k];
    }
    const auto correlation = fft.signalOf (cross.data());

    // correlation(k) = sum of reference(i) x(i + k): x lagging by k samples peaks at +k.
    auto at = [&] (int k) { return correlation[(size_t) ((k + n) % n)]; };
    int best = 0;
    for (int k = -maxLag; k <= maxLag; ++k)
        if (at (k) > at (best))
            best = k;
    if (! (at (best) > 0.0))
        return 0.0;
    double lag = best;
    const double a = at (best - 1), b = at (best), d = at (best + 1);
    if (a - 2.0 * b + d < 0.0)
        lag += 0.5 * (a - d) / (a - 2.0 * b + d);

    // The parabola is biased for broadband responses; the phase left once the lag is taken out
    // is a line through zero whose slope is what remains of it, weighted by the bins' strength.
    // (Each bin's strength and phase once; a lag only adds a line to the phases: the same sums,
    // no sines or arctangents per round.)
    std::vector<double> strength ((size_t) n / 2), phase ((size_t) n / 2);
    for (int k = 1; k < n / 2; ++k)
    {
        strength[(size_t) k] = std::sqrt (std::norm (cross[(size_t) k]));
        phase[(size_t) k] = std::arg (cross[(size_t) k]);
    }
    for (int round = 0; round < 2; ++round)
    {
        double num = 0.0, den = 0.0;
        for (int k = 1; k < n / 2; ++k)
        {
            const double w = 2.0 * pi * k / n;
            const double turned = phase[(size_t) k] + w * lag;
            const double rest = turned - 2.0 * pi * std::round (turned / (2.0 * pi));
            const double weight = strength[(size_t) k];
            num += weight * w * -rest;
            den += weight * w * w;
        }
        if (! (den > 0.0))
            break;
        lag += num / den;
    }
    return std::clamp (lag, (double) -maxLag, (double) maxLag);
}

double lagInSamples (const std::vector<float>& reference, const std::vector<float>& x, int maxLag)
{
    return lagInSamples (Channels { &reference }, Channels { &x }, maxLag);
}

std::vector<float> shiftedBy (const std::vector<float>& x, double samples)
{
    if (x.empty() || samples == 0.0)
        return x;
    const int n = powerOfTwoAtLeast ((int) x.size() + (int) std::ceil (std::abs (samples)) + 16);
    const auto& fft = RealFft::ofLength (n);
    auto spectrum = fft.spectrumOf (x.data(), x.size());
    for (int k = 1; k < n / 2; ++k)
        spectrum[(size_t) k] *= std::polar (1.0, -2.0 * pi * k * samples / n);
    spectrum[(size_t) n / 2] *= std::cos (pi * samples);
    const auto out = fft.signalOf (spectrum.data());
    // What is shifted out of either end lands in the padding beyond x's length: dropped.
    std::vector<float> y (x.size());
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = (float) out[i];
    return y;
}
} // namespace ormalix::hrtf
