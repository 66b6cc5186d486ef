/*
 * Turns a time on the preview path into a unit direction: first a horizontal circle, then a half
 * turn through the x–z plane.
 */
#include "PreviewPath.h"

#include <algorithm>
#include <cmath>

namespace ormalix::listen
{
Eigen::Vector3d PreviewPath::directionAt (double seconds)
{
    constexpr double pi = 3.14159265358979323846;
    const double t = std::clamp (seconds, 0.0, totalSeconds);
    if (t < roundSeconds)
    {
        // At t = 2 s the azimuth is pi/2, giving (0, 1, 0).
        const double azimuth = 2.0 * pi * t / roundSeconds;
        return { std::cos (azimuth), std::sin (azimuth), 0.0 };
    }
    const double polar = pi * (t - roundSeconds) / overheadSeconds;   // 0 front, pi/2 above, pi back
    return { std::cos (polar), 0.0, std::sin (polar) };
}
} // namespace ormalix::listen
