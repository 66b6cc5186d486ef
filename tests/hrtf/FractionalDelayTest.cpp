#include "hrtf/FractionalDelay.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ormalix::hrtf;

namespace
{
// A broadband response with some ringing near sample 40, nothing at the Nyquist frequency
// (where a shift between samples cannot be undone).
std::vector<float> pulse()
{
    std::vector<float> x (256, 0.0f);
    const float shape[] = { 1.0f, -0.6f, 0.35f, -0.2f, 0.12f, 0.05f, -0.03f };
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 3; ++j)
            x[(size_t) (40 + 2 * i + j)] += (j == 1 ? 0.5f : 0.25f) * shape[i];
    return x;
}
} // namespace

// Shifted by a known amount, between samples and across several, either way: the lag found is
// that amount, and shifting back gives the response again.
TEST (FractionalDelay, FindsAndUndoesShiftsBetweenSamples)
{
    const auto x = pulse();
    for (const double shift : { 0.0, 0.4, -0.4, 1.3, -2.75, 3.5 })
    {
        SCOPED_TRACE (shift);
        const auto y = shiftedBy (x, shift);
        EXPECT_NEAR (lagInSamples (x, y, 4), shift, 0.01);
        const auto back = shiftedBy (y, -shift);
        for (size_t i = 20; i < 80; ++i)
            EXPECT_NEAR (back[i], x[i], 1.0e-3f);
    }
}

// Two ears together; a lag beyond the limit is not reported; silence has no lag.
TEST (FractionalDelay, ChannelsTogetherLimitsAndSilence)
{
    const auto x = pulse();
    auto other = shiftedBy (x, 7.0);
    const auto xl = shiftedBy (x, 0.6), ol = shiftedBy (other, 0.6);
    EXPECT_NEAR (lagInSamples (Channels { &x, &other }, Channels { &xl, &ol }, 4), 0.6, 0.01);
    EXPECT_LE (std::abs (lagInSamples (x, shiftedBy (x, 9.0), 4)), 4.0);
    const std::vector<float> silent (256, 0.0f);
    EXPECT_EQ (lagInSamples (silent, x, 4), 0.0);
    EXPECT_EQ (lagInSamples (x, silent, 4), 0.0);
}
