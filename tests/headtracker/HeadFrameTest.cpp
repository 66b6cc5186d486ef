#include "TrackerTestSupport.h"

#include "headtracker/Bridge.h"
#include "headtracker/HeadFrame.h"
#include "view/HeadViewMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace ormalix::test;

namespace
{
constexpr double pi = 3.14159265358979323846;

// The head's orientation in the room (x to the loudspeaker's wall, z up): turned by `yaw` to the
// left, then nodded by `pitch` (positive looks down), then tilted by `roll` (positive to the right ear).
Eigen::Matrix3d headPose (double yawDeg, double pitchDeg, double rollDeg)
{
    return (Eigen::AngleAxisd (yawDeg * pi / 180.0, Eigen::Vector3d::UnitZ())
            * Eigen::AngleAxisd (pitchDeg * pi / 180.0, Eigen::Vector3d::UnitY())
            * Eigen::AngleAxisd (rollDeg * pi / 180.0, Eigen::Vector3d::UnitX())).toRotationMatrix();
}

// What the filter converges to for a head in that pose, with the tracker on the forehead.
void setFilterToHeadPose (const Eigen::Matrix3d& headToRoom)
{
    const Eigen::Quaterniond q (headToRoom * headframe::trackerToHead());
    q0 = (float) q.w(); q1 = (float) q.x(); q2 = (float) q.y(); q3 = (float) q.z();
}

// The head view's dot for the bridge's angles, taken from the model frame (x left, y up, z front).
headframe::Direction viewDotDirection (const Bridge& bridge)
{
    const auto model = headview::getModelMatrix (bridge.eulerX, -bridge.eulerY, 180.0f - bridge.eulerZ);
    const auto dot = headview::getDotDirection (model);
    return headframe::directionOf ({ dot.z, dot.x, dot.y });
}

} // namespace

class HeadFrameTest : public testing::Test
{
protected:
    void SetUp() override { resetTrackerState(); }

    // The user faces the loudspeaker (whatever the room's heading) and the wizard resets.
    void resetFacing (double yawDeg)
    {
        setFilterToHeadPose (headPose (yawDeg, 0.0, 0.0));
        bridge.updateOrientation();
        bridge.resetOrientation();
    }

    Bridge bridge;
};

TEST_F (HeadFrameTest, TurnsNodsAndTiltsMoveTheLoudspeakerTheWayTheHeadSeesIt)
{
    struct Case { double yaw, pitch, roll, azimuth, elevation; };
    const Case cases[] = {
        { 0, 0, 0, 0, 0 },
        { 30, 0, 0, -30, 0 },    // turned to the left: the loudspeaker is on the right
        { -90, 0, 0, 90, 0 },    // turned to the right: straight to the left ear
        { 180, 0, 0, 180, 0 },
        { 0, 20, 0, 0, 20 },     // looking down: the loudspeaker is above the nose
        { 0, -25, 0, 0, -25 },   // looking up
    };

    for (const auto& c : cases)
    {
        resetFacing (40.0);
        setFilterToHeadPose (headPose (40.0 + c.yaw, c.pitch, c.roll));
        bridge.updateOrientation();

        const auto d = headframe::loudspeakerDirection (bridge.relativeQuat);
        EXPECT_LT (headframe::degreesBetween (d, { c.azimuth, c.elevation }), 0.01) << c.yaw << " " << c.pitch << " " << c.roll;
    }

    // Tilted towards the right shoulder, the loudspeaker ahead stays ahead.
    resetFacing (0.0);
    setFilterToHeadPose (headPose (0.0, 0.0, 35.0));
    bridge.updateOrientation();
    EXPECT_LT (headframe::degreesBetween (headframe::loudspeakerDirection (bridge.relativeQuat), { 0, 0 }), 0.01);
}

TEST_F (HeadFrameTest, TheBridgeTheViewAndTheRoomAgreeOnEveryDirection)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> yaw (-180.0, 180.0), pitch (-50.0, 50.0), roll (-40.0, 40.0);

    for (int i = 0; i < 200; ++i)
    {
        const double start = yaw (rng);
        resetFacing (start);

        const auto pose = headPose (yaw (rng), pitch (rng), roll (rng));
        setFilterToHeadPose (pose);
        bridge.updateOrientation();

        const auto fromBridge = headframe::loudspeakerDirection (bridge.relativeQuat);
        const auto truth = headframe::directionOf (headframe::loudspeakerInHead (pose, headPose (start, 0, 0).col (0)));
        EXPECT_LT (headframe::degreesBetween (fromBridge, truth), 0.05) << i;
        EXPECT_LT (headframe::degreesBetween (viewDotDirection (bridge), truth), 0.05) << i;
    }
}
