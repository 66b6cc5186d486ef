#include "Preview.h"

#include "BinauralRenderer.h"
#include "FftResample.h"
#include "HrirLookup.h"
#include "PinkBursts.h"
#include "PreviewPath.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace ormalix::listen
{
namespace
{
int pathSamples() { return (int) std::lround (PreviewPath::totalSeconds * Preview::rateHz); }

// The preview through one set. A set measured at a lower rate is heard at its own rate and
// the result resampled: libmysofa's resampling of every response in the set costs several
// times the whole rendering. Higher rates are left to libmysofa, which filters before it
// drops samples.
juce::AudioBuffer<float> renderThrough (const juce::File& sofa, const std::vector<float>& sound, juce::String& error)
{
    const double fileRate = HrirLookup::fileRateHz (sofa);
    const double rate = fileRate > 0.0 && fileRate < Preview::rateHz ? fileRate : Preview::rateHz;
    const auto set = HrirLookup::open (sofa, rate, error);
    if (set == nullptr)
        return {};
    if (rate == Preview::rateHz)
        return BinauralRenderer::render (*set, sound, PreviewPath::directionAt);

    // A duration that is no whole number of samples at the set's rate is stretched by less
    // than a sample.
    const auto n = (int) sound.size();
    const auto input = FftResample::mono (sound.data(), n, (int) std::lround (n * rate / Preview::rateHz));
    const auto atSetRate = BinauralRenderer::render (*set, input, PreviewPath::directionAt);
    juce::AudioBuffer<float> out (2, n);
    FftResample::stereo (atSetRate.getReadPointer (0), atSetRate.getReadPointer (1), atSetRate.getNumSamples(),
                         out.getWritePointer (0), out.getWritePointer (1), n);
    return out;
}
} // namespace

std::vector<float> Preview::defaultSound() { return PinkBursts::make (rateHz, PreviewPath::totalSeconds); }

std::optional<std::vector<float>> Preview::loadSound (const juce::File& file, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "no file '" + file.getFullPathName() + "'";
        return std::nullopt;
    }
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->sampleRate <= 0.0 || reader->numChannels < 1)
    {
        error = "'" + file.getFileName() + "' is not an audio file this program reads";
        return std::nullopt;
    }
    const double seconds = (double) reader->lengthInSamples / reader->sampleRate;
    if (reader->lengthInSamples <= 0)
    {
        error = "'" + file.getFileName() + "' holds no sound";
        return std::nullopt;
    }
    if (seconds > longestSoundSeconds)
    {
        error = "'" + file.getFileName() + "' lasts " + juce::String (seconds / 60.0, 1) + " minutes; at most "
                + juce::String ((int) (longestSoundSeconds / 60.0)) + " are taken";
        return std::nullopt;
    }

    // Only what the path needs is read and resampled: at most its length, looped when shorter.
    const double ratio = reader->sampleRate / rateHz;
    const auto wanted = (juce::int64) std::ceil (pathSamples() * ratio);
    const int length = (int) std::min (reader->lengthInSamples, wanted);
    juce::AudioBuffer<float> source (1, length);
    if (! reader->read (&source, 0, length, 0, true, false))
    {
        error = "'" + file.getFileName() + "' cannot be read to its end";
        return std::nullopt;
    }

    std::vector<float> native (source.getReadPointer (0), source.getReadPointer (0) + length);
    // Taken as a loop, as it is heard when shorter than the path.
    const auto atRate = std::abs (ratio - 1.0) < 1e-9 ? native
                                                      : FftResample::mono (native.data(), length, (int) std::lround (length / ratio));
    for (auto v : atRate)
        if (! std::isfinite (v))
        {
            error = "'" + file.getFileName() + "' holds samples that are not numbers";
            return std::nullopt;
        }
    if (atRate.empty())
    {
        error = "'" + file.getFileName() + "' is too short to hear";
        return std::nullopt;
    }

    // 10-ms fades at the ends, and at each repetition's ends when it loops: a loop's end seldom
    // meets its start, and the step would be heard as a click.
    std::vector<float> sound ((size_t) pathSamples());
    const size_t period = atRate.size();
    const auto fade = (size_t) (0.01 * rateHz);
    // Raised-cosine, so that the fades bend the sound no more than it bends itself.
    const auto fadeGain = [fade] (size_t fromEdge)
    {
        return fromEdge >= fade ? 1.0f : (float) (0.5 - 0.5 * std::cos (3.14159265358979323846 * (double) fromEdge / (double) fade));
    };
    for (size_t i = 0; i < sound.size(); ++i)
    {
        const size_t inPeriod = i % period;
        float gain = fadeGain (std::min (i, sound.size() - 1 - i));
        if (period < sound.size())
            gain *= fadeGain (std::min (inPeriod, period - 1 - inPeriod));
        sound[i] = gain * atRate[inPeriod];
    }
    return sound;
}

juce::AudioBuffer<float> Preview::render (const juce::File& hrtf, const std::vector<float>& sound,
                                          const std::optional<juce::File>& compare, juce::String& error)
{
    const auto first = renderThrough (hrtf, sound, error);
    if (first.getNumSamples() == 0 || ! compare)
        return first;
    const auto second = renderThrough (*compare, sound, error);
    if (second.getNumSamples() == 0)
        return {};
    const int gap = (int) std::lround (gapSeconds * rateHz);
    juce::AudioBuffer<float> both (2, first.getNumSamples() + gap + second.getNumSamples());
    both.clear();
    for (int c = 0; c < 2; ++c)
    {
        both.copyFrom (c, 0, first, c, 0, first.getNumSamples());
        both.copyFrom (c, first.getNumSamples() + gap, second, c, 0, second.getNumSamples());
    }
    return both;
}

void Preview::normalisePeak (juce::AudioBuffer<float>& buffer, float dbfs)
{
    const float peak = buffer.getMagnitude (0, buffer.getNumSamples());
    if (peak > 0.0f)
        buffer.applyGain (juce::Decibels::decibelsToGain (dbfs) / peak);
}

juce::String writeFloatWav (const juce::AudioBuffer<float>& buffer, double rateHz, const juce::File& target)
{
    if (! target.getParentDirectory().isDirectory())
        return "no folder '" + target.getParentDirectory().getFullPathName() + "' to write into";
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        std::unique_ptr<juce::OutputStream> stream (temporary.getFile().createOutputStream());
        if (stream == nullptr)
            return "cannot write into '" + target.getParentDirectory().getFullPathName() + "'";
        juce::WavAudioFormat wav;
        // 32 bits are written as IEEE float.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), rateHz, (unsigned) buffer.getNumChannels(), 32, {}, 0));
        if (writer == nullptr)
            return "cannot write a WAV file of " + juce::String (buffer.getNumChannels()) + " channels";
        stream.release();   // the writer owns it now
        if (! writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()) || ! writer->flush())
            return "cannot write '" + target.getFullPathName() + "' (disk full?)";
    }
    if (! temporary.overwriteTargetFileWithTemporary())
        return "cannot move the finished file to '" + target.getFullPathName() + "'";
    return {};
}
} // namespace ormalix::listen
