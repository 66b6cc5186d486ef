#include "hrtf/SphereFit.h"
#include "hrtf/SphereGrid.h"
#include "hrtf/SphericalHarmonics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace ormalix;
using headframe::Direction;

namespace
{
constexpr double pi = 3.14159265358979323846;

double sinElevation (const Direction& d) { return std::sin (d.elevationDeg * pi / 180.0); }

// A band of directions every 3 degrees from -40 to +40 elevation: a measurement's, with the caps
// above and below left open.
std::vector<Direction> band()
{
    std::vector<Direction> d;
    for (const auto& g : hrtf::sphereGrid (3.0))
        if (std::abs (g.elevationDeg) <= 40.0)
            d.push_back (g);
    return d;
}
} // namespace

TEST (SphereFit, HarmonicsAreOrthonormalOverTheSphere)
{
    // A fine grid's directions weighted by the area each stands for.
    std::vector<Direction> grid;
    std::vector<double> area;
    const int rings = 180;
    for (int r = 0; r < rings; ++r)
    {
        const double lower = -90.0 + 180.0 * r / rings, upper = lower + 180.0 / rings;
        const int count = 360;
        const double ringArea = 2.0 * pi * (std::sin (upper * pi / 180.0) - std::sin (lower * pi / 180.0));
        for (int a = 0; a < count; ++a)
        {
            grid.push_back ({ 360.0 * (a + 0.5) / count - 180.0, 0.5 * (lower + upper) });
            area.push_back (ringArea / count);
        }
    }
    const auto y = hrtf::sphericalHarmonics (grid, 6);
    const Eigen::Map<const Eigen::VectorXd> w (area.data(), (Eigen::Index) area.size());
    const Eigen::MatrixXd gram = y.transpose() * w.asDiagonal() * y;
    EXPECT_LT ((gram - Eigen::MatrixXd::Identity (gram.rows(), gram.cols())).cwiseAbs().maxCoeff(), 2e-3);
    EXPECT_EQ (hrtf::harmonicDegree (0), 0);
    EXPECT_EQ (hrtf::harmonicDegree (3), 1);
    EXPECT_EQ (hrtf::harmonicDegree (4), 2);
}

// Where nothing was measured the fit continues what the data say rather than copying the edge:
// the height above the plane, measured from -40 to +40, comes out near 1 at the top (the edge
// has 0.64) and near -1 at the bottom.
TEST (SphereFit, CapsContinueTheDataNotTheEdge)
{
    const auto measured = band();
    Eigen::MatrixXd values ((Eigen::Index) measured.size(), 1);
    for (size_t i = 0; i < measured.size(); ++i)
        values ((Eigen::Index) i, 0) = sinElevation (measured[i]);
    const hrtf::SphereFit fit (measured, {}, { 16, 1.0e-5 });
    const std::vector<Direction> caps { { 0.0, 90.0 }, { 90.0, 70.0 }, { -120.0, -80.0 }, { 0.0, -90.0 } };
    const auto got = fit.evaluate (values, caps);
    for (size_t i = 0; i < caps.size(); ++i)
        EXPECT_NEAR (got ((Eigen::Index) i, 0), sinElevation (caps[i]), 0.08) << "at elevation " << caps[i].elevationDeg;
}

// Each measurement's noise is averaged out: the fit lies closer to the smooth truth than the
// noisy values it was given.
TEST (SphereFit, AveragesOutEachMeasurementsNoise)
{
    const auto measured = band();
    std::mt19937 random (3);
    std::normal_distribution<double> noise (0.0, 1.0);
    auto truth = [] (const Direction& d) { return std::cos (d.azimuthDeg * pi / 180.0) * std::cos (d.elevationDeg * pi / 180.0); };
    Eigen::MatrixXd values ((Eigen::Index) measured.size(), 1);
    double given = 0.0;
    for (size_t i = 0; i < measured.size(); ++i)
    {
        const double n = noise (random);
        values ((Eigen::Index) i, 0) = truth (measured[i]) + n;
        given += n * n;
    }
    const hrtf::SphereFit fit (measured, {}, { hrtf::supportedOrder (measured.size(), 30), 1.0e-5 });
    const auto got = fit.evaluate (values, measured);
    double left = 0.0;
    for (size_t i = 0; i < measured.size(); ++i)
        left += std::pow (got ((Eigen::Index) i, 0) - truth (measured[i]), 2.0);
    EXPECT_LT (std::sqrt (left / given), 0.5);
}

TEST (SphereFit, OrderFollowsTheCountOfDirections)
{
    EXPECT_EQ (hrtf::supportedOrder (0, 30), 0);
    EXPECT_EQ (hrtf::supportedOrder (200, 30), 9);
    EXPECT_EQ (hrtf::supportedOrder (5000, 30), 30);
}

// Evaluated ring by ring, an expansion gives what the full matrix of harmonics gives, for a
// regular grid's rings, scattered directions, the poles and a direction given twice.
TEST (SphereFit, ExpansionRingByRingMatchesTheFullMatrix)
{
    auto directions = hrtf::sphereGrid (15.0);
    std::mt19937 random (5);
    std::uniform_real_distribution<double> azimuth (-180.0, 180.0), height (-1.0, 1.0);
    for (int i = 0; i < 40; ++i)
        directions.push_back ({ azimuth (random), std::asin (height (random)) * 180.0 / pi });
    directions.push_back ({ 30.0, 90.0 });
    directions.push_back ({ -60.0, -90.0 });
    directions.push_back (directions[7]);
    std::shuffle (directions.begin(), directions.end(), random);

    for (const int order : { 0, 1, 8, 30 })
    {
        std::normal_distribution<double> value (0.0, 1.0);
        Eigen::MatrixXd coefficients ((order + 1) * (order + 1), 3);
        for (auto& c : coefficients.reshaped())
            c = value (random);
        const Eigen::MatrixXd expected = hrtf::sphericalHarmonics (directions, order) * coefficients;
        const auto got = hrtf::evaluateHarmonics (coefficients, directions, order);
        ASSERT_EQ (got.rows(), expected.rows());
        EXPECT_LT ((got - expected).cwiseAbs().maxCoeff(), 1e-9 * (1.0 + expected.cwiseAbs().maxCoeff())) << "order " << order;
    }
}
