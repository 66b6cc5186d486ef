#pragma once

#include "HrtfExtraction.h"

#include <vector>

namespace ormalix::hrtf
{
// Directions measured more than once (closer than `withinDeg`) become one HRIR. The cleanest
// measurement of a direction seeds its group; every other is aligned on it to a fraction of a
// sample (both ears by one shift, so the ITD stays), and the responses are averaged with weights
// from their SNRs (each its signal-to-noise power ratio: the inverse of its noise power, the
// signal being the same), as are the directions. The SNRs of the group add.
std::vector<Hrir> combineNearbyDirections (std::vector<Hrir> hrirs, double withinDeg = 2.0);
} // namespace ormalix::hrtf
