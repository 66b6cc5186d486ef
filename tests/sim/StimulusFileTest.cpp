/*
 * Checks the stimulus WAV that the make-stimulus tool and writeStimulusFile produce. One test
 * checks its samples against the chirp model, one plays a period of it through a simulated room
 * and runs the recording check on the result, and one checks that bad arguments are refused. Files
 * go to the documents folder and are read back with readWav.
 */
#include <gtest/gtest.h>

#include "SimTestSupport.h"
#include "audio/RecordingCheck.h"
#include "tools/sim/SimulatedRoom.h"
#include "tools/sim/StimulusFile.h"

using namespace ormalix;
using namespace ormalix::test;

namespace
{
// Every file these tests write or expect goes here, so the last test can count this folder's
// children.
juce::File documents() { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory); }
} // namespace

TEST (StimulusFile, ChirpsMatchTheModelAtTheGivenPeriod)
{
    for (double period : { 0.1, 0.25, 1.0 })
    {
        SCOPED_TRACE (testing::Message() << "period " << period);
        const auto file = documents().getChildFile ("stimulus.wav");
        const auto run = runOrmalixTool ({ "make-stimulus", "--period", juce::String (period), "--minutes", "1",
                                           file.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        juce::AudioBuffer<float> samples;
        double rate = 0.0;
        ASSERT_TRUE (readWav (file, samples, rate));
        ASSERT_EQ (rate, 48000.0);
        ASSERT_EQ (samples.getNumChannels(), 2);
        ASSERT_EQ (samples.getNumSamples(), 60 * 48000);

        // A few seconds of silence, then the chirp of the model every period, -3 dBFS at its peak.
        const int lead = 5 * 48000, P = (int) std::lround (period * 48000.0);
        const double peak = std::pow (10.0, -3.0 / 20.0), lsb = 1.0 / 32768.0;
        double worst = 0.0, top = 0.0;
        for (int n = 0; n < samples.getNumSamples(); ++n)
        {
            double expected = 0.0;
            // Outside a chirp, including the whole five-second lead, the expected sample is zero.
            if (n >= lead && (n - lead) % P < audio::ChirpModel::chirpLength)
                expected = peak * audio::ChirpModel::chirpAt (((n - lead) % P) / 48000.0);
            for (int c = 0; c < 2; ++c)
                worst = std::max (worst, std::abs (samples.getSample (c, n) - expected));
            // The peak is taken from channel 0 only, because the loop above already holds both
            // channels to the same expected value.
            top = std::max (top, (double) std::abs (samples.getSample (0, n)));
        }
        // Any sample may be off by at most one step of 1/32768, with 1% slack.
        EXPECT_LE (worst, lsb * 1.01);
        EXPECT_NEAR (20.0 * std::log10 (top), -3.0, 0.05);
        // The file is deleted each pass, so the next period starts without one.
        file.deleteFile();
    }
}

TEST (StimulusFile, StepThreeCheckPassesOnARoomPlayingIt)
{
    const auto file = documents().getChildFile ("stimulus.wav");
    sim::StimulusOptions options;
    options.minutes = 1.0;
    juce::String error;
    ASSERT_TRUE (sim::writeStimulusFile (file, options, error)) << error;

    juce::AudioBuffer<float> samples;
    double rate = 0.0;
    ASSERT_TRUE (readWav (file, samples, rate));
    auto period = std::make_shared<std::vector<float>>();
    for (int n = 0; n < options.periodFrames(); ++n)
        period->push_back (samples.getSample (0, options.leadFrames() + 3 * options.periodFrames() + n));

    sim::SimulatedRoomSettings room;
    room.playedPeriod = period;
    room.colouring = true;
    sim::SimulatedRoom r (room, 48000.0);
    const auto recording = documents().getChildFile ("room.wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (recording), 48000.0, 2, 16, {}, 0));
        juce::AudioBuffer<float> buffer (2, 6 * 48000);
        r.render (buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples());
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
    const auto report = audio::checkRecording (recording, error);
    ASSERT_TRUE (report.has_value()) << error;
    // The test asks for verdict rule 5 exactly; the message is printed when it differs.
    EXPECT_EQ (report->verdict.rule, 5) << report->verdict.message;
}

TEST (StimulusFile, ToolRefusesBadInputAndLeavesNothing)
{
    const auto file = documents().getChildFile ("bad.wav");
    for (auto args : { juce::StringArray { "make-stimulus", "--period", "1.5", file.getFullPathName() },
                       juce::StringArray { "make-stimulus", "--minutes", "x", file.getFullPathName() },
                       juce::StringArray { "make-stimulus" },
                       juce::StringArray { "make-stimulus", "/nonexistent-folder/s.wav" } })
    {
        EXPECT_TRUE (refusedInOneLine (runOrmalixTool (args), "make-stimulus")) << args.joinIntoString (" ");
    }
    EXPECT_FALSE (file.exists());
    // This asks that the folder hold nothing at all, not merely that bad.wav is absent.
    EXPECT_EQ (documents().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}
