/*
 * Plays a preview of step 6's HRTF or of the KEMAR head. play() stops whatever ran, then either
 * reuses a cached render or starts the thread; run() renders into the slot for that sound and
 * raises `rendered`. update(), called from the timer, sees the flag, starts playback through the
 * card or the default output, and stops at the end. Everything but run() is meant for the message
 * thread, and the two render slots persist between plays.
 */
#include "HrtfListening.h"

#include "audio/AudioGlobals.h"
#include "audio/SoundcardSearch.h"
#include "listen/FftResample.h"
#include "listen/HrirLookup.h"
#include "listen/Preview.h"

namespace
{
// Slot of a sound in renders and renderedFrom: ownHrtf is 0, kemar is 1.
int index (HrtfListening::Sound sound) { return sound == HrtfListening::Sound::kemar ? 1 : 0; }
} // namespace

HrtfListening::HrtfListening() : HrtfListening (GetSharedAudioDeviceManager()) {}

HrtfListening::HrtfListening (juce::AudioDeviceManager& manager)
    : juce::Thread ("Preview Renderer"), cardManager (manager)
{
}

HrtfListening::~HrtfListening()
{
    stop();
    // The rendering cannot be interrupted; it lasts well under a second.
    waitForThreadToExit (-1);
}

void HrtfListening::play (Sound sound, const juce::File& sofa, bool cardConnected)
{
    // A render still under way must finish before renderSofa and renderJob are overwritten, and
    // its `rendered` flag is cleared so that it cannot start this sound.
    stop();
    waitForThreadToExit (-1);
    rendered.store (false, std::memory_order_release);

    current = sound;
    active = true;
    useCard = cardConnected;
    const auto source = sound == Sound::kemar ? ormalix::listen::kemarSofaFile() : sofa;
    auto& cached = renders[index (sound)];
    // A slot is reused only if it holds samples and came from the same file; a failed render
    // leaves it empty, so the next play renders again.
    if (cached.getNumSamples() > 0 && renderedFrom[index (sound)] == source)
    {
        startPlaying();
        return;
    }

    renderSofa = source;
    renderJob = sound;
    output = "Preparing the sound...";
    startThread();
}

void HrtfListening::run()
{
    juce::String error;
    // A failed render gives an empty buffer plus text in error; update() reports it from
    // renderError.
    auto sound = ormalix::listen::Preview::render (renderSofa, ormalix::listen::Preview::defaultSound(), std::nullopt, error);
    ormalix::listen::Preview::normalisePeak (sound);
    renderError = error;
    renders[index (renderJob)] = std::move (sound);
    renderedFrom[index (renderJob)] = renderSofa;
    rendered.store (true, std::memory_order_release);
}

bool HrtfListening::update()
{
    // The flag is consumed only while a play is wanted and nothing is playing; after stop() it
    // stays set until the next play() clears it.
    if (active && playingOn == nullptr && rendered.exchange (false, std::memory_order_acq_rel))
    {
        if (renders[index (current)].getNumSamples() == 0)
        {
            output = "The preview could not be made: " + renderError;
            active = false;
            return true;
        }
        startPlaying();
        return true;
    }
    if (playingOn != nullptr && player.hasEnded())
    {
        stop();
        return true;
    }
    return false;
}

bool HrtfListening::startPlaying()
{
    // The card is tried first when connected, and the default output is the fallback. Each opener
    // writes `output` itself, so a failure here only clears `active`.
    if (! ((useCard && openCardOutput()) || openDefaultOutput()))
    {
        active = false;
        return false;
    }

    // The preview is made at 48 kHz; a device at another rate gets it resampled.
    const auto& made = renders[index (current)];
    const double rate = playingOn->getCurrentAudioDevice()->getCurrentSampleRate();
    // Tolerance of half a hertz. Example: 96000 samples made at 48000 Hz for a device at 44100 Hz
    // give n = lround(96000 × 44100 / 48000) = 88200.
    if (rate > 0.0 && std::abs (rate - ormalix::listen::Preview::rateHz) > 0.5)
    {
        const int n = (int) std::lround (made.getNumSamples() * rate / ormalix::listen::Preview::rateHz);
        playingSound.setSize (2, n);
        ormalix::listen::FftResample::stereo (made.getReadPointer (0), made.getReadPointer (1), made.getNumSamples(),
                                              playingSound.getWritePointer (0), playingSound.getWritePointer (1), n);
    }
    else
        playingSound.makeCopyOf (made);

    player.prepare (&playingSound);
    playingOn->addAudioCallback (&player);
    return true;
}

bool HrtfListening::openCardOutput()
{
    auto* device = cardManager.getCurrentAudioDevice();
    auto* type = cardManager.getCurrentDeviceTypeObject();
    if (device == nullptr || type == nullptr)
        return false;

    // The card's output under the input's own name, or under the card's name.
    auto setup = cardManager.getAudioDeviceSetup();
    const auto outputs = type->getDeviceNames (false);
    // Many cards list their output under the same name as their input, so that name is tried
    // before any name starting with the sound card's name.
    juce::String name = outputs.contains (setup.inputDeviceName) ? setup.inputDeviceName : juce::String();
    for (int i = 0; name.isEmpty() && i < outputs.size(); ++i)
        if (outputs[i].startsWith (ormalix::audio::soundcardName))
            name = outputs[i];
    if (name.isEmpty())
        return false;

    // Output channels already active are used as they are; otherwise the first two output channels
    // are opened on the named device.
    if (device->getActiveOutputChannels().countNumberOfSetBits() == 0)
    {
        setup.outputDeviceName = name;
        setup.outputChannels.clear();
        setup.outputChannels.setRange (0, 2, true);
        setup.useDefaultOutputChannels = false;
        // Set before the change is attempted, so that closeOutput() puts the card back to input
        // only even when opening fails.
        cardOutputOpened = true;
        const auto error = cardManager.setAudioDeviceSetup (setup, true);
        device = cardManager.getCurrentAudioDevice();
        if (error.isNotEmpty() || device == nullptr || device->getActiveOutputChannels().countNumberOfSetBits() == 0)
        {
            closeOutput();
            return false;
        }
    }
    playingOn = &cardManager;
    output = "Playing through " + name + ", the sound card's output.";
    return true;
}

bool HrtfListening::openDefaultOutput()
{
    if (defaultManager == nullptr)
        defaultManager = std::make_unique<juce::AudioDeviceManager>();
    // Asks for no inputs and two outputs on whatever the system offers by default.
    const auto error = defaultManager->initialiseWithDefaultDevices (0, 2);
    auto* device = defaultManager->getCurrentAudioDevice();
    if (error.isNotEmpty() || device == nullptr || device->getActiveOutputChannels().countNumberOfSetBits() == 0)
    {
        defaultManager->closeAudioDevice();
        output = "There is no output to play through: the sound card has none and the system offers none"
                 + (error.isNotEmpty() ? " (" + error + ")." : juce::String ("."));
        return false;
    }
    playingOn = defaultManager.get();
    output = "Playing through " + device->getName() + ", the system's default output (the sound card has no output).";
    return true;
}

void HrtfListening::stop()
{
    if (playingOn != nullptr)
        playingOn->removeAudioCallback (&player);   // waits for a callback under way
    player.prepare (nullptr);
    closeOutput();
    active = false;
    // "Playing through X, …" becomes "Played through X, …"; a "Preparing" message is cleared,
    // because the render it announced will no longer start.
    if (output.startsWith ("Playing through"))
        output = "Played" + output.fromFirstOccurrenceOf ("Playing", false, false);
    else if (output.startsWith ("Preparing"))
        output = {};
}

// The card goes back to input only, as every other step opens it.
void HrtfListening::closeOutput()
{
    if (cardOutputOpened)
    {
        cardOutputOpened = false;
        auto setup = cardManager.getAudioDeviceSetup();
        setup.outputDeviceName = {};
        setup.outputChannels.clear();
        setup.useDefaultOutputChannels = true;
        cardManager.setAudioDeviceSetup (setup, true);
    }
    // The default device is closed only if it was the one in use; the card manager's device stays
    // open for its input.
    if (defaultManager != nullptr && playingOn == defaultManager.get())
        defaultManager->closeAudioDevice();
    playingOn = nullptr;
}
