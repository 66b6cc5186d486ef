#pragma once

#include "Coverage.h"

#include <array>
#include <vector>

namespace ormalix::hrtf
{
// What the full-sphere set is at a direction: measured (within 10 degrees of a measured
// direction), interpolated (a gap with measured directions above and below it at about its
// azimuth) or extrapolated (beyond the measured elevations there: the caps, mostly).
enum class SphereRegion
{
    measured,
    interpolated,
    extrapolated
};

class SphereRegions
{
public:
    explicit SphereRegions (const std::vector<headframe::Direction>& measured);

    SphereRegion at (const headframe::Direction& direction) const;

private:
    static constexpr int sectors = 36;   // of azimuth, 10 degrees each
    Coverage coverage { -90.0 };
    std::array<double, sectors> lowestDeg {}, highestDeg {};
};
} // namespace ormalix::hrtf
