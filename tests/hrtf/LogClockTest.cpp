// The log's clock from ITDs of a smooth head that follow a known motion: found closely when the
// chair's speed changes and the head nods, refused when nothing but a steady turn could tell it.
#include "HrtfFixtures.h"
#include "hrtf/LogClock.h"
#include "tools/sim/HeadMotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace ormalix;
using namespace ormalix::test;

namespace
{
constexpr double period = 0.25;

// A whole measurement as the simulator moves the head (the chair pushed by the feet, the head
// nodding and tilting), or a steady turn of an upright head.
HeadMotion measuringHead (double minutes)
{
    const auto motion = sim::motions::measurement (minutes);
    return [motion] (double t) { return sim::headToRoom (motion, t); };
}

HeadMotion steadyTurn()
{
    return [] (double t) { return Eigen::Matrix3d (Eigen::AngleAxisd (10.0 * std::max (0.0, t - 3.0) * hrtfPi / 180.0, Eigen::Vector3d::UnitZ())); };
}

hrtf::HeadTrajectory trajectoryOf (const HeadMotion& head, double seconds)
{
    const auto text = orientationLogText (head, seconds);
    const auto log = hrtf::parseOrientationLog (text.data(), text.size());
    EXPECT_TRUE (log.ok) << log.error;
    auto build = hrtf::HeadTrajectory::fromLog (log.samples, std::nullopt);
    EXPECT_TRUE (build.trajectory.has_value()) << build.error;
    return std::move (*build.trajectory);
}

// A smooth ITD that flattens towards the sides and is a little larger behind, so that it is not
// a function of the lateral angle alone; with noise of `noiseUs` RMS.
hrtf::ChirpTimings chirpsOf (const HeadMotion& head, double seconds, double logOffsetMs, double driftPpm, double noiseUs)
{
    std::mt19937 random (7);
    std::normal_distribution<double> noise (0.0, noiseUs * 1.0e-6);
    hrtf::ChirpTimings c;
    for (double t = 1.0; t < seconds - 1.0; t += period)
    {
        const double logSeconds = (t - 0.001 * logOffsetMs) * (1.0 + 1.0e-6 * driftPpm);
        const auto v = headframe::vectorOf (trueLoudspeaker (head, logSeconds));
        const double l = v.y();
        c.onsetSeconds.push_back (t);
        c.itdSeconds.push_back (700.0e-6 * (1.2 * l - 0.2 * l * l * l) * (1.0 - 0.05 * v.x()) + noise (random));
    }
    return c;
}
} // namespace

TEST (LogClock, FoundFromTheChairsPushesAndTheNods)
{
    struct Case
    {
        double offsetMs, driftPpm, minutes;
    };
    const Case cases[] = { { 15.0, 50.0, 15.0 }, { -30.0, -150.0, 15.0 }, { 0.0, 0.0, 12.0 } };
    const auto head = measuringHead (15.0);
    const auto trajectory = trajectoryOf (head, 15.0 * 60.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.offsetMs << " ms, " << c.driftPpm << " ppm, " << c.minutes << " min");
        const auto chirps = chirpsOf (head, c.minutes * 60.0, c.offsetMs, c.driftPpm, 3.0);
        hrtf::HeadAlignment start;
        start.headingTurnDeg = 2.0;   // what a coarse heading leaves: a fixed turn does not matter
        const auto clock = hrtf::fitLogClock (trajectory, chirps, start);
        ASSERT_TRUE (clock.offsetKnown() && clock.driftKnown()) << clock.unknownWhy();
        EXPECT_NEAR (clock.offsetMs, c.offsetMs, 5.0);
        EXPECT_NEAR (clock.driftPpm, c.driftPpm, 10.0);
        EXPECT_TRUE (clock.unknownWhy().empty());
    }
}

// A steady turn of an upright head: a late log is a turned reference, and the fit says it cannot
// tell rather than give a number. Too few chirps are not fitted at all.
TEST (LogClock, RefusedWhenTheMotionCannotTellIt)
{
    const auto steady = steadyTurn();
    const auto trajectory = trajectoryOf (steady, 5.0 * 60.0 + 5.0);
    const auto clock = hrtf::fitLogClock (trajectory, chirpsOf (steady, 5.0 * 60.0, 40.0, 0.0, 3.0), {});
    EXPECT_FALSE (clock.offsetKnown());
    EXPECT_FALSE (clock.unknownWhy().empty());

    const auto few = hrtf::fitLogClock (trajectory, chirpsOf (steady, 60.0, 40.0, 0.0, 3.0), {});
    EXPECT_FALSE (few.enoughChirps);
    EXPECT_EQ (few.unknownWhy(), "a few minutes of clear chirps are needed");
}
