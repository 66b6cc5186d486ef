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
constexpr double maxElevationDeg = 30.0;
constexpr Eigen::Index minimumDirections = 20;
constexpr int minimumPerSide = 5;
// A human head's ITD towards the side lies near 650 us; far outside this the ITD is not one.
constexpr double minimumSideUs = 200.0, maximumSideUs = 1500.0;
constexpr double maximumResidualShare = 0.25;
constexpr double maximumUncertaintyDeg = 1.5;
} // namespace

double interauralTimeDifference (const std::vector<float>& left, const std::vector<float>& right, double sampleRate)
{
    const int n = (int) std::min (left.size(), right.size());
    const int maxLag = std::max (1, (int) std::ceil (0.001 * sampleRate));
    const int size = (int) juce::nextPowerOfTwo (2 * n + 2 * maxLag);
    std::vector<float> l ((size_t) size, 0.0f), r ((size_t) size, 0.0f);
    std::copy_n (left.begin(), n, l.begin());
    std::copy_n (right.begin(), n, r.begin());

    // Kept per thread: a new one would work out its twiddle factors again for every chirp.
    thread_local Eigen::FFT<float> fft;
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
    std::vector<double> az, el, itd;
    for (size_t i = 0; i < azimuthDeg.size() && i < elevationDeg.size() && i < itdSeconds.size(); ++i)
        if (std::abs (elevationDeg[i]) <= maxElevationDeg && std::isfinite (azimuthDeg[i]) && std::isfinite (itdSeconds[i]))
        {
            az.push_back (azimuthDeg[i] / degreesPerRadian);
            el.push_back (elevationDeg[i] / degreesPerRadian);
            itd.push_back (itdSeconds[i]);
        }
    front.directions = (int) az.size();
    const auto n = (Eigen::Index) az.size();
    if (n < minimumDirections)
    {
        front.refusal = "too few directions near the horizontal plane to find the front from the sound";
        return front;
    }

    // itd = A cos el sin (az - f) = p cos el sin az + q cos el cos az, p = A cos f, q = -A sin f:
    // linear, and over the whole circle (A > 0 picks the front, not the back). A constant takes up
    // a delay between the microphones, which would otherwise pass for a turn.
    Eigen::MatrixXd a (n, 4);
    Eigen::VectorXd b (n);
    for (Eigen::Index i = 0; i < n; ++i)
    {
        a.row (i) << std::cos (el[(size_t) i]) * std::sin (az[(size_t) i]), std::cos (el[(size_t) i]) * std::cos (az[(size_t) i]), 1.0, 0.0;
        b (i) = itd[(size_t) i];
    }
    const Eigen::Vector3d pq = a.leftCols (3).colPivHouseholderQr().solve (b);
    double f = std::atan2 (-pq[1], pq[0]);

    // Refined about the front found so far with the cubic (which mixes with the front unless the
    // front is near zero): what is left of the cosine term is the front's remaining error.
    Eigen::Vector4d fit = Eigen::Vector4d::Zero();
    for (int round = 0; round < 8; ++round)
    {
        for (Eigen::Index i = 0; i < n; ++i)
        {
            const double c = std::cos (el[(size_t) i]), lateral = c * std::sin (az[(size_t) i] - f);
            a.row (i) << lateral, c * std::cos (az[(size_t) i] - f), lateral * lateral * lateral, 1.0;
        }
        fit = a.colPivHouseholderQr().solve (b);
        if (! (fit[0] > 0.0))
            break;
        const double step = std::atan2 (-fit[1], fit[0]);
        f += step;
        if (std::abs (step) < 1.0e-5)
            break;
    }

    // Directions on both sides, and near the front or the back where the fit's zero lies.
    int left = 0, right = 0, nearZero = 0;
    for (Eigen::Index i = 0; i < n; ++i)
    {
        const double lateral = std::cos (el[(size_t) i]) * std::sin (az[(size_t) i] - f);
        left += lateral > 0.3 ? 1 : 0;
        right += lateral < -0.3 ? 1 : 0;
        nearZero += std::abs (lateral) < 0.7 ? 1 : 0;
    }
    if (left < minimumPerSide || right < minimumPerSide || nearZero < minimumPerSide)
    {
        front.refusal = "the head did not turn far enough round for the sound to show where the front is";
        return front;
    }

    const double sideUs = 1.0e6 * (fit[0] + fit[2]);
    front.amplitudeUs = sideUs;
    if (! (fit[0] > 0.0) || sideUs < minimumSideUs || sideUs > maximumSideUs)
    {
        front.refusal = "the interaural time difference does not follow the head's turns as a head's does (about "
                        + std::to_string (std::lround (sideUs)) + " microseconds to the side)";
        return front;
    }

    const Eigen::VectorXd residual = a * fit - b;
    const double rms = std::sqrt (residual.squaredNorm() / (double) n);
    const Eigen::Matrix4d normal = a.transpose() * a;
    const double variance = residual.squaredNorm() / (double) std::max<Eigen::Index> (1, n - 4);
    const double cosineError = std::sqrt (std::max (0.0, variance * normal.inverse() (1, 1)));
    front.uncertaintyDeg = cosineError / fit[0] * degreesPerRadian;
    if (rms > maximumResidualShare * sideUs * 1.0e-6 || ! (front.uncertaintyDeg <= maximumUncertaintyDeg))
    {
        front.refusal = "the interaural time differences scatter too much to place the front (fit off by "
                        + std::to_string (std::lround (1.0e6 * rms)) + " microseconds)";
        return front;
    }

    front.found = true;
    front.azimuthDeg = std::remainder (f * degreesPerRadian, 360.0);
    if (front.azimuthDeg <= -180.0)
        front.azimuthDeg += 360.0;
    return front;
}
} // namespace ormalix::hrtf
