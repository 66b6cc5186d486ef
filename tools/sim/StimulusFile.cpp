/*
 * Computes the stimulus directly from the frame number and streams it, one second at a time, into
 * a 16-bit stereo WAV. The file is written under a hidden temporary name beside the target and
 * renamed over the target only after its size shows that every frame reached the disk. Any failure
 * deletes the temporary file, so the target is either left untouched or replaced whole.
 */
#include "StimulusFile.h"

#include "audio/ChirpModel.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <vector>

namespace ormalix::sim
{
// At the defaults this gives 57,600,000 frames in all, 12000 per period and 240000 of lead.
int64_t StimulusOptions::totalFrames() const { return (int64_t) std::llround (minutes * 60.0 * sampleRate); }
int StimulusOptions::periodFrames() const { return (int) std::lround (period * sampleRate); }
int StimulusOptions::leadFrames() const { return (int) std::lround (leadSeconds * sampleRate); }

float stimulusSample (const StimulusOptions& options, int64_t frame)
{
    using ormalix::audio::ChirpModel;
    const int64_t sinceLead = frame - options.leadFrames();
    if (sinceLead < 0)
        return 0.0f;
    // periodFrames must be positive, since it is the modulus. At the defaults, frame 252001 is
    // 12001 past the lead, so n is 1, the chirp's second sample.
    const auto n = (int) (sinceLead % options.periodFrames());
    return n < ChirpModel::chirpLength ? (float) (StimulusOptions::peak * ChirpModel::chirpAt (n / ChirpModel::modelRate)) : 0.0f;
}

bool writeStimulusFile (const juce::File& target, const StimulusOptions& options, juce::String& error)
{
    // A hidden sibling, so a half-written file never carries the target's name; any leftover from
    // an earlier run is deleted first.
    const auto temporary = target.getSiblingFile ("." + target.getFileName() + ".partial");
    temporary.deleteFile();

    auto fail = [&] (const juce::String& why)
    {
        temporary.deleteFile();
        error = why;
        return false;
    };

    {
        auto stream = std::make_unique<juce::FileOutputStream> (temporary);
        if (stream->failedToOpen())
            return fail ("cannot write '" + target.getFullPathName() + "'");

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), StimulusOptions::sampleRate,
                                                                              juce::AudioChannelSet::stereo(), 16, {}, 0));
        if (writer == nullptr)
            return fail ("cannot write a WAV file to '" + target.getFullPathName() + "'");
        // Released only once the writer exists: from then on the writer owns and closes the
        // stream, while on failure the unique_ptr still deletes it.
        stream.release();

        // One period is built once; the file is that period over and over after the lead.
        constexpr int chunk = 48000;
        std::vector<float> samples (chunk);
        // Both channel pointers share one buffer, which makes the two channels identical.
        const float* channels[2] = { samples.data(), samples.data() };
        const auto total = options.totalFrames();
        for (int64_t start = 0; start < total; start += chunk)
        {
            const int n = (int) std::min<int64_t> (chunk, total - start);
            for (int i = 0; i < n; ++i)
                samples[(size_t) i] = stimulusSample (options, start + i);
            if (! writer->writeFromFloatArrays (channels, 2, n))
                return fail ("the disk is full or failed while writing '" + target.getFullPathName() + "'");
        }

        if (! writer->flush())
            return fail ("the disk is full or failed while writing '" + target.getFullPathName() + "'");
    }

    // The writer has gone out of scope above, finishing the file. The size must reach a 44-byte
    // header plus 4 bytes a frame (two 16-bit channels), 230,400,044 bytes at the defaults.
    if (temporary.getSize() < 44 + options.totalFrames() * 4)
        return fail ("the disk is full or failed while writing '" + target.getFullPathName() + "'");
    if (! temporary.moveFileTo (target))
        return fail ("cannot replace '" + target.getFullPathName() + "'");
    return true;
}
} // namespace ormalix::sim
