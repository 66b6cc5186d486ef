// The setup's stages on a log from a known motion and ITDs of a spherical head made from the truth.
#include "HrtfFixtures.h"
#include "hrtf/HeadAlignment.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ormalix;
using namespace ormalix::test;

namespace
{
constexpr double period = 0.25;
constexpr double speedOfSound = 343.0;

Eigen::Matrix3d tilt (double pitchDeg, double rollDeg)
{
    return (Eigen::AngleAxisd (-pitchDeg * hrtfPi / 180.0, Eigen::Vector3d::UnitY())
            * Eigen::AngleAxisd (rollDeg * hrtfPi / 180.0, Eigen::Vector3d::UnitX())).toRotationMatrix();
}

// A turning head's log, the tracker tilted on the forehead by `mount` (tracker's frame into the head's).
hrtf::HeadTrajectory trajectoryOf (const HeadMotion& head, double seconds, const Eigen::Matrix3d& mount = Eigen::Matrix3d::Identity())
{
    const auto text = orientationLogText ([head, mount] (double t) { return Eigen::Matrix3d (head (t) * mount); }, seconds);
    const auto log = hrtf::parseOrientationLog (text.data(), text.size());
    EXPECT_TRUE (log.ok) << log.error;
    auto build = hrtf::HeadTrajectory::fromLog (log.samples, std::nullopt);
    EXPECT_TRUE (build.trajectory.has_value()) << build.error;
    return std::move (*build.trajectory);
}

// Woodworth's ITD of a sphere, 650 us to the side.
double sphereItd (const Eigen::Vector3d& loudspeakerInHead)
{
    const double angle = std::asin (std::clamp (loudspeakerInHead.y(), -1.0, 1.0));
    return 650.0e-6 * (angle + std::sin (angle)) / (hrtfPi / 2.0 + 1.0);
}

// Chirps every period of the recording; the log's clock is (t - offset) (1 + drift).
hrtf::ChirpTimings chirpsOf (const HeadMotion& head, double seconds, double logOffsetMs, double driftPpm, double headingDeg = 0.0)
{
    hrtf::ChirpTimings c;
    for (double t = 1.0; t < seconds - 1.0; t += period)
    {
        const double logSeconds = (t - 0.001 * logOffsetMs) * (1.0 + 1.0e-6 * driftPpm);
        c.onsetSeconds.push_back (t);
        c.itdSeconds.push_back (sphereItd (headframe::vectorOf (trueLoudspeaker (head, logSeconds, headingDeg))));
    }
    return c;
}
} // namespace

// The log's offset from the ITD series alone, whatever the heading; within what a steady turn
// can tell from a turn of the reference it is taken for none.
TEST (HeadAlignment, FindsTheLogsOffset)
{
    const auto head = turningHead (0.0, 20.0);
    const double seconds = 240.0;
    const auto trajectory = trajectoryOf (head, seconds);
    const std::pair<double, double> cases[] = { { 0.0, 0.0 }, { 250.0, 0.0 }, { -400.0, 0.0 }, { 300.0, 150.0 }, { 60.0, 0.0 } };
    for (const auto& [offsetMs, headingDeg] : cases)
    {
        SCOPED_TRACE (offsetMs);
        SCOPED_TRACE (headingDeg);
        const auto chirps = chirpsOf (head, seconds - 1.0, offsetMs, 0.0, headingDeg);
        hrtf::HeadAlignment a;
        ASSERT_TRUE (hrtf::findLogOffset (trajectory, chirps, a));
        EXPECT_NEAR (a.logOffsetMs, std::abs (offsetMs) < 100.0 ? 0.0 : offsetMs, 50.0);   // what the nods and tilts can tell
    }
}

// The tracker's pitch and roll on the forehead: from gravity at the upright start, the roll
// again from the interaural axis; the heading is not mistaken for them.
TEST (HeadAlignment, FindsTheTrackersTilt)
{
    const auto head = turningHead (0.0, 20.0);
    const double seconds = 180.0;
    const std::pair<double, double> cases[] = { { 12.0, 4.0 }, { -6.0, -3.0 }, { 0.0, 8.0 } };
    for (const auto& [pitch, roll] : cases)
    {
        SCOPED_TRACE (pitch);
        SCOPED_TRACE (roll);
        const auto trajectory = trajectoryOf (head, seconds, tilt (pitch, roll));
        hrtf::HeadAlignment a;
        hrtf::tiltFromGravity (trajectory, a);
        EXPECT_NEAR (a.trackerPitchDeg, pitch, 1.0);
        EXPECT_NEAR (a.trackerRollDeg, roll, 1.0);

        // The sound alone for the roll: gravity's told nothing of it.
        a.trackerRollDeg = 0.0;
        const auto chirps = chirpsOf (head, seconds, 0.0, 0.0);
        EXPECT_TRUE (hrtf::fitHeadingAndRoll (trajectory, chirps, a).empty());
        EXPECT_NEAR (a.trackerRollDeg, roll, 1.0);
        EXPECT_NEAR (a.headingDeg, 0.0, 2.0);
    }
}

// The interaural axis of a sphere's ITDs over directions all round, whatever way it points.
TEST (HeadAlignment, FitsTheInterauralAxis)
{
    for (const auto& axis : { Eigen::Vector3d (0.0, 1.0, 0.0), Eigen::Vector3d (0.1, 0.98, -0.15).normalized() })
    {
        std::vector<Eigen::Vector3d> v;
        std::vector<double> itd;
        for (int i = 0; i < 400; ++i)
        {
            const Eigen::Vector3d d = headframe::vectorOf ({ 0.9 * i, 60.0 * std::sin (0.37 * i) });
            v.push_back (d);
            itd.push_back (sphereItd (Eigen::Vector3d (0.0, axis.dot (d), 0.0)));
        }
        const auto found = hrtf::fitInterauralAxis (v, itd);
        ASSERT_TRUE (found.found);
        EXPECT_LT (std::acos (std::clamp (found.axis.dot (axis), -1.0, 1.0)) * 180.0 / hrtfPi, 0.5);
    }
}

// The head's distance from the chair's axis from the arrival times, with the player's clock off
// the card's by 100 ppm.
TEST (HeadAlignment, FindsTheHeadsOffsetFromTheChairsAxis)
{
    const auto head = turningHead (0.0, 20.0);
    const double seconds = 120.0;
    const auto trajectory = trajectoryOf (head, seconds);
    for (const double offsetCm : { 0.0, 6.0, 12.0, -5.0 })
    {
        SCOPED_TRACE (offsetCm);
        auto chirps = chirpsOf (head, seconds, 0.0, 0.0);
        for (size_t i = 0; i < chirps.onsetSeconds.size(); ++i)
        {
            const double t = chirps.onsetSeconds[i];
            Eigen::Vector3d front = head (t) * Eigen::Vector3d::UnitX();
            front.z() = 0.0;
            const double cosYaw = front.normalized().x();
            chirps.onsetSeconds[i] = 1.0 + (t - 1.0) * (1.0 + 1.0e-4) + 0.01 * offsetCm * (1.0 - cosYaw) / speedOfSound
                                     - 0.5 * std::abs (chirps.itdSeconds[i]);
        }
        hrtf::HeadAlignment a;
        ASSERT_TRUE (hrtf::fitHeadOffset (trajectory, chirps, period, a));
        EXPECT_NEAR (a.headOffsetCm, offsetCm, 1.0);
    }
}

// A head that hardly turns cannot show its front: the heading is refused, with a reason.
TEST (HeadAlignment, RefusesTheHeadingOfAStillHead)
{
    const auto still = turningHead (0.0, 0.0, 1000.0);
    const auto trajectory = trajectoryOf (still, 60.0);
    const auto chirps = chirpsOf (still, 60.0, 0.0, 0.0);
    hrtf::HeadAlignment a;
    const auto refusal = hrtf::fitHeadingAndRoll (trajectory, chirps, a);
    EXPECT_FALSE (refusal.empty());
    EXPECT_EQ (a.headingDeg, 0.0);
}
