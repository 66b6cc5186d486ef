/*
 * Computes the exponential sweep and its inverse filter at 48 kHz from the ChirpModel constants,
 * and resamples the filter to a device's rate for deconvolution. chirp48k samples chirpAt,
 * inverseFilter48k reverses that sweep and weights it, and resampleInverseFilter interpolates the
 * result into an fftLength buffer whose used length comes from resampledLength.
 */
#include "ChirpModel.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace ormalix::audio
{
double ChirpModel::startHz()
{
    // This is the phase's rate at t = 0 divided by 2 pi: 12.566 / (2 pi * 0.006667) = 300 Hz.
    return K / (2.0 * 3.14159265358979323846 * L);
}

double ChirpModel::endHz()
{
    // The last sample is at t = 1374 / 48000 s, so the frequency grows by e^4.294, about 73,
    // giving about 21.96 kHz.
    return startHz() * std::exp ((chirpLength - 1) / modelRate / L);
}

double ChirpModel::harmonicAdvanceSeconds (int k)
{
    // For example, k = 2 gives 0.006667 * ln 2, about 4.6 ms; k <= 1 gives 0.
    return k > 1 ? L * std::log ((double) k) : 0.0;
}

double ChirpModel::chirpAt (double t)
{
    return std::sin (K * (std::exp (t / L) - 1.0));
}

std::vector<double> ChirpModel::chirp48k()
{
    std::vector<double> x (chirpLength);
    for (int n = 0; n < chirpLength; ++n)
        x[(size_t) n] = chirpAt (n / modelRate);
    return x;
}

std::vector<double> ChirpModel::inverseFilter48k()
{
    const auto x = chirp48k();
    std::vector<double> h (chirpLength);
    for (int n = 0; n < chirpLength; ++n)
        h[(size_t) n] = inverseFilterGain * std::exp (-(n / modelRate) / L) * x[(size_t) (chirpLength - 1 - n)];
    return h;
}

int ChirpModel::resampledLength (double rate)
{
    // Zero, negative, NaN or infinite rates give length 0, so resampleInverseFilter returns all
    // zeros.
    if (! (rate > 0.0) || ! std::isfinite (rate))
        return 0;

    const double ratio = modelRate / rate;
    // For example, 44100 Hz gives 1375 / 1.0884 = 1263.3, rounded up to 1264, and 96000 Hz gives
    // 2750; rates above 144 kHz are capped at 4125.
    return std::min (fftLength, (int) std::ceil (chirpLength / ratio));
}

std::vector<double> ChirpModel::resampleInverseFilter (const std::vector<double>& filter48k, double rate)
{
    // The result is always fftLength long, with zeros after the resampled part.
    std::vector<double> padded ((size_t) fftLength, 0.0);
    const int outLength = resampledLength (rate);
    if (outLength <= 0 || filter48k.empty())
        return padded;

    const int inLength = (int) filter48k.size();
    juce::AudioBuffer<float> in (1, inLength);
    for (int n = 0; n < inLength; ++n)
        in.setSample (0, n, (float) filter48k[(size_t) n]);

    juce::AudioBuffer<float> out (1, outLength);
    juce::LagrangeInterpolator interpolator;
    interpolator.reset();
    // Told how much input there is, the interpolator feeds zeros past the end instead of
    // reading beyond the buffer (a downward ratio needs a sample or two more than 1375).
    interpolator.process (modelRate / rate, in.getReadPointer (0), out.getWritePointer (0), outLength, inLength, 0);

    for (int n = 0; n < outLength; ++n)
        padded[(size_t) n] = (double) out.getSample (0, n);
    return padded;
}
} // namespace ormalix::audio
