#include "hrtf/ReflectionFreeTime.h"
#include "tools/sim/SimulatedRoom.h"
#include "tools/sim/SofaHrirSet.h"

#include "HrtfFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ormalix;
using namespace ormalix::hrtf;
using ormalix::test::soundWithReflection;

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;

ReflectionSearch searchAt48k()
{
    auto s = reflectionSearchAt (rate);
    s.longest = 576;
    s.fallback = 240;
    return s;
}

// The KEMAR head's own responses (through the simulated card's colouring) in the given directions,
// each with a desk's reflection `delayMs` after it, arriving from 40 degrees below the direct sound.
std::vector<ChirpSound> kemarSounds (const std::vector<Eigen::Vector3d>& directions, double delayMs, double gain)
{
    juce::String error;
    static const auto set = sim::SofaHrirSet::load (sim::SofaHrirSet::defaultFile(), error);
    if (set == nullptr)
        return {};
    const auto table = set->atRate (rate);
    const int delay = (int) std::lround (delayMs * 0.001 * rate);
    const int before = 480, length = 1600;

    std::vector<ChirpSound> sounds;
    unsigned state = 7;
    for (const auto& d : directions)
    {
        const int direct = set->nearest (d);
        const Eigen::Vector3d below = Eigen::AngleAxisd (40.0 * pi / 180.0, d.cross (Eigen::Vector3d::UnitZ()).normalized()) * d;
        const int image = set->nearest (below);
        ChirpSound s;
        std::vector<float>* ears[2] = { &s.left, &s.right };
        for (int e = 0; e < 2; ++e)
        {
            const auto colour = sim::SimulatedRoom::colouringFilter (e);
            auto& x = *ears[e];
            x.assign ((size_t) length, 0.0f);
            for (int k = 0; k < table->taps; ++k)
                for (size_t c = 0; c < colour.size(); ++c)
                {
                    x[(size_t) before + (size_t) k + c] += colour[c] * table->ear (direct, e)[k];
                    if (gain > 0.0)
                        x[(size_t) (before + delay + k) + c] += (float) gain * colour[c] * table->ear (image, e)[k];
                }
            for (auto& v : x)
            {
                state = state * 1664525u + 1013904223u;
                v += 2.0e-4f * ((float) (state >> 8) / 16777216.0f - 0.5f);
            }
        }
        s.onset = earlierOnset (s.left, s.right, 72, before - 48, before + 96);
        sounds.push_back (std::move (s));
    }
    return sounds;
}

std::vector<Eigen::Vector3d> aroundTheHead()
{
    std::vector<Eigen::Vector3d> d;
    for (int el = -40; el <= 60; el += 20)
        for (int az = 0; az < 360; az += 15)
        {
            const double a = az * pi / 180.0, e = el * pi / 180.0;
            d.push_back ({ std::cos (e) * std::cos (a), std::cos (e) * std::sin (a), std::sin (e) });
        }
    return d;
}
} // namespace

// The window ends just before the first reflection, however early, and runs to the fallback
// length when the room is quiet.
TEST (ReflectionFreeTime, EndsBeforeTheFirstReflection)
{
    struct Case
    {
        int reflectionAt;
        float gain;
        int lowest, highest;
        bool found;
    };
    const Case cases[] = { { 288, 0.3f, 270, 288, true },     // 6 ms
                           { 200, 0.15f, 185, 200, true },    // 16 dB down, at 4.2 ms
                           { 200, 0.05f, 240, 240, false },   // 26 dB down: too weak to matter
                           { 62, 0.8f, 45, 62, true },        // 1.3 ms, inside the head's own response
                           { 0, 0.0f, 240, 240, false } };    // none: the fallback

    for (const auto& c : cases)
    {
        std::vector<ChirpSound> sounds;
        for (unsigned i = 0; i < 20; ++i)
            sounds.push_back (soundWithReflection (c.reflectionAt, c.gain, i + 1));
        const auto found = findReflectionFreeTime (sounds, searchAt48k(), rate);
        EXPECT_GE (found.samples, c.lowest) << c.reflectionAt;
        EXPECT_LE (found.samples, c.highest) << c.reflectionAt;
        EXPECT_EQ (found.found, c.found) << c.reflectionAt;
        EXPECT_EQ (found.chirpsUsed, 20);
    }

    // Nothing usable: the fallback.
    EXPECT_EQ (findReflectionFreeTime ({}, searchAt48k(), rate).samples, 240);
    EXPECT_EQ (findReflectionFreeTime ({ ChirpSound {} }, searchAt48k(), rate).chirpsUsed, 0);
}

// The KEMAR head's own response is no reflection, over the sphere or facing the loudspeaker (the
// audio check's case); a desk's reflection is found however early it comes.
TEST (ReflectionFreeTime, KemarHeadWithADesk)
{
    struct Case
    {
        double delayMs, gain;
        bool found;
        double lowestMs, highestMs;
    };
    const Case cases[] = { { 0.0, 0.0, false, 5.0, 5.0 },    // the fallback
                           { 1.4, 0.5, true, 0.8, 1.4 },
                           { 1.4, 0.3, true, 0.8, 1.4 },
                           { 4.0, 0.5, true, 3.0, 4.0 },
                           { 6.2, 0.25, true, 5.0, 6.2 } };  // the simulated room's own first reflection
    const auto search = reflectionSearchAt (rate);
    const std::vector<Eigen::Vector3d> facing (5, Eigen::Vector3d::UnitX());
    for (const auto& c : cases)
        for (const auto& directions : { aroundTheHead(), facing })
        {
            const auto sounds = kemarSounds (directions, c.delayMs, c.gain);
            ASSERT_FALSE (sounds.empty());
            const auto found = findReflectionFreeTime (sounds, search, rate);
            const double ms = found.samples * 1000.0 / rate;
            EXPECT_EQ (found.found, c.found) << c.delayMs << " ms, " << directions.size() << " directions";
            EXPECT_GE (ms, c.lowestMs) << c.delayMs << " ms, " << directions.size() << " directions";
            EXPECT_LE (ms, c.highestMs) << c.delayMs << " ms, " << directions.size() << " directions";
        }
}
