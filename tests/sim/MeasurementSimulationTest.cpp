// simulate-measurement: the files are the program's own, the truth agrees with the motion, and
// the recording carries the HRIR the truth names at the time it names.
#include <gtest/gtest.h>

#include "SimTestSupport.h"
#include "archive/StoreZipThread.h"
#include "audio/RecordingCheck.h"
#include "support/ProgramsWav.h"
#include "tools/sim/HeadMotion.h"
#include "tools/sim/MeasurementSimulation.h"
#include "tools/sim/SimulatedRoom.h"
#include "wizard/Settings.h"

#include <cstring>

using namespace ormalix;
using namespace ormalix::test;

namespace
{
// Resolves the user's Documents folder; the tool tests below create their folders in it and later
// count its children, so they rely on it holding nothing else when they start.
juce::File documents() { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory); }

// One simulated half-minute measurement shared by the checks below.
class SimulatedMeasurement : public testing::Test
{
protected:
    // Runs once for the whole suite, so the three TEST_F cases share a single simulation instead
    // of each making its own; the options must be set before simulateMeasurement is called.
    static void SetUpTestSuite()
    {
        // 0.5 minutes is 30 s: 3000 log lines at 100 Hz and about 120 truth rows at 0.25 s apart,
        // as the checks below expect.
        options.minutes = 0.5;
        options.systemResponseSeconds = 6.0;
        options.headingOffsetDeg = 25.0;
        options.noise = 0.0;
        // createTempFile only names a path; the simulation writes its folder there, and
        // TearDownTestSuite removes that folder after the last case.
        result = sim::simulateMeasurement (juce::File::createTempFile ("measurement"), options);
    }

    static void TearDownTestSuite() { result.folder.deleteRecursively(); }

    // Static inline so the static SetUpTestSuite can fill these and every case reads the same
    // values.
    static inline sim::MeasurementSimulationOptions options;
    static inline sim::MeasurementSimulationResult result;
};
} // namespace

TEST_F (SimulatedMeasurement, WritesWhatTheProgramWrites)
{
    // Each case asserts success first, since the file checks after it mean nothing for a failed
    // simulation.
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_EQ (result.measurementWav.getFileName(), "OrmalixMeasurement.wav");
    EXPECT_EQ (result.orientationLog.getFileName(), "OrmalixMeasurement.csv");
    EXPECT_EQ (result.systemResponseWav.getFileName(), "OrmalixCalibration.wav");
    // The tolerance is one 2048-frame block either way, 2048 / 48000 ≈ 42.7 ms around the 30 s
    // asked for.
    expectProgramsWav (result.measurementWav, 30.0 - 2048.0 / 48000.0, 30.0 + 2048.0 / 48000.0);
    expectProgramsWav (result.systemResponseWav, 6.0 - 2048.0 / 48000.0, 6.0 + 2048.0 / 48000.0);

    // The log: one line per sample at the tracker's 100 Hz, ten values with five decimals each
    // followed by ", ", host times rising by about 10 ms.
    juce::StringArray lines;
    lines.addLines (result.orientationLog.loadFileAsString());
    lines.removeEmptyStrings();
    // 30 s × 100 Hz = 3000 lines, give or take 3.
    EXPECT_NEAR (lines.size(), 3000, 3);
    // -1 means no line read yet, so the first line has no interval to check.
    double previous = -1.0;
    for (auto& line : lines)
    {
        ASSERT_TRUE (line.endsWith (", ")) << line;
        // The trailing ", " is dropped before splitting; otherwise the split would yield an empty
        // eleventh token.
        const auto values = juce::StringArray::fromTokens (line.dropLastCharacters (2), ",", "");
        ASSERT_EQ (values.size(), 10) << line;
        for (auto& v : values)
            ASSERT_EQ (v.trim().fromFirstOccurrenceOf (".", false, false).length(), 5) << line;
        // The first value is the host time, here counted so that 10 ms shows as 10000, hence the
        // 10000 ± 200 step.
        const double t = values[0].getDoubleValue();
        if (previous >= 0.0)
        {
            EXPECT_NEAR (t - previous, 10000.0, 200.0);
        }
        previous = t;
    }
    // The file ends with the last line's ", " and one LF, and contains no CR anywhere.
    EXPECT_TRUE (result.orientationLog.loadFileAsString().endsWith (", \n"));
    EXPECT_FALSE (result.orientationLog.loadFileAsString().contains ("\r"));

    // The settings file: the calibration that undoes the tracker's known distortion.
    const auto calibration = parseSettingsText (result.settings.loadFileAsString());
    // Compared with a default-constructed distortion, so this holds only while the simulation uses
    // the default distortion: the offset must be the centre negated and the radii must match.
    const sim::MagnetometerDistortion distortion;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR (calibration.offset[(size_t) i], -distortion.centre[i], 1e-5);
        EXPECT_NEAR (calibration.radii[(size_t) i], distortion.radii[i], 1e-5);
    }

    // The system response passes the step-3 check, and the three files make the archive.
    juce::String error;
    // checkRecording returns an empty optional and fills error when it cannot check the file; rule
    // 5 is the verdict this response is expected to get.
    const auto check = audio::checkRecording (result.systemResponseWav, error);
    ASSERT_TRUE (check.has_value()) << error;
    EXPECT_EQ (check->verdict.rule, 5) << check->verdict.message;
    // buildArchive needs a progress counter to write to; its value is not checked here.
    std::atomic<double> progress { 0.0 };
    const auto zip = result.folder.getChildFile ("OrmalixMeasurement.zip");
    // The last file in the list is the archive to write; an empty returned string means it
    // succeeded.
    EXPECT_EQ (buildArchive ({ result.measurementWav, result.orientationLog, result.systemResponseWav, zip }, progress), "");
    EXPECT_TRUE (zip.existsAsFile());

    // The setup's truth: the careful setup.
    const auto setup = readSetupTruth (result.truthSetup);
    ASSERT_TRUE (setup.ok) << result.truthSetup.loadFileAsString();
    EXPECT_EQ (setup.headOffsetCm, 0.0);
    EXPECT_EQ (setup.trackerPitchDeg, 0.0);
    EXPECT_EQ (setup.capsuleOffsetUs, 0.0);
    // At 100 Hz a tick is 10 ms, so the first line lies in (-10, 0] ms of the click.
    EXPECT_LE (setup.logOffsetMs, 0.0);   // its first line sampled within a tick before the click
    EXPECT_GT (setup.logOffsetMs, -10.0);
    EXPECT_EQ (setup.reflectionMs, 0.0);
    EXPECT_EQ (setup.reflectionFreeMs, 6.2);   // the room's own first reflection
    // The heading offset passes into the truth unchanged, 25 degrees here.
    EXPECT_EQ (setup.headingOffsetDeg, options.headingOffsetDeg);

    // Nothing else is left beside the folder.
    EXPECT_FALSE (result.folder.getSiblingFile ("." + result.folder.getFileName() + ".partial").exists());
}

TEST_F (SimulatedMeasurement, TruthAgreesWithTheMotion)
{
    ASSERT_TRUE (result.ok) << result.error;
    juce::String header;
    const auto truth = readTruth (result.truth, &header);
    EXPECT_EQ (header, "time_s,azimuth_deg,elevation_deg,hrir_index");
    // 30 s at one row per 0.25 s is 120 rows, ±1.
    ASSERT_NEAR ((double) truth.size(), 30.0 / 0.25, 1.0);

    // The loudspeaker: ahead of the head at the click, horizontal, turned by the offset.
    const auto motion = sim::motions::measurement (options.minutes, result.startMotionSeconds);
    auto headToRoom = [&] (double t)
    {
        // Composes the motion's rotation at t with the transpose of trackerToHead; the result's
        // columns are head axes in room coordinates, and column 0 is taken as the front.
        return Eigen::Matrix3d (motion (t).normalized().toRotationMatrix() * headframe::trackerToHead().transpose());
    };
    Eigen::Vector3d front = headToRoom (result.startMotionSeconds).col (0);
    // The vertical part is removed before normalising, so the loudspeaker lies in the horizontal
    // plane even if the head front is tilted.
    front.z() = 0.0;
    // The horizontal front is turned by minus the offset about the vertical axis, -25 degrees
    // here.
    const Eigen::Vector3d loudspeaker = Eigen::AngleAxisd (-options.headingOffsetDeg * juce::MathConstants<double>::pi / 180.0,
                                                           Eigen::Vector3d::UnitZ()) * front.normalized();

    const auto& kemar = KemarTruth::get();
    for (size_t i = 0; i < truth.size(); ++i)
    {
        if (i > 0)
        {
            EXPECT_NEAR (truth[i].timeSeconds - truth[i - 1].timeSeconds, 0.25, 1e-5);
        }
        // The transpose maps the room-frame loudspeaker direction into the head frame at that
        // row's time, giving the azimuth and elevation the head sees.
        const auto seen = headframe::directionOf (headToRoom (result.startMotionSeconds + truth[i].timeSeconds).transpose() * loudspeaker);
        EXPECT_NEAR (truth[i].direction.azimuthDeg, seen.azimuthDeg, 1e-3);
        EXPECT_NEAR (truth[i].direction.elevationDeg, seen.elevationDeg, 1e-3);
        // The named HRIR must be the KEMAR measurement nearest the seen direction, not merely a
        // close one.
        EXPECT_EQ (truth[i].hrirIndex, kemar.nearest (seen.azimuthDeg, seen.elevationDeg));
    }
    // The offset shows at the start: the loudspeaker to the right of the reference (the chair
    // turning on since the click), level with the upright head, which eases into its nods.
    const double turnedDeg = sim::motions::chairYawDeg (result.startMotionSeconds + truth.front().timeSeconds)
                             - sim::motions::chairYawDeg (result.startMotionSeconds);
    // The first row comes a little after the click while the chair keeps turning; adding the
    // chair's turn since the click recovers -25 degrees within 0.1.
    EXPECT_NEAR (truth.front().direction.azimuthDeg + turnedDeg, -options.headingOffsetDeg, 0.1);
    EXPECT_NEAR (truth.front().direction.elevationDeg, 0.0, 0.3);
}

TEST_F (SimulatedMeasurement, RecordingCarriesTheNamedHrirAtTheNamedTime)
{
    ASSERT_TRUE (result.ok) << result.error;
    juce::String header;
    const auto truth = readTruth (result.truth, &header);
    juce::AudioBuffer<float> wav;
    double rate = 0.0;
    ASSERT_TRUE (readWav (result.measurementWav, wav, rate));

    // Before the first reflection (6.2 ms after the direct sound) the deconvolved recording is the
    // head's pair at the truth's direction after the colouring; the mirrored direction's fits worse.
    const auto head = sim::SofaHrirSet::load (options.hrtf, header);
    ChirpDeconvolver deconvolver (rate);
    // 280 frames at 48 kHz is about 5.8 ms, inside the 6.2 ms before the first reflection.
    const int window = 280;
    // Starts at the fourth row and takes every 17th, i.e. rows 3, 20, 37 … 105: seven chirps out
    // of about 120.
    for (size_t i = 3; i < truth.size(); i += 17)
    {
        // The row's time in frames, e.g. 0.75 s at 48 kHz starts at frame 36000.
        const auto start = (int) std::lround (truth[i].timeSeconds * rate);
        for (int ear = 0; ear < 2; ++ear)
        {
            std::vector<double> y (4096);
            for (size_t n = 0; n < y.size(); ++n)
                y[n] = wav.getSample (ear, start + (int) n);
            const auto est = deconvolver.fromRecording (y);
            const auto colour = sim::SimulatedRoom::colouringFilter (ear);
            const auto pair = head->pairAt (headframe::vectorOf (truth[i].direction), rate);
            auto correlationWith = [&] (int e)
            {
                const auto& blended = e == 0 ? pair.left : pair.right;
                const std::vector<double> h (blended.begin(), blended.end());
                // The reference goes through the same colouring and the same deconvolver as the
                // recording, so any difference comes from the HRIR alone.
                const auto ref = deconvolver.fromResponse (convolve (std::vector<double> (colour.begin(), colour.end()), h));
                double d = 0.0, a = 0.0, b = 0.0;
                for (int n = 0; n < window; ++n)
                {
                    d += est[(size_t) n] * ref[(size_t) n];
                    a += est[(size_t) n] * est[(size_t) n];
                    b += ref[(size_t) n] * ref[(size_t) n];
                }
                // Normalised correlation: 1 for the same shape at any gain, which is why the level
                // is not compared.
                return d / std::sqrt (a * b);
            };
            const double right = correlationWith (ear);
            EXPECT_GT (right, 0.97) << "chirp " << i << ", ear " << ear;
            // The ear's own HRIR must beat the other ear's by at least 0.02, not just exceed 0.97.
            EXPECT_GT (right, correlationWith (1 - ear) + 0.02) << "chirp " << i << ", ear " << ear;
        }
    }
}

TEST (SimulateMeasurementTool, RefusesBadInputInOneLineAndLeavesNothing)
{
    const auto out = documents().getChildFile ("out");
    const auto full = documents().getChildFile ("full");
    // keep.txt serves twice: as an HRTF file that is not SOFA, and as what makes "full" an output
    // folder that is not empty.
    full.getChildFile ("keep.txt").create();
    // "12,-4" is accepted in the next test, so a tilt needs two numbers; "12" and "12,up" are
    // refused for their form, and "60,0" for its size.
    for (auto args : { juce::StringArray { "simulate-measurement", "--hrtf", "/nonexistent.sofa", out.getFullPathName() },
                       juce::StringArray { "simulate-measurement", "--hrtf", full.getChildFile ("keep.txt").getFullPathName(), out.getFullPathName() },
                       juce::StringArray { "simulate-measurement", "--minutes", "45", out.getFullPathName() },
                       juce::StringArray { "simulate-measurement", "--motion", "dance", out.getFullPathName() },
                       juce::StringArray { "simulate-measurement", "--head", "cube", out.getFullPathName() },
                       juce::StringArray { "simulate-measurement", "--head", "sphere", "--hrtf", "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa", out.getFullPathName() },
                       juce::StringArray { "simulate-measurement", "--tracker-tilt", "12", out.getFullPathName() },
                       juce::StringArray { "simulate-measurement", "--tracker-tilt", "12,up", out.getFullPathName() },
                       juce::StringArray { "simulate-measurement", "--tracker-tilt", "60,0", out.getFullPathName() },
                       juce::StringArray { "simulate-measurement", "--log-offset-ms", "1950", out.getFullPathName() },
                       juce::StringArray { "simulate-measurement", "--reflection-gain", "2", out.getFullPathName() },
                       juce::StringArray { "simulate-measurement", full.getFullPathName() },
                       juce::StringArray { "simulate-measurement" } })
    {
        // Every bad argument set must be refused with a one-line message naming the command.
        EXPECT_TRUE (refusedInOneLine (runOrmalixTool (args), "simulate-measurement")) << args.joinIntoString (" ");
        // Checked after each run, so no refusal may create the output folder, even partly.
        EXPECT_FALSE (out.exists());
    }
    // Only "full" may remain in Documents, so no refused run left a file or folder beside it.
    EXPECT_EQ (documents().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    EXPECT_EQ (full.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

// Every real-home option on the command line reaches truth.json.
TEST (SimulateMeasurementTool, WritesTheSetupsTruth)
{
    const auto out = documents().getChildFile ("home");
    // 0.05 minutes is a 3 s run, enough to write truth.json with every option set.
    const auto run = runOrmalixTool ({ "simulate-measurement", "--minutes", "0.05", "--head-offset-cm", "12", "--tracker-tilt", "12,-4",
                                       "--log-offset-ms", "-30", "--log-drift-ppm", "150", "--capsule-offset-us", "120",
                                       "--capsule-jitter-us", "0", "--reflection-ms", "1.3", "--distortion", "5", "--hum", "0.001",
                                       "--heading-offset", "-90", out.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto t = readSetupTruth (out.getChildFile ("truth.json"));
    ASSERT_TRUE (t.ok);
    EXPECT_EQ (t.headOffsetCm, 12.0);
    EXPECT_EQ (t.trackerPitchDeg, 12.0);
    EXPECT_EQ (t.trackerRollDeg, -4.0);
    // The log's first line was sampled within one tick of the bridge before the click.
    EXPECT_LE (t.logOffsetMs, -30.0);
    // Given -30 ms, the first line falls at most one 10 ms tick earlier, in (-40, -30] ms.
    EXPECT_GT (t.logOffsetMs, -40.0);
    EXPECT_EQ (t.logDriftPpm, 150.0);
    // With zero jitter the offset does not wander, so every chirp carries the same 120 µs.
    EXPECT_NEAR (t.capsuleOffsetUs, 120.0, 1e-9);   // no wander: every chirp's
    EXPECT_EQ (t.capsuleJitterUs, 0.0);
    EXPECT_EQ (t.reflectionMs, 1.3);
    // No --reflection-gain is given, so 0.5 is the value used when only --reflection-ms is set.
    EXPECT_EQ (t.reflectionGain, 0.5);
    // The reflection-free span ends at the 1.3 ms desk reflection, not the room's own 6.2 ms.
    EXPECT_EQ (t.reflectionFreeMs, 1.3);
    EXPECT_EQ (t.distortionPercent, 5.0);
    EXPECT_EQ (t.humLevel, 0.001);
    EXPECT_EQ (t.headingOffsetDeg, -90.0);
    // Removed only when every assertion above has passed, since a failed ASSERT returns before
    // this line.
    out.deleteRecursively();
}
