#pragma once

namespace ormalix::sim
{
// A Kaiser-windowed sinc that delays by `halfTaps + fraction` samples (0 <= fraction < 1):
// 2 * halfTaps + 1 taps written into `taps`. Flat to about 0.9 of the Nyquist frequency for the
// half length used here, so arrival times of a fraction of a sample survive into an HRIR.
struct FractionalDelay
{
    static constexpr int halfTaps = 24;
    static constexpr int length = 2 * halfTaps + 1;

    static void design (double fraction, float* taps);
};
} // namespace ormalix::sim
