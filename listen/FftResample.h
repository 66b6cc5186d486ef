#pragma once

#include <vector>

namespace ormalix::listen
{
// Band-limited resampling of a whole signal in one transform: its spectrum cut or padded at
// half the lower rate, so `outLength` samples span the same time as the `inLength` given. The
// signal is taken as periodic: meant for sounds that are silent or faded at both ends, or
// loop. Two channels share one complex transform.
struct FftResample
{
    static std::vector<float> mono (const float* in, int inLength, int outLength);
    static void stereo (const float* left, const float* right, int inLength, float* outLeft, float* outRight, int outLength);
};
} // namespace ormalix::listen
