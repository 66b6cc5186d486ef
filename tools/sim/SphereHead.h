#pragma once

#include "SofaHrirSet.h"

#include "headtracker/HeadFrame.h"

#include <memory>
#include <vector>

namespace ormalix::sim
{
// A head the simulator can render at any direction, so that a truth exists where KEMAR has none
// (below -40 degrees, between its directions).
//
// A rigid sphere in a plane wave (no torso): the pressure on its surface is the classic series
// solution, p = i / (ka)^2 * sum_m (2m+1) (-i)^m P_m (cos g) / h_m'(ka), g the angle between the
// ear and the source, relative to the free field at the centre. Its leading edge arrives when
// Woodworth's path says (-a/c cos g while lit, a/c (g - pi/2) in the shadow), and the ITD below
// 1.5 kHz lies between that and the sphere's low-frequency limit 3a/c sin, as a real head's does.
// Each ear sits a little behind and below the centre line. Simple pinna cues follow as causal
// biquads: a notch whose frequency rises with the source's elevation (fading towards the top)
// and a high shelf that takes a few dB off sources from behind.
struct SphereHeadModel
{
    double radiusCm = 8.75;
    double earAzimuthDeg = 100.0;       // left ear; the right at minus this
    double earElevationDeg = -5.0;
    double speedOfSound = 343.0;        // m/s
    double notchDepthDb = 15.0;
    double backShelfDb = -5.0;          // straight behind, above about 4 kHz
};

class SphereHead
{
public:
    explicit SphereHead (SphereHeadModel model = {});

    // The pair for a source in `direction` (head frame), `taps` long at `rate` (0 taps: as long as
    // KEMAR's 512 at 44.1 kHz). Time 0 is a fixed lead before the plane wave passes the
    // centre, so the earliest possible arrival comes a few samples in.
    HrirPair hrir (const headframe::Direction& direction, double rate, int taps = 0) const;
    // Many at once, sharing the work that does not depend on the direction.
    std::vector<HrirPair> hrirs (const std::vector<headframe::Direction>& directions, double rate, int taps = 0) const;

    // The head on hrtf::sphereGrid (stepDeg) as a set the simulated room renders from.
    std::shared_ptr<const SofaHrirSet> asSet (double rate, double stepDeg = 2.0) const;

    // Where the plane wave would reach the head's centre, seconds after the response's start.
    double centreDelaySeconds() const;

    // The ear's position on the sphere, a unit vector in the head frame (0 left, 1 right).
    Eigen::Vector3d earVector (int ear) const;

    // The pinna notch's frequency for a source at `elevationDeg`.
    static double notchHz (double elevationDeg);

    const SphereHeadModel& model() const { return settings; }

    static int defaultTaps (double rate);

private:
    SphereHeadModel settings;
};

} // namespace ormalix::sim
