#include "hrtf/FractionalDelay.h"
#include "hrtf/HeadingCheck.h"
#include "hrtf/LowFrequencyExtension.h"

#include <gtest/gtest.h>
#include <unsupported/Eigen/FFT>

#include <cmath>
#include <complex>
#include <random>

using namespace ormalix::hrtf;

namespace
{
constexpr double rate = 48000.0;
constexpr int n = 2048;

std::vector<std::complex<double>> spectrumOf (const std::vector<float>& x)
{
    std::vector<double> padded ((size_t) n, 0.0);
    std::copy (x.begin(), x.end(), padded.begin());
    Eigen::FFT<double> fft;
    std::vector<std::complex<double>> spectrum;
    fft.fwd (spectrum, padded);
    return spectrum;
}

double levelDb (const std::vector<std::complex<double>>& s, double hz)
{
    return 20.0 * std::log10 (std::abs (s[(size_t) std::lround (hz / rate * n)]) + 1e-12);
}

// An ear: at low frequencies a unit gain at its delay (the head barely shapes them), above
// them some pinna ringing (differenced, so that it has no low frequencies of its own).
std::vector<float> ear (double delaySamples, double ringing)
{
    std::vector<float> x (256, 0.0f);
    x[24] = 1.0f;
    for (int i = 1; i < 8; ++i)
    {
        const auto r = (float) (ringing * std::pow (-0.6, i));
        x[(size_t) (24 + 2 * i)] += r;
        x[(size_t) (25 + 2 * i)] -= r;
    }
    // Smoothed so that the response is band-limited and its delay clean.
    std::vector<float> smooth (x.size(), 0.0f);
    for (size_t i = 2; i < x.size(); ++i)
        smooth[i] = 0.25f * x[i] + 0.5f * x[i - 1] + 0.25f * x[i - 2];
    return shiftedBy (smooth, delaySamples);
}

// What a short window leaves of it: below `lostHz` the response is not there (the band
// emptied, with some noise in its place).
std::vector<float> measuredFrom (const std::vector<float>& truth, double lostHz, std::mt19937& rng)
{
    auto s = spectrumOf (truth);
    std::normal_distribution<double> noise (0.0, 0.05);
    for (int k = 0; k <= n / 2; ++k)
        if ((double) k * rate / n < lostHz)
        {
            s[(size_t) k] = std::complex<double> (noise (rng), k == 0 ? 0.0 : noise (rng));
            if (k > 0)
                s[(size_t) (n - k)] = std::conj (s[(size_t) k]);
        }
    std::vector<double> out;
    Eigen::FFT<double> fft;
    fft.inv (out, s);
    return std::vector<float> (out.begin(), out.begin() + (long) truth.size());
}
} // namespace

// Where the extension takes over: at the stimulus's lowest frequency, or the window's
// resolution when that is higher.
TEST (LowFrequencyExtension, CrossoverFollowsTheWindow)
{
    struct Case
    {
        double freeSeconds, hz;
    };
    for (const auto& c : { Case { 0.010, 300.0 }, Case { 0.0025, 400.0 }, Case { 0.0011, 1.0 / 0.0011 }, Case { 0.0, 300.0 } })
        EXPECT_NEAR (lowFrequencyCrossoverHz (c.freeSeconds), c.hz, 1e-9) << c.freeSeconds;
}

// HRIRs whose low frequencies a 1.1 ms window lost: below the crossover every ear gets the
// shared level back at its own delay (the ITD as it was, within what the lost ringing before
// the HRIR's first tap costs the nearer ear), the hand-over has no dip, and above twice the
// crossover the response is as measured.
TEST (LowFrequencyExtension, RestoresTheLowBandAtEachEarsDelay)
{
    const double crossover = lowFrequencyCrossoverHz (0.0011);
    std::mt19937 rng (2);
    std::vector<Hrir> truth, measured;
    for (const double lateral : { -1.0, -0.5, 0.0, 0.3, 0.8, 1.0 })
    {
        Hrir t;
        t.azimuthDeg = 90.0 * lateral;
        t.left = ear (10.0 - 13.3 * lateral, 0.4 + 0.3 * lateral);
        t.right = ear (10.0 + 13.3 * lateral, 0.4 - 0.3 * lateral);
        Hrir m = t;
        m.left = measuredFrom (t.left, crossover * 0.8, rng);
        m.right = measuredFrom (t.right, crossover * 0.8, rng);
        truth.push_back (t);
        measured.push_back (m);
    }

    const auto band = extendLowFrequencies (measured, rate, crossover);
    EXPECT_NEAR (band.crossoverHz, crossover, 1e-9);
    EXPECT_NEAR (20.0 * std::log10 (band.level), levelDb (spectrumOf (truth[2].left), crossover), 0.5);

    for (size_t i = 0; i < truth.size(); ++i)
    {
        SCOPED_TRACE (truth[i].azimuthDeg);
        EXPECT_NEAR (interauralTimeDifference (measured[i].left, measured[i].right, rate),
                     interauralTimeDifference (truth[i].left, truth[i].right, rate), 8.0e-6);
        for (int e = 0; e < 2; ++e)
        {
            const auto got = spectrumOf (e == 0 ? measured[i].left : measured[i].right);
            const auto want = spectrumOf (e == 0 ? truth[i].left : truth[i].right);
            for (double hz = 50.0; hz < 2.0 * crossover; hz += 50.0)
                EXPECT_NEAR (levelDb (got, hz), levelDb (want, hz), 0.5) << hz << " Hz, ear " << e;
            for (double hz = 2.0 * crossover + 50.0; hz <= 16000.0; hz += 500.0)
                EXPECT_NEAR (levelDb (got, hz), levelDb (want, hz), 0.2) << hz << " Hz, ear " << e;
        }
    }
}

// Nothing to extend: no HRIRs, or a crossover beyond what the rate carries.
TEST (LowFrequencyExtension, NothingToDoIsNoChange)
{
    std::vector<Hrir> none;
    EXPECT_EQ (extendLowFrequencies (none, rate, 900.0).level, 0.0);
    std::vector<Hrir> one (1);
    one[0].left = ear (3.0, 0.5);
    one[0].right = ear (5.0, 0.5);
    const auto before = one[0].left;
    EXPECT_EQ (extendLowFrequencies (one, rate, 20000.0).level, 0.0);
    EXPECT_EQ (one[0].left, before);
}

// An ear whose strongest tap comes well after its direct sound (a pinna's or a shadowed ear's
// late peak, little of it at low frequencies): its delay is still the direct sound's, not one
// a period of the crossover band away.
TEST (LowFrequencyExtension, ALatePeakDoesNotMoveTheEarsDelay)
{
    const double crossover = lowFrequencyCrossoverHz (0.0012);
    std::mt19937 rng (3);
    for (const int lateBy : { 20, 36, 52 })
    {
        Hrir truth;
        truth.left = ear (10.0, 0.4);
        truth.right = ear (30.0, 0.4);
        truth.left[(size_t) (34 + lateBy)] += 1.6f;
        truth.left[(size_t) (35 + lateBy)] -= 1.6f;
        std::vector<Hrir> measured { truth };
        measured[0].left = measuredFrom (truth.left, crossover * 0.8, rng);
        measured[0].right = measuredFrom (truth.right, crossover * 0.8, rng);
        extendLowFrequencies (measured, rate, crossover);
        EXPECT_NEAR (interauralTimeDifference (measured[0].left, measured[0].right, rate),
                     interauralTimeDifference (truth.left, truth.right, rate), 15.0e-6) << lateBy;
    }
}
