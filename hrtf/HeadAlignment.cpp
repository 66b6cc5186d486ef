#include "HeadAlignment.h"

#include "HeadingCheck.h"
#include "Median.h"
#include "Parallel.h"

#include <algorithm>
#include <cmath>

namespace ormalix::hrtf
{
namespace
{
constexpr double degreesPerRadian = 57.29577951308232;
constexpr double speedOfSound = 343.0;
// The log's start may lie this far either side of the recording's.
constexpr double logSearchSeconds = 1.5;
constexpr double logToleranceSeconds = 0.1;
constexpr size_t minimumChirps = 20;
// The log's time and the interaural axis's tilt show only over many nods and tilts of the head:
// a few minutes of chirps.
constexpr size_t minimumChirpsForTimeAndRoll = 600;
// Over this the setup is not one a chair and a head make.
constexpr double largestHeadOffsetM = 0.4;

double wrapDegrees (double d)
{
    d = std::remainder (d, 360.0);
    return d <= -180.0 ? d + 360.0 : d;
}

// How poorly the ITDs follow the head's orientation with the interaural axis and the
// loudspeaker's direction both free: the ITD is about linear in the nine entries of the rotation
// (the lateral component is axis^T R^T loudspeaker), so neither heading nor tilt need be known.
double orientationMisfit (const std::vector<Eigen::Matrix3d>& r, const std::vector<double>& itd)
{
    using Vector9 = Eigen::Matrix<double, 9, 1>;
    using Vector11 = Eigen::Matrix<double, 11, 1>;
    Eigen::Matrix<double, 9, 9> n = Eigen::Matrix<double, 9, 9>::Zero();
    Vector9 s = Vector9::Zero();
    for (size_t i = 0; i < r.size(); ++i)
    {
        const Vector9 x = Eigen::Map<const Vector9> (r[i].data());
        n += x * x.transpose();
        s += x * itd[i];
    }
    const Vector9 c = n.ldlt().solve (s);
    // The coefficients are the amplitude times a unit axis and a unit loudspeaker: their length
    // is the amplitude, which scales the prediction into the lateral component.
    const double amplitude = c.norm();
    if (! (amplitude > 0.0))
        return 1.0;

    // Then with the ITD's flattening towards the sides, odd in the lateral component.
    Eigen::Matrix<double, 11, 11> nn = Eigen::Matrix<double, 11, 11>::Zero();
    Vector11 ss = Vector11::Zero();
    double yy = 0.0;
    for (size_t i = 0; i < r.size(); ++i)
    {
        const Vector9 x = Eigen::Map<const Vector9> (r[i].data());
        const double l = std::clamp (x.dot (c) / amplitude, -1.0, 1.0);
        Vector11 f;
        f << x, l * l * l, l * l * l * l * l;
        nn += f * f.transpose();
        ss += f * itd[i];
        yy += itd[i] * itd[i];
    }
    const Vector11 cc = nn.ldlt().solve (ss);
    return std::max (0.0, yy - cc.dot (ss)) / (double) std::max<size_t> (1, r.size());
}

// The shift that makes `misfit` smallest, searched on a grid and refined between its points;
// `misfit` is called from several threads at once.
template <typename Misfit>
double bestShift (const Misfit& misfit, double centre, double halfSpan, double step)
{
    const int steps = (int) std::lround (halfSpan / step);
    std::vector<double> values ((size_t) (2 * steps + 1));
    inParallel (values.size(), [&] (size_t k) { values[k] = misfit (centre + ((double) k - steps) * step); }, 4);
    int best = 0;
    for (int k = 1; k < (int) values.size(); ++k)
        if (values[(size_t) k] < values[(size_t) best])
            best = k;
    double offset = 0.0;
    if (best > 0 && best + 1 < (int) values.size())
    {
        const double a = values[(size_t) best - 1], b = values[(size_t) best], c = values[(size_t) best + 1];
        const double d = a - 2.0 * b + c;
        if (d > 0.0)
            offset = 0.5 * (a - c) / d;
    }
    return centre + ((double) (best - steps) + offset) * step;
}

// The head's horizontal heading, the start's and the loudspeaker's, in the head frame at `t`.
struct Headings
{
    Eigen::Vector3d now, start, loudspeaker;
};

Headings headingsAt (const HeadTrajectory& trajectory, const HeadAlignment& a, double recordingSeconds)
{
    const double t = a.logSecondsAt (recordingSeconds);
    const Eigen::Matrix3d toHead = a.trackerToHead();
    Headings h;
    h.loudspeaker = toHead * trajectory.loudspeakerVectorAt (t, a.headingTurnDeg);
    h.start = toHead * trajectory.loudspeakerVectorAt (t, 0.0);
    const Eigen::Vector3d up = toHead * trajectory.upAt (t);
    const Eigen::Vector3d level = Eigen::Vector3d::UnitX() - up.x() * up;
    h.now = level.norm() > 1.0e-6 ? Eigen::Vector3d (level.normalized()) : h.start;
    return h;
}
} // namespace

double HeadAlignment::logSecondsAt (double recordingSeconds) const
{
    return (recordingSeconds - 0.001 * logOffsetMs) * (1.0 + 1.0e-6 * logDriftPpm);
}

Eigen::Matrix3d HeadAlignment::trackerToHead() const
{
    // Pitch turns the tracker's forward axis up, roll lifts its left side.
    return (Eigen::AngleAxisd (-trackerPitchDeg / degreesPerRadian, Eigen::Vector3d::UnitY())
            * Eigen::AngleAxisd (trackerRollDeg / degreesPerRadian, Eigen::Vector3d::UnitX())).toRotationMatrix();
}

HeadAlignment::Seen HeadAlignment::loudspeakerAt (const HeadTrajectory& trajectory, double recordingSeconds) const
{
    Seen seen;
    seen.distanceM = loudspeakerDistanceM;
    if (headOffsetCm == 0.0)
    {
        seen.direction = trackerToHead() * trajectory.loudspeakerVectorAt (logSecondsAt (recordingSeconds), headingTurnDeg);
        return seen;
    }
    // The head's centre rides on the chair: offset ahead of its axis along the head's heading,
    // which at the start lay where the reference's front does.
    const auto h = headingsAt (trajectory, *this, recordingSeconds);
    const Eigen::Vector3d toLoudspeaker = loudspeakerDistanceM * h.loudspeaker - 0.01 * headOffsetCm * (h.now - h.start);
    seen.distanceM = toLoudspeaker.norm();
    seen.direction = toLoudspeaker / seen.distanceM;
    return seen;
}

bool findLogOffset (const HeadTrajectory& trajectory, const ChirpTimings& chirps, HeadAlignment& alignment)
{
    const size_t n = chirps.onsetSeconds.size();
    if (n < minimumChirpsForTimeAndRoll || chirps.itdSeconds.size() != n)
        return false;

    auto misfit = [&] (double shift)
    {
        std::vector<Eigen::Matrix3d> r (n);
        for (size_t i = 0; i < n; ++i)
            r[i] = trajectory.relativeAt (chirps.onsetSeconds[i] + shift);
        return orientationMisfit (r, chirps.itdSeconds);
    };
    double shift = bestShift (misfit, 0.0, logSearchSeconds, 0.01);
    shift = bestShift (misfit, shift, 0.015, 0.001);
    // A shift of the log's time is much like a turn of the reference while the chair turns
    // steadily; only the nods and tilts tell them apart, to some tens of milliseconds.
    alignment.logOffsetMs = std::abs (shift) < logToleranceSeconds ? 0.0 : -1000.0 * shift;
    alignment.logDriftPpm = 0.0;
    return true;
}

void tiltFromGravity (const HeadTrajectory& trajectory, HeadAlignment& alignment)
{
    Eigen::Vector3d up = Eigen::Vector3d::Zero();
    for (double t = 0.0; t <= 0.5; t += 0.01)
        up += trajectory.upAt (t);
    if (! (up.norm() > 0.0))
        return;
    // The head upright: the tracker's tilt is all the room's up shows in its frame.
    alignment.trackerPitchDeg = std::atan2 (up.x(), std::hypot (up.y(), up.z())) * degreesPerRadian;
    alignment.trackerRollDeg = std::atan2 (up.y(), up.z()) * degreesPerRadian;
}

InterauralAxis fitInterauralAxis (const std::vector<Eigen::Vector3d>& loudspeaker, const std::vector<double>& itdSeconds)
{
    InterauralAxis result;
    const size_t n = std::min (loudspeaker.size(), itdSeconds.size());
    if (n < minimumChirps)
        return result;

    // A constant beside the axis takes up a delay between the microphones.
    using Vector5 = Eigen::Matrix<double, 5, 1>;
    auto solve = [&] (bool cubic, const Eigen::Vector3d& axis)
    {
        Eigen::Matrix<double, 5, 5> m = Eigen::Matrix<double, 5, 5>::Zero();
        Vector5 r = Vector5::Zero();
        for (size_t i = 0; i < n; ++i)
        {
            const double l = axis.dot (loudspeaker[i]);
            Vector5 x;
            x << loudspeaker[i], 1.0, cubic ? l * l * l : 0.0;
            m += x * x.transpose();
            r += x * itdSeconds[i];
        }
        if (! cubic)
            m (4, 4) = 1.0;
        return Vector5 (m.ldlt().solve (r));
    };

    Vector5 fit = solve (false, Eigen::Vector3d::UnitY());
    if (! (fit.head<3>().norm() > 0.0))
        return result;
    // The ITD flattens towards the sides; the cubic takes that up so that the axis is not pulled
    // towards where more directions were measured.
    for (int round = 0; round < 6; ++round)
    {
        fit = solve (true, fit.head<3>().normalized());
        if (! (fit.head<3>().norm() > 0.0))
            return result;
    }
    const Eigen::Vector3d axis = fit.head<3>().normalized();
    result.found = std::isfinite (axis.x()) && std::isfinite (axis.y()) && std::isfinite (axis.z());
    result.axis = axis;
    result.amplitudeUs = 1.0e6 * (fit.head<3>().norm() + fit[4]);
    return result;
}

std::string fitHeadingAndRoll (const HeadTrajectory& trajectory, const ChirpTimings& chirps, HeadAlignment& alignment)
{
    auto frontWith = [&] (double turn)
    {
        HeadAlignment turned = alignment;
        turned.headingTurnDeg = turn;
        std::vector<double> az, el;
        for (const double t : chirps.onsetSeconds)
        {
            const auto d = headframe::directionOf (turned.loudspeakerAt (trajectory, t).direction);
            az.push_back (d.azimuthDeg);
            el.push_back (d.elevationDeg);
        }
        return acousticFront (az, el, chirps.itdSeconds);
    };

    // A turn of the reference about the room's vertical is not quite one about the nodding head's,
    // so the fit is repeated on the corrected directions until what is left is small. Which way a
    // turn of the reference moves azimuths is read off the trajectory itself.
    auto heading = [&]() -> std::string
    {
        const auto first = frontWith (alignment.headingTurnDeg);
        if (! first.found)
            return first.refusal;
        if (chirps.onsetSeconds.empty())
            return {};
        const double t = alignment.logSecondsAt (chirps.onsetSeconds.front());
        const double plain = trajectory.loudspeakerAt (t, alignment.headingTurnDeg).azimuthDeg;
        const double turned = trajectory.loudspeakerAt (t, alignment.headingTurnDeg + first.azimuthDeg).azimuthDeg;
        const double sign = std::abs (wrapDegrees (turned - plain + first.azimuthDeg)) < std::abs (wrapDegrees (turned - plain - first.azimuthDeg))
                                ? 1.0 : -1.0;
        double error = wrapDegrees (sign * alignment.headingTurnDeg + first.azimuthDeg);
        for (int round = 0; round < 6; ++round)
        {
            const auto rest = frontWith (sign * error);
            if (! rest.found || std::abs (rest.azimuthDeg) < 0.05)
                break;
            error = wrapDegrees (error + rest.azimuthDeg);
        }
        alignment.headingTurnDeg = sign * error;
        alignment.headingDeg = error;
        return {};
    };

    if (auto refusal = heading(); ! refusal.empty())
        return refusal;

    // The interaural axis in the tracker's frame: its elevation there is the roll.
    if (chirps.onsetSeconds.size() < minimumChirpsForTimeAndRoll)
        return {};
    std::vector<Eigen::Vector3d> v;
    for (const double t : chirps.onsetSeconds)
        v.push_back (trajectory.loudspeakerVectorAt (alignment.logSecondsAt (t), alignment.headingTurnDeg));
    const auto axis = fitInterauralAxis (v, chirps.itdSeconds);
    if (axis.found && axis.axis.y() > 0.5)
    {
        alignment.trackerRollDeg = std::atan2 (-axis.axis.z(), axis.axis.y()) * degreesPerRadian;
        return heading();
    }
    return {};
}

bool fitHeadOffset (const HeadTrajectory& trajectory, const ChirpTimings& chirps, double periodSeconds, HeadAlignment& alignment)
{
    const size_t n = chirps.onsetSeconds.size();
    if (n < minimumChirps || ! (periodSeconds > 0.0))
        return false;

    // The head's centre hears the direct sound about half the ITD after the earlier ear.
    std::vector<double> arrival (n), index (n), farther (n);
    for (size_t i = 0; i < n; ++i)
    {
        arrival[i] = chirps.onsetSeconds[i] + 0.5 * std::abs (chirps.itdSeconds[i]);
        index[i] = std::round ((arrival[i] - arrival[0]) / periodSeconds);
        HeadAlignment still = alignment;
        still.headOffsetCm = 0.0;
        const auto h = headingsAt (trajectory, still, chirps.onsetSeconds[i]);
        // Metres farther from the loudspeaker per metre of offset: -(now - start) . loudspeaker.
        farther[i] = -(h.now - h.start).dot (h.loudspeaker);
    }

    std::vector<bool> inlier (n, true);
    Eigen::Vector3d fit = Eigen::Vector3d::Zero();
    for (int round = 0; round < 2; ++round)
    {
        Eigen::Matrix3d m = Eigen::Matrix3d::Zero();
        Eigen::Vector3d r = Eigen::Vector3d::Zero();
        for (size_t i = 0; i < n; ++i)
            if (inlier[i])
            {
                const Eigen::Vector3d x (1.0, index[i], farther[i] / speedOfSound);
                m += x * x.transpose();
                r += x * (arrival[i] - arrival[0]);
            }
        fit = m.ldlt().solve (r);

        // Chirps whose onset was misread are left out of the second round.
        std::vector<double> residuals;
        for (size_t i = 0; i < n; ++i)
            residuals.push_back (std::abs (arrival[i] - arrival[0] - Eigen::Vector3d (1.0, index[i], farther[i] / speedOfSound).dot (fit)));
        auto sorted = residuals;
        const double limit = 4.0 * std::max (1.0e-6, medianOf (sorted));
        for (size_t i = 0; i < n; ++i)
            inlier[i] = residuals[i] <= limit;
    }
    if (! std::isfinite (fit[2]) || std::abs (fit[2]) > largestHeadOffsetM)
        return false;
    alignment.headOffsetCm = 100.0 * fit[2];
    return true;
}
} // namespace ormalix::hrtf
