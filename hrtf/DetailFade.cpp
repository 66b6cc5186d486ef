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
    return 0.5 + 0.5 * std::cos (3.14159265358979323846 * x);
}

void fadeSpectralDetail (Eigen::MatrixXd& logMagnitudes, const Eigen::RowVectorXd& common, int bins,
                         const std::vector<double>& distanceDeg, const DetailFade& fade)
{
    if (bins <= 0 || logMagnitudes.cols() % bins != 0 || common.size() != logMagnitudes.cols())
        return;
    std::vector<Eigen::Index> far;
    for (Eigen::Index r = 0; r < logMagnitudes.rows() && r < (Eigen::Index) distanceDeg.size(); ++r)
        if (detailKept (distanceDeg[(size_t) r], fade) < 1.0)
            far.push_back (r);
    if (far.empty())
        return;

    // Each bin the mean of the bins within half the width either side on a log-frequency scale
    // (DC kept as it is).
    Eigen::MatrixXd smoothing = Eigen::MatrixXd::Zero (bins, bins);
    smoothing (0, 0) = 1.0;
    const double half = std::pow (2.0, 0.5 * std::max (0.0, fade.octaves));
    for (int k = 1; k < bins; ++k)
    {
        const int from = std::max (1, (int) std::ceil (k / half - 1e-9)), to = std::min (bins - 1, (int) std::floor (k * half + 1e-9));
        smoothing.col (k).segment (from, to - from + 1).setConstant (1.0 / (to - from + 1));
    }

    Eigen::MatrixXd rows ((Eigen::Index) far.size(), logMagnitudes.cols());
    for (size_t i = 0; i < far.size(); ++i)
        rows.row ((Eigen::Index) i) = logMagnitudes.row (far[i]) - common;
    for (Eigen::Index ear = 0; ear < logMagnitudes.cols() / bins; ++ear)
    {
        // Powers averaged, as a band's loudness is: a notch, narrow, hardly lowers its band.
        const Eigen::MatrixXd spectra = rows.middleCols (ear * bins, bins);
        const Eigen::VectorXd peak = spectra.rowwise().maxCoeff();
        const Eigen::MatrixXd power = (2.0 * (spectra.colwise() - peak)).array().exp().matrix();
        const Eigen::MatrixXd smooth = (0.5 * (power * smoothing).array().max (1.0e-300).log()).matrix().colwise() + peak;
        for (size_t i = 0; i < far.size(); ++i)
        {
            const double kept = detailKept (distanceDeg[(size_t) far[i]], fade);
            logMagnitudes.row (far[i]).segment (ear * bins, bins) = common.segment (ear * bins, bins)
                                                                    + kept * rows.row ((Eigen::Index) i).segment (ear * bins, bins)
                                                                    + (1.0 - kept) * smooth.row ((Eigen::Index) i);
        }
    }
}
} // namespace ormalix::hrtf
