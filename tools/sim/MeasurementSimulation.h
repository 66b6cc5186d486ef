#pragma once

#include "SofaHrirSet.h"
#include "TrackerSimulator.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace ormalix::sim
{
struct MeasurementSimulationOptions
{
    juce::File hrtf = SofaHrirSet::defaultFile();
    double minutes = 15.0;
    double systemResponseSeconds = 30.0;
    Motion motion;                      // empty: motions::measurement (minutes)
    uint32_t seed = 1;
    double noise = 0.0002;              // background noise at each ear, RMS
    double reverb = 0.0;                // 0 to 1, as SimulatedRoomSettings
    double headingOffsetDeg = 0.0;      // how far the head's reference is turned from the loudspeaker
    double stimulusPeriod = 0.25;
    double trackerNoise = 1.0;          // sensor noise, as TrackerSimulatorOptions
    double leadSeconds = 2.0;           // tracker and card run this long before the click
    double hostStartMs = 100000.0;      // the host's millisecond counter at motion time 0
};

struct MeasurementSimulationResult
{
    bool ok = false;
    std::string error;                  // one line when !ok
    juce::File folder, measurementWav, orientationLog, systemResponseWav, settings, truth;
    int chirps = 0;
    double startMotionSeconds = 0.0;    // motion time at the measurement WAV's first frame
};

// A whole measurement without a window, in accelerated time, through the program's own code:
// the simulated tracker's lines go through the decoder into the sample log and out through the
// log writer, the simulated card's blocks through the recorder into the WAV writer, the
// calibration through the settings writer. Then a system response without the head, and
// "truth.csv": per chirp the time in the measurement WAV where its direct sound starts at the
// head's centre, the loudspeaker's direction relative to the head and the HRIR index rendered.
//
// Everything is written into a temporary folder beside `folder` and renamed to it at the end;
// `folder` must not exist or be empty. Uses the process's tracker globals (the sample log is
// started afresh).
MeasurementSimulationResult simulateMeasurement (const juce::File& folder, const MeasurementSimulationOptions& options);
} // namespace ormalix::sim
