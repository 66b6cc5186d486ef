// The sphere head against the physics it claims (Woodworth's arrival times, the shadow, mirror
// symmetry, the pinna notch) and a whole simulated measurement through it, extracted and scored.
#include "hrtf/HeadingCheck.h"
#include "hrtf/HrirWindow.h"
#include "hrtf/HrtfExtraction.h"
#include "hrtf/SphereGrid.h"
#include "tools/sim/MeasurementSimulation.h"
#include "tools/sim/SphereHead.h"

#include "SimTestSupport.h"
#include "support/HrtfScore.h"
#include "support/OrmalixTool.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <mysofa.h>

#include <cmath>

using namespace ormalix;
using namespace ormalix::test;

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// The level of `x` from lowHz to highHz, dB.
double bandDb (const std::vector<float>& x, double rate, double lowHz, double highHz)
{
    std::vector<double> padded (4096, 0.0);
    std::copy (x.begin(), x.end(), padded.begin());
    Eigen::FFT<double> fft;
    std::vector<std::complex<double>> spectrum;
    fft.fwd (spectrum, padded);
    double sum = 0.0;
    int bins = 0;
    for (size_t k = 0; k < padded.size() / 2; ++k)
        if (const double hz = (double) k * rate / (double) padded.size(); hz >= lowHz && hz < highHz)
        {
            sum += std::norm (spectrum[k]);
            ++bins;
        }
    return 10.0 * std::log10 (sum / bins);
}

// Woodworth's arrival at a point of the sphere at angle g (radians) from the source, relative to
// the centre: straight in while lit, around the surface in the shadow.
double woodworthSeconds (double g, double radiusMetres, double speed)
{
    return radiusMetres / speed * (g <= pi / 2.0 ? -std::cos (g) : g - pi / 2.0);
}
} // namespace

TEST (SphereHead, ArrivalsFollowWoodworth)
{
    const sim::SphereHead head;
    const double rate = 96000.0, a = head.model().radiusCm * 0.01, c = head.model().speedOfSound;
    // The leading edge (a fifth of the peak) of each ear against the path around the sphere.
    for (const headframe::Direction d : { headframe::Direction { 0, 0 }, { 45, 0 }, { 90, 0 }, { 135, 0 }, { -60, 30 }, { 30, -60 } })
    {
        const auto pair = head.hrir (d, rate);
        for (int ear = 0; ear < 2; ++ear)
        {
            const double g = std::acos (std::clamp (head.earVector (ear).dot (headframe::vectorOf (d)), -1.0, 1.0));
            const double want = head.centreDelaySeconds() + woodworthSeconds (g, a, c);
            const double got = hrtf::earOnset (ear == 0 ? pair.left : pair.right, (int) (0.001 * rate)) / rate;
            EXPECT_NEAR (got * 1e6, want * 1e6, 40.0) << "azimuth " << d.azimuthDeg << ", elevation " << d.elevationDeg << ", ear " << ear;
        }
    }

    // At the side the low-frequency ITD lies between Woodworth's (ears at +-90 degrees) and the
    // low-frequency limit of a sphere, 3 a/c: a real head's 650 to 750 us.
    const double itd = hrtf::interauralTimeDifference (head.hrir ({ 90, 0 }, rate).left, head.hrir ({ 90, 0 }, rate).right, rate);
    EXPECT_GE (itd, a / c * (pi / 2.0 + 1.0));
    EXPECT_LE (itd, 3.0 * a / c);
    EXPECT_NEAR (hrtf::interauralTimeDifference (head.hrir ({ -90, 0 }, rate).left, head.hrir ({ -90, 0 }, rate).right, rate), -itd, 2e-6);
    std::printf ("ITD at 90 degrees: %.0f us (Woodworth %.0f us, 3a/c %.0f us)\n", itd * 1e6, a / c * (pi / 2.0 + 1.0) * 1e6, 3.0 * a / c * 1e6);
}

TEST (SphereHead, MirrorsLeftAndRight)
{
    const sim::SphereHead head;
    for (const headframe::Direction d : { headframe::Direction { 37, 12 }, { 120, -50 }, { 175, 70 }, { 0, -90 } })
    {
        const auto a = head.hrir (d, 48000.0), b = head.hrir ({ -d.azimuthDeg, d.elevationDeg }, 48000.0);
        ASSERT_EQ (a.left.size(), b.right.size());
        for (size_t n = 0; n < a.left.size(); ++n)
        {
            ASSERT_NEAR (a.left[n], b.right[n], 1e-6f) << d.azimuthDeg << ", " << d.elevationDeg << " at " << n;
            ASSERT_NEAR (a.right[n], b.left[n], 1e-6f) << d.azimuthDeg << ", " << d.elevationDeg << " at " << n;
        }
    }
}

// The head shadows the far ear at high frequencies and hardly at low ones; at any rate the same.
TEST (SphereHead, ShadowsTheFarEarAtHighFrequencies)
{
    const sim::SphereHead head;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (double az : { 45.0, 90.0, 135.0 })
        {
            const auto p = head.hrir ({ az, 0.0 }, rate);
            EXPECT_EQ ((int) p.left.size(), sim::SphereHead::defaultTaps (rate));
            EXPECT_GT (bandDb (p.left, rate, 4000, 16000) - bandDb (p.right, rate, 4000, 16000), 8.0) << az << " at " << rate;
            EXPECT_LT (std::abs (bandDb (p.left, rate, 300, 500) - bandDb (p.right, rate, 300, 500)), 3.0) << az << " at " << rate;
        }
        // Straight ahead, the onset comes a few samples in, before which there is next to nothing.
        const auto front = head.hrir ({ 0.0, 0.0 }, rate);
        const int onset = hrtf::earlierOnset (front.left, front.right, (int) (0.001 * rate));
        EXPECT_GT (onset, 2);
        EXPECT_LT (onset, (int) (0.001 * rate));
    }
}

// The spectrum's deepest dip from 4 to 16 kHz in front rises with the source's elevation.
TEST (SphereHead, NotchRisesWithElevation)
{
    const sim::SphereHead head;
    const double rate = 48000.0;
    double previousHz = 0.0;
    for (double el : { -40.0, -20.0, 0.0, 20.0, 40.0 })
    {
        const auto p = head.hrir ({ 0.0, el }, rate);
        double deepestHz = 0.0, deepestDb = 1e9;
        for (double hz = 4000.0; hz <= 16000.0; hz += 100.0)
            if (const double db = bandDb (p.left, rate, hz - 50.0, hz + 50.0); db < deepestDb)
            {
                deepestDb = db;
                deepestHz = hz;
            }
        EXPECT_GT (deepestHz, previousHz + 300.0) << "elevation " << el;
        EXPECT_NEAR (deepestHz, sim::SphereHead::notchHz (el), 0.1 * sim::SphereHead::notchHz (el)) << "elevation " << el;
        previousHz = deepestHz;
    }
}

// A whole 15-minute measurement through the sphere head extracts as well as through KEMAR.
// Between the directions of its 2-degree grid the simulation blends the sphere head; where the
// exact head exists, the blend must stay close to it (a blend of misaligned neighbours would comb).
TEST (SphereHead, BlendBetweenItsGridStaysCloseToTheExactHead)
{
    constexpr double rate = 48000.0;
    const sim::SphereHead head;
    const auto set = head.asSet (rate, 2.0);
    const int fftSize = 1024;
    const int lowBin = (int) std::ceil (300.0 * fftSize / rate), highBin = (int) std::floor (16000.0 * fftSize / rate);
    std::vector<double> magnitudes, itds;
    unsigned state = 11;
    auto uniform = [&state] { state = state * 1664525u + 1013904223u; return (state >> 8) / 16777216.0; };
    for (int i = 0; i < 60; ++i)
    {
        const headframe::Direction d { 360.0 * uniform() - 180.0, std::asin (2.0 * uniform() - 1.0) * 180.0 / pi };
        const auto blended = set->pairAt (headframe::vectorOf (d), rate);
        const auto exact = head.hrir (d, rate, set->atRate (rate)->taps);
        double sum = 0.0;
        int bins = 0;
        for (int ear = 0; ear < 2; ++ear)
        {
            const auto got = detail::magnitudeDb (ear == 0 ? blended.left : blended.right, fftSize);
            const auto want = detail::magnitudeDb (ear == 0 ? exact.left : exact.right, fftSize);
            for (int k = lowBin; k <= highBin; ++k, ++bins)
                sum += std::abs (got[(size_t) k] - want[(size_t) k]);
        }
        magnitudes.push_back (sum / bins);
        itds.push_back (1e6 * std::abs (hrtf::interauralTimeDifference (blended.left, blended.right, rate)
                                        - hrtf::interauralTimeDifference (exact.left, exact.right, rate)));
    }
    std::printf ("blend against the exact head: magnitude %.3f / %.3f dB, ITD %.2f / %.2f us (median / 95th)\n",
                 percentile (magnitudes, 0.5), percentile (magnitudes, 0.95), percentile (itds, 0.5), percentile (itds, 0.95));
    // Inverse-distance weights do not follow a linear change exactly: a few microseconds of ITD
    // off where the direction is not at its neighbours' weighted centre.
    EXPECT_LT (percentile (magnitudes, 0.5), 0.2);
    EXPECT_LT (percentile (magnitudes, 0.95), 1.0);
    EXPECT_LT (percentile (itds, 0.5), 3.0);
    EXPECT_LT (percentile (itds, 0.95), 6.0);
}

TEST (SphereHead, SimulatedMeasurementExtracts)
{
    TempFolder temp;
    sim::MeasurementSimulationOptions options;
    options.head = sim::SimulatedHead::sphere;
    const auto simulation = sim::simulateMeasurement (temp.folder.getChildFile ("sphere"), options);
    ASSERT_TRUE (simulation.ok) << simulation.error;
    const auto truth = readTruth (simulation.truth);
    const auto result = hrtf::extractHrtf ({ simulation.measurementWav, simulation.orientationLog, simulation.systemResponseWav, std::nullopt });
    ASSERT_TRUE (result.ok) << result.error;

    // The head's own back-travelling wave and the chirps cut by the recording's ends are no
    // reflection: the window runs to the room's first one.
    EXPECT_GT (result.windowMs, 4.0);
    const auto head = sim::SphereHead().asSet (48000.0, options.sphereStepDeg);
    const auto score = scoreHrtf (result, truth, *head);
    EXPECT_EQ (score.unmatched, 0);
    EXPECT_LE (score.directionMedianDeg, 2.0);
    EXPECT_LE (score.magnitudeMedianDb, 1.0);
    EXPECT_LE (score.magnitude95Db, 3.0);
    EXPECT_LE (score.itdMedianUs, 20.0);
    std::printf ("window %.2f ms, %s\n", result.windowMs, describe (score).c_str());
}

TEST (MakeHeadTool, WritesTheSphereHeadAsSofa)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("sphere.sofa");
    const auto run = runOrmalixTool ({ "make-head", "--sphere", "-o", file.getFullPathName(), "--rate", "44100", "--step", "10" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    juce::String error;
    const auto set = sim::SofaHrirSet::load (file, error);
    ASSERT_NE (set, nullptr) << error;
    const auto grid = hrtf::sphereGrid (10.0);
    ASSERT_EQ (set->size(), (int) grid.size());
    EXPECT_EQ (set->fileRate(), 44100.0);
    const auto table = set->atRate (44100.0);
    const sim::SphereHead head;
    for (int i : { 0, 7, set->size() / 2, set->size() - 1 })
    {
        EXPECT_NEAR (headframe::degreesBetween ({ set->azimuthDeg (i), set->elevationDeg (i) }, grid[(size_t) i]), 0.0, 1e-3);
        const auto want = head.hrir (grid[(size_t) i], 44100.0);
        for (size_t n = 0; n < want.left.size(); ++n)
            ASSERT_NEAR (table->ear (i, 1)[n], want.right[n], 1e-6f) << "direction " << i << " at " << n;
    }
}

TEST (MakeHeadTool, RefusesBadInputInOneLineAndLeavesNothing)
{
    TempFolder temp;
    const auto out = temp.folder.getChildFile ("out.sofa").getFullPathName();
    const auto taken = temp.folder.getChildFile ("taken.sofa");
    ASSERT_TRUE (taken.replaceWithText ("keep"));
    for (auto args : { juce::StringArray { "make-head", "-o", out },
                       juce::StringArray { "make-head", "--sphere" },
                       juce::StringArray { "make-head", "--sphere", "--sphere", "-o", out },
                       juce::StringArray { "make-head", "--sphere", "-o", out, "--rate", "1000" },
                       juce::StringArray { "make-head", "--sphere", "-o", out, "--step", "0" },
                       juce::StringArray { "make-head", "--sphere", "-o", out, "--step", "many" },
                       juce::StringArray { "make-head", "--sphere", "-o", taken.getFullPathName() },
                       juce::StringArray { "make-head", "--sphere", "-o", temp.folder.getChildFile ("no/such/folder.sofa").getFullPathName() } })
        EXPECT_TRUE (refusedInOneLine (runOrmalixTool (args), "make-head")) << args.joinIntoString (" ");
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    EXPECT_EQ (taken.loadFileAsString(), "keep");
}
