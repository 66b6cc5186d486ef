#include "Equalisation.h"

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
constexpr int tailFade = 8;

std::vector<Complex> inverseOf (const std::vector<std::vector<float>>& sounds, int n, int lead)
{
    std::vector<float> mean ((size_t) n, 0.0f);
    for (const auto& s : sounds)
        for (size_t i = 0; i < s.size() && i < mean.size(); ++i)
            mean[i] += s[i] / (float) sounds.size();

    Eigen::FFT<float> fft;
    std::vector<Complex> spectrum;
    fft.fwd (spectrum, mean);   // the full (two-sided) spectrum of a real signal

    float strongest = 0.0f;
    for (const auto& s : spectrum)
        strongest = std::max (strongest, std::norm (s));
    const float lambda = (float) regularisation * strongest;

    // Dividing removes the system's lead before its onset as well; delaying by it puts the
    // HRIR's onset back where the window had it.
    std::vector<Complex> inverse (spectrum.size());
    for (size_t k = 0; k < spectrum.size(); ++k)
    {
        const double phase = -2.0 * pi * (double) k * lead / n;
        inverse[k] = std::conj (spectrum[k]) / (std::norm (spectrum[k]) + lambda)
                   * Complex ((float) std::cos (phase), (float) std::sin (phase));
    }
    return inverse;
}
} // namespace

Equalisation Equalisation::fromSystemResponse (const std::vector<std::vector<float>>& left,
                                               const std::vector<std::vector<float>>& right,
                                               int lead, int windowLength, int taps)
{
    Equalisation e;
    if (left.empty() || right.empty())
        return e;
    int n = 1;
    while (n < 2 * taps)
        n <<= 1;
    e.fftLength = n;
    e.taps = taps;
    e.lowestBin = std::max (1, (int) std::ceil ((double) n / std::max (1, windowLength)));
    e.inverseLeft = inverseOf (left, n, lead);
    e.inverseRight = inverseOf (right, n, lead);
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
    const int keep = (int) x.size();
    for (int i = 0; i < keep; ++i)
    {
        const int fromEnd = keep - 1 - i;
        const float w = fromEnd < tailFade ? (float) (0.5 - 0.5 * std::cos (pi * (fromEnd + 0.5) / tailFade)) : 1.0f;
        x[(size_t) i] = out[(size_t) i] * w;
    }
}
} // namespace ormalix::hrtf
