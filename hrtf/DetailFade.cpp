/*
 * Computes the fade weight for a distance and applies it. Only rows farther than fullWithinDeg
 * from the data are touched. Each ear's departure from `common` is blended towards a
 * power-averaged copy over a log-frequency window. The input is returned unchanged when the column
 * count is not a multiple of `bins` or `common` has a different width.
 */
#include "DetailFade.h"

#include <algorithm>
#include <cmath>

namespace ormalix::hrtf
{
double detailKept (double distanceDeg, const DetailFade& fade)
{
    if (distanceDeg <= fade.fullWithinDeg)
        return 1.0;
    if (distanceDeg >= fade.noneBeyondDeg)
        return 0.0;
    const double x = (distanceDeg - fade.fullWithinDeg) / (fade.noneBeyondDeg - fade.fullWithinDeg);
    // A raised cosine: x = 0 gives 1, x = 0.5 gives 0.5. With the defaults, a distance of 15
    // degrees keeps half the detail.
    return 0.5 + 0.5 * std::cos (3.14159265358979323846 * x);
}

void fadeSpectralDetail (RowMajorMatrix& logMagnitudes, const Eigen::RowVectorXd& common, int bins,
                         const std::vector<double>& distanceDeg, const DetailFade& fade)
{
    if (bins <= 0 || logMagnitudes.cols() % bins != 0 || common.size() != logMagnitudes.cols())
        return;
    std::vector<Eigen::Index> far;
    // Rows beyond distanceDeg's length are left as they are.
    for (Eigen::Index r = 0; r < logMagnitudes.rows() && r < (Eigen::Index) distanceDeg.size(); ++r)
        if (detailKept (distanceDeg[(size_t) r], fade) < 1.0)
            far.push_back (r);
    if (far.empty())
        return;

    // Each bin the mean power of the bins within half the width either side on a log-frequency
    // scale (DC kept as it is), from running sums.
    const double half = std::pow (2.0, 0.5 * std::max (0.0, fade.octaves));
    std::vector<int> from ((size_t) bins), to ((size_t) bins);
    for (int k = 1; k < bins; ++k)
    {
        from[(size_t) k] = std::max (1, (int) std::ceil (k / half - 1e-9));
        to[(size_t) k] = std::min (bins - 1, (int) std::floor (k * half + 1e-9));
    }
    const auto ears = logMagnitudes.cols() / bins;
    std::vector<double> sum ((size_t) bins + 1);
    Eigen::RowVectorXd detail (logMagnitudes.cols());
    for (auto r : far)
    {
        const double kept = detailKept (distanceDeg[(size_t) r], fade);
        detail = logMagnitudes.row (r) - common;
        for (Eigen::Index ear = 0; ear < ears; ++ear)
        {
            const auto spectrum = detail.segment (ear * bins, bins);
            // Subtracting the peak before exp keeps every term at most 1, so the running sums
            // cannot overflow. exp(2x) turns a natural-log magnitude into power, and 0.5·log below
            // turns the mean back.
            const double peak = spectrum.maxCoeff();
            sum[0] = 0.0;
            for (int k = 0; k < bins; ++k)
                sum[(size_t) k + 1] = sum[(size_t) k] + std::exp (2.0 * (spectrum (k) - peak));
            for (int k = 1; k < bins; ++k)
            {
                const double mean = (sum[(size_t) to[(size_t) k] + 1] - sum[(size_t) from[(size_t) k]]) / (to[(size_t) k] - from[(size_t) k] + 1);
                const double smooth = peak + 0.5 * std::log (std::max (mean, 1.0e-300));
                // The loop starts at 1, so bin 0 keeps its fitted value.
                logMagnitudes (r, ear * bins + k) = common (ear * bins + k) + kept * spectrum (k) + (1.0 - kept) * smooth;
            }
        }
    }
}
} // namespace ormalix::hrtf
