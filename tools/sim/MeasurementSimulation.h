#pragma once

#include "SofaHrirSet.h"
#include "TrackerSimulator.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace ormalix::sim
{
enum class SimulatedHead
{
    sofa,       // the HRIR set in `hrtf`
    sphere      // SphereHead on hrtf::sphereGrid (sphereStepDeg)
};

struct MeasurementSimulationOptions
{
    SimulatedHead head = SimulatedHead::sofa;
    juce::File hrtf = SofaHrirSet::defaultFile();
    double sphereStepDeg = 2.0;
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

    // A real home; each default is the careful setup (SimulatedRoomSettings has the physics).
    double headOffsetCm = 0.0;          // the head's centre ahead of the chair's turning axis
    double trackerPitchDeg = 0.0;       // the tracker's axes against the head's (trackerTilt)
    double trackerRollDeg = 0.0;
    double logOffsetMs = 0.0;           // the log's first sample this much later in the recording
    double logDriftPpm = 0.0;           // the host clock this much fast against the card's
    double capsuleOffsetUs = 0.0;       // system response: the right microphone's later arrival
    double capsuleJitterUs = 0.0;       // and the RMS of its wander from chirp to chirp
    double reflectionMs = 0.0;          // one early reflection from below, in both recordings
    double reflectionGain = 0.0;
    double distortionPercent = 0.0;     // the loudspeaker's THD
    double humLevel = 0.0;              // mains hum, RMS of full scale
    double humHz = 50.0;
};

struct MeasurementSimulationResult
{
    bool ok = false;
    std::string error;                  // one line when !ok
    juce::File folder, measurementWav, orientationLog, systemResponseWav, settings, truth, truthSetup;
    int chirps = 0;
    double startMotionSeconds = 0.0;    // motion time at the measurement WAV's first frame
};

// A whole measurement without a window, in accelerated time, through the program's own code:
// the simulated tracker's lines go through the decoder into the sample log and out through the
// log writer, the simulated card's blocks through the recorder into the WAV writer, the
// calibration through the settings writer. Then a system response without the head, and
// "truth.csv": per chirp the time in the measurement WAV where its direct sound starts at the
// head's centre, the loudspeaker's direction relative to the head and the HRIR index rendered;
// "truth.json": the setup's true values (head offset, tracker tilt, microphones, log clock,
// reflection, distortion, hum, heading offset) under the names the extraction reports them by.
//
// Everything is written into a temporary folder beside `folder` and renamed to it at the end;
// `folder` must not exist or be empty. Uses the process's tracker globals (the sample log is
// started afresh).
MeasurementSimulationResult simulateMeasurement (const juce::File& folder, const MeasurementSimulationOptions& options);

// The head `options` render through (the sphere head's set or the SOFA file), or nothing with
// `error` set: the truth a simulated measurement is scored against.
std::shared_ptr<const SofaHrirSet> simulatedHead (const MeasurementSimulationOptions& options, juce::String& error);
} // namespace ormalix::sim
