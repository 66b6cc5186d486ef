#pragma once

#include "tools/sim/TrackerSimulator.h"

#include <Eigen/Dense>

#include <cmath>
#include <random>

namespace ormalix::test
{
// What the simulated tracker's magnetometer reads (its known distortion, its noise of 0.3 units)
// while the head turns the field at most `degrees` away from where it points at the start: 180
// is the whole sphere, a few tens a head turned only a little.
inline Eigen::MatrixXd magnetometerReadings (double degrees, unsigned seed = 7, int n = 3000)
{
    constexpr double kPi = 3.14159265358979323846;
    const ormalix::sim::MagnetometerDistortion distortion;
    std::mt19937 random (seed);
    std::normal_distribution<double> noise (0.0, 0.3);
    std::uniform_real_distribution<double> uniform (0.0, 1.0);
    const double lowestCos = std::cos (degrees * kPi / 180.0);
    const Eigen::Vector3d start = Eigen::Vector3d (0.4, -0.3, -0.87).normalized();
    const Eigen::Matrix3d toStart = Eigen::Quaterniond::FromTwoVectors (Eigen::Vector3d::UnitZ(), start).toRotationMatrix();

    Eigen::MatrixXd p (3, n);
    for (int i = 0; i < n; ++i)
    {
        const double c = 1.0 - uniform (random) * (1.0 - lowestCos);
        const double s = std::sqrt (1.0 - c * c), a = 2.0 * kPi * uniform (random);
        const Eigen::Vector3d field = toStart * Eigen::Vector3d (s * std::cos (a), s * std::sin (a), c);
        p.col (i) = distortion.apply (field) + Eigen::Vector3d (noise (random), noise (random), noise (random));
    }
    return p;
}
} // namespace ormalix::test
