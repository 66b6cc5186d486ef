#pragma once

#include <cstdint>

namespace ormalix::sim
{
// How much later the right microphone hears the loudspeaker than the left when both are held in
// one hand: a fixed offset plus a smooth random wander of a given RMS (a few slow sines of
// random frequency and phase, 0.05 to 0.25 Hz), in microseconds at time t.
class CapsuleWander
{
public:
    CapsuleWander (double offsetUs, double jitterUs, uint32_t seed);

    double rightLagUs (double seconds) const;
    // No value ever lies farther from the offset than this.
    double maxDeviationUs() const;
    bool isNone() const { return offset == 0.0 && jitter == 0.0; }

private:
    static constexpr int sines = 6;
    double offset = 0.0, jitter = 0.0;
    double hz[sines] {}, phase[sines] {};
};
} // namespace ormalix::sim
