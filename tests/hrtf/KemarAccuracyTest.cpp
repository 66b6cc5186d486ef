// The extraction scored against a simulated 15-minute KEMAR measurement: its truth file (per
// chirp the loudspeaker's true direction) and the KEMAR head rendered there.
#include "hrtf/HeadingCheck.h"
#include "hrtf/HrtfExtraction.h"
#include "tools/sim/MeasurementSimulation.h"

#include "sim/SimTestSupport.h"
#include "support/HrtfScore.h"
#include "support/Percentile.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ormalix;
using namespace ormalix::test;

namespace
{
// One simulated measurement and its extraction, kept for the whole test process.
struct Simulated
{
    juce::File folder;
    sim::MeasurementSimulationResult simulation;
    hrtf::ExtractionResult extraction;
    std::vector<TruthChirp> truth;

    explicit Simulated (const sim::MeasurementSimulationOptions& options)
    {
        // Inside the test's own HOME: tests running side by side never share a folder.
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("kemar-measurement");
        simulation = sim::simulateMeasurement (folder, options);
        if (! simulation.ok)
            return;
        truth = readTruth (simulation.truth);
        extraction = hrtf::extractHrtf ({ simulation.measurementWav, simulation.orientationLog, simulation.systemResponseWav, std::nullopt });
    }
    ~Simulated() { folder.deleteRecursively(); }

    // How far the tracker's reference (straight ahead at the recording's start) was off the
    // loudspeaker by the truth: the loudspeaker's azimuth then, extrapolated from the first two
    // chirps, with the sign the extraction reports (+: the user faced left of it). The simulated
    // head starts upright facing the loudspeaker, so with no offset this is about 0.
    double truthReferenceErrorDeg() const
    {
        if (truth.size() < 2)
            return 0.0;
        const auto& a = truth[0];
        const auto& b = truth[1];
        const double slope = std::remainder (b.direction.azimuthDeg - a.direction.azimuthDeg, 360.0) / (b.timeSeconds - a.timeSeconds);
        return -(a.direction.azimuthDeg - slope * a.timeSeconds);
    }

    int chirpsMissed() const { return test::chirpsMissed (extraction, truth); }
    const TruthChirp* truthAt (double seconds) const { return test::truthAt (truth, seconds); }
};

const Simulated& plainMeasurement()
{
    static const Simulated s (sim::MeasurementSimulationOptions {});   // 15 minutes, the default noise and reverb
    return s;
}
} // namespace

// Directions against the truth chirp by chirp; each HRIR against the KEMAR head's pair at its true
// direction, cut by the same window; the share of the sphere against the truth's own (scoreHrtf).
TEST (KemarAccuracy, FifteenMinutesMatchTheTruth)
{
    const auto& m = plainMeasurement();
    ASSERT_TRUE (m.simulation.ok) << m.simulation.error;
    const auto& result = m.extraction;
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_EQ (m.chirpsMissed(), 0);
    EXPECT_GT (result.chirpsUsed(), (int) m.truth.size() * 99 / 100);
    EXPECT_NEAR (result.headingCorrectionDeg, m.truthReferenceErrorDeg(), 1.0);

    juce::String error;
    const auto kemar = sim::SofaHrirSet::load (sim::SofaHrirSet::defaultFile(), error);
    ASSERT_NE (kemar, nullptr) << error;
    ASSERT_EQ (result.set.sampleRate, 48000.0);
    for (const auto& h : result.set.hrirs)
        ASSERT_GE (h.left.size(), 256u);
    const auto score = scoreHrtf (result, m.truth, *kemar);

    EXPECT_EQ (score.unmatched, 0);
    EXPECT_LE (score.directionMedianDeg, 2.0);
    EXPECT_LE (score.direction95Deg, 5.0);
    EXPECT_LE (score.magnitudeMedianDb, 1.0);
    EXPECT_LE (score.magnitude95Db, 3.0);
    EXPECT_LE (score.itdMedianUs, 20.0);
    EXPECT_NEAR (score.coveragePercent, score.truthCoveragePercent, 2.0);

    std::printf ("chirps %d of %d used (truth %zu), window %.2f ms\n%s\nheading correction %.2f deg against the truth's %.2f deg\n",
                 result.chirpsUsed(), result.chirpsFound(), m.truth.size(), result.windowMs, describe (score).c_str(),
                 result.headingCorrectionDeg, m.truthReferenceErrorDeg());
}

// The user not quite facing the loudspeaker at the start: the reference is 20 degrees further
// off, the sound tells, and the directions come out right all the same.
TEST (KemarAccuracy, HeadingTwentyDegreesOffIsCorrected)
{
    sim::MeasurementSimulationOptions options;
    options.headingOffsetDeg = 20.0;
    const Simulated m (options);
    ASSERT_TRUE (m.simulation.ok) << m.simulation.error;
    ASSERT_TRUE (m.extraction.ok) << m.extraction.error;
    EXPECT_GT (m.truthReferenceErrorDeg(), 15.0);   // 20 degrees, less the tilted start's few
    EXPECT_NEAR (m.extraction.headingCorrectionDeg, m.truthReferenceErrorDeg(), 3.0);

    std::vector<double> azimuthErrors;
    for (const auto& c : m.extraction.chirps)
        if (const auto* t = c.used ? m.truthAt (c.timeSeconds) : nullptr; t != nullptr && std::abs (t->direction.elevationDeg) < 60.0)
            azimuthErrors.push_back (std::remainder (c.azimuthDeg - t->direction.azimuthDeg, 360.0));
    ASSERT_GT (azimuthErrors.size(), 1000u);
    const double remaining = percentile (azimuthErrors, 0.5);
    EXPECT_LE (std::abs (remaining), 3.0);
    std::printf ("heading correction %.2f deg against the truth's %.2f deg; median azimuth error left %.2f deg\n",
                 m.extraction.headingCorrectionDeg, m.truthReferenceErrorDeg(), remaining);
}

// A very reverberant room (a diffuse tail up to three times the direct sound): the chirps from
// behind the head, weaker than the room, are found all the same, and their directions hold.
TEST (KemarAccuracy, VeryReverberantRoomLosesNoChirp)
{
    sim::MeasurementSimulationOptions options;
    options.minutes = 3.0;
    options.reverb = 1.0;
    const Simulated m (options);
    ASSERT_TRUE (m.simulation.ok) << m.simulation.error;
    ASSERT_TRUE (m.extraction.ok) << m.extraction.error;
    EXPECT_EQ (m.chirpsMissed(), 0);
    EXPECT_GT (m.extraction.chirpsUsed(), (int) m.truth.size() * 95 / 100);

    std::vector<double> directionErrors;
    for (const auto& c : m.extraction.chirps)
        if (const auto* t = c.used ? m.truthAt (c.timeSeconds) : nullptr; t != nullptr)
            directionErrors.push_back (headframe::degreesBetween ({ c.azimuthDeg, c.elevationDeg }, t->direction));
    EXPECT_LE (percentile (directionErrors, 0.5), 2.0);
    EXPECT_LE (percentile (directionErrors, 0.95), 5.0);
    std::printf ("reverberant: %d of %d used; direction error median %.2f deg, 95th %.2f deg; heading correction %.2f deg against the truth's %.2f deg\n",
                 m.extraction.chirpsUsed(), m.extraction.chirpsFound(), percentile (directionErrors, 0.5), percentile (directionErrors, 0.95),
                 m.extraction.headingCorrectionDeg, m.truthReferenceErrorDeg());
}
