#pragma once

#include "headtracker/HeadFrame.h"

#include <Eigen/Dense>

#include <vector>

namespace ormalix::hrtf
{
// Real spherical harmonics, orthonormal over the sphere, up to `order`: one row per direction,
// column n^2 + n + m for degree n and order m (-n..n; cosines of m azimuth for m > 0, sines for
// m < 0).
Eigen::MatrixXd sphericalHarmonics (const std::vector<headframe::Direction>& directions, int order);

// One row per direction, its values side by side.
using RowMajorMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// sphericalHarmonics (directions, order) * coefficients, one column per expansion, without the
// large matrix: directions of one elevation share their Legendre sums, so each costs 2 order + 1
// terms rather than (order + 1)^2 (a regular grid's rings make it some ten times faster).
RowMajorMatrix evaluateHarmonics (const Eigen::MatrixXd& coefficients, const std::vector<headframe::Direction>& directions,
                                   int order);

// The degree n of each column of sphericalHarmonics (n^2 .. n^2 + 2n are degree n).
inline int harmonicDegree (int column)
{
    int n = 0;
    while ((n + 1) * (n + 1) <= column)
        ++n;
    return n;
}
} // namespace ormalix::hrtf
