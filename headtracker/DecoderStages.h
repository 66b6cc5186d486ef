#pragma once

#include "MadgwickStep.h"

#include <juce_core/juce_core.h>
#include <Eigen/Dense>

using TrackerSample = Eigen::Matrix<float, 10, 1>;

// The decoder's stages as plain functions, in the order IMU::getQuaternion runs them; the
// extraction (hrtf/HeadTrajectory) runs the later ones on the log's samples. The frames and
// signs they read the fields in are in HeadFrame.h.
namespace decoder
{
// A fragment longer than this cannot be a tracker line; it is dropped so that a stream
// without separators cannot grow the pending text without bound.
constexpr int maxPendingLength = 1024;

// Reassembly: `text` is one serial read. The first line of it completes `pendingLine`, the
// second is kept in `nextLine`. Returns the tokens of the line to decode (and, when two whole
// lines arrived, the other one's, which the parser averages in), or nothing yet.
struct Line
{
    juce::StringArray tokens, other;
    bool averaged = false;
};
bool reassemble (juce::String& pendingLine, juce::String& nextLine, const juce::String& text, Line& line);

// Parsing: the ten fields of a line, scaled and signed into the tracker frame (µs, g, rad/s, field).
TrackerSample parseFields (const Line& line);

// Median filter over three lines, one line of delay: `filtered` stands for the previous line.
// `sampleCount` counts decoded lines (1 for the first); the rate comes from their time stamps.
struct MedianState
{
    TrackerSample previousRaw = TrackerSample::Zero();
    TrackerSample filtered = TrackerSample::Zero();
    float sampleRate = 100.0f;
};
void medianFilter (MedianState& state, int sampleCount, const TrackerSample& current);

// Capture: the filtered line into the calibration's field samples and the measurement log.
void capture (const TrackerSample& filtered, double hostTimeMs);

// The log's host time: the millisecond counter wrapped at hostTimeWrapMs, in microseconds, as a float.
constexpr double hostTimeWrapMs = 100000000.0;
float logHostTime (double hostTimeMs);

// Correction: accelerometer and gyroscope as they are, the field through the calibration
// (zero when the calibration cannot correct it).
struct SensorInput
{
    float accel[3] {}, gyro[3] {}, mag[3] {};
};
SensorInput correct (const TrackerSample& filtered, const float* offset, const float* radii, const float* transform);

// Filter: one step, with the accelerometer negated the way the filter expects it.
FilterQuaternion filterStep (const FilterQuaternion& q, const SensorInput& in, float beta, float rateHz);
bool isFinite (const FilterQuaternion& q);

// Speed: the head's own turn speed from the gyroscope (rad/s), and the turn a filter step implies.
double headSpeed (const float gyro[3]);
float stepSpeed (const FilterQuaternion& before, const FilterQuaternion& after, float rateHz);

// Gate: a step faster than 2000 degrees per second is no head's.
constexpr float maxPlausibleSpeed = 34.906585693359375f;
inline bool passesGate (float speed) { return ! (speed > maxPlausibleSpeed); }
} // namespace decoder
