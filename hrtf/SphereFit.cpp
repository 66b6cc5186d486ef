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
constexpr int normalPanels = 8;
constexpr Eigen::Index columnBlocks = 8;

// The lower half of b' b, in panels of columns of about equal work (each the part of its columns
// on and below the diagonal), in parallel: every entry is one product's, no partial sums to add.
Eigen::MatrixXd normalMatrix (const Eigen::MatrixXd& b)
{
    const auto columns = b.cols();
    Eigen::MatrixXd a (columns, columns);
    std::vector<Eigen::Index> edges;
    for (int p = 0; p <= normalPanels; ++p)
        edges.push_back (std::clamp ((Eigen::Index) std::lround ((double) columns * (1.0 - std::sqrt (1.0 - (double) p / normalPanels))),
                                     Eigen::Index { 0 }, columns));
    inParallel ((size_t) normalPanels, [&] (size_t p)
    {
        const auto first = edges[p], width = edges[p + 1] - first;
        if (width <= 0)
            return;
        const auto part = b.middleCols (first, width);
        auto diagonal = a.block (first, first, width, width);
        diagonal.setZero();
        diagonal.selfadjointView<Eigen::Lower>().rankUpdate (part.transpose());
        const auto below = columns - first - width;
        if (below > 0)
            a.block (first + width, first, below, width).noalias() = b.rightCols (below).transpose() * part;
    }, 1);
    return a;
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
    Eigen::MatrixXd y = sphericalHarmonics (measured, fitOrder);
    Eigen::VectorXd w = Eigen::VectorXd::Ones ((Eigen::Index) measured.size());
    if (weights.size() == measured.size())
        for (size_t i = 0; i < weights.size(); ++i)
            w ((Eigen::Index) i) = std::max (0.0, weights[i]);
    const double total = std::max (w.sum(), 1.0e-12);
    w *= 4.0 * pi / total;

    // Y' W Y as (W^1/2 Y)' (W^1/2 Y), then W Y for the projections, in the one matrix.
    const Eigen::VectorXd root = w.cwiseSqrt();
    y = root.asDiagonal() * y;
    const auto columns = y.cols();
    Eigen::MatrixXd a = normalMatrix (y);
    weightedBasis = (root.asDiagonal() * y).cast<float>();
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
    inColumnBlocks (values.cols(), [&] (Eigen::Index first, Eigen::Index count)
    {
        // The projection in single precision: twice as fast, and far finer than any level; solved
        // where it lies.
        auto block = out.middleCols (first, count);
        block = (weightedBasis.transpose() * values.middleCols (first, count).cast<float>()).cast<double>();
        normal.solveInPlace (block);
    });
    return out;
}

RowMajorMatrix SphereFit::evaluate (const Eigen::MatrixXd& values, const std::vector<headframe::Direction>& targets) const
{
    return evaluateHarmonics (coefficients (values), targets, fitOrder);
}

int supportedOrder (size_t count, int limit)
{
    return std::clamp ((int) std::floor (std::sqrt ((double) count / 2.0)) - 1, 0, std::max (0, limit));
}
} // namespace ormalix::hrtf
