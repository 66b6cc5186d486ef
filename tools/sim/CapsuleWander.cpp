/*
 * Gives the right microphone's lag as a fixed offset plus six slow sines, whose frequencies and
 * phases are drawn once from the seed.
 */
#include "CapsuleWander.h"

#include <cmath>
#include <random>

namespace ormalix::sim
{
namespace
{
constexpr double pi = 3.14159265358979323846;
}

CapsuleWander::CapsuleWander (double offsetUs, double jitterUs, uint32_t seed) : offset (offsetUs), jitter (std::abs (jitterUs))
{
    // The seed is scaled before seeding, so seeds that differ by one start the generator far
    // apart.
    std::mt19937 random (seed * 2654435761u + 11u);
    std::uniform_real_distribution<double> frequency (0.05, 0.25), angle (0.0, 2.0 * pi);
    for (int i = 0; i < sines; ++i)
    {
        hz[i] = frequency (random);
        phase[i] = angle (random);
    }
}

double CapsuleWander::rightLagUs (double t) const
{
    if (jitter == 0.0)
        return offset;
    // The sum of n unit sines has an RMS of sqrt(n / 2).
    double sum = 0.0;
    for (int i = 0; i < sines; ++i)
        sum += std::sin (2.0 * pi * hz[i] * t + phase[i]);
    // The factor sqrt(2 / 6) scales the sum to an RMS of jitter.
    return offset + jitter * std::sqrt (2.0 / sines) * sum;
}

double CapsuleWander::maxDeviationUs() const
{
    // The bound holds because each sine is at most 1: jitter 10 gives 10 * sqrt(1/3) * 6, about
    // 34.6 µs.
    return jitter * std::sqrt (2.0 / sines) * sines;
}
} // namespace ormalix::sim
