#pragma once

#include <unsupported/Eigen/FFT>

#include <complex>
#include <vector>

namespace ormalix::hrtf
{
// Divides the loudspeaker's and microphones' own response (the system response's mean direct
// sound, no head) out of each HRIR, so that what is left is the head's.
//
// The inverse is regularised (conj S / (|S|^2 + lambda), lambda 30 dB below the strongest bin) so
// that bands where the system puts out little energy are not blown up. Below the lowest frequency
// the window resolves (one over its length) the magnitude is held at its value there, the phase
// kept: at those wavelengths the head barely changes the sound, so the response runs on flat.
class Equalisation
{
public:
    // `left` and `right` are the system response's cut direct sounds, each cut like the HRIRs
    // (same lead before the onset, same taps); `windowLength` in samples.
    static Equalisation fromSystemResponse (const std::vector<std::vector<float>>& left,
                                            const std::vector<std::vector<float>>& right,
                                            int lead, int windowLength, int taps);

    // In place; the taps stay as they were.
    void apply (std::vector<float>& left, std::vector<float>& right) const;

    bool isValid() const { return fftLength > 0; }

private:
    int fftLength = 0, taps = 0, lowestBin = 1;
    std::vector<std::complex<float>> inverseLeft, inverseRight;
    mutable Eigen::FFT<float> fft;   // keeps its plan between HRIRs (one thread at a time)

    void applyTo (std::vector<float>& x, const std::vector<std::complex<float>>& inverse) const;
};
} // namespace ormalix::hrtf
