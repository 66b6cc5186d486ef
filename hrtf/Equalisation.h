#pragma once

#include <unsupported/Eigen/FFT>

#include <complex>
#include <vector>

namespace ormalix::hrtf
{
// Divides the loudspeaker's and microphones' own response (the system response, no head) out of
// each HRIR, so that what is left is the head's.
//
// Only the system's magnitude is divided out, smoothed over a sixth of an octave and regularised
// (|S| / (|S|^2 + lambda), lambda 30 dB below the strongest bin, so that bands where the system
// puts out little energy are not blown up), as a minimum-phase filter. The microphones were held
// in a hand for the system response, not worn: their delays then say nothing about the ears, and
// dividing them in would put a false interaural delay into every HRIR.
//
// Below the lowest frequency the window resolves (one over its length) the magnitude is held at
// its value there, the phase kept: at those wavelengths the head barely changes the sound.
class Equalisation
{
public:
    // `left` and `right` are the system response's mean direct sounds (SystemResponse), cut like
    // the HRIRs; `windowLength` in samples.
    static Equalisation fromSystemResponse (const std::vector<float>& left, const std::vector<float>& right,
                                            int windowLength, int taps);

    // In place; the taps stay as they were. Safe to call from several threads at once.
    void apply (std::vector<float>& left, std::vector<float>& right) const;

    bool isValid() const { return fftLength > 0; }

private:
    int fftLength = 0, taps = 0, lowestBin = 1;
    std::vector<std::complex<float>> inverseLeft, inverseRight;

    void applyTo (std::vector<float>& x, const std::vector<std::complex<float>>& inverse) const;
};
} // namespace ormalix::hrtf
