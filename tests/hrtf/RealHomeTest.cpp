// The extraction on 4-minute KEMAR measurements in real homes: each condition alone at two
// strengths, scored against the simulation's truth. Each case prints its figures and is held to
// the goals (direction 2 / 5 deg, magnitude 1 / 3 dB, ITD 20 us, coverage within 2 points; an
// early reflection has goals of its own), and what it found about the setup to the truth.
#include "hrtf/HarmonicDistortion.h"
#include "hrtf/HrtfExtraction.h"
#include "hrtf/ReflectionFreeTime.h"
#include "tools/sim/MeasurementSimulation.h"

#include "sim/SimTestSupport.h"
#include "support/HrtfScore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>

using namespace ormalix;
using namespace ormalix::test;

namespace
{
struct HomeCase
{
    const char* name;
    std::function<void (sim::MeasurementSimulationOptions&)> setUp;
};

// Every condition at once over 15 minutes, the reflection at `reflectionMs`.
void wholeHome (sim::MeasurementSimulationOptions& o, double reflectionMs)
{
    o.minutes = 15.0;
    o.headOffsetCm = 12.0;
    o.trackerPitchDeg = 12.0;
    o.trackerRollDeg = 4.0;
    o.capsuleOffsetUs = 120.0;
    o.capsuleJitterUs = 30.0;
    o.reflectionMs = reflectionMs;
    o.reflectionGain = 0.5;
    o.logOffsetMs = 40.0;
    o.logDriftPpm = 50.0;
    o.distortionPercent = 5.0;
    o.humLevel = 0.001;
    o.headingOffsetDeg = 150.0;
}

const HomeCase homeCases[] = {
    { "Careful", [] (auto&) {} },
    { "HeadOffset6cm", [] (auto& o) { o.headOffsetCm = 6.0; } },
    { "HeadOffset12cm", [] (auto& o) { o.headOffsetCm = 12.0; } },
    { "TrackerTilt6And2Deg", [] (auto& o) { o.trackerPitchDeg = 6.0; o.trackerRollDeg = 2.0; } },
    { "TrackerTilt12And4Deg", [] (auto& o) { o.trackerPitchDeg = 12.0; o.trackerRollDeg = 4.0; } },
    { "Microphones60usApart", [] (auto& o) { o.capsuleOffsetUs = 60.0; o.capsuleJitterUs = 15.0; } },
    { "Microphones120usApart", [] (auto& o) { o.capsuleOffsetUs = 120.0; o.capsuleJitterUs = 30.0; } },
    { "ChairBackReflection3ms", [] (auto& o) { o.reflectionMs = 3.0; o.reflectionGain = 0.5; } },
    { "DeskReflection1ms3", [] (auto& o) { o.reflectionMs = 1.3; o.reflectionGain = 0.5; } },
    // The log's clock over a whole measurement (a drift shows only over many minutes), through a
    // head whose ITD is one smooth function of direction: KEMAR's measured ITDs scatter by a few
    // microseconds from direction to direction, which hides a few milliseconds of the log's time.
    { "LogLate20msDrift50ppm", [] (auto& o) { o.minutes = 15.0; o.head = sim::SimulatedHead::sphere; o.logOffsetMs = 20.0; o.logDriftPpm = 50.0; } },
    { "LogLate40msDrift200ppm", [] (auto& o) { o.minutes = 15.0; o.head = sim::SimulatedHead::sphere; o.logOffsetMs = 40.0; o.logDriftPpm = 200.0; } },
    { "Distortion2Percent", [] (auto& o) { o.distortionPercent = 2.0; } },
    { "Distortion5Percent", [] (auto& o) { o.distortionPercent = 5.0; } },
    { "Distortion15Percent", [] (auto& o) { o.distortionPercent = 15.0; } },
    { "Hum0p0005", [] (auto& o) { o.humLevel = 0.0005; } },
    { "Hum0p002", [] (auto& o) { o.humLevel = 0.002; } },
    { "Heading90Deg", [] (auto& o) { o.headingOffsetDeg = 90.0; } },
    { "Heading150Deg", [] (auto& o) { o.headingOffsetDeg = 150.0; } },
    { "Heading45DegRight", [] (auto& o) { o.headingOffsetDeg = -45.0; } },
    { "Heading120DegRight", [] (auto& o) { o.headingOffsetDeg = -120.0; } },
    { "Heading150DegRight", [] (auto& o) { o.headingOffsetDeg = -150.0; } },
    { "Heading180Deg", [] (auto& o) { o.headingOffsetDeg = 180.0; } },
    // A home with all of it at once, over a whole measurement (the reflection a chair back's).
    { "AllTogether15min", [] (auto& o) { wholeHome (o, 3.0); } },
    // The same home with a desk's reflection instead: the window is short, the ITD still holds.
    { "AllTogetherDesk15min", [] (auto& o) { wholeHome (o, 1.3); } },
    // The same home through the sphere head, whose ITD lets the sound time the log.
    { "AllTogetherSphereHead15min", [] (auto& o) { wholeHome (o, 3.0); o.head = sim::SimulatedHead::sphere; } },
};

// Printed by its name in the test's title, not as bytes.
void PrintTo (const HomeCase& home, std::ostream* out)
{
    *out << home.name;
}

class RealHome : public testing::TestWithParam<HomeCase> {};
} // namespace

TEST_P (RealHome, FiguresAgainstTheTruth)
{
    const auto& home = GetParam();
    sim::MeasurementSimulationOptions options;
    options.minutes = 4.0;
    home.setUp (options);

    // Inside the test's own HOME: tests running side by side never share a folder.
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (juce::String ("real-home-") + home.name);
    const auto simulation = sim::simulateMeasurement (folder, options);
    ASSERT_TRUE (simulation.ok) << simulation.error;
    const auto truth = readTruth (simulation.truth);
    const auto setupTruth = readSetupTruth (simulation.truthSetup);
    const auto extraction = hrtf::extractHrtf ({ simulation.measurementWav, simulation.orientationLog, simulation.systemResponseWav, std::nullopt });
    folder.deleteRecursively();

    if (! extraction.ok)
    {
        std::printf ("%-24s extraction refused: %s\n", home.name, extraction.error.c_str());
        EXPECT_STRNE (home.name, "Careful");
        return;
    }
    juce::String error;
    const auto head = sim::simulatedHead (options, error);
    ASSERT_NE (head, nullptr) << error;
    const auto score = scoreHrtf (extraction, truth, *head);
    std::string warnings;
    for (const auto& w : extraction.warnings)
        warnings += (warnings.empty() ? "" : "; ") + w;
    std::printf ("%-24s %s; heading correction %.1f deg; warnings: %s\n", home.name, describe (score).c_str(),
                 extraction.headingCorrectionDeg, warnings.empty() ? "none" : warnings.c_str());
    std::printf ("%-24s reflection-free %.2f ms (truth %.2f), distortion %.2f %% (truth %.2f)\n", home.name,
                 extraction.setup.reflectionFreeMs.value_or (-1.0), setupTruth.reflectionFreeMs,
                 extraction.setup.distortionPercent.value_or (-1.0), setupTruth.distortionPercent);

    EXPECT_EQ (score.unmatched, 0);

    // The room and the loudspeaker: the window ends before the first reflection, whatever its time,
    // and one that comes too soon is said; the distortion is found near its truth and said when high.
    ASSERT_TRUE (setupTruth.ok);
    auto warned = [&] (const char* phrase)
    { return std::any_of (extraction.warnings.begin(), extraction.warnings.end(), [&] (const std::string& w) { return w.find (phrase) != std::string::npos; }); };
    ASSERT_TRUE (extraction.setup.reflectionFreeMs.has_value());
    EXPECT_LE (*extraction.setup.reflectionFreeMs, setupTruth.reflectionFreeMs);
    EXPECT_LE (extraction.windowMs - 0.5, setupTruth.reflectionFreeMs);
    const bool soon = setupTruth.reflectionFreeMs < 1000.0 * hrtf::shortReflectionFreeSeconds;
    EXPECT_EQ (warned ("1 m or more from the desk and the walls"), soon);
    if (soon)
    {
        EXPECT_LE (*extraction.setup.reflectionFreeMs, 1.5);
        EXPECT_GE (*extraction.setup.reflectionFreeMs, setupTruth.reflectionFreeMs - 0.3);
        EXPECT_LE (score.magnitudeMedianDb, 1.5);
        EXPECT_LE (score.magnitude95Db, 4.5);
    }
    ASSERT_TRUE (extraction.setup.distortionPercent.has_value());
    EXPECT_NEAR (*extraction.setup.distortionPercent, setupTruth.distortionPercent, std::max (0.5, 0.1 * setupTruth.distortionPercent));
    EXPECT_EQ (warned ("turn the loudspeaker down"), setupTruth.distortionPercent > hrtf::highDistortionPercent);

    EXPECT_LE (score.directionMedianDeg, 2.0);
    EXPECT_LE (score.direction95Deg, 5.0);
    EXPECT_LE (score.itdMedianUs, 20.0);
    EXPECT_NEAR (score.coveragePercent, score.truthCoveragePercent, 2.0);
    if (! soon)   // an early reflection has goals of its own, above
    {
        EXPECT_LE (score.magnitudeMedianDb, 1.0);
        EXPECT_LE (score.magnitude95Db, 3.0);
    }

    // The head's place, the tracker's tilt and the heading are found from the sound.
    const auto& setup = extraction.setup;
    std::printf ("%-24s found: head offset %s cm, tracker tilt %s deg, log offset %s ms (truth %.1f), drift %s ppm (truth %.0f)%s%s\n", home.name,
                 setup.headOffsetCm ? juce::String (*setup.headOffsetCm, 1).toRawUTF8() : "-",
                 setup.trackerTiltDeg ? (juce::String (setup.trackerTiltDeg->pitch, 1) + "/" + juce::String (setup.trackerTiltDeg->roll, 1)).toRawUTF8() : "-",
                 setup.logOffsetMs ? juce::String (*setup.logOffsetMs, 1).toRawUTF8() : "-", setupTruth.logOffsetMs,
                 setup.logDriftPpm ? juce::String (*setup.logDriftPpm, 1).toRawUTF8() : "-", setupTruth.logDriftPpm,
                 setup.logClockUnknown.empty() ? "" : "; not timed: ", setup.logClockUnknown.c_str());
    EXPECT_FALSE (extraction.headingRefused) << extraction.headingRefusal;
    EXPECT_NEAR (std::remainder (extraction.headingCorrectionDeg - setupTruth.headingOffsetDeg, 360.0), 0.0, 3.0);
    ASSERT_TRUE (setup.headOffsetCm.has_value());
    EXPECT_NEAR (*setup.headOffsetCm, setupTruth.headOffsetCm, 3.0);
    ASSERT_TRUE (setup.trackerTiltDeg.has_value());
    EXPECT_NEAR (setup.trackerTiltDeg->pitch, setupTruth.trackerPitchDeg, 2.0);
    EXPECT_NEAR (setup.trackerTiltDeg->roll, setupTruth.trackerRollDeg, 2.0);

    // The log's clock: over a whole measurement through a smooth head it is timed, unless an early
    // reflection leaves the ITDs too rough; otherwise it may be said to be unknown, with why. A
    // value given is right.
    if (options.minutes >= 15.0 && options.head == sim::SimulatedHead::sphere && ! soon)
    {
        EXPECT_TRUE (setup.logOffsetMs.has_value() && setup.logDriftPpm.has_value()) << setup.logClockUnknown;
        EXPECT_TRUE (setup.logClockUnknown.empty());
    }
    if (setup.logOffsetMs)
    {
        EXPECT_NEAR (*setup.logOffsetMs, setupTruth.logOffsetMs, 10.0);
    }
    if (setup.logDriftPpm)
    {
        EXPECT_NEAR (*setup.logDriftPpm, setupTruth.logDriftPpm, 20.0);
    }

    // The microphones of the system response, whatever the case.
    ASSERT_TRUE (extraction.setup.capsuleOffsetUs.has_value());
    std::printf ("%-24s microphones %.1f us apart (truth %.1f)\n", home.name, *extraction.setup.capsuleOffsetUs, setupTruth.capsuleOffsetUs);
    EXPECT_NEAR (*extraction.setup.capsuleOffsetUs, setupTruth.capsuleOffsetUs, 20.0);
}

INSTANTIATE_TEST_SUITE_P (Conditions, RealHome, testing::ValuesIn (homeCases),
                          [] (const testing::TestParamInfo<HomeCase>& param) { return std::string (param.param.name); });
