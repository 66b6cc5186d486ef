/*
 * Stands in for one platform back end while replacing it with a new instance at every
 * scanForDevices, so devices plugged in later show up. Queries are passed to the current instance,
 * and createDevice records in makers which instance made each device. An instance replaced by a
 * scan moves to retired, and a retired instance is destroyed at a later scan once mayStillRun
 * finds that none of its devices can still be open. Device-list changes in the current instance
 * reach this type's own listeners through audioDeviceListChanged.
 */
#include "RescanningDeviceType.h"

#include <algorithm>

RescanningDeviceType::RescanningDeviceType (const juce::String& name, Factory f, OpenDevice open)
    : juce::AudioIODeviceType (name), factory (std::move (f)), openDevice (std::move (open))
{
}

RescanningDeviceType::~RescanningDeviceType()
{
    // Only the current instance is still listened to, because every retired one had its listener
    // removed when it was retired.
    if (current != nullptr)
        current->removeListener (this);
}

void RescanningDeviceType::scanForDevices()
{
    // With no factory, or a factory that returns null, nothing changes: the current instance and
    // the records stay as they were.
    auto fresh = factory != nullptr ? factory() : nullptr;
    if (fresh == nullptr)
        return;

    ++made;
    fresh->scanForDevices();
    fresh->addListener (this);

    if (current != nullptr)
    {
        current->removeListener (this);
        // Kept rather than destroyed, because a device it made may still run and call back into
        // it.
        retired.push_back (std::move (current));
    }
    current = std::move (fresh);

    // This runs before makers is pruned, so mayStillRun still sees every record, including those
    // of the instance just retired.
    std::erase_if (retired, [this] (const auto& r) { return ! mayStillRun (r.get()); });

    // Only the open device's entry can matter again; the others name deleted devices.
    if (openDevice != nullptr)
    {
        const auto* open = openDevice();
        // With no device open, open is null, and every record goes because createDevice never
        // records a null device.
        std::erase_if (makers, [open] (const auto& m) { return m.first != open; });
    }
}

// Without openDevice, any instance that ever made a device counts as possibly running. With it,
// only the instance that made the open device counts. For example, with makers [(A, inst1), (A,
// inst2)] and A open, the newest entry names inst2, so inst1 may be freed.
bool RescanningDeviceType::mayStillRun (const juce::AudioIODeviceType* instance) const
{
    if (openDevice == nullptr)
        return std::any_of (makers.begin(), makers.end(), [instance] (const auto& m) { return m.second == instance; });

    // The latest entry for an address is the device that lives there now.
    const auto* open = openDevice();
    for (auto m = makers.rbegin(); m != makers.rend(); ++m)
        if (m->first == open)
            return open != nullptr && m->second == instance;
    return false;
}

juce::StringArray RescanningDeviceType::getDeviceNames (bool wantInputNames) const
{
    return current != nullptr ? current->getDeviceNames (wantInputNames) : juce::StringArray();
}

int RescanningDeviceType::getDefaultDeviceIndex (bool forInput) const
{
    return current != nullptr ? current->getDefaultDeviceIndex (forInput) : -1;
}

int RescanningDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    return current != nullptr ? current->getIndexOfDevice (device, asInput) : -1;
}

bool RescanningDeviceType::hasSeparateInputsAndOutputs() const
{
    return current != nullptr ? current->hasSeparateInputsAndOutputs() : true;
}

juce::AudioIODevice* RescanningDeviceType::createDevice (const juce::String& outputDeviceName,
                                                         const juce::String& inputDeviceName)
{
    // Scans lazily if no scan has happened yet.
    if (current == nullptr)
        scanForDevices();
    if (current == nullptr)
        return nullptr;

    auto* device = current->createDevice (outputDeviceName, inputDeviceName);
    if (device != nullptr)
        makers.emplace_back (device, current.get());
    return device;
}
