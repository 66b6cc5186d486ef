#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

// Plays one stereo sound once through whatever device it is added to as a callback. The sound
// is handed over on the message thread while the player is not attached to a device; the
// audio callback only copies from it (no allocation, no lock) and says when it has ended.
class PreviewPlayer : public juce::AudioIODeviceCallback
{
public:
    // `sound` (channel 0 left) must stay alive and unchanged until the player is removed from
    // its device. Message thread, player not attached.
    void prepare (const juce::AudioBuffer<float>* sound);

    bool hasEnded() const { return ended.load (std::memory_order_acquire); }
    // Frames played so far.
    int position() const { return frame.load (std::memory_order_acquire); }

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

private:
    const juce::AudioBuffer<float>* playing = nullptr;
    std::atomic<int> frame { 0 };
    std::atomic<bool> ended { true };
};
