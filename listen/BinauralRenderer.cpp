#include "BinauralRenderer.h"

#include "hrtf/ComplexFft.h"

#include <algorithm>
#include <cmath>

namespace ormalix::listen
{
juce::AudioBuffer<float> BinauralRenderer::render (const HrirLookup& set, const std::vector<float>& mono, const Path& path)
{
    using Complex = hrtf::ComplexFft::Complex;
    const int n = (int) mono.size();
    juce::AudioBuffer<float> out (2, std::max (1, n));
    out.clear();
    if (n == 0)
        return out;

    const int hop = frameSamples / 2;
    const int taps = set.taps();
    int fftLength = 1;
    while (fftLength < frameSamples + taps - 1)
        fftLength *= 2;
    const hrtf::ComplexFft fft (fftLength);
    auto frame = fft.buffer(), frameSpectrum = fft.buffer(), filter = fft.buffer(), filterSpectrum = fft.buffer(),
         result = fft.buffer();

    std::vector<float> window ((size_t) frameSamples), left ((size_t) taps), right ((size_t) taps);
    constexpr double pi = 3.14159265358979323846;
    for (int i = 0; i < frameSamples; ++i)
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * pi * i / frameSamples));

    auto* outLeft = out.getWritePointer (0);
    auto* outRight = out.getWritePointer (1);
    const float scale = 1.0f / (float) fftLength;

    // Frame k covers [k hop - hop, k hop + hop): the first one's rising half lies before the
    // sound, so every sample is covered by two halves whose windows add up to one.
    for (int start = -hop; start < n; start += hop)
    {
        bool silent = true;
        for (int i = 0; i < fftLength; ++i)
        {
            const int s = start + i;
            const float v = i < frameSamples && s >= 0 && s < n ? window[(size_t) i] * mono[(size_t) s] : 0.0f;
            silent = silent && v == 0.0f;
            frame[(size_t) i] = Complex (v, 0.0f);
        }
        if (silent)
            continue;

        // Both ears in one complex transform: the responses are real, so left + i right
        // comes back as the left output in the real part and the right in the imaginary.
        set.filterFor (path ((start + hop) / set.rateHz()), left.data(), right.data());
        for (int i = 0; i < fftLength; ++i)
            filter[(size_t) i] = i < taps ? Complex (left[(size_t) i], right[(size_t) i]) : Complex();
        fft.forward (frame.get(), frameSpectrum.get());
        fft.forward (filter.get(), filterSpectrum.get());
        for (int i = 0; i < fftLength; ++i)
            frameSpectrum[(size_t) i] *= filterSpectrum[(size_t) i];
        fft.inverse (frameSpectrum.get(), result.get());

        for (int i = std::max (0, -start); i < fftLength && start + i < n; ++i)
        {
            outLeft[start + i] += result[(size_t) i].real() * scale;
            outRight[start + i] += result[(size_t) i].imag() * scale;
        }
    }
    return out;
}
} // namespace ormalix::listen
