#pragma once

#include "headtracker/HeadFrame.h"

#include <vector>

namespace ormalix::hrtf
{
// The share of the sphere between -40 and +90 degrees elevation that lies within 10 degrees of
// a measured direction, kept up to date while directions come in one at a time (the live
// figure asks for it every timer tick, the report once at the end).
//
// The band is cut into rings of one degree of elevation, each ring into cells about one
// degree wide, so the cells are of roughly equal area; a cell counts as covered once its
// centre lies within 10 degrees of a direction, and its exact area is added. Adding a
// direction visits only the rings and the stretch of azimuth that the 10-degree cap reaches.
class Coverage
{
public:
    static constexpr double lowestElevationDeg = -40.0;
    static constexpr double highestElevationDeg = 90.0;
    static constexpr double radiusDeg = 10.0;

    // The band from `lowestDeg` (-90: the whole sphere) to +90.
    explicit Coverage (double lowestDeg = lowestElevationDeg);

    void add (const headframe::Direction& direction);
    void clear();

    // 0 to 100.
    double percent() const { return 100.0 * coveredArea / bandArea; }

    // Whether the band's cell holding this direction is covered (false outside the band); for
    // drawing the gaps.
    bool isCovered (const headframe::Direction& direction) const;

private:
    struct Ring
    {
        double centreElevationRad = 0.0;
        int cells = 0;
        int firstCell = 0;        // index into covered
        double cellArea = 0.0;    // steradians
    };

    double lowestDeg = lowestElevationDeg;
    std::vector<Ring> rings;
    std::vector<bool> covered;
    double coveredArea = 0.0;
    double bandArea = 0.0;
};

// The same figure for a whole list at once.
double coveragePercent (const std::vector<headframe::Direction>& directions);

// The share of the whole sphere within 10 degrees of a measured direction.
double sphereCoveragePercent (const std::vector<headframe::Direction>& directions);
} // namespace ormalix::hrtf
