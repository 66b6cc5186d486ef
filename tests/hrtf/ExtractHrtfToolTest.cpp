#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
struct Run
{
    int exitCode = -1;
    juce::String output;
};

Run tool (const juce::StringArray& args)
{
    juce::StringArray command { juce::String (ORMALIX_BINARY_DIR) + "/ormalix-tool", "extract-hrtf" };
    command.addArray (args);
    juce::ChildProcess process;
    Run run;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    run.exitCode = (int) process.getExitCode();
    return run;
}

// The last line the tool printed, after any progress bar redrawn with carriage returns.
juce::String lastLine (const juce::String& output)
{
    juce::StringArray lines;
    lines.addTokens (output.trimEnd(), "\n\r", "");
    lines.removeEmptyStrings();
    return lines.isEmpty() ? juce::String() : lines[lines.size() - 1];
}

class ExtractHrtfTool : public testing::Test
{
protected:
    juce::File folder = juce::File::createTempFile ("extract");

    void SetUp() override
    {
        folder.createDirectory();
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
    void TearDown() override { folder.deleteRecursively(); }

    juce::String path (const char* name) const { return folder.getChildFile (name).getFullPathName(); }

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
