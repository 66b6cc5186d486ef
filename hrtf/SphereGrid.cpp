/*
 * Builds an elevation-ring grid over the sphere and finds, for each of a list of directions, the
 * angle to the nearest measured one from the largest dot product of their unit vectors.
 */
#include "SphereGrid.h"

#include <algorithm>
#include <cmath>

namespace ormalix::hrtf
{
std::vector<headframe::Direction> sphereGrid (double stepDeg)
{
    constexpr double pi = 3.14159265358979323846;
    // At least one interval, so a step above 360 leaves only the two poles; a 5-degree step gives
    // 36 intervals, hence 37 rings.
    const int rings = std::max (1, (int) std::lround (180.0 / stepDeg));
    std::vector<headframe::Direction> grid;
    for (int r = 0; r <= rings; ++r)
    {
        const double elevation = -90.0 + 180.0 * r / rings;
        // With a 5-degree step: 72 azimuths at the equator, and round (360 cos 85 / 5) = 6 at
        // elevation 85.
        const int count = r == 0 || r == rings ? 1 : std::max (1, (int) std::lround (360.0 * std::cos (elevation * pi / 180.0) / stepDeg));
        // remainder wraps azimuths into [-180, 180], so 200 becomes -160.
        for (int a = 0; a < count; ++a)
            grid.push_back ({ std::remainder (360.0 * a / count, 360.0), elevation });
    }
    return grid;
}

std::vector<double> measuredDistanceDeg (const std::vector<headframe::Direction>& directions,
                                         const std::vector<headframe::Direction>& measured)
{
    // The measured unit vectors one coordinate to an array, so each direction's closest cosine is
    // one vectorised pass.
    Eigen::ArrayXd x ((Eigen::Index) measured.size()), y (x.size()), z (x.size());
    for (size_t i = 0; i < measured.size(); ++i)
    {
        const auto v = headframe::vectorOf (measured[i]);
        x ((Eigen::Index) i) = v.x();
        y ((Eigen::Index) i) = v.y();
        z ((Eigen::Index) i) = v.z();
    }
    std::vector<double> distances;
    distances.reserve (directions.size());
    for (const auto& d : directions)
    {
        const auto v = headframe::vectorOf (d);
        const double closest = measured.empty() ? -1.0 : (x * v.x() + y * v.y() + z * v.z()).maxCoeff();
        // The clamp keeps a cosine rounded just past 1 from making acos NaN; with no measured
        // directions the cosine is -1, giving 180 degrees.
        distances.push_back (std::acos (std::clamp (closest, -1.0, 1.0)) * 180.0 / 3.14159265358979323846);
    }
    return distances;
}
} // namespace ormalix::hrtf
