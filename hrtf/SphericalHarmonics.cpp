#include "SphericalHarmonics.h"

#include <cmath>

namespace ormalix::hrtf
{
Eigen::MatrixXd sphericalHarmonics (const std::vector<headframe::Direction>& directions, int order)
{
    constexpr double pi = 3.14159265358979323846;
    const int columns = (order + 1) * (order + 1);
    Eigen::MatrixXd y ((Eigen::Index) directions.size(), columns);
    // Fully normalised associated Legendre functions by the stable recurrences over degree.
    Eigen::MatrixXd p (order + 1, order + 1);
    for (size_t row = 0; row < directions.size(); ++row)
    {
        const double colatitude = (90.0 - directions[row].elevationDeg) * pi / 180.0;
        const double azimuth = directions[row].azimuthDeg * pi / 180.0;
        const double c = std::cos (colatitude), s = std::sin (colatitude);
        p.setZero();
        p (0, 0) = std::sqrt (1.0 / (4.0 * pi));
        for (int m = 1; m <= order; ++m)
            p (m, m) = -std::sqrt ((2.0 * m + 1.0) / (2.0 * m)) * s * p (m - 1, m - 1);
        for (int m = 0; m < order; ++m)
            p (m + 1, m) = std::sqrt (2.0 * m + 3.0) * c * p (m, m);
        for (int m = 0; m <= order; ++m)
            for (int n = m + 2; n <= order; ++n)
            {
                const double a = std::sqrt ((4.0 * n * n - 1.0) / ((double) n * n - (double) m * m));
                const double b = std::sqrt (((n - 1.0) * (n - 1.0) - (double) m * m) / (4.0 * (n - 1.0) * (n - 1.0) - 1.0));
                p (n, m) = a * (c * p (n - 1, m) - b * p (n - 2, m));
            }
        for (int n = 0; n <= order; ++n)
        {
            y ((Eigen::Index) row, n * n + n) = p (n, 0);
            for (int m = 1; m <= n; ++m)
            {
                y ((Eigen::Index) row, n * n + n + m) = std::sqrt (2.0) * p (n, m) * std::cos (m * azimuth);
                y ((Eigen::Index) row, n * n + n - m) = std::sqrt (2.0) * p (n, m) * std::sin (m * azimuth);
            }
        }
    }
    return y;
}
} // namespace ormalix::hrtf
