#include "RecordingHeader.h"

namespace ormalix::audio
{
namespace
{
constexpr int channels = 2;
constexpr int bytesPerFrame = 4;
constexpr juce::uint32 junkBytes = 52;

void put32 (juce::MemoryOutputStream& out, juce::uint32 v) { out.writeInt ((int) v); }
void putTag (juce::MemoryOutputStream& out, const char* tag) { out.write (tag, 4); }
} // namespace

juce::MemoryBlock recordingHeader (double sampleRate, juce::uint32 dataBytes)
{
    juce::MemoryOutputStream out;
    const auto rate = (juce::uint32) sampleRate;
    putTag (out, "RIFF");
    put32 (out, (juce::uint32) recordingHeaderBytes - 8 + dataBytes);
    putTag (out, "WAVE");
    putTag (out, "JUNK");
    put32 (out, junkBytes);
    out.writeRepeatedByte (0, junkBytes);
    putTag (out, "fmt ");
    put32 (out, 16);
    out.writeShort (1); // PCM
    out.writeShort ((short) channels);
    put32 (out, rate);
    put32 (out, rate * bytesPerFrame);
    out.writeShort ((short) bytesPerFrame);
    out.writeShort (16);
    putTag (out, "data");
    put32 (out, dataBytes);
    jassert (out.getDataSize() == (size_t) recordingHeaderBytes);
    return out.getMemoryBlock();
}

bool sealRecording (const juce::File& wav, double sampleRate)
{
    const auto size = wav.getSize();
    if (! wav.existsAsFile() || ! (sampleRate > 0.0))
        return false;

    const auto dataBytes64 = juce::jmax ((juce::int64) 0, size - recordingHeaderBytes) / bytesPerFrame * bytesPerFrame;
    // Past 4 GB the framework writes an RF64 header, which this layout cannot express.
    if (dataBytes64 > (juce::int64) 0xffffffffLL - recordingHeaderBytes)
        return false;
    const auto dataBytes = (juce::uint32) dataBytes64;
    const auto header = recordingHeader (sampleRate, dataBytes);

    juce::MemoryBlock present;
    {
        juce::FileInputStream in (wav);
        if (in.openedOk())
            in.readIntoMemoryBlock (present, recordingHeaderBytes);
    }
    const auto wantedSize = (juce::int64) recordingHeaderBytes + dataBytes;
    if (present == header && size == wantedSize)
        return true;

    juce::FileOutputStream out (wav, recordingHeaderBytes);
    if (! out.openedOk() || ! out.setPosition (0) || ! out.write (header.getData(), header.getSize()))
        return false;
    out.flush();
    if (! out.setPosition (wantedSize) || out.truncate().failed() || out.getStatus().failed())
        return false;
    return true;
}
} // namespace ormalix::audio
