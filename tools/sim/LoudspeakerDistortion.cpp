#include "LoudspeakerDistortion.h"

#include <algorithm>
#include <cmath>

namespace ormalix::sim
{
LoudspeakerDistortion::LoudspeakerDistortion (double percent)
{
    // A unit sine through the polynomial: 2nd harmonic a2 / 2, 3rd a3 / 4, fundamental
    // 1 + 3 a3 / 4. Both harmonics h: THD = sqrt(2) h / (1 + 3 h), so h = T / (sqrt(2) - 3 T).
    const double t = std::clamp (percent, 0.0, 40.0) / 100.0;
    if (t <= 0.0)
        return;
    const double h = t / (std::sqrt (2.0) - 3.0 * t);
    a2 = 2.0 * h;
    a3 = 4.0 * h;
}
} // namespace ormalix::sim
