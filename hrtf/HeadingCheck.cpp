#include "HeadingCheck.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

namespace ormalix::hrtf
{
namespace
{
constexpr double degreesPerRadian = 57.29577951308232;
}

double interauralTimeDifference (const std::vector<float>& left, const std::vector<float>& right, double rate)
{
    const int n = (int) std::min (left.size(), right.size());
    const int reach = (int) std::ceil (0.001 * rate);
    std::vector<double> c ((size_t) (2 * reach + 1), 0.0);
    for (int lag = -reach; lag <= reach; ++lag)
    {
        double sum = 0.0;
        for (int i = std::max (0, -lag); i < n && i + lag < n; ++i)
            sum += (double) left[(size_t) i] * right[(size_t) (i + lag)];
        c[(size_t) (lag + reach)] = sum;
    }

    const auto best = (int) (std::max_element (c.begin(), c.end()) - c.begin());
    double refined = best;
    if (best > 0 && best < (int) c.size() - 1)
    {
        const double a = c[(size_t) best - 1], b = c[(size_t) best], d = c[(size_t) best + 1];
        const double denominator = a - 2.0 * b + d;
        if (denominator < 0.0)
            refined += 0.5 * (a - d) / denominator;
    }
    return (refined - reach) / rate;
}

AcousticFront acousticFront (const std::vector<double>& azimuthDeg, const std::vector<double>& elevationDeg,
                             const std::vector<double>& itdSeconds)
{
    AcousticFront front;
    std::vector<Eigen::Vector2d> rows;
    std::vector<double> values;
    int leftSide = 0, rightSide = 0;
    for (size_t i = 0; i < azimuthDeg.size(); ++i)
    {
        if (std::abs (elevationDeg[i]) > 30.0 || std::abs (azimuthDeg[i]) > 90.0)
            continue;
        const double az = azimuthDeg[i] / degreesPerRadian, el = elevationDeg[i] / degreesPerRadian;
        rows.emplace_back (std::cos (el) * std::sin (az), std::cos (el) * std::cos (az));
        values.push_back (itdSeconds[i]);
        (azimuthDeg[i] > 0.0 ? leftSide : rightSide)++;
    }

    front.directions = (int) rows.size();
    if (leftSide < 5 || rightSide < 5)
        return front;

    // The ITD follows the source's lateral component: itd = A cos el sin (az - f)
    // = p cos el sin az + q cos el cos az with p = A cos f, q = -A sin f.
    Eigen::MatrixXd a ((Eigen::Index) rows.size(), 2);
    Eigen::VectorXd b ((Eigen::Index) rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        a.row ((Eigen::Index) i) = rows[i].transpose();
        b ((Eigen::Index) i) = values[i];
    }
    const Eigen::Vector2d pq = a.colPivHouseholderQr().solve (b);
    if (! (pq[0] > 0.0))
        return front;

    front.found = true;
    front.azimuthDeg = std::atan2 (-pq[1], pq[0]) * degreesPerRadian;
    return front;
}
} // namespace ormalix::hrtf
