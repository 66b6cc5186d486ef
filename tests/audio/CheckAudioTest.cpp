/*
 * Tests the recording check two ways: by calling audio::checkRecording on a WAV file rendered from
 * the simulated room, and by running ormalix-tool's check-audio on the same file and reading its
 * printed lines. writeRoomWav renders the room's stereo output into a 16-bit WAV in the user's
 * documents directory, at a chosen rate, length and channel count. A good 5.5 s recording must
 * give five cycles and rule 5 in both paths. Missing, non-audio, mono, too short and too fast
 * files, and wrong argument counts, must each be refused with one error line.
 */
#include <gtest/gtest.h>

#include "audio/RecordingCheck.h"
#include "support/OrmalixTool.h"
#include "tools/sim/SimulatedRoom.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace ormalix;

namespace
{
juce::File documents() { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory); }

// A recording of the simulated room, as the recorder would write it.
juce::File writeRoomWav (const juce::String& name, const sim::SimulatedRoomSettings& room, double rate,
                         double seconds, int channels = 2)
{
    const auto file = documents().getChildFile (name);
    juce::WavAudioFormat wav;
    // The writer takes ownership of the new FileOutputStream, so the file is flushed and closed
    // when the unique_ptr goes out of scope at return.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate,
                                                                          (unsigned) channels, 16, {}, 0));
    sim::SimulatedRoom r (room, rate);
    // The buffer always has two channels and (int) (seconds * rate) samples, for example 5.5 s at
    // 48 kHz gives 264000; only the writer's channel count changes for the mono case.
    juce::AudioBuffer<float> buffer (2, (int) (seconds * rate));
    r.render (buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples());
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    return file;
}

// The real ormalix-tool's check-audio.
test::ToolRun runTool (const juce::StringArray& args)
{
    // The subcommand goes first so the caller's arguments follow it.
    juce::StringArray command { "check-audio" };
    command.addArray (args);
    return test::runOrmalixTool (command);
}

juce::String lastLine (const juce::String& text)
{
    // trimEnd drops the trailing newline, so the last element is the final printed line rather
    // than an empty string.
    return juce::StringArray::fromLines (text.trimEnd()).strings.getLast();
}
} // namespace

TEST (CheckAudio, ReportsFiveCyclesAndEndsWithTheVerdict)
{
    juce::String error;
    const auto good = writeRoomWav ("good.wav", {}, 48000.0, 5.5);
    const auto report = audio::checkRecording (good, error);
    ASSERT_TRUE (report.has_value()) << error;
    ASSERT_EQ (report->cycles.size(), 5u);
    EXPECT_EQ (report->state.cycleCount, 5);
    EXPECT_EQ (report->verdict.rule, 5);
    // W is half the rate, 24000 at 48 kHz; the 44.1 kHz run below expects W 22050.
    EXPECT_EQ (report->cycles[0].W, 24000);

    const auto run = runTool ({ good.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (lastLine (run.output), "All audio checks have been successfully passed. You are ready to roll!");
    const auto lines = juce::StringArray::fromLines (run.output.trimEnd());
    ASSERT_EQ (lines.size(), 8);
    // The room's findings come before the verdict; this room's first reflection is at 6.2 ms.
    EXPECT_TRUE (lines[6].startsWith ("room: reflection-free ")) << lines[6];
    for (int i = 1; i <= 5; ++i)
    {
        EXPECT_TRUE (lines[i].startsWith ("cycle " + juce::String (i) + ": levels L ")) << lines[i];
        for (auto* field : { "peak search H ", "ir peaks first ", "; d ", "meanSnrDb ", "snr meters L " })
            EXPECT_TRUE (lines[i].contains (field)) << field;
    }

    // A long message is cut at 250 characters; the file's own rate is used.
    sim::SimulatedRoomSettings weakRight;
    weakRight.balanceDb = 8.0f;
    const auto unbalanced = writeRoomWav ("unbalanced.wav", weakRight, 44100.0, 5.5);
    const auto run2 = runTool ({ unbalanced.getFullPathName() });
    EXPECT_EQ (run2.exitCode, 0) << run2.output;
    // The unbalanced room still exits with 0; only its verdict text changes, cut to its first 250
    // characters.
    EXPECT_EQ (lastLine (run2.output), audio::QualityTexts::unbalanced.substring (0, 250));
    // At 44.1 kHz W is 22050 and S is 1323 samples, matching the QualityCycle test at that rate.
    EXPECT_TRUE (run2.output.contains ("W 22050, S 1323"));
}

TEST (CheckAudio, BadFilesGiveOneErrorLineAndStatusTwo)
{
    const auto text = documents().getChildFile ("notes.wav");
    // A text file with a .wav name, to be refused as undecodable.
    text.replaceWithText ("not a sound file");

    // Each file must fail in both paths: missing, not audio, one channel, 4.9 s (shorter than the
    // 5.5 s good case), and 96 kHz, which QualityCycle rejects as rateTooHigh.
    const juce::File cases[] = {
        documents().getChildFile ("missing.wav"),
        text,
        writeRoomWav ("mono.wav", {}, 48000.0, 6.0, 1),
        writeRoomWav ("short.wav", {}, 48000.0, 4.9),
        writeRoomWav ("fast.wav", {}, 96000.0, 6.0),
    };

    for (const auto& f : cases)
    {
        juce::String error;
        EXPECT_FALSE (audio::checkRecording (f, error).has_value()) << f.getFileName();
        EXPECT_TRUE (error.isNotEmpty());

        EXPECT_TRUE (test::refusedInOneLine (runTool ({ f.getFullPathName() }), "check-audio")) << f.getFileName();
    }

    // No file argument and two file arguments are refused the same way.
    EXPECT_TRUE (test::refusedInOneLine (runTool ({}), "check-audio"));
    EXPECT_TRUE (test::refusedInOneLine (runTool ({ "a.wav", "b.wav" }), "check-audio"));
}
