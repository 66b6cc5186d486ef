#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace ormalix::test
{
struct ReadWav
{
    juce::AudioBuffer<float> samples;
    double rateHz = 0.0;
    unsigned bits = 0;
    bool isFloat = false;
};

// A WAV file as the framework's reader finds it; no channels when it cannot be read.
inline ReadWav readWav (const juce::File& file)
{
    ReadWav wav;
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr)
        return wav;
    wav.rateHz = reader->sampleRate;
    wav.bits = reader->bitsPerSample;
    wav.isFloat = reader->usesFloatingPointData;
    wav.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&wav.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    return wav;
}

// Writes a mono or multi-channel 16-bit WAV.
inline bool writeTestWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rateHz)
{
    file.deleteFile();
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (file.createOutputStream().release(), rateHz, (unsigned) buffer.getNumChannels(), 16, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// Level in dB of one channel over [start, end) samples.
inline double levelDb (const juce::AudioBuffer<float>& b, int channel, int start, int end)
{
    start = std::max (0, start);
    end = std::min (b.getNumSamples(), end);
    double sum = 1e-30;
    for (int i = start; i < end; ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);
    return 10.0 * std::log10 (sum / std::max (1, end - start));
}

// How much later the right ear hears than the left over [start, end), in microseconds: the lag
// of the largest cross-correlation within a millisecond and a half.
inline double rightLagUs (const juce::AudioBuffer<float>& b, double rateHz, int start, int end)
{
    start = std::max (0, start);
    end = std::min (b.getNumSamples(), end);
    const int maxLag = (int) (0.0015 * rateHz);
    double best = -1e300;
    int bestLag = 0;
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (int i = std::max (start, start - lag); i < std::min (end, end - lag); ++i)
            sum += (double) b.getSample (0, i) * b.getSample (1, i + lag);
        if (sum > best)
        {
            best = sum;
            bestLag = lag;
        }
    }
    return bestLag * 1e6 / rateHz;
}

// Correlation at lag 0 over the shorter of the two.
inline double correlation (const float* a, const float* b, int n)
{
    double ab = 0.0, aa = 1e-30, bb = 1e-30;
    for (int i = 0; i < n; ++i)
    {
        ab += (double) a[i] * b[i];
        aa += (double) a[i] * a[i];
        bb += (double) b[i] * b[i];
    }
    return ab / std::sqrt (aa * bb);
}
} // namespace ormalix::test
