#pragma once

#include <cstdint>
#include <vector>

namespace ormalix::listen
{
// The preview's default sound: short bursts of pink noise, four a second, each centred on a
// quarter second (the first one's later half at 0) with raised-cosine fades, so that every
// burst is heard from one direction and none starts with a click.
struct PinkBursts
{
    static constexpr double burstsPerSecond = 4.0;
    static constexpr double burstSeconds = 0.16;
    static constexpr double fadeSeconds = 0.005;

    // `seconds` of bursts at `rateHz`, peak near 0.5; the same for the same seed.
    static std::vector<float> make (double rateHz, double seconds, uint32_t seed = 1);
};
} // namespace ormalix::listen
