#include "LogClock.h"

#include "Parallel.h"
#include "SphericalHarmonics.h"

#include <algorithm>
#include <cmath>

namespace ormalix::hrtf
{
namespace
{
// Enough chirps to tell the clock from the ITD's shape: a few minutes of nods and pushes.
constexpr size_t minimumChirps = 600;
// The ITD over the head-frame directions: smooth, but flattening towards the sides.
constexpr int itdOrder = 8;
// Tikhonov weight on n (n + 1) per coefficient, in microseconds: keeps the unvisited caps tame.
constexpr double smoothing = 1.0e-3;
constexpr int rounds = 8;
// Applied and reported when known this closely (standard errors): three of them within the
// 10 ms and 20 ppm that would turn a direction by a tenth of a degree or two at the chair's speed.
constexpr double largestOffsetErrorMs = 10.0 / 3.0;
constexpr double largestDriftErrorPpm = 20.0 / 3.0;
// The finite steps for the derivatives of the directions.
constexpr double offsetStepMs = 5.0;
constexpr double driftStepPpm = 50.0;
constexpr double turnStepDeg = 0.5;

// The clock and the reference's turn about the room's vertical: a turn is no fixed rotation of
// the head-frame directions while the head nods, so the ITD's shape cannot take it up.
struct Unknowns
{
    double offsetMs, driftPpm, turnDeg;
};

std::vector<headframe::Direction> directionsWith (const HeadTrajectory& trajectory, const ChirpTimings& chirps, HeadAlignment a,
                                                  const Unknowns& u)
{
    a.logOffsetMs = u.offsetMs;
    a.logDriftPpm = u.driftPpm;
    a.headingTurnDeg = u.turnDeg;
    std::vector<headframe::Direction> d (chirps.onsetSeconds.size());
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = headframe::directionOf (a.loudspeakerAt (trajectory, chirps.onsetSeconds[i]).direction);
    return d;
}

// How many chirps' worth of residual each independent one stands for: 1 + twice the
// autocorrelations over the chirps' order, summed while they stay positive.
double correlationLength (const Eigen::VectorXd& r)
{
    const double r0 = r.squaredNorm();
    if (! (r0 > 0.0))
        return 1.0;
    double sum = 1.0;
    for (Eigen::Index lag = 1; lag < std::min<Eigen::Index> (r.size() / 4, 200); ++lag)
    {
        const double rho = r.head (r.size() - lag).dot (r.tail (r.size() - lag)) / r0;
        if (rho <= 0.0)
            break;
        sum += 2.0 * rho;
    }
    return sum;
}
} // namespace

bool LogClock::offsetKnown() const { return measured && offsetErrorMs <= largestOffsetErrorMs; }
bool LogClock::driftKnown() const { return measured && driftErrorPpm <= largestDriftErrorPpm; }

std::string LogClock::unknownWhy() const
{
    if (! enoughChirps)
        return "a few minutes of clear chirps are needed";
    if (! measured)
        return "the sound does not settle on one timing of the log";
    if (offsetKnown() && driftKnown())
        return {};
    return "the sound times it only to about " + std::to_string (std::lround (offsetErrorMs)) + " ms and "
           + std::to_string (std::lround (driftErrorPpm)) + " ppm";
}

LogClock fitLogClock (const HeadTrajectory& trajectory, const ChirpTimings& chirps, const HeadAlignment& alignment)
{
    LogClock clock;
    const size_t n = chirps.onsetSeconds.size();
    if (n < minimumChirps || chirps.itdSeconds.size() != n)
        return clock;
    clock.enoughChirps = true;

    const int k = (itdOrder + 1) * (itdOrder + 1);
    const Eigen::VectorXd itdUs = 1.0e6 * Eigen::Map<const Eigen::VectorXd> (chirps.itdSeconds.data(), (Eigen::Index) n);
    Eigen::VectorXd penalty (k);
    for (int c = 0; c < k; ++c)
    {
        const double degree = harmonicDegree (c);
        penalty[c] = smoothing * degree * (degree + 1.0);
    }

    Unknowns u { alignment.logOffsetMs, alignment.logDriftPpm, alignment.headingTurnDeg };
    constexpr int unknowns = 3;
    Eigen::Matrix3d covariance = Eigen::Matrix3d::Zero();
    bool settled = false;
    for (int round = 0; round < rounds && ! settled; ++round)
    {
        // The harmonics at the present unknowns and at each one moved a step, side by side.
        const Unknowns moved[] = { u,
                                   { u.offsetMs + offsetStepMs, u.driftPpm, u.turnDeg },
                                   { u.offsetMs, u.driftPpm + driftStepPpm, u.turnDeg },
                                   { u.offsetMs, u.driftPpm, u.turnDeg + turnStepDeg } };
        Eigen::MatrixXd harmonics[unknowns + 1];
        inParallel (unknowns + 1, [&] (size_t c) { harmonics[c] = sphericalHarmonics (directionsWith (trajectory, chirps, alignment, moved[c]), itdOrder); }, 1);
        const auto& y = harmonics[0];

        // The ITD's shape at the present unknowns.
        Eigen::MatrixXd normal = Eigen::MatrixXd::Zero (k, k);
        normal.selfadjointView<Eigen::Lower>().rankUpdate (y.transpose());
        normal.diagonal() += penalty;
        const auto shapeFactor = normal.selfadjointView<Eigen::Lower>().ldlt();
        const Eigen::VectorXd shape = shapeFactor.solve (y.transpose() * itdUs);
        const Eigen::VectorXd residual = itdUs - y * shape;

        // How the ITD moves with each unknown, the shape held.
        Eigen::MatrixXd j ((Eigen::Index) n, unknowns);
        const double steps[] = { offsetStepMs, driftStepPpm, turnStepDeg };
        const Eigen::VectorXd itdNow = y * shape;
        for (int c = 0; c < unknowns; ++c)
            j.col (c) = (harmonics[c + 1] * shape - itdNow) / steps[c];

        // The unknowns and the shape's change together, the shape eliminated: its columns take
        // up whatever a fixed rotation would explain, and the rest is the unknowns'.
        const Eigen::MatrixXd yj = y.transpose() * j;
        const Eigen::MatrixXd projected = shapeFactor.solve (yj);
        const Eigen::Matrix3d schur = j.transpose() * j - yj.transpose() * projected;
        const Eigen::VectorXd yr = y.transpose() * residual;
        const Eigen::Vector3d step = schur.ldlt().solve (j.transpose() * residual - projected.transpose() * yr);
        if (! step.allFinite())
            return clock;
        u.offsetMs += step[0];
        u.driftPpm += step[1];
        u.turnDeg += step[2];
        const Eigen::VectorXd after = residual - j * step - y * shapeFactor.solve (yr - yj * step);
        const double variance = after.squaredNorm() / (double) std::max<Eigen::Index> (1, (Eigen::Index) n - k - unknowns);
        covariance = variance * correlationLength (after) * schur.inverse();
        // Settled when the steps are small beside what the sound can tell: on noisy ITDs the
        // linearised steps wander about the least by a fraction of the standard error.
        const Eigen::Vector3d floor (0.05, 0.1, 0.01);
        settled = (step.cwiseAbs().array() < floor.cwiseMax (0.2 * covariance.diagonal().cwiseMax (0.0).cwiseSqrt()).array()).all();
    }
    const double offsetMs = u.offsetMs, driftPpm = u.driftPpm;
    if (! settled || ! std::isfinite (offsetMs) || ! std::isfinite (driftPpm))
        return clock;
    clock.measured = true;
    clock.offsetMs = offsetMs;
    clock.driftPpm = driftPpm;
    clock.offsetErrorMs = std::sqrt (std::max (0.0, covariance (0, 0)));
    clock.driftErrorPpm = std::sqrt (std::max (0.0, covariance (1, 1)));
    return clock;
}
} // namespace ormalix::hrtf
