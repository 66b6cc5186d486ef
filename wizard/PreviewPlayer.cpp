/*
 * Copies one prepared buffer into the device's output blocks until its frames run out. prepare
 * resets the position and end flag; each callback advances the position by what it copied and
 * raises the flag at the end, for hasEnded and position to read from other threads.
 */
#include "PreviewPlayer.h"

#include <algorithm>

void PreviewPlayer::prepare (const juce::AudioBuffer<float>* sound)
{
    playing = sound;
    frame.store (0, std::memory_order_release);
    ended.store (sound == nullptr, std::memory_order_release);
}

void PreviewPlayer::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputChannelData,
                                                      int numOutputChannels, int numSamples,
                                                      const juce::AudioIODeviceCallbackContext&)
{
    const int start = frame.load (std::memory_order_acquire);
    const int length = playing != nullptr ? playing->getNumSamples() : 0;
    // The count is what is left of the sound, capped at the block: with 1000 frames, start 900 and
    // a 512-frame block, 100 are copied and 412 zeroed.
    const int count = juce::jlimit (0, std::max (0, numSamples), length - start);
    for (int c = 0; c < numOutputChannels; ++c)
    {
        float* out = outputChannelData[c];
        if (out == nullptr)
            continue;
        // A third output and beyond stay silent; a single one gets the left ear.
        if (count > 0 && c < 2)
            std::copy_n (playing->getReadPointer (std::min (c, playing->getNumChannels() - 1), start), count, out);
        std::fill (out + std::max (0, c < 2 ? count : 0), out + std::max (0, numSamples), 0.0f);
    }
    frame.store (start + count, std::memory_order_release);
    if (start + count >= length)
        ended.store (true, std::memory_order_release);
}
