#include "SphereFit.h"

#include "SphericalHarmonics.h"

#include <algorithm>
#include <cmath>

namespace ormalix::hrtf
{
SphereFit::SphereFit (const std::vector<headframe::Direction>& measured, const std::vector<double>& weights,
                      const SphereFitOptions& options)
    : fitOrder (std::max (0, options.order))
{
    constexpr double pi = 3.14159265358979323846;
    const auto y = sphericalHarmonics (measured, fitOrder);
    Eigen::VectorXd w = Eigen::VectorXd::Ones ((Eigen::Index) measured.size());
    if (weights.size() == measured.size())
        for (size_t i = 0; i < weights.size(); ++i)
            w ((Eigen::Index) i) = std::max (0.0, weights[i]);
    const double total = std::max (w.sum(), 1.0e-12);
    w *= 4.0 * pi / total;

    weightedBasis = w.asDiagonal() * y;
    const auto columns = y.cols();
    Eigen::MatrixXd a = Eigen::MatrixXd::Zero (columns, columns);
    a.selfadjointView<Eigen::Lower>().rankUpdate (y.transpose() * w.cwiseSqrt().asDiagonal());
    for (Eigen::Index c = 0; c < columns; ++c)
    {
        const double n = harmonicDegree ((int) c);
        a (c, c) += options.regularisation * n * n * (n + 1.0) * (n + 1.0) + 1.0e-9;
    }
    normal.compute (a);   // reads the lower half
}

Eigen::MatrixXd SphereFit::coefficients (const Eigen::MatrixXd& values) const
{
    // The two large products in single precision: twice as fast, and far finer than any level.
    const Eigen::MatrixXf projected = weightedBasis.cast<float>().transpose() * values.cast<float>();
    return normal.solve (projected.cast<double>());
}

Eigen::MatrixXd SphereFit::evaluate (const Eigen::MatrixXd& values, const std::vector<headframe::Direction>& targets) const
{
    const Eigen::MatrixXf y = sphericalHarmonics (targets, fitOrder).cast<float>();
    return (y * coefficients (values).cast<float>()).cast<double>();
}

int supportedOrder (size_t count, int limit)
{
    return std::clamp ((int) std::floor (std::sqrt ((double) count / 2.0)) - 1, 0, std::max (0, limit));
}
} // namespace ormalix::hrtf
