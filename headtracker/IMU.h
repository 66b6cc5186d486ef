#pragma once

#include <juce_core/juce_core.h>
#include <Eigen/Dense>

#include "DecoderStages.h"

#include <array>

// Result of one decoder call: tracker time stamp (µs) and q0..q3 after the update.
struct OrientationSample
{
    Eigen::Matrix<float, 5, 1> values = Eigen::Matrix<float, 5, 1>::Zero();
    bool valid = false;
};

// Turns the raw text of the tracker's serial stream into samples and runs the orientation
// filter on the globals q0..q3: the stages of DecoderStages.h over this state. Runs on the
// message thread, inside the bridge's timer under mtx.
class IMU
{
public:
    IMU();

    // `text` is one serial read (possibly empty, possibly several or partial lines).
    OrientationSample getQuaternion (const juce::String& text);

    // The bytes of a read as 8-bit characters (a byte above 127 is the character of that code).
    // NUL bytes cannot live in a string and are dropped.
    static juce::String textFromBytes (const char* data, int size);

    juce::String pendingLine;
    juce::String nextLine;
    int sampleCount = 0;
    double hostTimeMs = 0.0;
    TrackerSample current = TrackerSample::Zero();
    decoder::MedianState median;      // its `filtered` is the line the filter and the log get
    decoder::SensorInput sensors;
    std::array<double, 5> rotationSpeedHistory {};

    // The turn speed implied by the latest filter step (rad/s), which the plausibility gate judges.
    float stepSpeed = 0.0f;

    static constexpr int maxPendingLength = decoder::maxPendingLength;
};
