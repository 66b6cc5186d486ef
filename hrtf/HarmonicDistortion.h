#pragma once

#include "HrirWindow.h"

#include <array>
#include <string>
#include <vector>

namespace ormalix::hrtf
{
// The loudspeaker's harmonic distortion, read from deconvolved chirps: the exponential sweep puts
// each harmonic's response L ln k before the linear one, each through the same room and head. In
// each, the power over the band the harmonic covers is set against the linear response's power
// over the same band, after the noise's power (measured before all harmonics) is taken off.
struct HarmonicDistortion
{
    static constexpr int highestHarmonic = 5;

    bool measured = false;                 // enough chirps with the stretch before them
    int chirpsUsed = 0;
    double percent = 0.0;                  // total: the harmonics' amplitude against the linear response's
    std::array<double, highestHarmonic + 1> harmonicPercent {};   // index k = 2 .. highestHarmonic
};

// Each sound needs about 15 ms before its onset (see stretchBeforeOnsetSeconds) and 2.5 ms after.
HarmonicDistortion estimateHarmonicDistortion (const std::vector<ChirpSound>& sounds, double rate);

// The sweep through a flat system, deconvolved by the chirp model's inverse filter at `rate` and
// scaled to unit gain within the sweep's band: `samples[peak]` is the direct sound. The sweep
// starts and stops abruptly, so the peak stands on a skirt of ringing (about -40 dB 4 ms ahead,
// per 0.5 ms) that every response flat up to the band's edges carries ahead of its onset.
struct SweepKernel
{
    std::vector<double> samples;
    int peak = 0;
};
SweepKernel sweepKernel (double rate);

// How much of the deconvolved stretch before the onset the estimate and the noise need.
double stretchBeforeOnsetSeconds();

// How many samples before an onset the harmonics' responses (up to the 8th, with their own
// spread) may fall: noise is measured earlier than that.
int harmonicsBeforeOnset (double rate);

// Above this the loudspeaker is told to be turned down. Below it the harmonics' responses, which
// the sweep keeps 4.6 ms and more ahead of the direct sound, stay more than 20 dB under it even
// where the room carries them into the window, and a loudspeaker is still in its linear range;
// beyond it the cone nears its excursion limit, where distortion and compression rise steeply.
constexpr double highDistortionPercent = 10.0;

// What the user is told when the distortion is high.
std::string highDistortionWarning (double percent);
} // namespace ormalix::hrtf
