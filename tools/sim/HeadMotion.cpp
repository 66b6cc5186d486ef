#include "HeadMotion.h"

#include <algorithm>
#include <cmath>

namespace ormalix::sim
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double radians = pi / 180.0;
} // namespace

namespace motions
{
double chairYawDeg (double t)
{
    // The rate, 10 (1 + a sin (2 pi t / T + p) + ...) deg/s, integrated: three pushes of
    // incommensurate periods, so that no stretch of the turn repeats another; their shares add to
    // 0.6, so the rate stays between 4 and 16 degrees a second. The phases leave the chair turned
    // 20 degrees at a simulated measurement's click (2 s in), which keeps the loudspeaker's range
    // of elevations over the measurement.
    struct Push
    {
        double share, periodSeconds, phase;
    };
    constexpr Push pushes[] = { { 0.3, 4.3, 1.2 }, { 0.2, 6.7, 3.3 }, { 0.1, 8.9, 0.0 } };
    constexpr double meanRate = 10.0;
    double yaw = meanRate * t;
    for (const auto& p : pushes)
    {
        const double w = 2.0 * pi / p.periodSeconds;
        yaw += meanRate * p.share / w * (std::cos (p.phase) - std::cos (w * t + p.phase));
    }
    return yaw;
}

Motion measurement (double minutes, double startSeconds)
{
    const double length = std::max (1.0, minutes * 60.0);
    const Eigen::Matrix3d mount = headframe::trackerToHead();
    return [length, mount, startSeconds] (double motionSeconds)
    {
        // Upright until the click, then the nods and tilts grow smoothly (smoothstep); the chair
        // turns all along, and the loudspeaker is wherever the head faces at the click.
        const double t = motionSeconds;
        const double u = std::clamp ((motionSeconds - startSeconds) / easeSeconds, 0.0, 1.0);
        const double ease = u * u * (3.0 - 2.0 * u);

        // Head frame: x front, y left, z up. The head turns left on the chair (yaw), then leans
        // about the room's horizontal axis across the north direction: a nod while north is ahead,
        // a tilt towards a shoulder while it is to the side. A loudspeaker to the north, level with
        // the head, is then seen at elevation `lean` whatever the turn: from about -40 to +60
        // degrees over the measurement, so every elevation meets every azimuth.
        const double yaw = chairYawDeg (t) * radians;
        const double lean = ease * (10.0 + 45.0 * std::sin (2.0 * pi * t / length) + 8.0 * std::sin (2.0 * pi * 0.09 * t)) * radians;
        const double roll = ease * 10.0 * radians * std::sin (2.0 * pi * 0.05 * t + 0.4);
        const Eigen::Matrix3d head = (Eigen::AngleAxisd (roll, Eigen::Vector3d::UnitX())
                                      * Eigen::AngleAxisd (lean, Eigen::Vector3d::UnitY())
                                      * Eigen::AngleAxisd (yaw, Eigen::Vector3d::UnitZ())).toRotationMatrix();
        // The tracker's orientation is the head's turned back through the mount.
        return Eigen::Quaterniond (Eigen::Matrix3d (head * mount));
    };
}
} // namespace motions

Eigen::Matrix3d trackerTilt (double pitchDeg, double rollDeg)
{
    return (Eigen::AngleAxisd (-pitchDeg * radians, Eigen::Vector3d::UnitY())
            * Eigen::AngleAxisd (rollDeg * radians, Eigen::Vector3d::UnitX())).toRotationMatrix();
}

Motion tiltedTracker (Motion headMotion, double pitchDeg, double rollDeg)
{
    if (pitchDeg == 0.0 && rollDeg == 0.0)
        return headMotion;
    // tracker to room = head to room * tilt * mount, and headMotion = head to room * mount.
    const Eigen::Matrix3d mount = headframe::trackerToHead();
    const Eigen::Quaterniond turn (Eigen::Matrix3d (mount.transpose() * trackerTilt (pitchDeg, rollDeg) * mount));
    return [headMotion = std::move (headMotion), turn] (double t) { return Eigen::Quaterniond (headMotion (t).normalized() * turn); };
}

Eigen::Matrix3d headToRoom (const Motion& motion, double seconds)
{
    return motion (seconds).normalized().toRotationMatrix() * headframe::trackerToHead().transpose();
}

Eigen::Vector3d loudspeakerAhead (const Motion& motion, double referenceSeconds, double headingOffsetDeg)
{
    Eigen::Vector3d front = headToRoom (motion, referenceSeconds) * Eigen::Vector3d::UnitX();
    front.z() = 0.0;
    if (front.norm() < 1.0e-9)
        front = Eigen::Vector3d::UnitX();
    return Eigen::AngleAxisd (-headingOffsetDeg * radians, Eigen::Vector3d::UnitZ()) * front.normalized();
}

headframe::Direction loudspeakerSeen (const Motion& motion, double seconds, const Eigen::Vector3d& loudspeaker)
{
    return headframe::directionOf (headframe::loudspeakerInHead (headToRoom (motion, seconds), loudspeaker));
}
} // namespace ormalix::sim
