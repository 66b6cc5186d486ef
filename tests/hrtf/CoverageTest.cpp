#include "hrtf/Coverage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace ormalix;
using headframe::Direction;

namespace
{
constexpr double pi = 3.14159265358979323846;

// The share of the band within 10 degrees of any direction, by brute force: a fine grid of
// points of equal area (uniform in the sine of the elevation), each tested against every direction.
double bruteForcePercent (const std::vector<Direction>& directions)
{
    const double cosRadius = std::cos (10.0 * pi / 180.0);
    std::vector<Eigen::Vector3d> vectors;
    for (auto& d : directions)
        vectors.push_back (headframe::vectorOf (d));

    const int rows = 600, columns = 1200;
    const double lowSine = std::sin (-40.0 * pi / 180.0);
    int inside = 0;
    for (int r = 0; r < rows; ++r)
    {
        const double z = lowSine + (1.0 - lowSine) * (r + 0.5) / rows;
        const double c = std::sqrt (1.0 - z * z);
        for (int k = 0; k < columns; ++k)
        {
            const double az = 2.0 * pi * (k + 0.5) / columns;
            const Eigen::Vector3d p (c * std::cos (az), c * std::sin (az), z);
            for (auto& v : vectors)
                if (p.dot (v) >= cosRadius)
                {
                    ++inside;
                    break;
                }
        }
    }
    return 100.0 * inside / (rows * columns);
}

double capPercent()   // one whole 10-degree cap against the band's area
{
    return 100.0 * (1.0 - std::cos (10.0 * pi / 180.0)) / (1.0 - std::sin (-40.0 * pi / 180.0));
}
} // namespace

TEST (Coverage, KnownCases)
{
    EXPECT_EQ (hrtf::coveragePercent ({}), 0.0);

    for (const Direction d : { Direction { 0.0, 0.0 }, Direction { 180.0, 30.0 }, Direction { -73.0, 90.0 }, Direction { 45.0, -30.0 } })
        EXPECT_NEAR (hrtf::coveragePercent ({ d }), capPercent(), 0.03) << d.azimuthDeg << " " << d.elevationDeg;

    // Half a cap reaches into the band from its lower edge; none from far below.
    EXPECT_NEAR (hrtf::coveragePercent ({ { 20.0, -40.0 } }), capPercent() / 2, 0.03);
    EXPECT_EQ (hrtf::coveragePercent ({ { 20.0, -60.0 } }), 0.0);

    // A grid 10 degrees apart leaves no point farther than 10 degrees from a direction.
    std::vector<Direction> whole;
    for (double el = -40.0; el <= 90.0; el += 10.0)
        for (double az = -180.0; az < 180.0; az += 10.0)
            whole.push_back ({ az, el });
    EXPECT_NEAR (hrtf::coveragePercent (whole), 100.0, 1e-9);
}

TEST (Coverage, MatchesBruteForceWhileDirectionsComeInOneAtATime)
{
    std::mt19937 random (14);
    std::uniform_real_distribution<double> azimuth (-180.0, 180.0), sine (-0.9, 1.0);
    std::vector<Direction> directions;
    hrtf::Coverage coverage;
    for (int count : { 1, 5, 40, 150 })
    {
        while ((int) directions.size() < count)
        {
            directions.push_back ({ azimuth (random), std::asin (sine (random)) * 180.0 / pi });
            coverage.add (directions.back());
        }
        EXPECT_NEAR (coverage.percent(), bruteForcePercent (directions), 0.25) << count << " directions";
        EXPECT_DOUBLE_EQ (coverage.percent(), hrtf::coveragePercent (directions));
    }

    // Adding a direction twice changes nothing; clearing starts over.
    const double before = coverage.percent();
    coverage.add (directions.front());
    EXPECT_DOUBLE_EQ (coverage.percent(), before);
    coverage.clear();
    EXPECT_EQ (coverage.percent(), 0.0);
}

TEST (Coverage, TellsCoveredCellsFromGaps)
{
    hrtf::Coverage coverage;
    coverage.add ({ 179.0, 0.0 });   // a cap across the seam at 180 degrees
    EXPECT_TRUE (coverage.isCovered ({ 179.0, 0.0 }));
    EXPECT_TRUE (coverage.isCovered ({ -175.0, 3.0 }));
    EXPECT_FALSE (coverage.isCovered ({ 160.0, 0.0 }));
    EXPECT_FALSE (coverage.isCovered ({ 0.0, 0.0 }));
    EXPECT_FALSE (coverage.isCovered ({ 179.0, -60.0 }));   // below the band
}
