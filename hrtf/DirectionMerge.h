#pragma once

#include "HrtfExtraction.h"

#include <vector>

namespace ormalix::hrtf
{
// Directions measured more than once (closer than `withinDeg`) become one HRIR: the mean of the
// responses (already aligned, each cut from the same lead before its onset), the mean direction,
// and the SNR the averaging gives. The cleanest measurement of a direction seeds its group.
std::vector<Hrir> combineNearbyDirections (std::vector<Hrir> hrirs, double withinDeg = 2.0);
} // namespace ormalix::hrtf
