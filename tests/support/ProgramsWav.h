#pragma once

#include "support/LittleEndian.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstring>

namespace ormalix::test
{
// What the program's recordings look like on disk: 16-bit stereo at 48 kHz, the header's sizes
// matching the whole frames that follow, and a duration between the bounds (seconds).
inline void expectProgramsWav (const juce::File& wav, double minSeconds, double maxSeconds = 1.0e9)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (wav.loadFileAsData (bytes)) << wav.getFullPathName();
    ASSERT_GE (bytes.getSize(), 104u);
    EXPECT_EQ (fourCC (bytes, 0), "RIFF");
    EXPECT_EQ (le32 (bytes, 4), bytes.getSize() - 8);
    EXPECT_EQ (fourCC (bytes, 8), "WAVE");
    const auto* start = static_cast<const char*> (bytes.getData());
    const auto* found = static_cast<const char*> (memmem (start, 96, "fmt ", 4));
    ASSERT_NE (found, nullptr);
    const auto fmt = (size_t) (found - start);
    EXPECT_EQ (le16 (bytes, fmt + 8), 1);        // PCM
    EXPECT_EQ (le16 (bytes, fmt + 10), 2);       // stereo
    EXPECT_EQ (le32 (bytes, fmt + 12), 48000u);
    EXPECT_EQ (le32 (bytes, fmt + 16), 192000u); // bytes of samples per second
    EXPECT_EQ (le16 (bytes, fmt + 20), 4);
    EXPECT_EQ (le16 (bytes, fmt + 22), 16);
    EXPECT_EQ (fourCC (bytes, 96), "data");
    const auto dataBytes = le32 (bytes, 100);
    EXPECT_EQ (dataBytes, bytes.getSize() - 104);
    EXPECT_EQ (dataBytes % 4, 0u);
    EXPECT_GE (dataBytes / 192000.0, minSeconds) << wav.getFullPathName();
    EXPECT_LE (dataBytes / 192000.0, maxSeconds) << wav.getFullPathName();
}
} // namespace ormalix::test
