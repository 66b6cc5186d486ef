#pragma once

#include "HrtfExtraction.h"

#include <vector>

namespace ormalix::hrtf
{
// Below the window's resolution (one over the reflection-free time) and below the stimulus's
// lowest frequency the HRIRs are not measured. There the head barely shapes the sound, so one
// extension serves every direction and both ears: flat at the mean magnitude of the crossover
// band, each ear at its own delay (the slope of its phase in that band, so the ITD is kept).
// It takes over fully below `crossoverHz` and hands over to the measured response, in a raised
// cosine over log frequency, by twice that.
struct LowFrequencyBand
{
    double crossoverHz = 0.0;   // where the measured response starts to count
    double level = 0.0;         // the extension's magnitude (linear)
};

// The crossover for a reflection-free time (from the onset to the first reflection, seconds).
double lowFrequencyCrossoverHz (double reflectionFreeSeconds, double stimulusLowestHz = 300.0);

// In place, every HRIR of the set (all of the same length); returns what was used, level 0 when
// nothing was done (no HRIRs, no crossover below the Nyquist frequency's half).
LowFrequencyBand extendLowFrequencies (std::vector<Hrir>& hrirs, double rate, double crossoverHz);
} // namespace ormalix::hrtf
