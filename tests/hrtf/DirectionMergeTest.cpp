#include "hrtf/DirectionMerge.h"
#include "hrtf/FractionalDelay.h"

#include <gtest/gtest.h>
#include <unsupported/Eigen/FFT>

#include <cmath>
#include <complex>

using namespace ormalix::hrtf;

namespace
{
Hrir click (double azimuth, double elevation, int at, float gain, double snrDb)
{
    Hrir h;
    h.azimuthDeg = azimuth;
    h.elevationDeg = elevation;
    h.left.assign (256, 0.0f);
    h.right.assign (256, 0.0f);
    h.left[(size_t) at] = gain;
    h.left[(size_t) at + 1] = -0.5f * gain;
    h.right[(size_t) at + 10] = 0.5f * gain;
    h.snrDb = snrDb;
    return h;
}

// Smoothed, so that it carries nothing at the Nyquist frequency, where a shift between samples
// cannot be undone.
Hrir smoothed (Hrir h)
{
    for (auto* x : { &h.left, &h.right })
    {
        std::vector<float> y (x->size(), 0.0f);
        for (size_t i = 1; i + 1 < x->size(); ++i)
            y[i] = 0.25f * (*x)[i - 1] + 0.5f * (*x)[i] + 0.25f * (*x)[i + 1];
        *x = y;
    }
    return h;
}

double magnitudeAt (const std::vector<float>& x, double hz)
{
    std::vector<double> padded (1024, 0.0);
    std::copy (x.begin(), x.end(), padded.begin());
    Eigen::FFT<double> fft;
    std::vector<std::complex<double>> spectrum;
    fft.fwd (spectrum, padded);
    return std::abs (spectrum[(size_t) std::lround (hz / 48000.0 * 1024)]);
}
} // namespace

// Two measurements a degree apart, the second cut two samples later: one HRIR, aligned on the
// cleaner one, direction and response weighted by SNR (10 dB apart: 1 to 10), the SNRs added;
// a direction 5 degrees away stays apart.
TEST (DirectionMerge, CombinesCloseDirectionsAlignedAndKeepsTheRest)
{
    const auto merged = combineNearbyDirections ({ click (30.0, 0.0, 24, 1.0f, 20.0), click (31.0, 0.0, 26, 0.8f, 30.0),
                                                   click (36.0, 0.0, 24, 1.0f, 25.0) });

    ASSERT_EQ (merged.size(), 2u);
    const auto& pair = merged[0].azimuthDeg < 33.0 ? merged[0] : merged[1];
    EXPECT_NEAR (pair.azimuthDeg, (30.0 + 10.0 * 31.0) / 11.0, 0.01);
    EXPECT_NEAR (pair.elevationDeg, 0.0, 1e-9);
    EXPECT_NEAR (pair.snrDb, 10.0 * std::log10 (100.0 + 1000.0), 1e-9);
    // Aligned on the 30 dB one (onset at 26): the other's click lands there too.
    const float mean = (1.0f + 10.0f * 0.8f) / 11.0f;
    EXPECT_NEAR (pair.left[26], mean, 1e-4f);
    EXPECT_NEAR (pair.left[27], -0.5f * mean, 1e-4f);
    EXPECT_NEAR (pair.right[36], 0.5f * mean, 1e-4f);
    EXPECT_NEAR (pair.left[24], 0.0f, 1e-4f);
}

// Two measurements of one direction 0.4 samples apart (onsets are found to a sample): their
// mean keeps the highs of either (averaged as cut, 16 kHz would lose 0.8 dB, 20 kHz 1.3 dB),
// and the ITD stays.
TEST (DirectionMerge, MeasurementsBetweenSamplesMergeWithoutLosingTheHighs)
{
    auto a = smoothed (click (30.0, 0.0, 24, 1.0f, 30.0));
    a.left = shiftedBy (a.left, 0.3);
    a.right = shiftedBy (a.right, 0.3);
    auto b = a;
    b.azimuthDeg = 30.5;
    b.left = shiftedBy (a.left, 0.4);
    b.right = shiftedBy (a.right, 0.4);

    const auto merged = combineNearbyDirections ({ a, b });
    ASSERT_EQ (merged.size(), 1u);
    for (const double hz : { 4000.0, 12000.0, 16000.0, 20000.0 })
    {
        SCOPED_TRACE (hz);
        EXPECT_NEAR (20.0 * std::log10 (magnitudeAt (merged[0].left, hz) / magnitudeAt (a.left, hz)), 0.0, 0.05);
        EXPECT_NEAR (20.0 * std::log10 (magnitudeAt (merged[0].right, hz) / magnitudeAt (a.right, hz)), 0.0, 0.05);
    }
    EXPECT_NEAR (lagInSamples (Channels { &a.left, &a.right }, Channels { &merged[0].left, &merged[0].right }, 4), 0.0, 0.01);
    EXPECT_NEAR (lagInSamples (merged[0].left, merged[0].right, 16), lagInSamples (a.left, a.right, 16), 0.01);
}
