#include "HeadFrame.h"

#include <algorithm>
#include <cmath>

namespace headframe
{
namespace
{
constexpr double degreesPerRadian = 57.29577951308232;
} // namespace

Direction directionOf (const Eigen::Vector3d& v)
{
    const auto n = v.norm();
    if (! (n > 0.0))
        return {};

    return { std::atan2 (v.y(), v.x()) * degreesPerRadian,
             std::asin (std::clamp (v.z() / n, -1.0, 1.0)) * degreesPerRadian };
}

Eigen::Vector3d vectorOf (const Direction& d)
{
    const auto az = d.azimuthDeg / degreesPerRadian, el = d.elevationDeg / degreesPerRadian;
    return { std::cos (el) * std::cos (az), std::cos (el) * std::sin (az), std::sin (el) };
}

double degreesBetween (const Direction& a, const Direction& b)
{
    return std::acos (std::clamp (vectorOf (a).dot (vectorOf (b)), -1.0, 1.0)) * degreesPerRadian;
}

Eigen::Vector3d loudspeakerInHead (const Eigen::Matrix3d& relative)
{
    // The reset puts the head's front of that moment on the reference frame's -y; X^T brings that
    // direction into the head's bridge frame (x right, y front, z up), the head frame renamed.
    const Eigen::Vector3d b = relative.transpose() * Eigen::Vector3d (0.0, -1.0, 0.0);
    return { b.y(), -b.x(), b.z() };
}

Direction loudspeakerDirection (const Eigen::Quaternionf& relativeQuat)
{
    return directionOf (loudspeakerInHead (relativeQuat.cast<double>().normalized().toRotationMatrix()));
}

Eigen::Vector3d loudspeakerInHead (const Eigen::Matrix3d& headToRoom, const Eigen::Vector3d& loudspeaker)
{
    return headToRoom.transpose() * loudspeaker.normalized();
}
} // namespace headframe
