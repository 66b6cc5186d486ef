#include "MinimumPhase.h"

#include "RealFft.h"

#include <Eigen/Core>

#include <algorithm>
#include <cmath>

namespace ormalix::hrtf
{
namespace
{
const double logFloor = std::log (1.0e-12);
} // namespace

void minimumPhaseHalfSpectrumOfLog (const double* logMagnitude, int n, std::complex<double>* out)
{
    const auto& fft = RealFft::ofLength (n);
    thread_local RealFft::Spectrum logSpectrum;
    thread_local RealFft::Samples cepstrum;
    thread_local RealFft::Spectrum folded;
    thread_local int length = 0;
    if (length != n)
    {
        logSpectrum = fft.spectrum();
        cepstrum = fft.samples();
        folded = fft.spectrum();
        length = n;
    }
    const int half = n / 2;
    for (int k = 0; k <= half; ++k)
        logSpectrum[(size_t) k] = std::max (logFloor, logMagnitude[k]);
    // The log magnitude is real and even, so is its cepstrum.
    fft.inverse (logSpectrum.get(), cepstrum.get());
    auto* c = cepstrum.get();
    const double scale = 1.0 / n;
    c[0] *= scale;
    c[half] *= scale;
    for (int i = 1; i < half; ++i)
    {
        c[i] *= 2.0 * scale;
        c[n - i] = 0.0;
    }
    fft.forward (c, folded.get());

    // Each bin's exponential, vectorised: the magnitude in double precision, the phasor in single
    // precision from the phase taken to within pi of zero (as close as the float responses made
    // from it can tell; several times as fast as the library's complex exp).
    constexpr double twoPi = 6.283185307179586476925;
    thread_local Eigen::ArrayXd level, phase;
    thread_local Eigen::ArrayXf reduced, cosine, sine;
    const Eigen::Map<const Eigen::ArrayXd, 0, Eigen::InnerStride<2>> re (reinterpret_cast<const double*> (folded.get()), half + 1),
                                                                      im (reinterpret_cast<const double*> (folded.get()) + 1, half + 1);
    level = re.exp();
    phase = im - twoPi * (im * (1.0 / twoPi)).round();
    reduced = phase.cast<float>();
    cosine = reduced.cos();
    sine = reduced.sin();
    for (int k = 0; k <= half; ++k)
        out[k] = { level (k) * (double) cosine (k), level (k) * (double) sine (k) };
}

void minimumPhaseHalfSpectrum (const double* magnitude, int n, std::complex<double>* out)
{
    thread_local std::vector<double> logMagnitude;
    logMagnitude.resize ((size_t) n / 2 + 1);
    for (int k = 0; k <= n / 2; ++k)
        logMagnitude[(size_t) k] = std::log (std::max (1.0e-12, magnitude[k]));
    minimumPhaseHalfSpectrumOfLog (logMagnitude.data(), n, out);
}

std::vector<std::complex<double>> minimumPhaseSpectrum (const std::vector<double>& magnitude, int n)
{
    std::vector<std::complex<double>> spectrum ((size_t) n);
    minimumPhaseHalfSpectrum (magnitude.data(), n, spectrum.data());
    for (int k = n / 2 + 1; k < n; ++k)
        spectrum[(size_t) k] = std::conj (spectrum[(size_t) (n - k)]);
    return spectrum;
}
} // namespace ormalix::hrtf
