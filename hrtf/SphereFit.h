#pragma once

#include "SphericalHarmonics.h"
#include "headtracker/HeadFrame.h"

#include <Eigen/Dense>

#include <vector>

namespace ormalix::hrtf
{
// A smooth function over the sphere through values known at scattered directions: spherical
// harmonics up to `order`, fitted by least squares with a Tikhonov term that grows with degree as
// the squared Laplacian does ((n (n + 1))^2), so that where no direction was measured the fit
// continues with the least curvature the data allow instead of copying an edge. The data term is
// scaled by the weights' sum over 4 pi (for evenly spread directions it is then near the identity),
// so `regularisation` means the same for any count of directions.
struct SphereFitOptions
{
    int order = 16;
    double regularisation = 1.0e-6;
};

// One factorisation for the directions, shared by every column of values fitted through it.
class SphereFit
{
public:
    // `weights` empty: all 1.
    SphereFit (const std::vector<headframe::Direction>& measured, const std::vector<double>& weights,
               const SphereFitOptions& options);

    int order() const { return fitOrder; }

    // Each column of `values` (one row per measured direction) fitted and evaluated at `targets`:
    // one row per target.
    RowMajorMatrix evaluate (const Eigen::MatrixXd& values, const std::vector<headframe::Direction>& targets) const;

    // The spherical-harmonic coefficients of each column, (order + 1)^2 rows.
    Eigen::MatrixXd coefficients (const Eigen::MatrixXd& values) const;

private:
    int fitOrder = 0;
    Eigen::MatrixXf weightedBasis;   // W Y, one row per measured direction; the projections are single precision
    Eigen::LLT<Eigen::MatrixXd> normal;
};

// The highest order `count` scattered directions support, at most `limit`: about one
// coefficient per two directions.
int supportedOrder (size_t count, int limit);
} // namespace ormalix::hrtf
