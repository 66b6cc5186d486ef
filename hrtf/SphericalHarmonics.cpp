#include "SphericalHarmonics.h"

#include "Parallel.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ormalix::hrtf
{
namespace
{
constexpr double pi = 3.14159265358979323846;

double colatitudeOf (const headframe::Direction& d) { return (90.0 - d.elevationDeg) * pi / 180.0; }

// The factors of the stable recurrences over degree for fully normalised associated Legendre
// functions up to `order`, worked out once for many colatitudes.
struct LegendreFactors
{
    int order = 0;
    Eigen::VectorXd diagonal, next;   // p (m, m) from p (m - 1, m - 1); p (m + 1, m) from p (m, m)
    Eigen::MatrixXd a, b;             // p (n, m) = a (c p (n - 1, m) - b p (n - 2, m))

    explicit LegendreFactors (int order_) : order (order_), diagonal (order + 1), next (order + 1), a (order + 1, order + 1), b (order + 1, order + 1)
    {
        for (int m = 1; m <= order; ++m)
            diagonal (m) = -std::sqrt ((2.0 * m + 1.0) / (2.0 * m));
        for (int m = 0; m < order; ++m)
            next (m) = std::sqrt (2.0 * m + 3.0);
        for (int m = 0; m <= order; ++m)
            for (int n = m + 2; n <= order; ++n)
            {
                a (n, m) = std::sqrt ((4.0 * n * n - 1.0) / ((double) n * n - (double) m * m));
                b (n, m) = std::sqrt (((n - 1.0) * (n - 1.0) - (double) m * m) / (4.0 * (n - 1.0) * (n - 1.0) - 1.0));
            }
    }
};

// Fully normalised associated Legendre functions p (n, m), m <= n, by the stable recurrences over
// degree; the factor sqrt (2) of m > 0 included.
void legendre (double colatitude, const LegendreFactors& f, Eigen::MatrixXd& p)
{
    const int order = f.order;
    const double c = std::cos (colatitude), s = std::sin (colatitude);
    p.setZero (order + 1, order + 1);
    p (0, 0) = std::sqrt (1.0 / (4.0 * pi));
    for (int m = 1; m <= order; ++m)
        p (m, m) = f.diagonal (m) * s * p (m - 1, m - 1);
    for (int m = 0; m < order; ++m)
        p (m + 1, m) = f.next (m) * c * p (m, m);
    for (int m = 0; m <= order; ++m)
        for (int n = m + 2; n <= order; ++n)
            p (n, m) = f.a (n, m) * (c * p (n - 1, m) - f.b (n, m) * p (n - 2, m));
    const double root2 = std::sqrt (2.0);
    for (int m = 1; m <= order; ++m)
        for (int n = m; n <= order; ++n)
            p (n, m) *= root2;
}

// cos (m azimuth) at order + m and sin (m azimuth) at order - m, 1 at order.
void azimuthTerms (double azimuthDeg, int order, double* row, Eigen::Index stride)
{
    const double azimuth = azimuthDeg * pi / 180.0;
    row[order * stride] = 1.0;
    for (int m = 1; m <= order; ++m)
    {
        row[(order + m) * stride] = std::cos (m * azimuth);
        row[(order - m) * stride] = std::sin (m * azimuth);
    }
}
} // namespace

Eigen::MatrixXd sphericalHarmonics (const std::vector<headframe::Direction>& directions, int order)
{
    const int columns = (order + 1) * (order + 1);
    Eigen::MatrixXd y ((Eigen::Index) directions.size(), columns);
    const LegendreFactors factors (order);
    // Blocks of rows, each filled row by row and then copied in whole (a row of y lies far apart).
    constexpr size_t block = 64;
    inParallel ((directions.size() + block - 1) / block, [&] (size_t b)
    {
        const size_t first = b * block, count = std::min (block, directions.size() - first);
        Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> rows ((Eigen::Index) count, columns);
        Eigen::MatrixXd p;
        Eigen::VectorXd trig (2 * order + 1);
        for (size_t j = 0; j < count; ++j)
        {
            const auto& d = directions[first + j];
            legendre (colatitudeOf (d), factors, p);
            azimuthTerms (d.azimuthDeg, order, trig.data(), 1);
            for (int n = 0; n <= order; ++n)
                for (int m = -n; m <= n; ++m)
                    rows ((Eigen::Index) j, n * n + n + m) = p (n, std::abs (m)) * trig (order + m);
        }
        y.middleRows ((Eigen::Index) first, (Eigen::Index) count) = rows;
    }, 1);
    return y;
}

RowMajorMatrix evaluateHarmonics (const Eigen::MatrixXd& coefficients, const std::vector<headframe::Direction>& directions,
                                  int order)
{
    const auto functions = coefficients.cols();
    RowMajorMatrix out ((Eigen::Index) directions.size(), functions);
    std::vector<size_t> byElevation (directions.size());
    std::iota (byElevation.begin(), byElevation.end(), size_t { 0 });
    std::stable_sort (byElevation.begin(), byElevation.end(),
                      [&] (size_t a, size_t b) { return directions[a].elevationDeg < directions[b].elevationDeg; });
    std::vector<size_t> ringStarts;
    for (size_t i = 0; i < byElevation.size(); ++i)
        if (i == 0 || directions[byElevation[i]].elevationDeg != directions[byElevation[i - 1]].elevationDeg)
            ringStarts.push_back (i);
    ringStarts.push_back (byElevation.size());

    // Transposed, so that each coefficient's values over the functions lie together. Ring by ring
    // over every function at once: each ring's Legendre values and azimuth terms are worked out once.
    const Eigen::MatrixXd byCoefficient = coefficients.transpose();
    const LegendreFactors factors (order);
    inParallel (ringStarts.size() - 1, [&] (size_t r)
    {
        const size_t first = ringStarts[r], end = ringStarts[r + 1];
        Eigen::MatrixXd p, sums (functions, 2 * order + 1), trig, ring;

        // Each azimuth term's coefficient on this ring: the degrees' Legendre values summed.
        legendre (colatitudeOf (directions[byElevation[first]]), factors, p);
        sums.setZero();
        for (int n = 0; n <= order; ++n)
            for (int m = -n; m <= n; ++m)
                sums.col (order + m) += p (n, std::abs (m)) * byCoefficient.col (n * n + n + m);

        const auto count = (Eigen::Index) (end - first);
        trig.resize (count, 2 * order + 1);
        for (Eigen::Index j = 0; j < count; ++j)
            azimuthTerms (directions[byElevation[first + (size_t) j]].azimuthDeg, order, trig.data() + j, count);
        const auto firstRow = (Eigen::Index) byElevation[first];
        if (byElevation[end - 1] - byElevation[first] == end - 1 - first)
        {
            // A ring whose directions lie in order (a grid's): one block of rows.
            out.middleRows (firstRow, count).noalias() = trig * sums.transpose();
            return;
        }
        ring.noalias() = trig * sums.transpose();
        for (Eigen::Index j = 0; j < count; ++j)
            out.row ((Eigen::Index) byElevation[first + (size_t) j]) = ring.row (j);
    }, 1);
    return out;
}
} // namespace ormalix::hrtf
