#include "HrtfFixtures.h"
#include "hrtf/HeadTrajectory.h"

#include "support/Percentile.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ormalix;
using namespace ormalix::test;

namespace
{
hrtf::HeadTrajectoryBuild trajectoryOf (const std::string& text)
{
    const auto log = hrtf::parseOrientationLog (text.data(), text.size());
    EXPECT_TRUE (log.ok) << log.error;
    return hrtf::HeadTrajectory::fromLog (log.samples, std::nullopt);
}
} // namespace

// A log from a known motion, with the host clock wrapping, lines lost and lines stored twice:
// the loudspeaker's direction follows the truth, and the time axis keeps the tracker's pace.
TEST (HeadTrajectory, FollowsAKnownMotionThroughTheLogsFaults)
{
    const auto motion = turningHead();
    LogFaults faults;
    faults.dropEvery = 300;
    faults.doubleEvery = 450;
    const double seconds = 60.0;
    const auto build = trajectoryOf (orientationLogText (motion, seconds, faults));
    ASSERT_TRUE (build.trajectory.has_value()) << build.error;
    const auto& t = *build.trajectory;

    EXPECT_TRUE (t.usesMagnetometer());
    EXPECT_GT (t.linesDropped(), 0);
    EXPECT_NEAR (t.durationSeconds(), seconds, 0.1);

    std::vector<double> errors;
    for (double s = 0.0; s < seconds - 1.0; s += 0.1)
        errors.push_back (headframe::degreesBetween (t.loudspeakerAt (s), trueLoudspeaker (motion, s)));

    EXPECT_LT (percentile (errors, 0.5), 1.5);
    EXPECT_LT (percentile (errors, 0.95), 4.0);
    EXPECT_NEAR (t.turnSpeedAt (30.0), 25.0, 12.0);
}

// The host time is a float of up to 1e11 µs: rounded to 8 ms, stamped in batches, wrapping.
TEST (HeadTrajectory, HostTimesBecomeEvenSecondsAcrossTheWrap)
{
    std::vector<double> hostUs;
    for (int k = 0; k < 3000; ++k)
    {
        const double ms = 99995000.0 + 10.0 * k + (k % 3 == 0 ? 7.0 : 0.0);
        hostUs.push_back ((double) ((float) std::fmod (ms, 100000000.0) * 1000.0f));
    }

    const auto seconds = hrtf::HeadTrajectory::secondsOfHostTimes (hostUs);

    ASSERT_EQ (seconds.size(), hostUs.size());
    for (size_t k = 100; k + 100 < seconds.size(); ++k)
        ASSERT_NEAR (seconds[k] - seconds[0], 0.01 * (double) k, 0.003) << k;
}

TEST (HeadTrajectory, KeepsOnlyTheLastMeasurementOfARun)
{
    const auto motion = turningHead (40.0);
    auto earlier = orientationLogText (turningHead (-70.0), 5.0, { 50000000.0, 0, 0, 1.0 });
    const auto text = earlier + orientationLogText (motion, 20.0, { 60000000.0, 0, 0, 1.0 });

    const auto build = trajectoryOf (text);
    ASSERT_TRUE (build.trajectory.has_value()) << build.error;
    EXPECT_NEAR (build.trajectory->durationSeconds(), 20.0, 0.1);
    EXPECT_LT (headframe::degreesBetween (build.trajectory->loudspeakerAt (10.0), trueLoudspeaker (motion, 10.0)), 3.0);
}

// Values a log can hold but no tracker sends (up to the largest float) never break the filter.
TEST (HeadTrajectory, AbsurdLinesLeaveTheFilterFinite)
{
    const auto motion = turningHead();
    auto text = orientationLogText (motion, 10.0);
    const auto log = hrtf::parseOrientationLog (text.data(), text.size());
    ASSERT_TRUE (log.ok);
    auto samples = log.samples;
    for (size_t k = 300; k < samples.size(); k += 97)
        for (size_t r = 1; r < 10; ++r)
            samples[k][r] = (r % 2 == 0 ? -3.0e38f : 3.0e38f);

    const auto build = hrtf::HeadTrajectory::fromLog (samples, std::nullopt);
    ASSERT_TRUE (build.trajectory.has_value()) << build.error;
    for (double s = 0.0; s < 9.5; s += 0.05)
    {
        const auto d = build.trajectory->loudspeakerAt (s);
        ASSERT_TRUE (std::isfinite (d.azimuthDeg) && std::isfinite (d.elevationDeg)) << s;
        ASSERT_FALSE (std::isnan (build.trajectory->turnSpeedAt (s))) << s;   // absurdly fast is left out
    }
}
