// The audio check's findings about the room and the loudspeaker, from its own five chirps, against
// the simulated room's truth: a reflection that comes too soon and a distorting loudspeaker are
// said below the verdict with their remedy; a careful room adds nothing.
#include <gtest/gtest.h>

#include "AudioTestHelpers.h"
#include "audio/QualityCycle.h"
#include "audio/QualityVerdict.h"
#include "tools/sim/HeadMotion.h"
#include "tools/sim/SofaHrirSet.h"

using namespace ormalix;

namespace
{
struct Checked
{
    audio::QualityCheckState state;
    audio::RoomFindings findings;
    audio::Verdict verdict;
    juce::String advice;
};

Checked runCheck (const sim::SimulatedRoomSettings& room, double rate = 48000.0)
{
    Checked c;
    audio::QualityCycle cycle;
    c.state.resetStatistics();
    for (int i = 0; i < audio::QualityCheckState::cyclesPerCheck; ++i)
    {
        const auto result = cycle.analyse (test::roomBlock (room, rate, 1.07 * i), rate);
        c.state.addCycle (result);
        c.state.addDirectSound (cycle.directSound (result), rate);
    }
    c.findings = audio::findRoom (c.state);
    c.verdict = audio::chooseVerdict (c.state);
    c.advice = audio::roomAdvice (c.findings, c.verdict);
    return c;
}

// The KEMAR head in place, facing the loudspeaker, with the loudspeaker's and microphones' colouring.
sim::SimulatedRoomSettings headRoom()
{
    juce::String error;
    static const auto kemar = sim::SofaHrirSet::load (sim::SofaHrirSet::defaultFile(), error);
    sim::SimulatedRoomSettings room;
    room.hrirs = kemar;
    room.colouring = true;
    // The tracker as worn on an upright head facing the loudspeaker.
    room.motion = sim::motions::still (Eigen::Quaterniond (headframe::trackerToHead()));
    return room;
}
} // namespace

TEST (RoomFindings, ReflectionsAndDistortionAgainstTheTruth)
{
    struct Case
    {
        const char* name;
        double reflectionMs, reflectionGain, distortionPercent;
        double freeLowestMs, freeHighestMs;
        double distortionLowest, distortionHighest;
        const char* advice;          // a phrase the advice holds; empty: no advice
    };
    // The simulated room's own first reflection comes 6.2 ms after the direct sound.
    const Case cases[] = {
        { "careful", 0.0, 0.0, 0.0, 2.5, 6.2, 0.0, 1.5, "" },
        { "desk at 1.4 ms", 1.4, 0.5, 0.0, 1.1, 1.5, 0.0, 1.5, "1 m or more from the desk and the walls" },
        { "chair back at 4 ms", 4.0, 0.5, 0.0, 3.7, 4.3, 0.0, 1.5, "" },
        { "distortion 5 %", 0.0, 0.0, 5.0, 2.5, 6.2, 4.0, 6.0, "" },
        { "distortion 15 %", 0.0, 0.0, 15.0, 2.5, 6.2, 12.0, 18.0, "turn the loudspeaker down" },
    };

    for (const bool head : { false, true })
        for (const auto& c : cases)
        {
            auto room = head ? headRoom() : sim::SimulatedRoomSettings {};
            ASSERT_TRUE (! head || room.hrirs != nullptr);
            room.reflectionMs = c.reflectionMs;
            room.reflectionGain = c.reflectionGain;
            room.distortionPercent = c.distortionPercent;
            room.level = 0.1f;   // a distorting loudspeaker's peaks stay clear of the level rule
            const auto checked = runCheck (room);
            const auto label = juce::String (c.name) + (head ? " (head)" : " (no head)");

            EXPECT_EQ (checked.verdict.rule, 5) << label;
            ASSERT_TRUE (checked.findings.measured) << label;
            EXPECT_GE (checked.findings.reflectionFreeMs, c.freeLowestMs) << label;
            EXPECT_LE (checked.findings.reflectionFreeMs, c.freeHighestMs) << label;
            ASSERT_TRUE (checked.findings.distortionMeasured) << label;
            EXPECT_GE (checked.findings.distortionPercent, c.distortionLowest) << label;
            EXPECT_LE (checked.findings.distortionPercent, c.distortionHighest) << label;
            if (*c.advice == 0)
                EXPECT_TRUE (checked.advice.isEmpty()) << label << ": " << checked.advice;
            else
                EXPECT_TRUE (checked.advice.contains (c.advice)) << label << ": " << checked.advice;
        }
}

// Advice is for a room and a loudspeaker heard clearly: a verdict about the microphones' level or
// about noise comes first (the findings are unreliable then).
TEST (RoomFindings, NoAdviceUnlessTheSoundIsClear)
{
    audio::RoomFindings bad;
    bad.measured = bad.reflectionFound = bad.distortionMeasured = true;
    bad.reflectionFreeMs = 1.0;
    bad.distortionPercent = 30.0;
    for (int rule = 1; rule <= 5; ++rule)
    {
        audio::Verdict v;
        v.rule = rule;
        EXPECT_EQ (audio::roomAdvice (bad, v).isEmpty(), rule != 3 && rule != 5) << rule;
    }

    // A silent loudspeaker: only the microphones' noise, and no advice about it.
    sim::SimulatedRoomSettings silent;
    silent.silence = true;
    const auto checked = runCheck (silent);
    EXPECT_EQ (checked.verdict.rule, 1);
    EXPECT_TRUE (checked.advice.isEmpty());
}
