#pragma once

#include "HrtfExtraction.h"

#include <vector>

namespace ormalix::hrtf
{
// One impulse response at another rate by a windowed sinc (Hann, 32 zero crossings each side),
// band-limited below both Nyquist frequencies and scaled so that its frequency response stays
// the same. `out` receives `outTaps` samples.
void resampleResponse (const float* in, int inTaps, double inRate, float* out, int outTaps, double outRate);

// The same into a new vector as long as the response lasts at the new rate.
std::vector<float> resampledResponse (const std::vector<float>& in, double inRate, double outRate);

// Every HRIR of the set at `rate`.
HrirSet resampledSet (const HrirSet& set, double rate);
} // namespace ormalix::hrtf
