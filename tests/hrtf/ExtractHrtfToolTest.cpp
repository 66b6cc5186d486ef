#include "archive/StoreZipThread.h"
#include "support/OrmalixTool.h"
#include "support/TempFolder.h"
#include "tools/sim/MeasurementSimulation.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>
#include <mysofa.h>

namespace
{
// The real ormalix-tool's extract-hrtf.
ormalix::test::ToolRun tool (const juce::StringArray& args)
{
    juce::StringArray command { "extract-hrtf" };
    command.addArray (args);
    return ormalix::test::runOrmalixTool (command);
}

// The last line the tool printed, after any progress bar redrawn with carriage returns.
juce::String lastLine (const juce::String& output)
{
    juce::StringArray lines;
    lines.addTokens (output.trimEnd(), "\n\r", "");
    lines.removeEmptyStrings();
    return lines.isEmpty() ? juce::String() : lines[lines.size() - 1];
}

class ExtractHrtfTool : public testing::Test, protected ormalix::test::TempFolder
{
protected:
    void SetUp() override
    {
        writeWav ("OrmalixMeasurement.wav", 2);
        writeWav ("OrmalixCalibration.wav", 2);
        writeWav ("mono.wav", 1);
        folder.getChildFile ("OrmalixMeasurement.csv").replaceWithText ("0.00000, 0.00000, 0.00000, 0.00000, 0.00000, 0.00000, 0.00000, 0.00000, 0.00000, 0.00000, \n");
        folder.getChildFile ("notes.txt").replaceWithText ("not a recording");
        folder.getChildFile ("zeros.csv").replaceWithText ("0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ");
        writeArchive ("OrmalixMeasurement.zip", { "OrmalixCalibration.wav", "OrmalixMeasurement.wav", "OrmalixMeasurement.csv" });
        writeArchive ("nolog.zip", { "OrmalixCalibration.wav", "OrmalixMeasurement.wav" });
        writeArchive ("mono.zip", { "OrmalixCalibration.wav", "mono.wav", "OrmalixMeasurement.csv" }, "OrmalixMeasurement(2).wav");
        folder.getChildFile ("taken.sofa").replaceWithText ("someone's file");
    }
    // One second of silence.
    void writeWav (const char* name, int channels)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            new juce::FileOutputStream (folder.getChildFile (name)), 48000.0, (unsigned) channels, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> silence (channels, 48000);
        silence.clear();
        writer->writeFromAudioSampleBuffer (silence, 0, 48000);
    }

    // Entries named by their files, except that "mono.wav" goes in as monoName.
    void writeArchive (const char* name, std::initializer_list<const char*> entries, const char* monoName = "mono.wav")
    {
        juce::ZipFile::Builder builder;
        for (auto* e : entries)
            builder.addFile (folder.getChildFile (e), 9, juce::String (e) == "mono.wav" ? monoName : e);
        juce::FileOutputStream out (folder.getChildFile (name));
        ASSERT_TRUE (builder.writeToStream (out, nullptr));
    }

    juce::StringArray listing() const
    {
        juce::StringArray names;
        for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
            names.add (f.getRelativePathFrom (folder));
        names.sort (false);
        return names;
    }
};
} // namespace

TEST_F (ExtractHrtfTool, BadInputGivesOneLineAndLeavesNothing)
{
    const auto measurement = path ("OrmalixMeasurement.wav"), log = path ("OrmalixMeasurement.csv"),
               response = path ("OrmalixCalibration.wav");
    struct Case { juce::StringArray args; juce::String says; };
    const Case cases[] = {
        { { path ("missing.zip") }, "cannot read the archive" },
        { { path ("nolog.zip") }, "holds no head-orientation log" },
        { { path ("notes.txt") }, "holds no measurement recording" },
        { { path ("mono.zip") }, "recording 'OrmalixMeasurement(2).wav' in the archive '" + path ("mono.zip") + "' has 1 channel, expected 2" },
        { { "--measurement", path ("mono.wav"), "--log", log, "--system-response", response }, "has 1 channel, expected 2" },
        { { "--measurement", measurement, "--log", log, "--system-response", path ("mono.wav") }, "has 1 channel, expected 2" },
        { { "--measurement", path ("notes.txt"), "--log", log, "--system-response", response }, "is not a WAV file" },
        { { "--measurement", measurement, "--log", path ("missing.csv"), "--system-response", response }, "cannot read the head-orientation log" },
        { { "--measurement", measurement, "--log", log }, "expected an archive, or --measurement" },
        { { path ("OrmalixMeasurement.zip"), "--log", log }, "either an archive or" },
        { { path ("OrmalixMeasurement.zip"), "--settings", path ("missing.csv") }, "cannot read the settings" },
        { { path ("OrmalixMeasurement.zip"), "--settings", path ("zeros.csv") }, "no usable magnetometer calibration" },
        { { path ("OrmalixMeasurement.zip"), "-o", path ("taken.sofa") }, "exists already" },
        { { path ("OrmalixMeasurement.zip"), "--frobnicate" }, "unknown option" },
        // Well-formed files of silence reach the extraction, which finds nothing to measure.
        { { path ("OrmalixMeasurement.zip"), "--report", path ("report") }, "" },
        { { "--measurement", measurement, "--log", log, "--system-response", response, "-o", path ("out.sofa") }, "" },
    };

    const auto before = listing();
    for (auto& c : cases)
    {
        const auto run = tool (c.args);
        const auto line = lastLine (run.output);
        EXPECT_EQ (run.exitCode, 2) << c.args.joinIntoString (" ");
        EXPECT_TRUE (line.startsWith ("ormalix-tool extract-hrtf: ")) << run.output;
        EXPECT_TRUE (line.contains (c.says)) << line;
        EXPECT_EQ (listing(), before) << c.args.joinIntoString (" ");
    }
    EXPECT_EQ (folder.getChildFile ("taken.sofa").loadFileAsString(), "someone's file");
}

TEST_F (ExtractHrtfTool, HelpNamesEveryOption)
{
    const auto run = tool ({ "--help" });
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_TRUE (run.output.startsWith ("usage: ormalix-tool extract-hrtf")) << run.output;
    for (auto* option : { "--measurement", "--log", "--system-response", "--settings", "-o FILE.sofa", "--report DIR" })
        EXPECT_TRUE (run.output.contains (option)) << option;
}

// A simulated measurement packed as the program packs it, extracted twice: the SOFA file lands
// beside the archive under a free name, the report holds its pictures and summary; into a pipe
// the progress is one line per stage, never a bar redrawn with carriage returns.
TEST (ExtractHrtfToolEndToEnd, SimulatedArchiveGivesSofaFileAndReport)
{
    // Inside the test's own HOME: tests running side by side never share a folder.
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("extract-e2e");
    struct Cleanup { juce::File f; ~Cleanup() { f.deleteRecursively(); } } cleanup { folder };
    ormalix::sim::MeasurementSimulationOptions options;
    options.minutes = 2.0;
    const auto measurement = ormalix::sim::simulateMeasurement (folder.getChildFile ("measurement"), options);
    ASSERT_TRUE (measurement.ok) << measurement.error;
    std::atomic<double> packed { 0.0 };
    const auto archive = folder.getChildFile ("OrmalixMeasurement.zip");
    ASSERT_EQ (buildArchive ({ measurement.measurementWav, measurement.orientationLog, measurement.systemResponseWav, archive }, packed), "");

    const auto report = folder.getChildFile ("report");
    const auto first = tool ({ archive.getFullPathName(), "--report", report.getFullPathName() });
    ASSERT_EQ (first.exitCode, 0) << first.output;
    const auto sofa = folder.getChildFile ("OrmalixMeasurement.sofa");
    EXPECT_TRUE (first.output.contains (sofa.getFullPathName())) << first.output;
    EXPECT_FALSE (first.output.containsChar ('\r')) << first.output;
    for (auto* stage : { "% Reading the orientation log\n", "% Finding the chirps\n", "% Combining directions\n" })
        EXPECT_EQ (first.output.indexOf (stage), first.output.lastIndexOf (stage)) << stage << first.output;
    EXPECT_TRUE (first.output.contains ("% Finding the chirps\n")) << first.output;

    // The file loads, and libmysofa accepts its convention.
    int err = 0;
    std::unique_ptr<MYSOFA_HRTF, decltype (&mysofa_free)> loaded (mysofa_load (sofa.getFullPathName().toRawUTF8(), &err), &mysofa_free);
    ASSERT_EQ (err, MYSOFA_OK);
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (mysofa_check (loaded.get()), MYSOFA_OK);
    EXPECT_EQ (loaded->R, 2u);
    EXPECT_GE (loaded->N, 256u);
    EXPECT_GT (loaded->M, 100u);
    EXPECT_TRUE (first.output.contains (juce::String ((int) loaded->M) + " directions from ")) << first.output;
    EXPECT_TRUE (first.output.contains ("\nverdict: not usable\n  It covers only ")) << first.output;

    // The report: three pictures and a summary with one entry per chirp found.
    for (auto* picture : { "coverage.png", "horizontal-plane.png", "itd.png" })
    {
        const auto image = juce::ImageFileFormat::loadFrom (report.getChildFile (picture));
        EXPECT_TRUE (image.isValid()) << picture;
        EXPECT_GT (image.getWidth(), 300) << picture;
    }
    const auto summary = juce::JSON::parse (report.getChildFile ("summary.json").loadFileAsString());
    const auto* chirps = summary["chirps"].getArray();
    ASSERT_NE (chirps, nullptr);
    EXPECT_EQ ((int) summary["chirps_found"], chirps->size());
    EXPECT_GT (chirps->size(), 400);   // a chirp every 0.25 s for two minutes
    EXPECT_GT ((int) summary["chirps_used"], chirps->size() * 9 / 10);
    EXPECT_GT ((double) summary["median_snr_db"], 20.0);
    EXPECT_GT ((double) summary["coverage_percent"], 5.0);
    EXPECT_GT ((double) summary["reflection_free_ms"], 2.0);   // the window found, in any room
    EXPECT_TRUE (summary["warnings"].isArray());
    // Two minutes are too short to be used: the verdict says so with its reasons.
    EXPECT_EQ (summary["verdict"].toString(), "not usable");
    ASSERT_TRUE (summary["reasons"].isArray());
    EXPECT_TRUE (summary["reasons"][0].toString().contains ("covers only")) << juce::JSON::toString (summary["reasons"]);
    int used = 0;
    for (const auto& c : *chirps)
    {
        used += (bool) c["used"] ? 1 : 0;
        EXPECT_EQ (c.hasProperty ("reason"), ! (bool) c["used"]);
        for (auto* field : { "time_s", "azimuth_deg", "elevation_deg", "snr_db" })
            EXPECT_TRUE (c.hasProperty (field)) << field;
    }
    EXPECT_EQ (used, (int) summary["chirps_used"]);

    // Once more: a numbered name, the first file untouched.
    const auto firstBytes = sofa.getSize();
    const auto firstTime = sofa.getLastModificationTime();
    const auto second = tool ({ archive.getFullPathName() });
    ASSERT_EQ (second.exitCode, 0) << second.output;
    const auto numbered = folder.getChildFile ("OrmalixMeasurement(2).sofa");
    EXPECT_TRUE (numbered.existsAsFile());
    EXPECT_TRUE (second.output.contains (numbered.getFullPathName())) << second.output;
    EXPECT_EQ (sofa.getSize(), firstBytes);
    EXPECT_EQ (sofa.getLastModificationTime(), firstTime);
    EXPECT_EQ (numbered.getSize(), firstBytes);
}
