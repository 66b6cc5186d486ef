/*
 * Finds the in-ear microphones' USB card among the manager's device types and opens it for input
 * only. findAndConnectSoundcard rescans, looks the card up and switches the manager to the card's
 * type if needed. It then opens the card with makeSoundcardSetup and registers the recorder. The
 * caller's soundcardConnected flag carries the state between calls: while it is set, a search
 * returns at once, and disconnectSoundcard clears it so the next search opens the card anew.
 */
#include "SoundcardSearch.h"

#include "AudioGlobals.h"

namespace ormalix::audio
{
const juce::String soundcardName ("USB Advanced Audio Device");

juce::AudioDeviceManager::AudioDeviceSetup makeSoundcardSetup (const juce::String& inputDeviceName)
{
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    // An empty output name, together with the cleared output channels, opens no output.
    setup.outputDeviceName = {};
    setup.inputDeviceName = inputDeviceName;
    setup.sampleRate = 48000.0;
    setup.bufferSize = 2048;
    setup.useDefaultInputChannels = true;
    setup.outputChannels.clear();
    setup.useDefaultOutputChannels = true;
    return setup;
}

std::optional<SoundcardMatch> findSoundcard (juce::AudioDeviceManager& manager)
{
    const auto& types = manager.getAvailableDeviceTypes();

    // Every type is tried for an exact name before any type is tried for a prefix. So an exact
    // match in a later type wins over a prefix match in an earlier one.
    for (auto* type : types)
        for (auto& name : type->getDeviceNames (true))
            if (name == soundcardName)
                return SoundcardMatch { type->getTypeName(), name };

    for (auto* type : types)
        for (auto& name : type->getDeviceNames (true))
            if (name.startsWith (soundcardName))
                return SoundcardMatch { type->getTypeName(), name };

    return std::nullopt;
}

void rescanAudioDeviceTypes (juce::AudioDeviceManager& manager)
{
    // The shared manager's platform types make a fresh back end at every scan.
    for (auto* type : manager.getAvailableDeviceTypes())
        type->scanForDevices();
}

bool findAndConnectSoundcard (juce::AudioDeviceManager& manager, bool& soundcardConnected,
                              juce::AudioIODeviceCallback& recorder)
{
    // Returns at once when already connected, so a card that is open is neither rescanned nor
    // reopened.
    if (soundcardConnected)
        return true;

    // A card plugged in after an earlier search is seen only after a new scan.
    rescanAudioDeviceTypes (manager);

    const auto match = findSoundcard (manager);
    if (! match.has_value())
    {
        soundcardConnected = false;
        return false;
    }

    if (manager.getCurrentAudioDeviceType() != match->typeName)
    {
        // Switch the type with no channels needed, so that the switch itself opens nothing.
        juce::AudioDeviceManager::AudioDeviceSetup none;
        manager.initialise (0, 0, nullptr, false, {}, &none);
        manager.setCurrentAudioDeviceType (match->typeName, false);
    }

    const auto setup = makeSoundcardSetup (match->deviceName);
    // Asks for two input channels and no outputs. The setup's input device name picks the card.
    const auto error = manager.initialise (2, 0, nullptr, false, "dit is niet nodig", &setup);

    // The error text is not shown: the wizard reports a missing card in its own words.
    if (error.isNotEmpty() || manager.getCurrentAudioDevice() == nullptr)
    {
        soundcardConnected = false;
        return false;
    }

    // The recorder is added only after the device opened, so a failed search leaves no callback
    // registered.
    manager.addAudioCallback (&recorder);
    soundcardConnected = true;
    return true;
}

void disconnectSoundcard (juce::AudioDeviceManager& manager, bool& soundcardConnected,
                          juce::AudioIODeviceCallback& recorder)
{
    // The callback is removed before the device closes, so the recorder gets no further blocks.
    manager.removeAudioCallback (&recorder);
    manager.closeAudioDevice();
    soundcardConnected = false;
}

bool findAndConnectSoundcard (bool& soundcardConnected, juce::AudioIODeviceCallback& recorder)
{
    return findAndConnectSoundcard (GetSharedAudioDeviceManager(), soundcardConnected, recorder);
}
} // namespace ormalix::audio

// Builds the selector from the class's constants, on the same shared manager that the search uses.
SoundcardSelectorComponent::SoundcardSelectorComponent()
    : juce::AudioDeviceSelectorComponent (GetSharedAudioDeviceManager(), minInputChannels, maxInputChannels,
                                          minOutputChannels, maxOutputChannels, showMidiInputOptions,
                                          showMidiOutputSelector, showChannelsAsStereoPairs,
                                          hideAdvancedOptionsWithButton)
{
}
