// The player's audio callback: the sound block by block into the first two outputs, silence
// after its end and in any further output, its end said, and no allocation on the way.
#include <gtest/gtest.h>

#include "audio/AllocationCounter.h"
#include "wizard/PreviewPlayer.h"

#include <vector>

TEST (PreviewPlayer, PlaysTheSoundOnceIntoTheFirstTwoOutputs)
{
    if (! ormalix::test::allocationsAreCounted)
        GTEST_SKIP() << "allocations are not counted in this build";

    juce::AudioBuffer<float> sound (2, 1000);
    for (int i = 0; i < 1000; ++i)
    {
        sound.setSample (0, i, 0.001f * (float) (i + 1));
        sound.setSample (1, i, -0.001f * (float) (i + 1));
    }

    // Outputs the device gives: one (left only), two, three (the third silent).
    for (int outputs : { 1, 2, 3 })
    {
        PreviewPlayer player;
        player.prepare (&sound);
        std::vector<std::vector<float>> channels ((size_t) outputs, std::vector<float> (256, 9.0f));
        std::vector<float*> pointers;
        for (auto& c : channels)
            pointers.push_back (c.data());
        std::vector<std::vector<float>> heard ((size_t) outputs);

        for (int block = 0; block < 5; ++block)   // 1280 frames: the sound and 280 after it
        {
            long allocations = 0;
            {
                ormalix::test::CountAllocations count;
                player.audioDeviceIOCallbackWithContext (nullptr, 0, pointers.data(), outputs, 256, {});
                allocations = count.count();
            }
            EXPECT_EQ (allocations, 0);
            EXPECT_EQ (player.hasEnded(), block >= 3) << block;
            for (int c = 0; c < outputs; ++c)
                heard[(size_t) c].insert (heard[(size_t) c].end(), channels[(size_t) c].begin(), channels[(size_t) c].end());
        }
        EXPECT_EQ (player.position(), 1000);
        for (int c = 0; c < outputs; ++c)
            for (int i = 0; i < 1280; ++i)
            {
                const float expected = c < 2 && i < 1000 ? sound.getSample (c, i) : 0.0f;
                ASSERT_EQ (heard[(size_t) c][(size_t) i], expected) << outputs << " outputs, channel " << c << ", frame " << i;
            }
    }
}
