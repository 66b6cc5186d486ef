#include "SphereFit.h"

#include "Parallel.h"
#include "SphericalHarmonics.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace ormalix::hrtf
{
namespace
{
// Fixed blocks, so that the sums come out the same on any count of cores.
constexpr Eigen::Index rowBlocks = 4;
constexpr Eigen::Index columnBlocks = 8;

// The lower half of b' b, its rows' blocks summed in parallel.
Eigen::MatrixXd normalMatrix (const Eigen::MatrixXd& b)
{
    std::vector<Eigen::MatrixXd> parts ((size_t) rowBlocks);
    const auto rows = b.rows(), step = (rows + rowBlocks - 1) / rowBlocks;
    inParallel ((size_t) rowBlocks, [&] (size_t part)
    {
        const auto first = std::min (rows, (Eigen::Index) part * step), count = std::min (rows - first, step);
        auto& a = parts[part];
        a = Eigen::MatrixXd::Zero (b.cols(), b.cols());
        a.selfadjointView<Eigen::Lower>().rankUpdate (b.middleRows (first, count).transpose());
    }, 1);
    for (size_t part = 1; part < parts.size(); ++part)
        parts[0].triangularView<Eigen::Lower>() += parts[part];
    return std::move (parts[0]);
}

// work (first, count) over blocks of `columns` columns, in parallel.
void inColumnBlocks (Eigen::Index columns, const std::function<void (Eigen::Index, Eigen::Index)>& work)
{
    const auto step = std::max<Eigen::Index> (1, (columns + columnBlocks - 1) / columnBlocks);
    inParallel ((size_t) ((columns + step - 1) / step), [&] (size_t block)
    {
        const auto first = (Eigen::Index) block * step;
        work (first, std::min (step, columns - first));
    }, 1);
}
} // namespace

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
    Eigen::MatrixXd a = normalMatrix (w.cwiseSqrt().asDiagonal() * y);
    for (Eigen::Index c = 0; c < columns; ++c)
    {
        const double n = harmonicDegree ((int) c);
        a (c, c) += options.regularisation * n * n * (n + 1.0) * (n + 1.0) + 1.0e-9;
    }
    normal.compute (a);   // reads the lower half
}

Eigen::MatrixXd SphereFit::coefficients (const Eigen::MatrixXd& values) const
{
    Eigen::MatrixXd out (weightedBasis.cols(), values.cols());
    const Eigen::MatrixXf basis = weightedBasis.cast<float>();
    inColumnBlocks (values.cols(), [&] (Eigen::Index first, Eigen::Index count)
                    { out.middleCols (first, count) = coefficientsOf (basis, values.middleCols (first, count)); });
    return out;
}

Eigen::MatrixXd SphereFit::coefficientsOf (const Eigen::MatrixXf& basis, const Eigen::Ref<const Eigen::MatrixXd>& values) const
{
    // The projection in single precision: twice as fast, and far finer than any level.
    const Eigen::MatrixXf projected = basis.transpose() * values.cast<float>();
    return normal.solve (projected.cast<double>());
}

Eigen::MatrixXd SphereFit::evaluate (const Eigen::MatrixXd& values, const std::vector<headframe::Direction>& targets) const
{
    Eigen::MatrixXd out ((Eigen::Index) targets.size(), values.cols());
    const Eigen::MatrixXf basis = weightedBasis.cast<float>();
    inColumnBlocks (values.cols(), [&] (Eigen::Index first, Eigen::Index count)
    {
        out.middleCols (first, count) = evaluateHarmonics (coefficientsOf (basis, values.middleCols (first, count)), targets, fitOrder);
    });
    return out;
}

int supportedOrder (size_t count, int limit)
{
    return std::clamp ((int) std::floor (std::sqrt ((double) count / 2.0)) - 1, 0, std::max (0, limit));
}
} // namespace ormalix::hrtf
