// Whole-signal resampling: a tone that fits the buffer a whole number of times comes out as the
// same tone at the other rate, in both channels, up and down, at even and odd lengths.
#include <gtest/gtest.h>

#include "listen/FftResample.h"

#include <cmath>
#include <vector>

TEST (FftResample, ATonePassesAtTheOtherRate)
{
    constexpr double pi = 3.14159265358979323846;
    const struct { int inLength, outLength; } cases[] = {
        { 44100, 48000 }, { 48000, 44100 }, { 4411, 4800 }, { 9600, 4800 }, { 4800, 4801 },
    };
    for (const auto& c : cases)
    {
        // 100 cycles over the buffer: below either Nyquist frequency, periodic at both lengths.
        const auto tone = [] (int n, int length, double phase) { return (float) std::sin (2.0 * pi * 100.0 * n / length + phase); };
        std::vector<float> left ((size_t) c.inLength), right ((size_t) c.inLength);
        for (int n = 0; n < c.inLength; ++n)
        {
            left[(size_t) n] = tone (n, c.inLength, 0.0);
            right[(size_t) n] = 0.5f * tone (n, c.inLength, 1.0);
        }
        std::vector<float> outLeft ((size_t) c.outLength), outRight ((size_t) c.outLength);
        ormalix::listen::FftResample::stereo (left.data(), right.data(), c.inLength, outLeft.data(), outRight.data(), c.outLength);
        double worst = 0.0;
        for (int n = 0; n < c.outLength; ++n)
        {
            worst = std::max (worst, (double) std::abs (outLeft[(size_t) n] - tone (n, c.outLength, 0.0)));
            worst = std::max (worst, (double) std::abs (outRight[(size_t) n] - 0.5f * tone (n, c.outLength, 1.0)));
        }
        EXPECT_LT (worst, 1e-4) << c.inLength << " to " << c.outLength;

        const auto mono = ormalix::listen::FftResample::mono (left.data(), c.inLength, c.outLength);
        ASSERT_EQ ((int) mono.size(), c.outLength);
        EXPECT_NEAR (mono[(size_t) c.outLength / 7], tone (c.outLength / 7, c.outLength, 0.0), 1e-4);
    }
}
