#include "RecordingHeader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <optional>

namespace ormalix::audio
{
namespace
{
constexpr int bytesPerFrame = 4;
constexpr int riffSizeAt = 4;

juce::uint32 read32 (const juce::MemoryBlock& b, size_t at)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (b.getData()) + at);
}

void write32 (juce::MemoryBlock& b, size_t at, juce::uint32 v)
{
    const auto le = juce::ByteOrder::swapIfBigEndian (v);
    b.copyFrom (&le, (int) at, 4);
}

bool tagAt (const juce::MemoryBlock& b, size_t at, const char* tag)
{
    return at + 4 <= b.getSize() && std::memcmp (static_cast<const char*> (b.getData()) + at, tag, 4) == 0;
}

// The size of everything before the samples, and where the data chunk's size field is: the
// chunks walked from RIFF/WAVE to "data". Nothing when the bytes are no such header.
struct Layout
{
    size_t headerBytes = 0;
    size_t dataSizeAt = 0;
};

std::optional<Layout> layoutOf (const juce::MemoryBlock& b)
{
    if (! tagAt (b, 0, "RIFF") || ! tagAt (b, 8, "WAVE"))
        return std::nullopt;

    for (size_t at = 12; at + 8 <= b.getSize();)
    {
        if (tagAt (b, at, "data"))
            return Layout { at + 8, at + 4 };
        const auto size = (size_t) read32 (b, at + 4);
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

// What the framework's writer puts at the start of a file before any samples.
juce::MemoryBlock writerHeader (double sampleRate)
{
    juce::MemoryBlock block;
    juce::WavAudioFormat wav;
    auto* out = new juce::MemoryOutputStream (block, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out, sampleRate, juce::AudioChannelSet::stereo(),
                                                                          16, {}, 0));
    if (writer == nullptr)
    {
        delete out;
        return {};
    }
    writer.reset();   // the writer owned the stream, which wrote into `block`
    return block;
}

// `header` with its two sizes set for `dataBytes` of samples.
void setSizes (juce::MemoryBlock& header, const Layout& layout, juce::uint32 dataBytes)
{
    write32 (header, riffSizeAt, (juce::uint32) (layout.headerBytes - 8) + dataBytes);
    write32 (header, layout.dataSizeAt, dataBytes);
}
} // namespace

juce::MemoryBlock recordingHeader (double sampleRate, juce::uint32 dataBytes)
{
    auto header = writerHeader (sampleRate);
    if (const auto layout = layoutOf (header))
        setSizes (header, *layout, dataBytes);
    return header;
}

bool sealRecording (const juce::File& wav, double sampleRate)
{
    const auto size = wav.getSize();
    if (! wav.existsAsFile() || ! (sampleRate > 0.0))
        return false;

    const auto template_ = writerHeader (sampleRate);
    const auto writers = layoutOf (template_);
    if (! writers.has_value())
        return false;

    juce::MemoryBlock present;
    {
        juce::FileInputStream in (wav);
        if (in.openedOk())
            in.readIntoMemoryBlock (present, (ssize_t) template_.getSize() + 4096);
    }

    // The file's own layout where its chunks survive; else the writer's, if every byte that is
    // left of the header (sizes and zeroed bytes aside) is the writer's.
    juce::MemoryBlock header;
    auto layout = layoutOf (present);
    if (layout.has_value() && layout->headerBytes <= (size_t) size)
    {
        header.append (present.getData(), layout->headerBytes);
    }
    else
    {
        layout = writers;
        const auto n = std::min (present.getSize(), template_.getSize());
        for (size_t i = 0; i < n; ++i)
        {
            const bool sizeField = (i >= riffSizeAt && i < riffSizeAt + 4) || (i >= writers->dataSizeAt && i < writers->dataSizeAt + 4);
            if (! sizeField && present[i] != 0 && present[i] != template_[i])
                return false;
        }
        header = template_;
    }

    const auto headerBytes = (juce::int64) layout->headerBytes;
    const auto dataBytes64 = juce::jmax ((juce::int64) 0, size - headerBytes) / bytesPerFrame * bytesPerFrame;
    // Past 4 GB the framework writes an RF64 header, which this layout cannot express.
    if (dataBytes64 > (juce::int64) 0xffffffffLL - headerBytes)
        return false;
    const auto dataBytes = (juce::uint32) dataBytes64;
    setSizes (header, *layout, dataBytes);

    const auto wantedSize = headerBytes + dataBytes;
    if (juce::MemoryBlock (present.getData(), std::min (present.getSize(), header.getSize())) == header && size == wantedSize)
        return true;

    juce::FileOutputStream out (wav, (size_t) headerBytes);
    if (! out.openedOk() || ! out.setPosition (0) || ! out.write (header.getData(), header.getSize()))
        return false;
    out.flush();
    if (! out.setPosition (wantedSize) || out.truncate().failed() || out.getStatus().failed())
        return false;
    return true;
}
} // namespace ormalix::audio
