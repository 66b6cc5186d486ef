#pragma once

#include "headtracker/HeadFrame.h"

#include <vector>

namespace ormalix::hrtf
{
// The full sphere's directions: rings every `stepDeg` of elevation from -90 to +90 (one direction
// at each pole), each ring cut into as many azimuths as keep them about `stepDeg` apart along the
// ring (so `stepDeg` apart at the equator, fewer towards the poles), starting at azimuth 0.
std::vector<headframe::Direction> sphereGrid (double stepDeg);

// For each of `directions`, the angle to the nearest of `measured`, degrees (180 when none is).
std::vector<double> measuredDistanceDeg (const std::vector<headframe::Direction>& directions,
                                         const std::vector<headframe::Direction>& measured);
} // namespace ormalix::hrtf
