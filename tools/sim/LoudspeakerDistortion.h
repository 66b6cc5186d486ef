#pragma once

namespace ormalix::sim
{
// The loudspeaker's 2nd and 3rd harmonics as a memoryless polynomial y = x + a2 x^2 + a3 x^3 on
// the played signal, the two harmonics equally strong, scaled so that a sine of amplitude 1 (the
// played chirp's level) comes out with a total harmonic distortion of `percent`.
struct LoudspeakerDistortion
{
    double a2 = 0.0, a3 = 0.0;

    explicit LoudspeakerDistortion (double percent);

    double operator() (double x) const { return x + a2 * x * x + a3 * x * x * x; }
    bool isNone() const { return a2 == 0.0 && a3 == 0.0; }
};
} // namespace ormalix::sim
