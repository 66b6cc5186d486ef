#include "AudioGlobals.h"

#include "RescanningDeviceType.h"

namespace
{
using TypeFactory = juce::AudioIODeviceType* (*)();

// The framework's own factory for each platform type, in the order its manager lists them; a
// factory returns nothing on a platform without that type.
constexpr TypeFactory platformFactories[] = {
    [] { return juce::AudioIODeviceType::createAudioIODeviceType_WASAPI (juce::WASAPIDeviceMode::shared); },
    [] { return juce::AudioIODeviceType::createAudioIODeviceType_WASAPI (juce::WASAPIDeviceMode::exclusive); },
    [] { return juce::AudioIODeviceType::createAudioIODeviceType_WASAPI (juce::WASAPIDeviceMode::sharedLowLatency); },
    juce::AudioIODeviceType::createAudioIODeviceType_DirectSound,
    juce::AudioIODeviceType::createAudioIODeviceType_ASIO,
    juce::AudioIODeviceType::createAudioIODeviceType_CoreAudio,
    juce::AudioIODeviceType::createAudioIODeviceType_iOSAudio,
    juce::AudioIODeviceType::createAudioIODeviceType_Bela,
    juce::AudioIODeviceType::createAudioIODeviceType_ALSA,
    juce::AudioIODeviceType::createAudioIODeviceType_JACK,
    juce::AudioIODeviceType::createAudioIODeviceType_Oboe,
    juce::AudioIODeviceType::createAudioIODeviceType_OpenSLES,
    juce::AudioIODeviceType::createAudioIODeviceType_Android,
};

// The platform's device types, each wrapped so that it can scan again after a card is
// plugged in; each rescan makes one back end with that type's own factory.
class SharedAudioDeviceManager : public juce::AudioDeviceManager
{
public:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& list) override
    {
        for (auto* factory : platformFactories)
        {
            const std::unique_ptr<juce::AudioIODeviceType> probe (factory());
            if (probe == nullptr)
                continue;

            list.add (new RescanningDeviceType (probe->getTypeName(),
                                                [factory] { return std::unique_ptr<juce::AudioIODeviceType> (factory()); },
                                                [this] { return getCurrentAudioDevice(); }));
        }
    }
};
} // namespace

juce::AudioDeviceManager& GetSharedAudioDeviceManager()
{
    // Built on first use, so no other global's initialisation can see it unconstructed.
    static SharedAudioDeviceManager manager;
    return manager;
}

juce::AudioDeviceManager& audioDeviceManager = GetSharedAudioDeviceManager();

Eigen::MatrixXd dataToProcess2 = Eigen::MatrixXd::Zero (2, analysisBlockLength);

std::atomic<bool> nextBlockReady { false };
