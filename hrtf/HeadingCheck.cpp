#include "HeadingCheck.h"

#include <juce_core/juce_core.h>

#include <Eigen/Dense>
#include <unsupported/Eigen/FFT>

#include <algorithm>
#include <cmath>
#include <complex>

namespace ormalix::hrtf
{
namespace
{
constexpr double degreesPerRadian = 57.29577951308232;
}

double interauralTimeDifference (const std::vector<float>& left, const std::vector<float>& right, double sampleRate)
{
    const int n = (int) std::min (left.size(), right.size());
    const int maxLag = std::max (1, (int) std::ceil (0.001 * sampleRate));
    const int size = (int) juce::nextPowerOfTwo (2 * n + 2 * maxLag);
    std::vector<float> l ((size_t) size, 0.0f), r ((size_t) size, 0.0f);
    std::copy_n (left.begin(), n, l.begin());
    std::copy_n (right.begin(), n, r.begin());

    Eigen::FFT<float> fft;
    std::vector<std::complex<float>> L, R;
    fft.fwd (L, l);
    fft.fwd (R, r);
    const auto cutoff = (size_t) std::ceil (1500.0 / sampleRate * size);
    for (size_t k = 0; k < L.size(); ++k)
        L[k] = k <= cutoff || k >= (size_t) size - cutoff ? std::conj (L[k]) * R[k] : 0.0f;
    std::vector<float> correlation;
    fft.inv (correlation, L);

    // c(k) = sum of left(i) right(i + k): the right ear lagging by k samples peaks at +k.
    auto c = [&] (int k) { return (double) correlation[(size_t) ((k + size) % size)]; };
    int best = 0;
    for (int k = -maxLag; k <= maxLag; ++k)
        if (c (k) > c (best))
            best = k;
    double offset = 0.0;
    if (best > -maxLag && best < maxLag)
    {
        const double a = c (best - 1), b = c (best), d = c (best + 1);
        const double denominator = a - 2.0 * b + d;
        if (denominator < 0.0)
            offset = 0.5 * (a - d) / denominator;
    }
    return (best + offset) / sampleRate;
}

AcousticFront acousticFront (const std::vector<double>& azimuthDeg, const std::vector<double>& elevationDeg,
                             const std::vector<double>& itdSeconds)
{
    AcousticFront front;
    std::vector<Eigen::Vector3d> rows;
    std::vector<double> values;
    int leftSide = 0, rightSide = 0;
    for (size_t i = 0; i < azimuthDeg.size(); ++i)
    {
        if (std::abs (elevationDeg[i]) > 30.0 || std::abs (azimuthDeg[i]) > 90.0)
            continue;
        const double az = azimuthDeg[i] / degreesPerRadian, el = elevationDeg[i] / degreesPerRadian;
        const double lateral = std::cos (el) * std::sin (az);
        rows.emplace_back (lateral, std::cos (el) * std::cos (az), lateral * lateral * lateral);
        values.push_back (itdSeconds[i]);
        (azimuthDeg[i] > 0.0 ? leftSide : rightSide)++;
    }

    front.directions = (int) rows.size();
    if (leftSide < 5 || rightSide < 5)
        return front;

    // The ITD follows the source's lateral component: itd = A cos el sin (az - f)
    // = p cos el sin az + q cos el cos az with p = A cos f, q = -A sin f. A real head's ITD
    // flattens towards the sides; an odd cubic term takes that up, so that directions sampled
    // more on one side do not pull the front (the caller refits until f is small, where the
    // cubic no longer mixes with it).
    Eigen::MatrixXd a ((Eigen::Index) rows.size(), 3);
    Eigen::VectorXd b ((Eigen::Index) rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        a.row ((Eigen::Index) i) = rows[i].transpose();
        b ((Eigen::Index) i) = values[i];
    }
    const Eigen::Vector3d pq = a.colPivHouseholderQr().solve (b);
    if (! (pq[0] > 0.0))
        return front;

    front.found = true;
    front.azimuthDeg = std::atan2 (-pq[1], pq[0]) * degreesPerRadian;
    return front;
}
} // namespace ormalix::hrtf
