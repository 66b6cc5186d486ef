#include "HeadTrajectory.h"

#include "headtracker/Bridge.h"
#include "headtracker/CalibrationThread.h"
#include "headtracker/DecoderStages.h"

#include <algorithm>
#include <cmath>

namespace ormalix::hrtf
{
namespace
{
constexpr double degreesPerRadian = 57.29577951308232;
// A pause longer than this between two lines is where an earlier measurement of the same run ends.
constexpr double sessionGapMs = 10000.0;
// The live gain while the filter settles, and the one it runs with afterwards.
constexpr float settlingBeta = 5.0f;
constexpr float runningBeta = 0.6f;
constexpr int settlingSteps = 2000;
// Lines on either side of each one in the fit that smooths the host times.
constexpr int smoothingHalfWidth = 50;
// Enough samples for the ellipsoid; more only cost time.
constexpr Eigen::Index maxFitSamples = 30000;

constexpr size_t minimumLines = 10;
const char* const tooFewLines = "the orientation log holds too few lines to follow the head";

// The host-time column, as the log holds it.
std::vector<double> hostColumnUs (const std::vector<LogSample>& samples)
{
    std::vector<double> us (samples.size());
    for (size_t k = 0; k < samples.size(); ++k)
        us[k] = (double) samples[k][0];
    return us;
}

std::vector<double> unwrappedMs (const std::vector<double>& hostTimesUs)
{
    std::vector<double> ms (hostTimesUs.size());
    double offset = 0.0, previous = 0.0;
    for (size_t k = 0; k < ms.size(); ++k)
    {
        const double raw = hostTimesUs[k] / 1000.0;
        if (k > 0 && raw + offset < previous - decoder::hostTimeWrapMs / 2)
            offset += decoder::hostTimeWrapMs;
        ms[k] = raw + offset;
        previous = ms[k];
    }
    return ms;
}

struct FilterInput
{
    decoder::SensorInput sensors;
    float dt;
};

FilterQuaternion step (FilterQuaternion q, const FilterInput& in, float gyroSign, float beta)
{
    auto sensors = in.sensors;
    for (auto& g : sensors.gyro)
        g *= gyroSign;
    const auto next = decoder::filterStep (q, sensors, beta, 1.0f / in.dt);
    // As live: a line that would break the filter state (absurd values) is passed over.
    return decoder::isFinite (next) ? next : q;
}

// Holds the head still on one line's gravity and field until the filter has settled there.
FilterQuaternion settleOn (const FilterInput& in)
{
    FilterInput still = in;
    still.sensors.gyro[0] = still.sensors.gyro[1] = still.sensors.gyro[2] = 0.0f;
    still.dt = 0.01f;
    FilterQuaternion q;
    for (int i = 0; i < settlingSteps; ++i)
        q = step (q, still, 1.0f, settlingBeta);
    return q;
}
} // namespace

std::vector<double> HeadTrajectory::secondsOfHostTimes (const std::vector<double>& hostTimesUs)
{
    const auto ms = unwrappedMs (hostTimesUs);
    const auto n = (long long) ms.size();
    std::vector<double> seconds ((size_t) n, 0.0);
    if (n == 0)
        return seconds;

    // Prefix sums for a straight line through the neighbours of each line (index against time).
    std::vector<double> sh ((size_t) n + 1, 0.0), skh ((size_t) n + 1, 0.0);
    for (long long k = 0; k < n; ++k)
    {
        const double h = ms[(size_t) k] - ms[0];
        sh[(size_t) k + 1] = sh[(size_t) k] + h;
        skh[(size_t) k + 1] = skh[(size_t) k] + (double) k * h;
    }

    auto fitted = [&] (long long k)
    {
        const long long lo = std::max (0LL, k - smoothingHalfWidth), hi = std::min (n - 1, k + smoothingHalfWidth);
        const double count = (double) (hi - lo + 1);
        if (count < 2)
            return ms[(size_t) k] - ms[0];
        double sk = 0.0, skk = 0.0;
        for (long long i = lo; i <= hi; ++i)
        {
            sk += (double) i;
            skk += (double) i * (double) i;
        }
        const double sumH = sh[(size_t) hi + 1] - sh[(size_t) lo];
        const double sumKH = skh[(size_t) hi + 1] - skh[(size_t) lo];
        const double denominator = count * skk - sk * sk;
        const double slope = denominator > 0.0 ? (count * sumKH - sk * sumH) / denominator : 0.0;
        const double intercept = (sumH - slope * sk) / count;
        return intercept + slope * (double) k;
    };

    const double first = fitted (0);
    double previous = -1.0e300;
    for (long long k = 0; k < n; ++k)
    {
        // Never backwards, whatever the rounding did.
        const double t = std::max ((fitted (k) - first) / 1000.0, previous + 1.0e-4);
        seconds[(size_t) k] = t;
        previous = t;
    }
    return seconds;
}

HeadTrajectoryBuild HeadTrajectory::fromLog (const std::vector<LogSample>& all,
                                               const std::optional<MagnetometerCalibration>& calibration)
{
    HeadTrajectoryBuild build;
    if (all.size() < minimumLines)
    {
        build.error = tooFewLines;
        return build;
    }

    // The log of a later measurement in one run begins with the earlier ones: keep the last.
    const auto ms = unwrappedMs (hostColumnUs (all));
    size_t begin = 0;
    for (size_t k = 1; k < ms.size(); ++k)
        if (ms[k] - ms[k - 1] > sessionGapMs || ms[k] < ms[k - 1] - sessionGapMs)
            begin = k;

    // A line stored twice (all ten values equal) is one sample.
    std::vector<LogSample> samples;
    samples.reserve (all.size() - begin);
    HeadTrajectory t;
    for (size_t k = begin; k < all.size(); ++k)
    {
        if (! samples.empty() && samples.back() == all[k])
        {
            ++t.dropped;
            continue;
        }
        samples.push_back (all[k]);
    }

    if (samples.size() < minimumLines)
    {
        build.error = tooFewLines;
        return build;
    }

    auto seconds = secondsOfHostTimes (hostColumnUs (samples));
    const auto n = samples.size();
    t.rate = seconds.back() > 0.0 ? (double) (n - 1) / seconds.back() : 100.0;

    // The median filter's output stands for the line before: its sample is one period older.
    const double lag = 1.0 / t.rate;
    for (auto& s : seconds)
        s -= lag;

    // The calibration: given, or fitted from the whole measurement's field samples.
    if (calibration.has_value())
    {
        t.usedCalibration = *calibration;
    }
    else
    {
        const Eigen::Index stride = std::max<Eigen::Index> (1, (Eigen::Index) n / maxFitSamples);
        const Eigen::Index count = ((Eigen::Index) n + stride - 1) / stride;
        Eigen::MatrixXd field (3, count);
        for (Eigen::Index c = 0; c < count; ++c)
            for (int r = 0; r < 3; ++r)
                field (r, c) = (double) samples[(size_t) (c * stride)][(size_t) (7 + r)];
        Eigen::Vector3d eigenvalues;
        t.usedCalibration = CalibrationThread::calibrateMagnetometer (field, nullptr, &eigenvalues);
        // The wizard's acceptance rule: a shape that is no plausible ellipsoid is not used.
        if (! CalibrationThread::isPlausibleFit (field, t.usedCalibration, eigenvalues))
            t.usedCalibration = {};
    }

    t.magnetometerUsed = t.usedCalibration.isUsable();
    if (! t.magnetometerUsed)
        build.warnings.push_back ("the magnetometer calibration is unusable; the heading follows the gyroscope alone");

    std::vector<FilterInput> inputs (n);
    for (size_t k = 0; k < n; ++k)
    {
        auto& in = inputs[k];
        const auto& s = samples[k];
        const TrackerSample line = Eigen::Map<const TrackerSample> (s.data());
        const auto& c = t.usedCalibration;
        in.sensors = decoder::correct (line, c.offset.data(), c.radii.data(), c.transform.data());
        if (! t.magnetometerUsed)
            in.sensors.mag[0] = in.sensors.mag[1] = in.sensors.mag[2] = 0.0f;

        const double dt = k == 0 ? 1.0 / t.rate : seconds[k] - seconds[k - 1];
        in.dt = (float) std::clamp (dt, 0.002, 0.1);
    }

    // Forwards from a filter settled on the first line, backwards from one settled on the last
    // (the gyroscope negated, each step undoing the line's turn); the two meet as a mean.
    std::vector<FilterQuaternion> forwards (n);
    FilterQuaternion q = settleOn (inputs.front());
    forwards[0] = q;
    for (size_t k = 1; k < n; ++k)
        forwards[k] = q = step (q, inputs[k], 1.0f, runningBeta);

    t.bridged.resize (n);
    t.turnSpeed.resize (n);
    const Eigen::Matrix3f axes = bridgeAxisMatrix();
    q = settleOn (inputs.back());
    for (size_t k = n; k-- > 0;)
    {
        const auto& f = forwards[k];
        const float dot = f.q0 * q.q0 + f.q1 * q.q1 + f.q2 * q.q2 + f.q3 * q.q3;
        const float s = dot < 0.0f ? -1.0f : 1.0f;
        Eigen::Quaternionf mean (f.q0 + s * q.q0, f.q1 + s * q.q1, f.q2 + s * q.q2, f.q3 + s * q.q3);
        mean.normalize();
        const Eigen::Matrix3f r = rotationOfFilterQuaternion (mean.w(), mean.x(), mean.y(), mean.z());
        t.bridged[k] = Eigen::Quaternionf (r * axes).normalized();

        t.turnSpeed[k] = (float) (decoder::headSpeed (inputs[k].sensors.gyro) * degreesPerRadian);

        if (k > 0)
        {
            FilterInput back = inputs[k];
            q = step (q, back, -1.0f, runningBeta);
        }
    }

    // The wizard's reset at the start: the head's heading then is straight ahead.
    t.reference = headingResetOf (t.bridged.front());
    t.times = std::move (seconds);
    build.trajectory = std::move (t);
    return build;
}

size_t HeadTrajectory::indexAt (double seconds) const
{
    const auto it = std::upper_bound (times.begin(), times.end(), seconds);
    if (it == times.begin())
        return 0;
    return (size_t) (it - times.begin()) - 1;
}

Eigen::Matrix3d HeadTrajectory::relativeAt (double seconds, double headingCorrectionDeg) const
{
    if (times.empty())
        return Eigen::Matrix3d::Identity();

    const size_t k = indexAt (seconds);
    Eigen::Quaternionf q = bridged[k];
    if (k + 1 < times.size() && seconds > times[k])
    {
        const double span = times[k + 1] - times[k];
        const float f = (float) std::clamp ((seconds - times[k]) / span, 0.0, 1.0);
        q = bridged[k].slerp (f, bridged[k + 1]);
    }

    const Eigen::Matrix3f turn = Eigen::AngleAxisf ((float) (headingCorrectionDeg / degreesPerRadian), Eigen::Vector3f::UnitZ())
                                     .toRotationMatrix();
    const Eigen::Matrix3f ref = reference * turn;
    return (ref.inverse() * q.toRotationMatrix()).cast<double>();
}

headframe::Direction HeadTrajectory::loudspeakerAt (double seconds, double headingCorrectionDeg) const
{
    if (times.empty())
        return {};
    return headframe::directionOf (loudspeakerVectorAt (seconds, headingCorrectionDeg));
}

Eigen::Vector3d HeadTrajectory::loudspeakerVectorAt (double seconds, double headingCorrectionDeg) const
{
    return headframe::loudspeakerInHead (relativeAt (seconds, headingCorrectionDeg)).normalized();
}

Eigen::Vector3d HeadTrajectory::upAt (double seconds) const
{
    // As loudspeakerInHead: the bridge frame (x right, y front, z up) renamed into the head's.
    const Eigen::Vector3d b = relativeAt (seconds, 0.0).transpose() * Eigen::Vector3d::UnitZ();
    return Eigen::Vector3d (b.y(), -b.x(), b.z()).normalized();
}

double HeadTrajectory::turnSpeedAt (double seconds, double halfSpan) const
{
    if (times.empty())
        return 0.0;
    const auto lo = std::lower_bound (times.begin(), times.end(), seconds - halfSpan);
    const auto hi = std::upper_bound (times.begin(), times.end(), seconds + halfSpan);
    double fastest = turnSpeed[indexAt (seconds)];
    for (auto it = lo; it != hi; ++it)
        fastest = std::max (fastest, (double) turnSpeed[(size_t) (it - times.begin())]);
    return fastest;
}
} // namespace ormalix::hrtf
