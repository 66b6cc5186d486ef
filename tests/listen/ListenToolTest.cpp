// The listening commands refuse what they cannot use in one line, with status 2, and leave no
// file behind, not even a temporary one.
#include <gtest/gtest.h>

#include "listen/HrirLookup.h"
#include "listen/ListenTestSupport.h"
#include "support/OrmalixTool.h"
#include "support/TempFolder.h"

using namespace ormalix;
using namespace ormalix::test;

// Each case gives a command one unusable argument and checks that the refusal names it, that no
// output appears and that the folder holds only the four files made here.
TEST (ListenTool, BadInputIsOneLineAndNoFile)
{
    const TempFolder temp;
    // A readable HRTF, so that in the cases using it only the other argument is at fault.
    const auto kemar = listen::kemarSofaFile().getFullPathName();
    const auto text = temp.folder.getChildFile ("notes.sofa");
    ASSERT_TRUE (text.replaceWithText ("not a SOFA file\n"));
    const auto notAudio = temp.folder.getChildFile ("notes.wav");
    // Text starting with the WAV container's tag, so the file passes a glance at its name and
    // first bytes but is not audio.
    ASSERT_TRUE (notAudio.replaceWithText ("RIFF but not really\n"));
    // Ten minutes and a second of sound, at a low rate to keep the file small.
    const auto tooLong = temp.folder.getChildFile ("long.wav");
    {
        // 601 000 samples at 1000 Hz is 601 s, one second past ten minutes.
        juce::AudioBuffer<float> quiet (1, 601 * 1000);
        quiet.clear();
        ASSERT_TRUE (writeTestWav (tooLong, quiet, 1000.0));
    }
    // An existing file that must not be overwritten: its text is checked after every case.
    const auto taken = temp.folder.getChildFile ("taken.wav");
    ASSERT_TRUE (taken.replaceWithText ("mine"));
    // Never created; every case must leave it absent.
    const auto out = temp.path ("out.wav");

    const struct
    {
        const char* command;
        juce::StringArray args;
        const char* says;
    } cases[] = {
        { "preview", { "--hrtf", text.getFullPathName(), "-o", out }, "notes.sofa" },
        { "preview", { "--hrtf", temp.path ("missing.sofa"), "-o", out }, "missing.sofa" },
        { "preview", { "--hrtf", kemar, "--compare", text.getFullPathName(), "-o", out }, "notes.sofa" },
        { "preview", { "--hrtf", kemar, "--sound", notAudio.getFullPathName(), "-o", out }, "not an audio file" },
        { "preview", { "--hrtf", kemar, "--sound", tooLong.getFullPathName(), "-o", out }, "minutes" },
        { "preview", { "--hrtf", kemar, "-o", taken.getFullPathName() }, "exists already" },
        { "preview", { "-o", out }, "--hrtf" },
        { "export-virtual-surround", { "--hrtf", text.getFullPathName(), "-o", out }, "notes.sofa" },
        { "export-virtual-surround", { "--hrtf", kemar, "--rate", "22050", "-o", out }, "--rate" },
        { "export-virtual-surround", { "--hrtf", kemar, "-o", taken.getFullPathName() }, "exists already" },
        { "export-virtual-surround", { "--hrtf", kemar, "-o", temp.path ("no/such/folder/out.wav") }, "no folder" },
    };
    for (const auto& c : cases)
    {
        juce::StringArray args { c.command };
        args.addArray (c.args);
        const auto run = runOrmalixTool (args);
        // Checked against the command name, so each command is expected to report its own refusal.
        EXPECT_TRUE (refusedInOneLine (run, c.command)) << args.joinIntoString (" ");
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;
        EXPECT_FALSE (juce::File (out).exists()) << args.joinIntoString (" ");
        EXPECT_EQ (taken.loadFileAsString(), "mine");
        // notes.sofa, notes.wav, long.wav and taken.wav: any fifth visible file means the command
        // wrote something.
        EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"), 4);
        // Hidden files are counted separately, since the count above ignores them.
        EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles, ".*"), 0) << "a temporary file was left";
    }
}
