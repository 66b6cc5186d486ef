#pragma once

#include "OrientationLogReader.h"
#include "headtracker/HeadFrame.h"
#include "headtracker/MagnetometerCalibration.h"

#include <Eigen/Geometry>

#include <optional>
#include <string>
#include <vector>

namespace ormalix::hrtf
{
// The head's orientation over a measurement, from the log's own samples read the way the live
// program reads them (the decoder's scaling is already in the log; the calibration, the filter
// step, the bridge's axes and its reset are the program's own). Offline the filter converges
// before the start and runs forwards and backwards; its time steps come from the host-time column.
struct HeadTrajectoryBuild;

class HeadTrajectory
{
public:
    // `calibration` from a settings file; without one it is fitted from the log's magnetometer.
    static HeadTrajectoryBuild fromLog (const std::vector<LogSample>& samples,
                          const std::optional<MagnetometerCalibration>& calibration);

    // Seconds from the start of the recording (the first line of the measurement) to its last line.
    double durationSeconds() const { return times.empty() ? 0.0 : times.back(); }

    // The loudspeaker seen from the head `seconds` after the start of the recording. A heading
    // correction turns the reference about the vertical by that many degrees.
    headframe::Direction loudspeakerAt (double seconds, double headingCorrectionDeg = 0.0) const;

    // The same as a unit vector, and the room's up, in the head frame the tracker's nominal mount
    // gives (x front, y left, z up): with the tracker tilted on the forehead, the tracker's frame.
    Eigen::Vector3d loudspeakerVectorAt (double seconds, double headingCorrectionDeg = 0.0) const;
    Eigen::Vector3d upAt (double seconds) const;

    // The bridge frame's orientation against the (turned) reference at `seconds`.
    Eigen::Matrix3d relativeAt (double seconds, double headingCorrectionDeg = 0.0) const;

    // The head's largest turn speed (degrees per second, from the gyroscope) within `halfSpan`
    // seconds of `seconds`.
    double turnSpeedAt (double seconds, double halfSpan = 0.03) const;

    const MagnetometerCalibration& calibration() const { return usedCalibration; }
    bool usesMagnetometer() const { return magnetometerUsed; }
    int linesDropped() const { return dropped; }
    double rateHz() const { return rate; }

    // Host times (µs, as the log holds them) to seconds from the first line: unwrapped at
    // 100000000 ms and smoothed over neighbouring lines, since a float of that size is rounded
    // to several milliseconds and lines are stamped in the batches the serial reads bring.
    static std::vector<double> secondsOfHostTimes (const std::vector<double>& hostTimesUs);

private:
    HeadTrajectory() = default;

    std::vector<double> times;                 // seconds from the start of the recording
    std::vector<Eigen::Quaternionf> bridged;   // filter rotation times the bridge's axes
    std::vector<float> turnSpeed;              // deg/s
    Eigen::Matrix3f reference = Eigen::Matrix3f::Identity();
    MagnetometerCalibration usedCalibration;
    bool magnetometerUsed = false;
    int dropped = 0;
    double rate = 100.0;

    size_t indexAt (double seconds) const;
};

struct HeadTrajectoryBuild
{
    std::optional<HeadTrajectory> trajectory;
    std::string error;                    // one line, when there is no trajectory
    std::vector<std::string> warnings;
};
} // namespace ormalix::hrtf
