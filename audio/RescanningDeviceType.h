#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// An audio device type that scans afresh each time it is asked to. Some of JUCE's back ends
// (ALSA among them) list their devices only at their first scan, so a card plugged in later
// would never be seen; this wrapper makes a new instance of the back end for every scan and
// passes everything else on to it. The manager, and any device selector on it, keep seeing
// the same type object throughout. A back end that a rescan replaces is released, unless the
// device open now is one it made (a device may call back into its type).
class RescanningDeviceType : public juce::AudioIODeviceType,
                             private juce::AudioIODeviceType::Listener
{
public:
    using Factory = std::function<std::unique_ptr<juce::AudioIODeviceType>()>;
    // The device open now on the manager that holds this type. Without it, a replaced back end
    // that made a device is kept for good, since that device may still run.
    using OpenDevice = std::function<const juce::AudioIODevice*()>;

    RescanningDeviceType (const juce::String& typeName, Factory factory, OpenDevice openDevice = {});
    ~RescanningDeviceType() override;

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

    // How many back-end instances have been made so far, and how many are alive.
    int instancesMade() const { return made; }
    int instancesAlive() const { return (current != nullptr ? 1 : 0) + (int) retired.size(); }

private:
    void audioDeviceListChanged() override { callDeviceChangeListeners(); }

    bool mayStillRun (const juce::AudioIODeviceType* instance) const;

    Factory factory;
    OpenDevice openDevice;
    std::unique_ptr<juce::AudioIODeviceType> current;
    // Earlier instances that made a device which may still run.
    std::vector<std::unique_ptr<juce::AudioIODeviceType>> retired;
    // The instance that made each device handed out (pruned at every scan).
    std::vector<std::pair<const juce::AudioIODevice*, const juce::AudioIODeviceType*>> makers;
    int made = 0;
};
