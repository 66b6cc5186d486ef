#pragma once

#include "SetupFindings.h"
#include "headtracker/MagnetometerCalibration.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ormalix::hrtf
{
// One head-related impulse response: both ears cut by one window, so that the interaural time
// and level differences survive. Directions as everywhere relative to the head: azimuth
// counter-clockwise from the front (+90 the listener's left), elevation up, degrees.
struct Hrir
{
    double azimuthDeg = 0.0;
    double elevationDeg = 0.0;
    std::vector<float> left, right;   // channel 0 and 1, same length
    double snrDb = 0.0;
};

struct HrirSet
{
    double sampleRate = 48000.0;
    std::vector<Hrir> hrirs;
};

// The whole sphere on a regular grid, fitted through the measured directions (FullSphere.h):
// minimum-phase responses, each ear's delay beside them.
struct SphereHrirSet
{
    HrirSet set;                                       // one HRIR per grid direction
    std::vector<double> measuredDistanceDeg;           // per direction, to the nearest measured one (0 within half a grid step)
    std::vector<std::array<double, 2>> delaySamples;   // per direction, left and right, at set.sampleRate
    int order = 0;                                     // of the magnitudes' spherical-harmonic fit

    // The responses with their delays put back in.
    HrirSet delayed() const;
};

// Why a chirp found in the measurement was left out.
enum class LeftOutReason
{
    none,                     // used
    cutByRecordingEnds,
    afterLogEnd,              // or before its start
    turnedTooFast,
    poorSnr,
};

// The words for a reason, as the summary, the report and the tool show them ("" for none).
const char* leftOutReasonWords (LeftOutReason reason);

// What became of one chirp found in the measurement.
struct ChirpRecord
{
    double timeSeconds = 0.0;         // start of its direct sound in the measurement WAV
    double azimuthDeg = 0.0;
    double elevationDeg = 0.0;
    double snrDb = 0.0;
    bool used = false;
    LeftOutReason reason = LeftOutReason::none;
};

class ArrivingFile;

// The three files a measurement leaves (what the archive holds), and an optional calibration.
struct ExtractionInputs
{
    juce::File measurementWav;
    juce::File orientationLog;
    juce::File systemResponseWav;
    std::optional<MagnetometerCalibration> calibration;   // fitted from the log when absent
    // Set while measurementWav is still being unpacked: it is read as it arrives.
    std::shared_ptr<ArrivingFile> measurementArriving = nullptr;

    // Chirps taken while the head turned faster than the wizard allows, or below this SNR, are left out.
    double maxTurnSpeedDegPerSec = 50.0;
    double minSnrDb = 10.0;

    // Whether the full-sphere set is fitted after the measured directions are combined.
    bool fitSphere = true;
};

struct ExtractionResult
{
    bool ok = false;
    bool stopped = false;             // the progress callback asked to stop; no error then
    std::string error;                // one line, set when !ok and not stopped
    // Sentences for the user, each ending with a full stop; with the remedy where the data
    // cannot be corrected.
    std::vector<std::string> warnings;
    SetupFindings setup;

    HrirSet set;                      // the measured directions, combined where measured twice
    SphereHrirSet sphere;             // the whole sphere fitted through them (empty unless fitSphere)
    double sphereCoveragePercent = 0.0;  // of the whole sphere within 10 degrees of a measured direction
    std::vector<ChirpRecord> chirps;
    double headingCorrectionDeg = 0.0;   // how far the start's reference was off the loudspeaker (+: the user faced left of it)
    bool headingRefused = false;         // the sound could not place the front: directions as the tracker has them
    std::string headingRefusal;          // why, a sentence; empty unless refused
    double coveragePercent = 0.0;
    double medianSnrDb = 0.0;
    double periodSeconds = 0.0;       // the stimulus period found in the recording
    double windowMs = 0.0;            // the HRIR window, onset to before the first reflection
    int chirpsFound() const { return (int) chirps.size(); }
    int chirpsUsed() const;
};

// Fraction done (0 to 1) and what is being done; returning false asks the extraction to stop.
using Progress = std::function<bool (double fraction, const juce::String& stage)>;

// The whole chain from the three files to the HRIR set, as a list of stages (ExtractionStages.h);
// no file is written.
ExtractionResult extractHrtf (const ExtractionInputs& inputs, const Progress& progress = {});
} // namespace ormalix::hrtf
