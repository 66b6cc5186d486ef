#pragma once

#include <juce_core/juce_core.h>

namespace ormalix::audio
{
// The recorder's files: 16-bit stereo PCM behind a 104-byte header (RIFF, the framework's
// 52-byte JUNK pad, fmt, data), as the framework writes it for that format.
constexpr int recordingHeaderBytes = 104;

juce::MemoryBlock recordingHeader (double sampleRate, juce::uint32 dataBytes);

// Makes a finished recording's header name exactly the whole frames that reached the disk,
// and drops a trailing partial frame. After a full disk the framework's header counts frames
// that never reached the file, and its attempt to rewrite the header on a failed stream can
// zero the header's first bytes; a file that is already right is left untouched. Returns true
// when the file is right afterwards.
bool sealRecording (const juce::File& wav, double sampleRate);
} // namespace ormalix::audio
