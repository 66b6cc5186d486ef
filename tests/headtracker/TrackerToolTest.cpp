/*
 * Runs the ormalix-tool program as a child process on files in a temporary folder.
 * simulate-tracker writes a stream of tracker lines, which replay decodes into CSV rows.
 * fit-magnetometer fits an ellipsoid to samples and prints its settings. Each command refuses bad
 * arguments and unusable files with one error line. The fixture only adds TempFolder's path() to
 * gtest, so each test writes its inputs there.
 */
#include "MagnetometerReadings.h"
#include "support/OrmalixTool.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>

namespace
{
using ormalix::test::runOrmalixTool;

class TrackerTool : public testing::Test, protected ormalix::test::TempFolder
{
};
} // namespace

TEST_F (TrackerTool, SimulatedStreamReplaysAsCsv)
{
    const auto stream = path ("stream.txt");
    // Eight seconds of a still tracker with noise 1.
    ASSERT_EQ (runOrmalixTool ({ "simulate-tracker", "--to-file", stream, "--seconds", "8", "--motion", "still", "--noise", "1" }).exitCode, 0);

    const auto run = runOrmalixTool ({ "replay", stream }, juce::ChildProcess::wantStdOut);
    ASSERT_EQ (run.exitCode, 0);
    juce::StringArray rows;
    rows.addLines (run.output.trimEnd());
    // Eight seconds at 100 lines per second give 800 rows plus the header.
    ASSERT_EQ (rows.size(), 801); // a header and one row per line
    EXPECT_EQ (rows[0], "valid,timestamp_us,q0,q1,q2,q3,eulerX,eulerY,eulerZ");

    // The still tracker is level and faces north: after settling the bridge shows the rest pose.
    juce::StringArray last;
    last.addTokens (rows[800], ",", "");
    ASSERT_EQ (last.size(), 9);
    EXPECT_EQ (last[0], "1");
    // Lines start at 1,000,000 µs, 10,000 µs apart, so the last (index 799) is at 8,990,000; the
    // last row carries the line before it, at 1,000,000 + 7,980,000.
    EXPECT_NEAR (last[1].getDoubleValue(), 1000000.0 + 7980000.0, 1.0); // one line of delay
    const double norm = std::sqrt (std::pow (last[2].getDoubleValue(), 2) + std::pow (last[3].getDoubleValue(), 2)
                                   + std::pow (last[4].getDoubleValue(), 2) + std::pow (last[5].getDoubleValue(), 2));
    EXPECT_NEAR (norm, 1.0, 0.01);
    // Column 7 is eulerY, near 90 degrees in the rest pose.
    EXPECT_NEAR (last[7].getDoubleValue(), 90.0, 3.0);
}

TEST_F (TrackerTool, FitPrintsTraceThenSettingsLine)
{
    juce::String text;
    // The golden angle, π(3 - √5), spreads 500 points evenly over a sphere of radius 50 centred at
    // (10, -20, 5).
    const double golden = juce::MathConstants<double>::pi * (3.0 - std::sqrt (5.0));
    for (int i = 0; i < 500; ++i)
    {
        const double z = 1.0 - 2.0 * (i + 0.5) / 500.0, r = std::sqrt (1.0 - z * z);
        text << juce::String (50 * r * std::cos (golden * i) + 10, 10) << ", " << juce::String (50 * r * std::sin (golden * i) - 20, 10)
             << ", " << juce::String (50 * z + 5, 10) << "\n";
    }
    const auto samples = path ("samples.txt");
    ASSERT_TRUE (juce::File (samples).replaceWithText (text));

    const auto run = runOrmalixTool ({ "fit-magnetometer", samples }, juce::ChildProcess::wantStdOut);
    ASSERT_EQ (run.exitCode, 0);
    // Output opens with the trace, headed "A: ". The last line holds the settings: the negated
    // centre -10, 20, -5, then radii 50, 50, 50, then further fields, each ending with ", ".
    EXPECT_TRUE (run.output.startsWith ("A: \n"));
    juce::StringArray lines;
    lines.addLines (run.output.trimEnd());
    EXPECT_TRUE (lines[lines.size() - 1].startsWith ("-10.00000, 20.00000, -5.00000, 50.00000, 50.00000, 50.00000, "))
        << lines[lines.size() - 1];
    EXPECT_TRUE (run.output.endsWith (", \n"));
}

TEST_F (TrackerTool, BadArgumentsAndFilesGiveOneErrorLineAndStatus2)
{
    const auto badSamples = path ("bad.txt");
    juce::File (badSamples).replaceWithText ("1, 2, 3\n4, five, 6\n");
    const auto stream = path ("s.txt");
    juce::File (stream).replaceWithText ("1,2,3,4,5,6,7,8,9,10,\n");
    const auto shortSettings = path ("settings.csv");
    juce::File (shortSettings).replaceWithText ("1, 2, 3, ");
    // A head turned only 20 degrees: the fit is finite but no ellipsoid the live calibration takes.
    const auto cap = path ("cap.txt");
    juce::String capText;
    // 3000 noisy readings over a 20-degree cap, from the default seed.
    const Eigen::MatrixXd capSamples = ormalix::test::magnetometerReadings (20.0);
    for (Eigen::Index i = 0; i < capSamples.cols(); ++i)
        capText << juce::String (capSamples (0, i), 6) << ", " << juce::String (capSamples (1, i), 6) << ", "
                << juce::String (capSamples (2, i), 6) << "\n";
    juce::File (cap).replaceWithText (capText);

    // Each case misses an argument, has an unparsable value, an unknown or repeated option, a
    // missing, malformed or unfittable file, or an output path in a folder that does not exist.
    const juce::StringArray cases[] = {
        { "replay" },
        { "replay", path ("missing.txt") },
        { "replay", stream, "--beta", "fast" },
        { "replay", stream, "--settings", shortSettings },
        { "replay", stream, "--wobble" },
        { "fit-magnetometer" },
        { "fit-magnetometer", badSamples },
        { "fit-magnetometer", stream },
        { "fit-magnetometer", cap },
        { "fit-magnetometer", badSamples, stream },
        { "simulate-tracker", "--noise", "abc" },
        { "simulate-tracker", "--spikes", "2" },
        { "simulate-tracker", "--motion", "dance" },
        { "simulate-tracker", "--bogus", "1" },
        { "simulate-tracker", "--to-file", stream },
        { "simulate-tracker", "--to-file", path ("no-such-folder/stream.txt"), "--seconds", "1" },
        { "simulate-tracker", "--seed", "1", "--seed", "2" },
    };
    for (auto& args : cases)
        EXPECT_TRUE (ormalix::test::refusedInOneLine (runOrmalixTool (args), args[0])) << args.joinIntoString (" ");
    // The refused simulate-tracker must not have created the missing folder.
    EXPECT_FALSE (juce::File (path ("no-such-folder")).exists());

    for (auto* command : { "replay", "fit-magnetometer", "simulate-tracker" })
    {
        // --help of each command exits with status 0 and a usage line naming the command.
        const auto run = runOrmalixTool ({ command, "--help" });
        EXPECT_EQ (run.exitCode, 0);
        EXPECT_TRUE (run.output.startsWith (juce::String ("usage: ormalix-tool ") + command)) << run.output;
    }
}
