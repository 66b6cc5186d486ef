#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>

namespace ormalix::test
{
// The frames the framework's own WAV reader finds in a file, or -1 when it cannot open it.
inline int64_t framesTheFrameworkReads (const juce::File& wav)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::FileInputStream (wav), true));
    return reader == nullptr ? -1 : reader->lengthInSamples;
}
} // namespace ormalix::test
