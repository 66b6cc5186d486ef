// The verdict on a measurement: on simulated measurements through the KEMAR head, as a person
// makes them well and badly; and each rule alone on the figures.
#include <gtest/gtest.h>

#include "hrtf/HrtfExtraction.h"
#include "hrtf/HrtfReport.h"
#include "hrtf/Verdict.h"
#include "tools/sim/HeadMotion.h"
#include "tools/sim/MeasurementSimulation.h"

#include <cmath>

using namespace ormalix;

namespace
{
constexpr double pi = 3.14159265358979323846;

// Turning on the chair with the head bowed: after an upright start the loudspeaker is seen only
// from about 25 to 45 degrees above, never near the horizontal plane.
sim::Motion bowedHead()
{
    // Captured by value, so the returned lambda keeps its own copy of the matrix after bowedHead
    // returns.
    const Eigen::Matrix3d trackerToHead = headframe::trackerToHead();
    return [trackerToHead] (double t)
    {
        // Zero until 8 s and one from 14 s, rising linearly between: at t = 11 s the bow is half
        // its full angle, so the first 8 s stay upright.
        const double ease = std::clamp ((t - 8.0) / 6.0, 0.0, 1.0);
        // At full ease the bow swings 35 ± 10 degrees, that is 25 to 45, with a period of about
        // 14.3 s (1 / 0.07 Hz).
        const double bowDeg = ease * (35.0 + 10.0 * std::sin (2.0 * pi * 0.07 * t));
        // A turn about the vertical at 10 degrees per second (a full circle in 36 s) times the bow
        // about Y; applied to a head-frame vector, the bow acts first and the turn second.
        const Eigen::Matrix3d headToRoom = (Eigen::AngleAxisd (10.0 * t * pi / 180.0, Eigen::Vector3d::UnitZ())
                                            * Eigen::AngleAxisd (bowDeg * pi / 180.0, Eigen::Vector3d::UnitY())).toRotationMatrix();
        // Head-to-room times tracker-to-head gives tracker-to-room, the orientation the motion
        // hands to the simulation.
        return Eigen::Quaterniond (headToRoom * trackerToHead);
    };
}

// Simulates a measurement into its own folder and extracts an HRTF from the files written there; a
// failed simulation is recorded as a test failure and gives a default result.
hrtf::ExtractionResult simulatedAndExtracted (const char* name, const sim::MeasurementSimulationOptions& options)
{
    // Inside the test's own HOME: tests running side by side never share a folder.
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (juce::String ("verdict-") + name);
    // The folder is removed when the function returns, on either path; the returned extraction is
    // computed before this destructor runs, so the files still exist while extractHrtf reads them.
    struct Remover { juce::File f; ~Remover() { f.deleteRecursively(); } } remover { folder };
    const auto simulation = sim::simulateMeasurement (folder, options);
    if (! simulation.ok)
    {
        ADD_FAILURE() << simulation.error;
        return {};
    }
    return hrtf::extractHrtf ({ simulation.measurementWav, simulation.orientationLog, simulation.systemResponseWav, std::nullopt });
}

// Ends every sentence with a newline, so a searched substring is looked for across all reasons; an
// empty list gives an empty string.
std::string joined (const std::vector<std::string>& sentences)
{
    std::string all;
    for (const auto& s : sentences)
        all += s + "\n";
    return all;
}
} // namespace

// Each case runs a whole simulation and extraction, then checks the verdict, the reason it must
// give and the JSON summary built from the same result.
TEST (Verdict, OnSimulatedMeasurements)
{
    struct Case
    {
        const char* name;
        // Adjusts the default options for the case; the careful case leaves them as they are.
        std::function<void (sim::MeasurementSimulationOptions&)> setUp;
        hrtf::VerdictLevel level;
        const char* reason;       // a reason that must be given; nullptr for a good one
    };
    const Case cases[] = {
        { "careful", [] (auto&) {}, hrtf::VerdictLevel::good, nullptr },
        { "first-minute", [] (auto& o) { o.minutes = 1.0; o.motion = sim::motions::measurement (15.0, o.leadSeconds); },
          hrtf::VerdictLevel::notUsable, "The measurement is too short" },
        { "bowed", [] (auto& o) { o.minutes = 3.0; o.motion = bowedHead(); },
          hrtf::VerdictLevel::notUsable, "The horizontal plane, where most sound comes from, has a gap of" },
        { "still", [] (auto& o) { o.minutes = 1.0; o.motion = sim::motions::still (Eigen::Quaterniond (headframe::trackerToHead())); },
          hrtf::VerdictLevel::notUsable, "The sound could not show where your front was" },
        // Half the careful time still covers the band; the desk's reflection alone lowers it.
        { "desk", [] (auto& o) { o.minutes = 8.0; o.reflectionMs = 1.3; o.reflectionGain = 0.5; },
          hrtf::VerdictLevel::usable, "reaches the microphones only 1." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sim::MeasurementSimulationOptions options;
        // Set before setUp, so a case may still override it.
        options.systemResponseSeconds = 10.0;
        c.setUp (options);
        // The case name also names the folder, so no two cases share one.
        const auto result = simulatedAndExtracted (c.name, options);
        ASSERT_TRUE (result.ok) << result.error;

        const auto verdict = hrtf::judgeMeasurement (result);
        EXPECT_EQ (verdict.level, c.level) << joined (verdict.reasons);
        // Even a good verdict must give at least one reason.
        ASSERT_FALSE (verdict.reasons.empty());
        if (c.reason != nullptr)
            EXPECT_NE (joined (verdict.reasons).find (c.reason), std::string::npos) << joined (verdict.reasons);

        // The summary carries the same verdict and reasons.
        const auto summary = juce::JSON::parse (hrtf::summaryJson (result));
        // Only the verdict words, the count of reasons and the first reason are compared with the
        // summary.
        EXPECT_EQ (summary["verdict"].toString(), hrtf::verdictWords (c.level));
        ASSERT_TRUE (summary["reasons"].isArray());
        EXPECT_EQ (summary["reasons"].size(), (int) verdict.reasons.size());
        EXPECT_EQ (summary["reasons"][0].toString(), juce::String (verdict.reasons[0]));
    }
}

// Each figure alone, from a careful measurement's, lowers the verdict as far as it should.
TEST (Verdict, EachFigureAloneLowersItsShare)
{
    // The baseline that each case below copies and changes in one figure only.
    hrtf::VerdictFigures careful;
    careful.reachableCoveragePercent = 99.8;
    careful.horizontalGapDeg = 0.0;
    careful.medianSnrDb = 38.0;
    // 3601 chirps found at a period of 0.25 s is about 900 s, 15 minutes; the too-few case's 300
    // chirps give 75 s, the "1.2 minutes" its reason must mention.
    careful.chirpsUsed = 3599;
    careful.chirpsFound = 3601;
    careful.periodSeconds = 0.25;
    careful.reflectionFreeMs = 5.1;
    careful.distortionPercent = 0.3;

    using hrtf::VerdictLevel;
    struct Case
    {
        const char* name;
        std::function<void (hrtf::VerdictFigures&)> change;
        VerdictLevel level;
        const char* reason;
    };
    const Case cases[] = {
        { "careful", [] (auto&) {}, VerdictLevel::good, "all round the horizontal plane" },
        { "coverage 80 %", [] (auto& f) { f.reachableCoveragePercent = 80.0; }, VerdictLevel::usable, "It covers 80 %" },
        { "coverage 50 %", [] (auto& f) { f.reachableCoveragePercent = 50.0; }, VerdictLevel::notUsable, "It covers only 50 %" },
        { "horizontal gap 45", [] (auto& f) { f.horizontalGapDeg = 45.0; }, VerdictLevel::usable, "a gap of 45 degrees" },
        { "horizontal gap 120", [] (auto& f) { f.horizontalGapDeg = 120.0; }, VerdictLevel::notUsable, "a gap of 120 degrees" },
        { "no horizontal plane", [] (auto& f) { f.horizontalGapDeg = 360.0; }, VerdictLevel::notUsable, "No direction near the horizontal plane" },
        { "SNR 20 dB", [] (auto& f) { f.medianSnrDb = 20.0; }, VerdictLevel::usable, "20 dB above the noise" },
        { "SNR 12 dB", [] (auto& f) { f.medianSnrDb = 12.0; }, VerdictLevel::notUsable, "only 12 dB above the noise" },
        { "too few chirps", [] (auto& f) { f.chirpsUsed = 300; f.chirpsFound = 310; }, VerdictLevel::notUsable, "too short: only 300 chirps (1.2 minutes" },
        { "half the chirps left out", [] (auto& f) { f.chirpsUsed = 1800; }, VerdictLevel::usable, "Only 1800 of the 3601 chirps" },
        { "heading refused", [] (auto& f) { f.headingRefused = true; f.headingRefusal = "a loose fit"; }, VerdictLevel::notUsable, "(a loose fit)" },
        { "heading 75 right", [] (auto& f) { f.headingCorrectionDeg = -75.0; }, VerdictLevel::usable, "you faced 75 degrees to the right" },
        { "heading 10 left", [] (auto& f) { f.headingCorrectionDeg = 10.0; }, VerdictLevel::good, "all round" },
        { "reflection 1.2 ms", [] (auto& f) { f.reflectionFreeMs = 1.2; }, VerdictLevel::usable, "only 1.2 ms after the direct sound" },
        { "distortion 15 %", [] (auto& f) { f.distortionPercent = 15.0; }, VerdictLevel::usable, "(15 % harmonic distortion)" },
    };
    for (const auto& c : cases)
    {
        // A fresh copy each time, so no case's change carries into the next.
        auto figures = careful;
        c.change (figures);
        // This overload judges bare figures, unlike the extraction result judged above.
        const auto verdict = hrtf::judgeMeasurement (figures);
        EXPECT_EQ (verdict.level, c.level) << c.name << ": " << joined (verdict.reasons);
        EXPECT_NE (joined (verdict.reasons).find (c.reason), std::string::npos) << c.name << ": " << joined (verdict.reasons);
    }
}

// Builds a coverage from a 3 degree grid filtered by each case's rule and checks the reachable
// percentage and the largest gap in the horizontal plane, within 6 percent and 8 degrees.
TEST (Verdict, ReachableBandAndHorizontalGapOfACoverage)
{
    struct Case
    {
        const char* name;
        std::function<bool (const headframe::Direction&)> keep;
        double reachablePercent, gapDeg;
    };
    const Case cases[] = {
        { "everything", [] (auto&) { return true; }, 100.0, 0.0 },
        { "nothing", [] (auto&) { return false; }, 0.0, 360.0 },
        { "only above 60", [] (auto& d) { return d.elevationDeg > 70.0; }, 0.0, 360.0 },
        // The gap across the back (+-180) counts as one.
        { "all but the back", [] (auto& d) { return std::abs (d.azimuthDeg) < 120.0; }, 72.0, 100.0 },
        { "above 25 only", [] (auto& d) { return d.elevationDeg >= 25.0; }, 40.0, 360.0 },
    };
    for (const auto& c : cases)
    {
        hrtf::Coverage coverage;
        // Rings from -40 to 89 degrees elevation (the next step, 92, is past the pole), 120
        // azimuths each from -180 to 177.
        for (double el = -40.0; el <= 90.0; el += 3.0)
            for (double az = -180.0; az < 180.0; az += 3.0)
                if (c.keep ({ az, el }))
                    coverage.add ({ az, el });
        EXPECT_NEAR (hrtf::reachableCoveragePercent (coverage), c.reachablePercent, 6.0) << c.name;
        EXPECT_NEAR (hrtf::horizontalGapDeg (coverage), c.gapDeg, 8.0) << c.name;
    }
}
