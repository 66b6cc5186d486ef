#include "MinimumPhase.h"

#include <unsupported/Eigen/FFT>

#include <algorithm>
#include <cmath>

namespace ormalix::hrtf
{
std::vector<std::complex<double>> minimumPhaseSpectrum (const std::vector<double>& magnitude, int n)
{
    thread_local Eigen::FFT<double> fft;
    std::vector<std::complex<double>> logSpectrum ((size_t) n);
    for (int k = 0; k < n; ++k)
        logSpectrum[(size_t) k] = std::log (std::max (1.0e-12, magnitude[(size_t) (k <= n / 2 ? k : n - k)]));
    std::vector<std::complex<double>> cepstrum;
    fft.inv (cepstrum, logSpectrum);
    for (int i = 1; i < n / 2; ++i)
    {
        cepstrum[(size_t) i] *= 2.0;
        cepstrum[(size_t) (n - i)] = 0.0;
    }
    std::vector<std::complex<double>> folded;
    fft.fwd (folded, cepstrum);
    for (auto& f : folded)
        f = std::exp (f);
    return folded;
}
} // namespace ormalix::hrtf
