/*
 * Classifies a direction against the measured ones: a covered direction is measured, and any other
 * is interpolated only when it lies strictly between the lowest and highest measured elevations of
 * its 10-degree azimuth sector, else extrapolated.
 */
#include "SphereRegions.h"

#include <algorithm>
#include <cmath>

namespace ormalix::hrtf
{
namespace
{
int sectorOf (double azimuthDeg, int sectors)
{
    // Azimuth 0 lands in sector 18 and -175 in sector 0; the clamp puts a wrapped value of exactly
    // 360 into the last sector.
    const double wrapped = std::remainder (azimuthDeg, 360.0) + 180.0;   // 0 to 360
    return std::clamp ((int) std::floor (wrapped / (360.0 / sectors)), 0, sectors - 1);
}
} // namespace

SphereRegions::SphereRegions (const std::vector<headframe::Direction>& measured)
{
    // Lowest starts above highest, so in a sector no direction reached every query is
    // extrapolated.
    lowestDeg.fill (90.0);
    highestDeg.fill (-90.0);
    for (const auto& d : measured)
    {
        coverage.add (d);
        // A direction speaks for its own sector and the two beside it.
        const int s = sectorOf (d.azimuthDeg, sectors);
        for (int k = s - 1; k <= s + 1; ++k)
        {
            // Wraps around the circle: a direction in sector 0 also updates sectors 35 and 1.
            const auto i = (size_t) ((k + sectors) % sectors);
            lowestDeg[i] = std::min (lowestDeg[i], d.elevationDeg);
            highestDeg[i] = std::max (highestDeg[i], d.elevationDeg);
        }
    }
}

SphereRegion SphereRegions::at (const headframe::Direction& direction) const
{
    if (coverage.isCovered (direction))
        return SphereRegion::measured;
    const auto s = (size_t) sectorOf (direction.azimuthDeg, sectors);
    return direction.elevationDeg > lowestDeg[s] && direction.elevationDeg < highestDeg[s] ? SphereRegion::interpolated
                                                                                           : SphereRegion::extrapolated;
}
} // namespace ormalix::hrtf
