/*
 * Resamples by moving DFT bins: one forward transform at the input length, the low bins copied
 * into a zeroed spectrum of the output length, one inverse transform. The two channels travel as
 * the real and imaginary parts of one complex signal; mono passes no right channel and keeps only
 * the real part.
 */
#include "FftResample.h"

#include "hrtf/ComplexFft.h"

#include <algorithm>

namespace ormalix::listen
{
void FftResample::stereo (const float* left, const float* right, int inLength, float* outLeft, float* outRight, int outLength)
{
    using Complex = hrtf::ComplexFft::Complex;
    // Empty input or output gives zeros without any transform.
    if (inLength <= 0 || outLength <= 0)
    {
        std::fill_n (outLeft, std::max (0, outLength), 0.0f);
        if (outRight != nullptr)
            std::fill_n (outRight, std::max (0, outLength), 0.0f);
        return;
    }
    const hrtf::ComplexFft forward (inLength), inverse (outLength);
    auto signal = forward.buffer(), spectrum = forward.buffer();
    for (int i = 0; i < inLength; ++i)
        signal[(size_t) i] = Complex (left[i], right != nullptr ? right[i] : 0.0f);
    forward.forward (signal.get(), spectrum.get());

    // Bins below the lower Nyquist frequency keep their place at either length, negative ones
    // from the top; the Nyquist bin itself is dropped, so both channels stay real.
    auto resampledSpectrum = inverse.buffer(), result = inverse.buffer();
    std::fill_n (resampledSpectrum.get(), outLength, Complex());
    // In 100, out 150: kept is 49, so bins 0 to 49 and 51 to 99 go to 0 to 49 and 101 to 149, and
    // bin 50, the Nyquist bin of 100, is dropped. An odd length such as 99 has no Nyquist bin and
    // also keeps 49.
    const int kept = (std::min (inLength, outLength) - 1) / 2;
    for (int k = 0; k <= kept; ++k)
        resampledSpectrum[(size_t) k] = spectrum[(size_t) k];
    for (int k = 1; k <= kept; ++k)
        resampledSpectrum[(size_t) (outLength - k)] = spectrum[(size_t) (inLength - k)];
    inverse.inverse (resampledSpectrum.get(), result.get());

    // A constant c puts c times inLength in bin 0, so dividing by inLength rather than outLength
    // gives back c at every output sample.
    const float scale = 1.0f / (float) inLength;
    for (int i = 0; i < outLength; ++i)
    {
        outLeft[i] = result[(size_t) i].real() * scale;
        if (outRight != nullptr)
            outRight[i] = result[(size_t) i].imag() * scale;
    }
}

std::vector<float> FftResample::mono (const float* in, int inLength, int outLength)
{
    std::vector<float> out ((size_t) std::max (0, outLength));
    stereo (in, nullptr, inLength, out.data(), nullptr, outLength);
    return out;
}
} // namespace ormalix::listen
