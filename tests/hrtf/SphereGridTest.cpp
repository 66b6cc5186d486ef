#include "hrtf/SphereGrid.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ormalix;
using headframe::Direction;

// Every 2.5 degrees of elevation from pole to pole, one direction at each pole, and azimuths
// 2.5 degrees apart at the equator; no point of the sphere further than the step from the grid.
TEST (SphereGrid, CoversTheSphereEvenly)
{
    const double step = 2.5;
    const auto grid = hrtf::sphereGrid (step);
    int poles = 0, equator = 0;
    for (const auto& d : grid)
    {
        poles += std::abs (d.elevationDeg) == 90.0 ? 1 : 0;
        equator += d.elevationDeg == 0.0 ? 1 : 0;
        EXPECT_GT (d.azimuthDeg, -180.0);
        EXPECT_LE (d.azimuthDeg, 180.0);
    }
    EXPECT_EQ (poles, 2);
    EXPECT_EQ (equator, 144);

    std::vector<Direction> probes;
    for (double el = -89.0; el < 90.0; el += 7.3)
        for (double az = -179.0; az < 180.0; az += 11.1)
            probes.push_back ({ az, el });
    for (double distance : hrtf::measuredDistanceDeg (probes, grid))
        EXPECT_LT (distance, step);
}

TEST (SphereGrid, MeasuredDistanceIsToTheNearest)
{
    const std::vector<Direction> measured { { 0.0, 0.0 }, { 90.0, 0.0 } };
    const auto d = hrtf::measuredDistanceDeg ({ { 0.0, 0.0 }, { 80.0, 0.0 }, { 0.0, -30.0 }, { 180.0, 0.0 } }, measured);
    EXPECT_NEAR (d[0], 0.0, 1e-6);
    EXPECT_NEAR (d[1], 10.0, 1e-6);
    EXPECT_NEAR (d[2], 30.0, 1e-6);
    EXPECT_NEAR (d[3], 90.0, 1e-6);
    EXPECT_EQ (hrtf::measuredDistanceDeg ({ { 0.0, 0.0 } }, {})[0], 180.0);
}
