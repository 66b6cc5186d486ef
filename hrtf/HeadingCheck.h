#pragma once

#include <string>
#include <vector>

namespace ormalix::hrtf
{
// Interaural time difference of one HRIR in seconds, positive when the left ear (channel 0) hears
// first: the lag of the two ears' cross-correlation below 1.5 kHz within 1 ms, refined between
// samples. Below 1.5 kHz the delay is one of the whole wave, and the pinnae's fine structure no
// longer offers a second, wrong peak behind the head.
double interauralTimeDifference (const std::vector<float>& left, const std::vector<float>& right, double rate);

// Where the tracker's azimuths put the acoustic front, over the whole circle: the ITD of
// directions within 30 degrees of the horizontal plane fitted as A cos (elevation) sin (azimuth -
// front), the source's lateral component, with A positive (the left ear leads to the left, which
// tells front from back), plus an odd cubic of it for the ITD's flattening towards the sides.
// When the sound cannot say (too few directions on either side or near the front or back, an
// implausible amplitude, a poor or loose fit) it is refused with a reason sentence.
struct AcousticFront
{
    bool found = false;
    double azimuthDeg = 0.0;          // (-180, 180]
    int directions = 0;
    double amplitudeUs = 0.0;         // the fitted ITD towards the side
    double uncertaintyDeg = 0.0;      // one standard error of the front
    std::string refusal;              // why not found: a sentence for the user
};
AcousticFront acousticFront (const std::vector<double>& azimuthDeg, const std::vector<double>& elevationDeg,
                             const std::vector<double>& itdSeconds);
} // namespace ormalix::hrtf
