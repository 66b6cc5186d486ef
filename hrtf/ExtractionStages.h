#pragma once

#include "ExtractionState.h"

namespace ormalix::hrtf
{
// The extraction's stages in the order extractHrtf runs them. Each takes the state, fills its
// part and returns false to end the chain (the reason in the state's result).
using ExtractionStage = bool (*) (ExtractionState&);

bool openRecordings (ExtractionState& state);             // the measurement and system response WAVs
bool readHeadTrajectory (ExtractionState& state);         // the log, the head's orientation over the recording
bool findMeasurementChirps (ExtractionState& state);      // each chirp's direct sound in the measurement
bool findSystemResponseChirps (ExtractionState& state);   // and in the system response
bool chooseWindow (ExtractionState& state);               // one window: onset to before the first reflection
bool equaliseBySystemResponse (ExtractionState& state);   // the system's own response, to divide out
bool hearChirps (ExtractionState& state);                 // each chirp clear of noise cut, equalised, its ITD
bool findSetupFromSound (ExtractionState& state);         // log clock, tracker tilt, heading, head offset
bool cutChirps (ExtractionState& state);                  // each chirp used or left out with its reason
bool resampleHrirs (ExtractionState& state);              // to the output rate
bool combineDirections (ExtractionState& state);          // nearby directions merged, SNR and coverage
bool extendLowFrequencyBand (ExtractionState& state);     // below the window's resolution, one shared extension
bool fitWholeSphere (ExtractionState& state);             // the full-sphere set through the measured directions

// The pieces of the stages that decide something on their own.

// A chirp whose strongest bin lies off the train its neighbours make (a reflection louder than a
// shadowed direct sound) is put back where they predict it, when at least four of them say so.
std::vector<juce::int64> alignToTrain (const std::vector<juce::int64>& bins, double periodBins);

// Whether a chirp can be used, and if not, why; the first reason that applies.
struct ChirpCircumstances
{
    double timeSeconds = 0.0;         // start of its direct sound
    double leadSeconds = 0.0;         // the window's start before it
    double chirpSeconds = 0.0;        // the stimulus chirp's length
    double recordingSeconds = 0.0;
    double logSeconds = 0.0;          // how far the orientation log reaches
    double turnSpeedDegPerSec = 0.0;
    double snrDb = 0.0;
};
LeftOutReason chirpVerdict (const ChirpCircumstances& chirp, const ExtractionInputs& limits);

// The one line said when no chirp could be used.
std::string noChirpUsedError (const std::vector<ChirpRecord>& chirps);

// The heading the sound found, in words that give its size and side (+: the user faced left of
// the loudspeaker), said once, as a sentence.
std::string headingWarning (double headingDeg);
} // namespace ormalix::hrtf
