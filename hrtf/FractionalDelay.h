#pragma once

#include <vector>

namespace ormalix::hrtf
{
// Delays between responses and shifts by them, to a fraction of a sample: averaging responses
// that lie a fraction of a sample apart would low-pass their mean.

// One response of one or more channels (the ears), all the same length.
using Channels = std::vector<const std::vector<float>*>;

// How many samples `x` lags `reference` (negative: it leads), at most `maxLag` either way: the
// channels' summed cross-correlation's peak, refined between samples by the slope of the
// cross-spectrum's phase. 0 when either is silent.
double lagInSamples (const Channels& reference, const Channels& x, int maxLag);
double lagInSamples (const std::vector<float>& reference, const std::vector<float>& x, int maxLag);

// `x` delayed by `samples` (negative: earlier) in the frequency domain, the same length; what
// leaves one end is dropped, zeros come in at the other.
std::vector<float> shiftedBy (const std::vector<float>& x, double samples);
} // namespace ormalix::hrtf
