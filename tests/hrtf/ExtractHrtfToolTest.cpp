/*
 * Runs the real extract-hrtf command of ormalix-tool as a separate process and judges it by its
 * exit code, its printed output and the files it leaves behind. Before each fixture test, a
 * temporary folder is filled with silent WAV files, small CSV files, three ZIP archives and an
 * already occupied SOFA name. Every bad-input case must exit with code 2 and end on one prefixed
 * line, and the folder listing must come out exactly as it went in. The end-to-end test simulates
 * a two-minute measurement and packs it with buildArchive. It then extracts it three times and
 * reads the results back through libmysofa, JUCE's image loader and the JSON summary.
 */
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
    // The subcommand goes first and the caller's arguments follow unchanged, so { "--help" } runs
    // as "extract-hrtf --help".
    juce::StringArray command { "extract-hrtf" };
    command.addArray (args);
    return ormalix::test::runOrmalixTool (command);
}

// The last line the tool printed, after any progress bar redrawn with carriage returns.
juce::String lastLine (const juce::String& output)
{
    juce::StringArray lines;
    // Splitting on both characters turns a redrawn bar such as "10%\r20%\rerror" into separate
    // tokens, so the message after the last redraw is found. trimEnd and removeEmptyStrings keep a
    // trailing newline from making an empty last entry.
    lines.addTokens (output.trimEnd(), "\n\r", "");
    lines.removeEmptyStrings();
    // Empty output gives an empty string, which then fails the caller's startsWith check instead
    // of indexing past the array.
    return lines.isEmpty() ? juce::String() : lines[lines.size() - 1];
}

class ExtractHrtfTool : public testing::Test, protected ormalix::test::TempFolder
{
protected:
    void SetUp() override
    {
        // Both recordings are well formed with two channels, so they pass the format checks.
        // mono.wav is the one-channel case.
        writeWav ("OrmalixMeasurement.wav", 2);
        writeWav ("OrmalixCalibration.wav", 2);
        writeWav ("mono.wav", 1);
        // The head-orientation log is one line of ten zeros. zeros.csv, with fifteen zeros, is the
        // settings file that must be rejected for having no usable magnetometer calibration.
        folder.getChildFile ("OrmalixMeasurement.csv").replaceWithText ("0.00000, 0.00000, 0.00000, 0.00000, 0.00000, 0.00000, 0.00000, 0.00000, 0.00000, 0.00000, \n");
        folder.getChildFile ("notes.txt").replaceWithText ("not a recording");
        folder.getChildFile ("zeros.csv").replaceWithText ("0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ");
        // This is the complete archive. nolog.zip lacks the log. mono.zip stores the one-channel
        // file under the measurement-like name OrmalixMeasurement(2).wav, so the error must quote
        // that entry name and the archive path.
        writeArchive ("OrmalixMeasurement.zip", { "OrmalixCalibration.wav", "OrmalixMeasurement.wav", "OrmalixMeasurement.csv" });
        writeArchive ("nolog.zip", { "OrmalixCalibration.wav", "OrmalixMeasurement.wav" });
        writeArchive ("mono.zip", { "OrmalixCalibration.wav", "mono.wav", "OrmalixMeasurement.csv" }, "OrmalixMeasurement(2).wav");
        // The text is read back after all cases, proving that neither -o nor --measured overwrote
        // an existing file.
        folder.getChildFile ("taken.sofa").replaceWithText ("someone's file");
    }
    // One second of silence.
    void writeWav (const char* name, int channels)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            new juce::FileOutputStream (folder.getChildFile (name)), 48000.0, (unsigned) channels, 16, {}, 0));
        // A fatal assertion in a void helper returns only from the helper, so SetUp carries on and
        // the test is still marked failed.
        ASSERT_NE (writer, nullptr);
        // At 48000 Hz, 48000 frames make the one second. clear() is needed because an
        // AudioBuffer's samples are undefined after construction.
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
        // The search is recursive, so anything a failing run creates inside a new subfolder, such
        // as a report folder, shows up too. Sorting case-sensitively makes two listings comparable
        // whatever order the filesystem returns.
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
    // Each case pairs arguments with a fragment that the last printed line must contain. The final
    // two cases pass an empty fragment, which any line contains. Their inputs are valid but
    // silent, so only the exit code, the prefix and the untouched folder are checked.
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
        { { path ("OrmalixMeasurement.zip"), "--rate", "22050" }, "bad value '22050' for --rate" },
        { { path ("OrmalixMeasurement.zip"), "--measured", path ("taken.sofa") }, "exists already" },
        { { path ("OrmalixMeasurement.zip"), "-o", path ("out.sofa"), "--measured", path ("out.sofa") }, "names the same file as -o" },
        { { path ("OrmalixMeasurement.zip"), "--measured", path ("nowhere/m.sofa") }, "no folder" },
        { { path ("OrmalixMeasurement.zip"), "--delays", "--delays" }, "--delays given twice" },
        // Well-formed files of silence reach the extraction, which finds nothing to measure.
        { { path ("OrmalixMeasurement.zip"), "--report", path ("report") }, "" },
        { { "--measurement", measurement, "--log", log, "--system-response", response, "-o", path ("out.sofa"),
            "--measured", path ("measured.sofa"), "--rate", "96000", "--delays" }, "" },
    };

    // The listing is taken once before any run, so each case is compared with the folder as SetUp
    // left it. A stray out.sofa, measured.sofa or report folder from any case would change it.
    const auto before = listing();
    for (auto& c : cases)
    {
        const auto run = tool (c.args);
        const auto line = lastLine (run.output);
        // Every rejection, including silence that yields nothing to measure, must use exit code 2.
        EXPECT_EQ (run.exitCode, 2) << c.args.joinIntoString (" ");
        EXPECT_TRUE (line.startsWith ("ormalix-tool extract-hrtf: ")) << run.output;
        EXPECT_TRUE (line.contains (c.says)) << line;
        EXPECT_EQ (listing(), before) << c.args.joinIntoString (" ");
    }
    // The listing compares only names, so this content check is what shows taken.sofa was not
    // rewritten.
    EXPECT_EQ (folder.getChildFile ("taken.sofa").loadFileAsString(), "someone's file");
}

TEST_F (ExtractHrtfTool, HelpNamesEveryOption)
{
    const auto run = tool ({ "--help" });
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_TRUE (run.output.startsWith ("usage: ormalix-tool extract-hrtf")) << run.output;
    // Options that take a value must appear with their placeholder, e.g. "--rate HZ", not just the
    // bare flag.
    for (auto* option : { "--measurement", "--log", "--system-response", "--settings", "-o FILE.sofa", "--report DIR",
                          "--measured FILE.sofa", "--rate HZ", "--delays" })
        EXPECT_TRUE (run.output.contains (option)) << option;
}

// A simulated measurement packed as the program packs it, extracted twice: the SOFA file lands
// beside the archive under a free name, the report holds its pictures and summary; into a pipe
// the progress is one line per stage, never a bar redrawn with carriage returns.
TEST (ExtractHrtfToolEndToEnd, SimulatedArchiveGivesSofaFileAndReport)
{
    // Inside the test's own HOME: tests running side by side never share a folder.
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("extract-e2e");
    // The destructor removes the whole folder however the test ends, including a return from a
    // failed ASSERT.
    struct Cleanup { juce::File f; ~Cleanup() { f.deleteRecursively(); } } cleanup { folder };
    ormalix::sim::MeasurementSimulationOptions options;
    options.minutes = 2.0;
    const auto measurement = ormalix::sim::simulateMeasurement (folder.getChildFile ("measurement"), options);
    ASSERT_TRUE (measurement.ok) << measurement.error;
    // buildArchive reports its progress through this atomic and returns an empty string when it
    // succeeds.
    std::atomic<double> packed { 0.0 };
    const auto archive = folder.getChildFile ("OrmalixMeasurement.zip");
    ASSERT_EQ (buildArchive ({ measurement.measurementWav, measurement.orientationLog, measurement.systemResponseWav, archive }, packed), "");

    const auto report = folder.getChildFile ("report");
    const auto measuredSofa = folder.getChildFile ("measured.sofa");
    // There is no -o, so the full-sphere file must be placed beside the archive and named after
    // it, as OrmalixMeasurement.sofa.
    const auto first = tool ({ archive.getFullPathName(), "--report", report.getFullPathName(), "--measured", measuredSofa.getFullPathName() });
    ASSERT_EQ (first.exitCode, 0) << first.output;
    const auto sofa = folder.getChildFile ("OrmalixMeasurement.sofa");
    EXPECT_TRUE (first.output.contains (sofa.getFullPathName())) << first.output;
    // The output is captured through a pipe, so no carriage return may appear. indexOf equals
    // lastIndexOf means each stage line is printed at most once.
    EXPECT_FALSE (first.output.containsChar ('\r')) << first.output;
    for (auto* stage : { "% Reading the orientation log\n", "% Finding the chirps\n", "% Combining directions\n" })
        EXPECT_EQ (first.output.indexOf (stage), first.output.lastIndexOf (stage)) << stage << first.output;
    // The check above also holds when a stage line is missing (both give -1), so the presence of
    // one stage is checked separately.
    EXPECT_TRUE (first.output.contains ("% Finding the chirps\n")) << first.output;
    EXPECT_TRUE (first.output.contains (measuredSofa.getFullPathName())) << first.output;

    // Both files load, and libmysofa accepts their convention: the measured directions, and the
    // full sphere from pole to pole, each direction with its distance from a measured one.
    using SofaPtr = std::unique_ptr<MYSOFA_HRTF, decltype (&mysofa_free)>;
    // Each loaded file is freed with mysofa_free. R of 2 is one receiver per ear, and N is the
    // samples per response. A failed load returns a null pointer, which the callers assert on.
    const auto load = [] (const juce::File& f)
    {
        int err = 0;
        SofaPtr loaded (mysofa_load (f.getFullPathName().toRawUTF8(), &err), &mysofa_free);
        EXPECT_EQ (err, MYSOFA_OK) << f.getFileName();
        if (loaded != nullptr)
        {
            EXPECT_EQ (mysofa_check (loaded.get()), MYSOFA_OK);
            EXPECT_EQ (loaded->R, 2u);
            EXPECT_GE (loaded->N, 256u);
        }
        return loaded;
    };
    const auto measured = load (measuredSofa);
    ASSERT_NE (measured, nullptr);
    EXPECT_GT (measured->M, 100u);
    // The direction count printed by the tool must equal M read back from the file.
    EXPECT_TRUE (first.output.contains (juce::String ((int) measured->M) + " directions from ")) << first.output;
    const auto sphere = load (sofa);
    ASSERT_NE (sphere, nullptr);
    EXPECT_TRUE (first.output.contains ("full sphere: " + juce::String ((int) sphere->M) + " directions at 48000 Hz")) << first.output;
    const MYSOFA_ARRAY* distance = nullptr;
    // Extra SOFA variables form a linked list. SourceMeasuredDistance holds one value per
    // direction, and a zero there marks a direction that was itself measured.
    for (auto* v = sphere->variables; v != nullptr; v = v->next)
        if (juce::String (v->name) == "SourceMeasuredDistance")
            distance = v->value;
    ASSERT_NE (distance, nullptr);
    ASSERT_EQ (distance->elements, sphere->M);
    int zeros = 0;
    float lowest = 90.0f, highest = -90.0f;
    for (unsigned m = 0; m < sphere->M; ++m)
    {
        zeros += distance->values[m] == 0.0f ? 1 : 0;
        // SourcePosition stores three values per direction, with the elevation second. lowest and
        // highest start at the opposite poles, so any value moves them, and both poles must be
        // reached.
        lowest = std::min (lowest, sphere->SourcePosition.values[3 * m + 1]);
        highest = std::max (highest, sphere->SourcePosition.values[3 * m + 1]);
    }
    EXPECT_GT (zeros, 100);
    EXPECT_LT (zeros, (int) sphere->M / 2);   // two minutes do not reach most of the sphere
    EXPECT_EQ (lowest, -90.0f);
    EXPECT_EQ (highest, 90.0f);
    EXPECT_TRUE (first.output.contains ("\nverdict: not usable\n  It covers only ")) << first.output;

    // The report: four pictures and a summary with one entry per chirp found.
    for (auto* picture : { "coverage.png", "horizontal-plane.png", "itd.png", "sphere-levels.png" })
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
    // The whole sphere is larger than the measured band, so the same directions cover a smaller
    // share of it.
    EXPECT_LT ((double) summary["sphere_coverage_percent"], (double) summary["coverage_percent"]);
    EXPECT_EQ ((int) summary["full_sphere_directions"], (int) sphere->M);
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
        // A chirp carries a reason exactly when it was not used, and the count of used chirps must
        // match chirps_used.
        EXPECT_EQ (c.hasProperty ("reason"), ! (bool) c["used"]);
        for (auto* field : { "time_s", "azimuth_deg", "elevation_deg", "snr_db" })
            EXPECT_TRUE (c.hasProperty (field)) << field;
    }
    EXPECT_EQ (used, (int) summary["chirps_used"]);

    // Once more: a numbered name, the first file untouched.
    const auto firstBytes = sofa.getSize();
    const auto firstTime = sofa.getLastModificationTime();
    // OrmalixMeasurement.sofa is now taken, so the same archive must yield the numbered name
    // OrmalixMeasurement(2).sofa with the same number of bytes.
    const auto second = tool ({ archive.getFullPathName() });
    ASSERT_EQ (second.exitCode, 0) << second.output;
    const auto numbered = folder.getChildFile ("OrmalixMeasurement(2).sofa");
    EXPECT_TRUE (numbered.existsAsFile());
    EXPECT_TRUE (second.output.contains (numbered.getFullPathName())) << second.output;
    EXPECT_EQ (sofa.getSize(), firstBytes);
    EXPECT_EQ (sofa.getLastModificationTime(), firstTime);
    EXPECT_EQ (numbered.getSize(), firstBytes);

    // At another rate, with the delays apart: minimum-phase responses, each ear's delay in
    // Data.Delay, one pair per direction, scaled to the rate.
    const auto apart = folder.getChildFile ("apart.sofa");
    const auto third = tool ({ archive.getFullPathName(), "-o", apart.getFullPathName(), "--rate", "96000", "--delays" });
    ASSERT_EQ (third.exitCode, 0) << third.output;
    const auto fast = load (apart);
    ASSERT_NE (fast, nullptr);
    EXPECT_EQ (fast->DataSamplingRate.values[0], 96000.0f);
    EXPECT_EQ (fast->M, sphere->M);
    // Doubling the rate must at least double the response length, less one sample. For example,
    // 256 taps at 48 kHz give at least 511 at 96 kHz.
    EXPECT_GE (fast->N, 2 * sphere->N - 1);
    // Data.Delay holds a left and right pair per direction, at indices 2m and 2m+1.
    ASSERT_EQ (fast->DataDelay.elements, 2 * fast->M);
    // Every 97th direction is checked. At 96 kHz, the 40 to 200 sample bounds span about 0.42 to
    // 2.1 ms.
    for (unsigned m = 0; m < fast->M; m += 97)
    {
        // About 1 ms from the response's start to the sound at either ear, at 96 kHz.
        EXPECT_GT (fast->DataDelay.values[2 * m], 40.0f);
        EXPECT_LT (fast->DataDelay.values[2 * m], 200.0f);
        EXPECT_GT (fast->DataDelay.values[2 * m + 1], 40.0f);
        EXPECT_LT (fast->DataDelay.values[2 * m + 1], 200.0f);
    }
}
