#pragma once

#include <Eigen/Dense>

namespace ormalix::listen
{
// The path a preview's sound takes round the head: once round to the left at elevation 0
// (45 degrees a second from the front: left at 2 s, behind at 4 s, right at 6 s), then from
// the front up over the head to the back through the median plane.
struct PreviewPath
{
    static constexpr double roundSeconds = 8.0;
    static constexpr double overheadSeconds = 4.0;
    static constexpr double totalSeconds = roundSeconds + overheadSeconds;

    // The sound's direction at `seconds` in the head frame (x front, y left, z up), unit length;
    // held at the ends outside the path's time.
    static Eigen::Vector3d directionAt (double seconds);
};
} // namespace ormalix::listen
