#pragma once

#include <optional>
#include <string>

namespace ormalix::hrtf
{
// The tracker's axes against the head's, found from gravity and the sound.
struct TrackerTiltDeg
{
    double pitch = 0.0;   // + when the tracker's forward axis points above the head's
    double roll = 0.0;    // + when its left side is higher
};

// What the extraction found about the room and the setup. Each value stays empty until a stage
// has measured it, so that "not measured" is never mistaken for zero.
struct SetupFindings
{
    std::optional<double> headOffsetCm;            // the head's centre from the chair's turning axis
    std::optional<TrackerTiltDeg> trackerTiltDeg;
    std::optional<double> capsuleOffsetUs;         // right minus left arrival in the system response
    std::optional<double> logOffsetMs;             // where the log's first sample lies in the recording
    std::optional<double> logDriftPpm;             // host clock against the card's, + when the host runs fast
    std::optional<double> reflectionFreeMs;        // from the direct sound's onset to the first reflection
    std::optional<double> distortionPercent;       // the loudspeaker's harmonics against the fundamental
    std::string logClockUnknown;                   // why the log's offset or drift is not given, a phrase
};
} // namespace ormalix::hrtf
