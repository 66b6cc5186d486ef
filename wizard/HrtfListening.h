#pragma once

#include "PreviewPlayer.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>

// Step 6's listening: the preview of the computed HRTF, or of the KEMAR head on the same path,
// rendered on a thread of its own and played through the sound card's output when the card the
// wizard uses has one, otherwise through the system's default output. Message thread, apart
// from the rendering.
class HrtfListening : private juce::Thread
{
public:
    enum class Sound { ownHrtf, kemar };

    // On the shared audio device manager, where the wizard opens the card.
    HrtfListening();
    explicit HrtfListening (juce::AudioDeviceManager& cardManager);
    ~HrtfListening() override;

    // Renders (once per set) and then plays `sound` of `sofa` (the KEMAR head for Sound::kemar);
    // whatever played is stopped first. `cardConnected` says whether the card is open in the
    // card manager.
    void play (Sound sound, const juce::File& sofa, bool cardConnected);
    void stop();

    // Starts the rendered sound once it is ready and stops at its end; true when anything
    // changed that the screen shows. From the wizard's timer.
    bool update();

    bool isActive (Sound sound) const { return active && current == sound; }
    bool isActive() const { return active; }

    // Where the sound goes, or why it cannot play, in a sentence.
    juce::String outputText() const { return output; }

private:
    void run() override;
    bool startPlaying();
    bool openCardOutput();
    bool openDefaultOutput();
    void closeOutput();

    juce::AudioDeviceManager& cardManager;
    std::unique_ptr<juce::AudioDeviceManager> defaultManager;
    juce::AudioDeviceManager* playingOn = nullptr;
    bool cardOutputOpened = false;
    PreviewPlayer player;

    // Rendering: the job is set before the thread starts and read only by it; `rendered` is
    // published with release once `renders[job]` is complete.
    Sound current = Sound::ownHrtf;
    bool active = false;
    juce::File renderSofa;
    Sound renderJob = Sound::ownHrtf;
    std::atomic<bool> rendered { false };
    juce::String renderError;
    juce::AudioBuffer<float> renders[2];
    juce::File renderedFrom[2];
    double renderedRate[2] { 0.0, 0.0 };
    juce::AudioBuffer<float> playingSound;
    juce::String output;
    bool useCard = false;
};
