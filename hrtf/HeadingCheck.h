#pragma once

#include <vector>

namespace ormalix::hrtf
{
// Interaural time difference of one HRIR in seconds, positive when the left ear (channel 0) hears
// first: the lag of the two ears' cross-correlation below 1.5 kHz within 1 ms, refined between
// samples. Below 1.5 kHz the delay is one of the whole wave, and the pinnae's fine structure no
// longer offers a second, wrong peak behind the head.
double interauralTimeDifference (const std::vector<float>& left, const std::vector<float>& right, double rate);

// Where the tracker's azimuths put the acoustic front: the ITD of directions within 30 degrees of the
// horizontal plane in the front half fitted as A cos (elevation) sin (azimuth - front), the source's
// lateral component, plus an odd cubic of it for the ITD's flattening towards the sides; the front
// is where it crosses zero with the left ear leading to the left. Exact for a small front; callers
// refit on corrected directions. Empty when there are too few such directions on both sides.
struct AcousticFront
{
    bool found = false;
    double azimuthDeg = 0.0;
    int directions = 0;
};
AcousticFront acousticFront (const std::vector<double>& azimuthDeg, const std::vector<double>& elevationDeg,
                             const std::vector<double>& itdSeconds);
} // namespace ormalix::hrtf
