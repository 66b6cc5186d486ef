#pragma once

#include <complex>
#include <vector>

namespace ormalix::hrtf
{
// The minimum-phase spectrum (all n bins) of a magnitude given on bins 0 to n / 2: its log folded
// onto the causal half of the cepstrum. Magnitudes below 1e-12 are taken as 1e-12.
std::vector<std::complex<double>> minimumPhaseSpectrum (const std::vector<double>& magnitude, int n);

// The same on bins 0 to n / 2 only (the rest are their conjugates), written to `out`. `n` even.
void minimumPhaseHalfSpectrum (const double* magnitude, int n, std::complex<double>* out);

// The same from the magnitude's natural log (bins 0 to n / 2), which fits often give already.
void minimumPhaseHalfSpectrumOfLog (const double* logMagnitude, int n, std::complex<double>* out);
} // namespace ormalix::hrtf
