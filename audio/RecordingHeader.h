#pragma once

#include <juce_core/juce_core.h>

namespace ormalix::audio
{
// The header the framework's WAV writer puts at the start of a recording (16-bit stereo PCM at
// `sampleRate`), with its two size fields naming `dataBytes` of samples.
juce::MemoryBlock recordingHeader (double sampleRate, juce::uint32 dataBytes);

// Makes a finished recording's header name exactly the whole frames that reached the disk,
// and drops a trailing partial frame. After a full disk the framework's header counts frames
// that never reached the file, and its attempt to rewrite the header on a failed stream can
// zero the header's first bytes. Only the RIFF and data sizes are written: the layout is the
// file's own where its chunks can still be walked, else the writer's; a file whose surviving
// header bytes match neither is left alone, and so is one that is already right. Returns true
// when the file is right afterwards.
bool sealRecording (const juce::File& wav, double sampleRate);
} // namespace ormalix::audio
