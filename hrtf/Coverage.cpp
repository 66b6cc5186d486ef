/*
 * Lays a grid of near-equal-area cells over an elevation band and marks cells covered by 10-degree
 * caps around the directions added. The constructor builds one-degree rings from the lowest
 * elevation to +90. Each ring's cells are numbered on from the previous ring's in one flat flag
 * vector, and the exact ring areas add up to bandArea. add searches each ring the cap reaches,
 * only over the cap's azimuth span, and counts each newly covered cell's area once. clear resets
 * the flags and the area, so the grid can be reused.
 */
#include "Coverage.h"

#include <algorithm>
#include <cmath>

namespace ormalix::hrtf
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double radiansPerDegree = pi / 180.0;
constexpr double ringHeightDeg = 1.0;
} // namespace

// The clamp leaves at least one ring: the lowest edge is at most 89 degrees.
Coverage::Coverage (double lowest) : lowestDeg (std::clamp (lowest, -90.0, highestElevationDeg - ringHeightDeg))
{
    // For example, the default -40 gives 130 rings and -90 gives 180.
    const int ringCount = (int) std::lround ((highestElevationDeg - lowestDeg) / ringHeightDeg);
    int next = 0;
    for (int r = 0; r < ringCount; ++r)
    {
        const double lower = (lowestDeg + r * ringHeightDeg) * radiansPerDegree;
        const double upper = lower + ringHeightDeg * radiansPerDegree;
        const double centre = 0.5 * (lower + upper);
        // Cells scale with the cosine of the ring's centre: about 360 near the equator, and
        // lround(360 cos 89.5°) = 3 in the top ring.
        const int cells = std::max (1, (int) std::lround (360.0 / ringHeightDeg * std::cos (centre)));
        // On the unit sphere the zone between two elevations has exact area 2π(sin upper − sin
        // lower); it is shared evenly among the ring's cells.
        const double area = 2.0 * pi * (std::sin (upper) - std::sin (lower));
        rings.push_back ({ centre, cells, next, area / cells });
        next += cells;
        bandArea += area;
    }
    covered.assign ((size_t) next, false);
}

void Coverage::clear()
{
    std::fill (covered.begin(), covered.end(), false);
    coveredArea = 0.0;
}

void Coverage::add (const headframe::Direction& direction)
{
    const double el0 = direction.elevationDeg * radiansPerDegree;
    const double az0 = direction.azimuthDeg * radiansPerDegree;
    const double cosRadius = std::cos (radiusDeg * radiansPerDegree);
    const double sinEl0 = std::sin (el0), cosEl0 = std::cos (el0);

    for (auto& ring : rings)
    {
        // A ring whose centre is farther in elevation than the radius cannot meet the cap.
        if (std::abs (ring.centreElevationRad - el0) > radiusDeg * radiansPerDegree)
            continue;

        // Half the azimuth span of the cap at this ring's centre elevation.
        const double sinEl = std::sin (ring.centreElevationRad), cosEl = std::cos (ring.centreElevationRad);
        const double denominator = cosEl * cosEl0;
        double halfSpan = pi;
        if (denominator > 1e-12)
        {
            // A point within the radius satisfies sinEl·sinEl0 + cosEl·cosEl0·cos(Δaz) ≥
            // cosRadius; c is the bound on cos(Δaz). Above 1, no azimuth qualifies; at or below
            // -1, the whole ring does. Near a pole the denominator vanishes and the span stays π.
            const double c = (cosRadius - sinEl * sinEl0) / denominator;
            if (c > 1.0)
                continue;
            if (c > -1.0)
                halfSpan = std::acos (c);
        }

        const double cellWidth = 2.0 * pi / ring.cells;
        // Cell k spans azimuth [k, k + 1) * cellWidth from -pi; its centre is at (k + 0.5).
        const int first = (int) std::floor ((az0 - halfSpan + pi) / cellWidth - 0.5);
        const int last = (int) std::ceil ((az0 + halfSpan + pi) / cellWidth - 0.5);
        // first and last may run below 0 or past the cell count; capping at the cell count stops a
        // wide span from visiting a cell twice.
        const int count = std::min (ring.cells, last - first + 1);
        for (int i = 0; i < count; ++i)
        {
            // The double modulo maps negative indices into [0, cells).
            const int k = ((first + i) % ring.cells + ring.cells) % ring.cells;
            const auto index = (size_t) (ring.firstCell + k);
            if (covered[index])
                continue;
            const double az = -pi + (k + 0.5) * cellWidth;
            // The span only brackets candidate cells, so each cell centre is checked against the
            // cap exactly.
            if (sinEl * sinEl0 + cosEl * cosEl0 * std::cos (az - az0) >= cosRadius)
            {
                covered[index] = true;
                coveredArea += ring.cellArea;
            }
        }
    }
}

bool Coverage::isCovered (const headframe::Direction& direction) const
{
    const int r = (int) std::floor ((direction.elevationDeg - lowestDeg) / ringHeightDeg);
    // r equal to the ring count is let through and clamped to the top ring, so an elevation of
    // exactly +90 still finds a cell.
    if (r < 0 || r > (int) rings.size())
        return false;
    const auto& ring = rings[(size_t) std::min (r, (int) rings.size() - 1)];
    // std::remainder brings the azimuth into [-180, 180] before the cell lookup.
    double az = std::remainder (direction.azimuthDeg, 360.0) * radiansPerDegree;
    const int k = std::clamp ((int) std::floor ((az + pi) / (2.0 * pi / ring.cells)), 0, ring.cells - 1);
    return covered[(size_t) (ring.firstCell + k)];
}

double coveragePercent (const std::vector<headframe::Direction>& directions)
{
    Coverage coverage;
    for (auto& d : directions)
        coverage.add (d);
    return coverage.percent();
}

double sphereCoveragePercent (const std::vector<headframe::Direction>& directions)
{
    Coverage coverage (-90.0);
    for (auto& d : directions)
        coverage.add (d);
    return coverage.percent();
}
} // namespace ormalix::hrtf
