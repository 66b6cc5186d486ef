/*
 * Runs the quality check offline on a WAV file, cycle by cycle. It validates the file, reads
 * consecutive blocks, and analyses each block with one QualityCycle. Each result is folded into
 * one QualityCheckState, and a snapshot of the state is kept after every cycle. The finished state
 * then yields the verdict, the room findings and the advice, and formatReport writes all of it out
 * as text.
 */
#include "RecordingCheck.h"

#include "AudioGlobals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace ormalix::audio
{
std::optional<RecordingCheckReport> checkRecording (const juce::File& wavFile, juce::String& error)
{
    if (! wavFile.existsAsFile())
    {
        error = "no such file: " + wavFile.getFullPathName();
        return std::nullopt;
    }

    juce::WavAudioFormat wav;
    // With deleteStreamIfOpeningFails set to true, the reader takes over the released stream and
    // deletes it itself if opening fails.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (wavFile.createInputStream().release(), true));
    if (reader == nullptr)
    {
        error = "not a readable WAV file: " + wavFile.getFileName();
        return std::nullopt;
    }

    RecordingCheckReport report;
    report.sampleRate = reader->sampleRate;
    report.frames = reader->lengthInSamples;

    if (reader->numChannels != 2)
    {
        error = "expected a stereo file, found " + juce::String (reader->numChannels) + " channel(s)";
        return std::nullopt;
    }
    // Checking the rate here means every cycle below is analysed, instead of each one being
    // reported as rateTooHigh.
    if (! QualityCycle::rateFits (report.sampleRate))
    {
        error = "cannot analyse at a sample rate of " + juce::String (report.sampleRate) + " Hz";
        return std::nullopt;
    }

    const juce::int64 needed = (juce::int64) QualityCheckState::cyclesPerCheck * analysisBlockLength;
    if (report.frames < needed)
    {
        error = "too short: " + juce::String (report.frames) + " frames, the check needs " + juce::String (needed);
        return std::nullopt;
    }

    QualityCycle cycle;
    QualityCheckState state;
    // cycleCount starts at cyclesPerCheck, which means no check is running; resetting it makes the
    // cycles count from 0.
    state.resetStatistics();

    juce::AudioBuffer<float> buffer (2, analysisBlockLength);
    Eigen::MatrixXd block (2, analysisBlockLength);

    for (int b = 0; b < QualityCheckState::cyclesPerCheck; ++b)
    {
        // Block b starts at frame b × analysisBlockLength; the two true flags read both the left
        // and the right channel.
        if (! reader->read (&buffer, 0, analysisBlockLength, (juce::int64) b * analysisBlockLength, true, true))
        {
            error = "could not read block " + juce::String (b + 1);
            return std::nullopt;
        }

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < analysisBlockLength; ++i)
                block (c, i) = (double) buffer.getSample (c, i);

        // Order matters here: directSound cuts from the impulse responses and rate that this
        // analyse call just left in cycle, so it must run before the next block is analysed.
        const auto result = cycle.analyse (block, report.sampleRate);
        state.addCycle (result);
        state.addDirectSound (cycle.directSound (result), report.sampleRate);
        report.cycles.push_back (result);
        // The state is copied after every cycle, so the report can show how the mean of d
        // developed over the check.
        report.stateAfterCycle.push_back (state);
    }

    report.state = state;
    report.verdict = chooseVerdict (state);
    report.room = findRoom (state);
    report.advice = roomAdvice (report.room, report.verdict);
    return report;
}

juce::String formatReport (const RecordingCheckReport& report)
{
    juce::String text;
    text << "sample rate " << juce::String (report.sampleRate, 0) << " Hz, " << juce::String (report.frames)
         << " frames\n";

    auto f = [] (double v, int decimals) { return juce::String (v, decimals); };

    // cycles and stateAfterCycle are filled together, one entry per block, so the same index pairs
    // each cycle with the state it produced.
    for (size_t i = 0; i < report.cycles.size(); ++i)
    {
        const auto& c = report.cycles[i];
        const auto& s = report.stateAfterCycle[i];
        text << "cycle " << (int) i + 1 << ": levels L " << f (c.levelLeft, 5) << " R " << f (c.levelRight, 5)
             << "; peak search H " << c.H << " (column " << c.S + c.H << ", W " << c.W << ", S " << c.S << ", "
             << (c.firstChannel == 0 ? "left" : "right") << " first)"
             << "; ir peaks first " << f (c.irPeakFirst, 3) << " at " << c.irPeakIndexFirst
             << ", second " << f (c.irPeakSecond, 3) << " at " << c.irPeakIndexSecond
             << "; d " << f (c.d, 2) << " dB; meanSnrDb " << f (s.meanSnrDb, 2)
             << "; snr meters L " << f (c.snrLeft, 2) << " R " << f (c.snrRight, 2) << "\n";
    }

    text << "room: reflection-free " << (report.room.measured ? f (report.room.reflectionFreeMs, 2) + " ms" : juce::String ("unmeasured"))
         << (report.room.reflectionFound ? "" : " (no reflection found)")
         << "; harmonic distortion " << (report.room.distortionMeasured ? f (report.room.distortionPercent, 1) + " %" : juce::String ("unmeasured"))
         << "\n";
    if (report.advice.isNotEmpty())
        text << report.advice << "\n";
    text << report.verdict.message.substring (0, 250);
    return text;
}
} // namespace ormalix::audio
