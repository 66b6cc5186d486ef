/*
 * Checks ChirpModel's fixed 48 kHz sweep and inverse filter, the resampling of that filter to
 * other rates, and the harmonic timing the model predicts. The inverse filter must be the
 * time-reversed sweep scaled by 45000 under an exponential decay set by L. Resampling pads it to
 * 4125 samples and fills only resampledLength of them. The last test deconvolves sweeps whose
 * phase is k times the sweep's, showing each k-th harmonic peaks earlier by harmonicAdvanceSeconds
 * (k).
 */
#include <gtest/gtest.h>

#include "audio/ChirpModel.h"

#include <cmath>

using ormalix::audio::ChirpModel;

TEST (ChirpModel, InverseFilterIsTheReversedSweepUnderAFallingExponential)
{
    const auto x = ChirpModel::chirp48k();
    const auto h = ChirpModel::inverseFilter48k();
    ASSERT_EQ (x.size(), 1375u);
    ASSERT_EQ (h.size(), 1375u);

    // The sweep starts at zero phase, so its first sample is sin (0).
    EXPECT_DOUBLE_EQ (x[0], 0.0);
    // Instantaneous frequency 300 e^(150 t): about 22 kHz at the end.
    EXPECT_NEAR (300.0 * std::exp (150.0 * 1374 / 48000.0), 21970.0, 10.0);

    for (int n : { 0, 1, 700, 1374 })
        EXPECT_DOUBLE_EQ (h[(size_t) n], 45000.0 * std::exp (-(n / 48000.0) / ChirpModel::L) * x[(size_t) (1374 - n)]);
}

TEST (ChirpModel, ResamplingAt48kOnlyDelaysByTwoSamplesAndPadsWithZeros)
{
    const auto h = ChirpModel::inverseFilter48k();
    const auto padded = ChirpModel::resampleInverseFilter (h, 48000.0);
    // The padded length is 4125, three times 1375.
    ASSERT_EQ (padded.size(), 4125u);
    EXPECT_EQ (ChirpModel::resampledLength (48000.0), 1375);

    for (int n = 2; n < 1375; ++n)
        ASSERT_NEAR (padded[(size_t) n], (double) (float) h[(size_t) (n - 2)], 1e-9 * 45000.0) << n;
    for (int n = 1375; n < 4125; ++n)
        ASSERT_EQ (padded[(size_t) n], 0.0);
}

TEST (ChirpModel, ResampledLengthsFollowTheRate)
{
    // Lengths follow about 1375 × rate / 48000: 1263.3 at 44.1 kHz gives 1264, 96 kHz gives
    // exactly 2750, and 192 kHz would give 5500.
    EXPECT_EQ (ChirpModel::resampledLength (44100.0), 1264);
    EXPECT_EQ (ChirpModel::resampledLength (96000.0), 2750);
    EXPECT_EQ (ChirpModel::resampledLength (144000.0), 4125);
    EXPECT_EQ (ChirpModel::resampledLength (192000.0), 4125); // cut at the padded length
    // A zero rate gives an empty filter.
    EXPECT_EQ (ChirpModel::resampledLength (0.0), 0);

    const auto at44 = ChirpModel::resampleInverseFilter (ChirpModel::inverseFilter48k(), 44100.0);
    for (int n = 1264; n < 4125; ++n)
        ASSERT_EQ (at44[(size_t) n], 0.0);
    EXPECT_NE (at44[1000], 0.0);
}

// A sweep's k-th harmonic, deconvolved, peaks where the model says: L ln k before the sweep itself.
TEST (ChirpModel, HarmonicResponsesFallBeforeTheLinearOne)
{
    using ormalix::audio::ChirpModel;
    const auto h = ChirpModel::inverseFilter48k();
    auto peakOf = [&] (int k)
    {
        // Twice the filter length holds the whole linear convolution of a 1375-sample sweep with a
        // 1375-sample filter.
        std::vector<double> y (2 * h.size(), 0.0);
        for (int n = 0; n < ChirpModel::chirpLength; ++n)
        {
            // Multiplying the sweep's phase K (e^(t/L) - 1) by k gives a sweep at k times its
            // instantaneous frequency, standing in for the k-th harmonic.
            const double x = std::sin (k * ChirpModel::K * (std::exp (n / ChirpModel::modelRate / ChirpModel::L) - 1.0));
            for (size_t m = 0; m < h.size(); ++m)
                y[(size_t) n + m] += h[m] * x;
        }
        // The peak is the index of largest magnitude, so a negative peak counts too.
        return (int) (std::max_element (y.begin(), y.end(), [] (double a, double b) { return std::abs (a) < std::abs (b); }) - y.begin());
    };
    const int linear = peakOf (1);
    for (int k : { 2, 3, 4 })
        EXPECT_NEAR (linear - peakOf (k), ChirpModel::harmonicAdvanceSeconds (k) * ChirpModel::modelRate, 1.5) << k;
    EXPECT_EQ (ChirpModel::harmonicAdvanceSeconds (1), 0.0);
    EXPECT_NEAR (ChirpModel::startHz(), 300.0, 1e-9);
    EXPECT_NEAR (ChirpModel::endHz(), 21970.0, 5.0);
}
