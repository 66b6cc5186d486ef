// The full-sphere set fitted through measured directions: its delays and magnitudes on synthetic
// sets, and against the KEMAR set itself with a cap and the top left out.
#include "KemarSet.h"

#include "hrtf/FractionalDelay.h"
#include "hrtf/FullSphere.h"
#include "hrtf/HeadingCheck.h"
#include "hrtf/SphereGrid.h"
#include "support/Percentile.h"

#include <gtest/gtest.h>
#include <unsupported/Eigen/FFT>

#include <cmath>
#include <complex>
#include <cstdio>
#include <random>

using namespace ormalix;
using headframe::Direction;
using test::percentile;

namespace
{
constexpr double pi = 3.14159265358979323846;

std::vector<std::complex<double>> spectrumOf (const std::vector<float>& x, int fftSize)
{
    std::vector<double> padded ((size_t) fftSize, 0.0);
    std::copy_n (x.begin(), std::min<size_t> (x.size(), padded.size()), padded.begin());
    Eigen::FFT<double> fft;
    std::vector<std::complex<double>> spectrum;
    fft.fwd (spectrum, padded);
    return spectrum;
}

std::vector<double> levelDb (const std::vector<float>& x, int fftSize)
{
    std::vector<double> db;
    const auto s = spectrumOf (x, fftSize);
    for (int k = 0; k <= fftSize / 2; ++k)
        db.push_back (20.0 * std::log10 (std::abs (s[(size_t) k]) + 1e-12));
    return db;
}

// Mean absolute level error of both ears from 300 Hz to 16 kHz, dB.
double magnitudeErrorDb (const hrtf::Hrir& got, const hrtf::Hrir& want, double rate)
{
    constexpr int fftSize = 1024;
    const int low = (int) std::ceil (300.0 * fftSize / rate), high = (int) std::floor (16000.0 * fftSize / rate);
    double sum = 0.0;
    for (int ear = 0; ear < 2; ++ear)
    {
        const auto a = levelDb (ear == 0 ? got.left : got.right, fftSize), b = levelDb (ear == 0 ? want.left : want.right, fftSize);
        for (int k = low; k <= high; ++k)
            sum += std::abs (a[(size_t) k] - b[(size_t) k]);
    }
    return sum / (2.0 * (high - low + 1));
}

struct RegionScore
{
    std::vector<double> magnitudeDb, itdUs;
    void add (const hrtf::Hrir& got, const hrtf::Hrir& want, double rate)
    {
        magnitudeDb.push_back (magnitudeErrorDb (got, want, rate));
        itdUs.push_back (1e6 * std::abs (hrtf::interauralTimeDifference (got.left, got.right, rate)
                                         - hrtf::interauralTimeDifference (want.left, want.right, rate)));
    }
    double median() const { return percentile (magnitudeDb, 0.5); }
    double p95() const { return percentile (magnitudeDb, 0.95); }
    double itdMedian() const { return percentile (itdUs, 0.5); }
    void print (const char* name) const
    {
        std::printf ("%-12s %4zu directions: magnitude %.2f / %.2f dB, ITD median %.1f us\n", name, magnitudeDb.size(),
                     median(), p95(), itdMedian());
    }
};

// A rigid sphere's delay at each ear (radius 8.75 cm, 343 m/s): the straight path on the lit
// side, around the sphere in the shadow; samples at 48 kHz, after a common 30.
double sphereDelaySamples (const Direction& d, int ear)
{
    const double radius = 0.0875, c = 343.0;
    const Eigen::Vector3d earAxis (0.0, ear == 0 ? 1.0 : -1.0, 0.0);
    const double angle = std::acos (std::clamp (headframe::vectorOf (d).dot (earAxis), -1.0, 1.0));   // from the ear
    const double seconds = angle < pi / 2 ? -radius * std::cos (angle) / c : radius * (angle - pi / 2) / c;
    return 30.0 + seconds * 48000.0;
}

// One response (a short decaying resonance, the same at every direction and ear) delayed.
std::vector<float> resonance (double delaySamples)
{
    std::vector<float> x (256, 0.0f);
    for (int i = 0; i < 64; ++i)
        x[(size_t) i] = (float) (std::exp (-i / 6.0) * std::cos (2.0 * pi * 0.23 * i));
    return hrtf::shiftedBy (x, delaySamples);
}

std::vector<Direction> band (double fromDeg, double toDeg)
{
    std::vector<Direction> d;
    for (const auto& g : hrtf::sphereGrid (4.0))
        if (g.elevationDeg >= fromDeg && g.elevationDeg <= toDeg)
            d.push_back (g);
    return d;
}
} // namespace

// Every ear's delay comes back where measured, and in the caps the smooth continuation keeps
// the ITD within 20 us of the sphere's; the magnitude, the same everywhere, stays so.
TEST (FullSphere, DelaysComeBackAndContinueIntoTheCaps)
{
    hrtf::HrirSet measured;
    for (const auto& d : band (-45.0, 45.0))
        measured.hrirs.push_back ({ d.azimuthDeg, d.elevationDeg, resonance (sphereDelaySamples (d, 0)), resonance (sphereDelaySamples (d, 1)), 30.0 });
    const std::vector<Direction> targets { { 0.0, 0.0 }, { 90.0, 0.0 }, { -60.0, 20.0 }, { 150.0, -30.0 },
                                           { 45.0, 70.0 }, { -90.0, -65.0 }, { 0.0, 90.0 }, { 120.0, -85.0 } };
    const auto sphere = hrtf::fitAtDirections (measured, targets);
    const auto delayed = sphere.delayed();
    ASSERT_EQ (delayed.hrirs.size(), targets.size());
    const hrtf::Hrir reference { 0.0, 0.0, resonance (30.0), resonance (30.0), 0.0 };
    for (size_t i = 0; i < targets.size(); ++i)
    {
        const double wantUs = (sphereDelaySamples (targets[i], 1) - sphereDelaySamples (targets[i], 0)) / 48000.0 * 1e6;
        const double gotUs = 1e6 * hrtf::interauralTimeDifference (delayed.hrirs[i].left, delayed.hrirs[i].right, 48000.0);
        const bool cap = std::abs (targets[i].elevationDeg) > 45.0;
        EXPECT_NEAR (gotUs, wantUs, cap ? 20.0 : 8.0) << "at " << targets[i].azimuthDeg << ", " << targets[i].elevationDeg;
        EXPECT_LT (magnitudeErrorDb (delayed.hrirs[i], reference, 48000.0), 0.2);
    }
}

// Why magnitudes are fitted and not complex spectra: what remains of each onset's error (here
// up to half a sample either way) cancels a complex mean at high frequencies, not a magnitude.
TEST (FullSphere, OnsetErrorsCostNoHighFrequencyLevel)
{
    std::mt19937 random (5);
    std::uniform_real_distribution<double> jitter (-0.5, 0.5);
    hrtf::HrirSet measured;
    std::complex<double> complexMean = 0.0;
    const int fftSize = 512, bin = (int) std::lround (14000.0 / 48000.0 * fftSize);
    for (const auto& d : band (-45.0, 45.0))
    {
        const auto x = resonance (30.0 + jitter (random));
        complexMean += spectrumOf (x, fftSize)[(size_t) bin];
        measured.hrirs.push_back ({ d.azimuthDeg, d.elevationDeg, x, x, 30.0 });
    }
    complexMean /= (double) measured.hrirs.size();
    const double truthDb = levelDb (resonance (30.0), fftSize)[(size_t) bin];
    EXPECT_LT (20.0 * std::log10 (std::abs (complexMean)) - truthDb, -0.8);   // the complex mean's loss

    const auto fitted = hrtf::fitAtDirections (measured, { { 30.0, 0.0 }, { 0.0, 80.0 } }).delayed();
    for (const auto& h : fitted.hrirs)
        EXPECT_NEAR (levelDb (h.left, fftSize)[(size_t) bin], truthDb, 0.2);
}

TEST (FullSphere, NothingMeasuredGivesAnEmptySet)
{
    const auto sphere = hrtf::fitFullSphere ({});
    EXPECT_TRUE (sphere.set.hrirs.empty());
    EXPECT_TRUE (sphere.measuredDistanceDeg.empty());
}

// KEMAR as if measured from -40 to +50 degrees, less a 15-degree cap: the fit scored at every
// KEMAR direction, where it was given, in the cap left out, and above +50. KEMAR is sampled
// every 10 degrees of elevation, far sparser than a measurement, so its gaps are held to a
// looser median than the renderer test holds a simulated measurement's.
TEST (FullSphere, KemarHeldOutCapAndTopComeOutPlausible)
{
    const auto kemar = test::kemarSet();
    ASSERT_GT (kemar.hrirs.size(), 700u);
    const Direction capCentre { 60.0, 10.0 };
    const auto inCap = [&] (const hrtf::Hrir& h) { return headframe::degreesBetween ({ h.azimuthDeg, h.elevationDeg }, capCentre) <= 15.0; };

    hrtf::HrirSet measured;
    measured.sampleRate = kemar.sampleRate;
    std::vector<Direction> targets;
    for (const auto& h : kemar.hrirs)
    {
        targets.push_back ({ h.azimuthDeg, h.elevationDeg });
        if (h.elevationDeg <= 50.0 && ! inCap (h))
            measured.hrirs.push_back (h);
    }
    const auto sphere = hrtf::fitAtDirections (measured, targets);
    const auto fitted = sphere.delayed();
    ASSERT_EQ (fitted.hrirs.size(), targets.size());

    RegionScore given, cap, top;
    for (size_t i = 0; i < targets.size(); ++i)
    {
        const auto& truth = kemar.hrirs[i];
        auto& region = inCap (truth) ? cap : truth.elevationDeg > 50.0 ? top : given;
        region.add (fitted.hrirs[i], truth, kemar.sampleRate);
    }
    std::printf ("order %d\n", sphere.order);
    given.print ("measured");
    cap.print ("held-out cap");
    top.print ("above +50");
    EXPECT_LE (given.median(), 1.0);
    EXPECT_LE (given.p95(), 3.0);
    EXPECT_LE (given.itdMedian(), 20.0);
    for (const auto* gap : { &cap, &top })
    {
        EXPECT_LE (gap->median(), 3.0);
        EXPECT_LE (gap->p95(), 5.0);
        EXPECT_LE (gap->itdMedian(), 30.0);
    }
}
