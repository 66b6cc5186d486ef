// The full-sphere file of simulated 15-minute measurements, scored as a renderer plays it
// (libmysofa's lookup at every truth direction against the head's own HRIR there): through KEMAR
// and through the sphere head (which has a truth below -40 degrees and between KEMAR's
// directions); near the measured directions, in the gaps, below, and in a cap whose measurements
// were left out of the fit.
#include "hrtf/FullSphere.h"
#include "hrtf/HrtfExtraction.h"
#include "hrtf/SofaWriter.h"
#include "hrtf/SphereGrid.h"
#include "tools/sim/MeasurementSimulation.h"
#include "tools/sim/SphereHead.h"

#include "support/RendererScore.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace ormalix;
using namespace ormalix::test;

namespace
{
struct Simulated
{
    juce::File folder;
    sim::MeasurementSimulationResult simulation;
    hrtf::ExtractionResult extraction;
    std::shared_ptr<const sim::SofaHrirSet> truth;
    juce::String error;

    explicit Simulated (sim::SimulatedHead head)
    {
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("sphere-measurement");
        sim::MeasurementSimulationOptions options;
        options.head = head;
        simulation = sim::simulateMeasurement (folder, options);
        if (simulation.ok)
            extraction = hrtf::extractHrtf ({ simulation.measurementWav, simulation.orientationLog, simulation.systemResponseWav, std::nullopt });
        // The sphere head's truth every 4 degrees over the whole sphere, off the simulation's grid:
        // the head as the simulation rendered it there.
        truth = head == sim::SimulatedHead::sphere
                  ? sim::SphereHead().asSet (48000.0, options.sphereStepDeg)->blendedOn (hrtf::sphereGrid (4.0), 48000.0)
                  : sim::SofaHrirSet::load (sim::SofaHrirSet::defaultFile(), error);
    }
    ~Simulated() { folder.deleteRecursively(); }

    // In the running test's own HOME (the simulation's may belong to an earlier test's).
    static juce::File file (const char* name)
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (name);
    }

    std::vector<headframe::Direction> measured() const
    {
        std::vector<headframe::Direction> d;
        for (const auto& h : extraction.set.hrirs)
            d.push_back ({ h.azimuthDeg, h.elevationDeg });
        return d;
    }
};

const Simulated& kemarMeasurement()
{
    static const Simulated s (sim::SimulatedHead::sofa);
    return s;
}

void expectGoals (const RendererRegionScore& r, double medianDb, double p95Db, double itdUs)
{
    EXPECT_LE (r.magnitudeMedianDb, medianDb);
    EXPECT_LE (r.magnitude95Db, p95Db);
    EXPECT_LE (r.itdMedianUs, itdUs);
}
} // namespace

// Both forms of the full-sphere file (delays in the responses, and apart in Data.Delay) against
// the goals, beside the measured file as a renderer had it before.
TEST (FullSphereRenderer, KemarFifteenMinutesMeetTheGoals)
{
    const auto& m = kemarMeasurement();
    ASSERT_TRUE (m.simulation.ok) << m.simulation.error;
    ASSERT_TRUE (m.extraction.ok) << m.extraction.error;
    ASSERT_NE (m.truth, nullptr) << m.error;
    const auto regions = regionsAround (m.measured());

    ASSERT_EQ (hrtf::writeSofa (m.extraction.set, m.file ("measured.sofa")), "");
    const auto before = scoreAsRenderer (m.file ("measured.sofa"), *m.truth, m.extraction.windowMs, regions);
    std::printf ("measured file: %s\n", describe (before).c_str());

    for (bool delaysApart : { false, true })
    {
        const auto file = m.file (delaysApart ? "sphere-delays.sofa" : "sphere.sofa");
        ASSERT_EQ (hrtf::writeSphereSofa (m.extraction.sphere, file, 48000.0, delaysApart), "");
        const auto score = scoreAsRenderer (file, *m.truth, m.extraction.windowMs, regions);
        ASSERT_TRUE (score.ok) << score.error;
        std::printf ("full sphere%s (order %d): %s\n", delaysApart ? ", delays apart" : "", m.extraction.sphere.order,
                     describe (score).c_str());
        EXPECT_EQ (score.delaysApart, delaysApart);
        expectGoals (score.measured, 1.0, 3.0, 20.0);
        expectGoals (score.gaps, 2.0, 5.0, 30.0);
        // The file's own measured directions (SourceMeasuredDistance 0) make the same region.
        const auto own = scoreAsRenderer (file, *m.truth, m.extraction.windowMs);
        EXPECT_NEAR ((double) own.measured.directions, (double) score.measured.directions, 0.05 * score.measured.directions);
    }
}

// Through the sphere head, whose truth reaches below -40 degrees: the full sphere to every goal.
TEST (FullSphereRenderer, SphereHeadFifteenMinutesMeetTheGoals)
{
    const Simulated m (sim::SimulatedHead::sphere);
    ASSERT_TRUE (m.simulation.ok) << m.simulation.error;
    ASSERT_TRUE (m.extraction.ok) << m.extraction.error;
    ASSERT_NE (m.truth, nullptr) << m.error;
    const auto regions = regionsAround (m.measured());

    ASSERT_EQ (hrtf::writeSofa (m.extraction.set, m.file ("measured.sofa")), "");
    std::printf ("measured file: %s\n", describe (scoreAsRenderer (m.file ("measured.sofa"), *m.truth, m.extraction.windowMs, regions)).c_str());
    for (bool delaysApart : { false, true })
    {
        const auto file = m.file (delaysApart ? "sphere-delays.sofa" : "sphere.sofa");
        ASSERT_EQ (hrtf::writeSphereSofa (m.extraction.sphere, file, 48000.0, delaysApart), "");
        const auto score = scoreAsRenderer (file, *m.truth, m.extraction.windowMs, regions);
        ASSERT_TRUE (score.ok) << score.error;
        std::printf ("full sphere%s (order %d): %s\n", delaysApart ? ", delays apart" : "", m.extraction.sphere.order,
                     describe (score).c_str());
        ASSERT_GT (score.below.directions, 100u);
        expectGoals (score.measured, 1.0, 3.0, 20.0);
        expectGoals (score.below, 3.0, 8.0, 50.0);
        // The gaps here are mostly the top cap, where this head's pinna notch rises beyond the
        // last measured ring and fades: each bin continued on its own would carry the notch on
        // at full depth (some 2.4 dB off); far from the data only the spectrum's broad shape is kept.
        expectGoals (score.gaps, 2.0, 5.0, 30.0);
    }
}

// Every measurement within 15 degrees of a direction left out of the fit: the cap scored to
// the goals of a gap.
TEST (FullSphereRenderer, KemarHeldOutCapMeetsTheGapGoals)
{
    const auto& m = kemarMeasurement();
    ASSERT_TRUE (m.simulation.ok) << m.simulation.error;
    ASSERT_TRUE (m.extraction.ok) << m.extraction.error;
    ASSERT_NE (m.truth, nullptr) << m.error;

    for (const headframe::Direction centre : { headframe::Direction { 60.0, 10.0 }, headframe::Direction { -150.0, 30.0 } })
    {
        const auto inCap = [centre] (const headframe::Direction& d) { return headframe::degreesBetween (d, centre) <= 15.0; };
        hrtf::HrirSet kept;
        kept.sampleRate = m.extraction.set.sampleRate;
        for (const auto& h : m.extraction.set.hrirs)
            if (! inCap ({ h.azimuthDeg, h.elevationDeg }))
                kept.hrirs.push_back (h);
        ASSERT_LT (kept.hrirs.size(), m.extraction.set.hrirs.size());

        const auto file = m.file ("held-out.sofa");
        file.deleteFile();   // the first cap's
        ASSERT_EQ (hrtf::writeSphereSofa (hrtf::fitFullSphere (kept), file, 48000.0, false), "");
        const auto around = regionsAround (m.measured());
        const auto score = scoreAsRenderer (file, *m.truth, m.extraction.windowMs, [&] (const headframe::Direction& d)
                                            { return inCap (d) ? RendererRegion::below : around (d); });
        ASSERT_TRUE (score.ok) << score.error;
        std::printf ("cap around %.0f, %.0f deg: %zu directions, %.2f / %.2f dB, ITD %.0f us\n", centre.azimuthDeg,
                     centre.elevationDeg, score.below.directions, score.below.magnitudeMedianDb, score.below.magnitude95Db,
                     score.below.itdMedianUs);
        ASSERT_GT (score.below.directions, 5u);   // KEMAR has no truth below -40: the cap alone is scored there
        expectGoals (score.below, 2.0, 5.0, 30.0);
    }
}
