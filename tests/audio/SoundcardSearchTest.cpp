/*
 * Tests that the soundcard search connects the simulated card only when it is present, picks an
 * exact name before a prefixed one, frees replaced back ends across rescans, keeps a card's own
 * sample rate, and feeds the spectrum check. Each test starts from the fixture, which installs the
 * simulated card in the shared audioDeviceManager with default card and room settings, running at
 * eight times speed and plugged in. TearDown detaches both callbacks and closes the device before
 * pumping messages, so no test inherits an open device or a registered callback.
 */
#include <gtest/gtest.h>

#include "audio/AudioGlobals.h"
#include "audio/AudioRecorder.h"
#include "audio/RescanningDeviceType.h"
#include "audio/SoundcardSearch.h"
#include "audio/SpectrumComponent.h"
#include "tools/sim/SimulatedSoundCard.h"

namespace juce
{
// Declared here so the tests can deliver queued messages one at a time without running a message
// loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

using namespace ormalix;

namespace
{
// Delivers the messages already posted (change messages, posted clicks).
void pumpMessages()
{
    // Passing true makes the call return false once the queue is empty, which ends the loop; the
    // cap of 1000 stops a message that keeps reposting itself from looping forever.
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

struct CountingCallback : public juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        // Atomic because the audio thread increments it while the test thread polls it.
        blocks.fetch_add (1);
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override { ++starts; }
    void audioDeviceStopped() override {}

    std::atomic<int> blocks { 0 };
    int starts = 0;
};

// The simulated card in the program's own audioDeviceManager, reset for every test.
struct SoundcardFixture : public ::testing::Test
{
    void SetUp() override
    {
        card = sim::SimulatedSoundCard::install (audioDeviceManager);
        card.setCard ({});
        card.setRoom ({});
        card.setSpeed (8.0);
        card.setPluggedIn (true);
    }

    void TearDown() override
    {
        // Both callbacks are removed whether or not the test registered them, because they are
        // fixture members that are destroyed right after TearDown.
        audioDeviceManager.removeAudioCallback (&counting);
        audioDeviceManager.removeAudioCallback (&recorder);
        audioDeviceManager.closeAudioDevice();
        pumpMessages();
    }

    sim::SimulatedSoundCard card;
    CountingCallback counting;
    AudioRecorder recorder;
    bool soundcardConnected = false;
};
} // namespace

TEST_F (SoundcardFixture, CardPluggedInAfterAFailedSearchIsFoundByTheNextOne)
{
    card.setPluggedIn (false);
    // With the card unplugged, the search fails, leaves the flag false, opens no device and never
    // starts the callback.
    EXPECT_FALSE (audio::findAndConnectSoundcard (soundcardConnected, counting));
    EXPECT_FALSE (soundcardConnected);
    EXPECT_EQ (audioDeviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (counting.starts, 0);

    card.setPluggedIn (true);
    EXPECT_TRUE (audio::findAndConnectSoundcard (soundcardConnected, counting));
    EXPECT_TRUE (soundcardConnected);

    auto* device = audioDeviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getName(), "USB Advanced Audio Device");
    EXPECT_EQ (audioDeviceManager.getCurrentAudioDeviceType(), "Simulated");
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 2048);
    // The value 3 sets bits 0 and 1, so exactly the first two inputs are active, and no output is
    // opened.
    EXPECT_EQ (device->getActiveInputChannels(), juce::BigInteger (3));
    EXPECT_TRUE (device->getActiveOutputChannels().isZero());
    EXPECT_TRUE (audioDeviceManager.getAudioDeviceSetup().outputDeviceName.isEmpty());
    EXPECT_EQ (counting.starts, 1);

    // A second search neither reopens the device nor registers the callback again.
    EXPECT_TRUE (audio::findAndConnectSoundcard (soundcardConnected, counting));
    EXPECT_EQ (audioDeviceManager.getCurrentAudioDevice(), device);
    EXPECT_EQ (counting.starts, 1);

    // Waiting for three real blocks shows the callback is actually being driven, not merely
    // started.
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (counting.blocks.load() < 3 && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (5);
    EXPECT_GE (counting.blocks.load(), 3);
}

TEST_F (SoundcardFixture, CardIsFoundByExactNameFirstThenByItsPrefix)
{
    struct Case
    {
        juce::StringArray names;
        juce::String expected;   // empty: not found
    };
    // Cases in order: a single name is found because it begins with the expected name; with both
    // names listed, the exact one wins; a lowercase variant does not match, so matching is
    // case-sensitive; with no candidate, nothing is found.
    const Case cases[] = {
        { { "USB Advanced Audio Device, USB Audio; Front input" }, "USB Advanced Audio Device, USB Audio; Front input" },
        { { "USB Advanced Audio Device, USB Audio", "USB Advanced Audio Device" }, "USB Advanced Audio Device" },
        { { "Built-in Microphone", "usb advanced audio device" }, {} },
        { { "Built-in Microphone" }, {} },
    };

    for (const auto& c : cases)
    {
        auto settings = card.getCard();
        settings.deviceNames = c.names;
        card.setCard (settings);

        // Rescanning is what makes the changed device names visible to findSoundcard.
        audio::rescanAudioDeviceTypes (audioDeviceManager);
        const auto match = audio::findSoundcard (audioDeviceManager);
        if (c.expected.isEmpty())
        {
            EXPECT_FALSE (match.has_value()) << c.names.joinIntoString ("|");
            bool connected = false;
            // A failed match must also make the full connect fail.
            EXPECT_FALSE (audio::findAndConnectSoundcard (connected, counting));
        }
        else
        {
            ASSERT_TRUE (match.has_value()) << c.names.joinIntoString ("|");
            EXPECT_EQ (match->deviceName, c.expected);
            EXPECT_EQ (match->typeName, "Simulated");
        }
    }

    // After the loop, the card is connected through the prefix match and opens under its full
    // name.
    auto settings = card.getCard();
    settings.deviceNames = { "USB Advanced Audio Device, USB Audio; Front input" };
    card.setCard (settings);
    ASSERT_TRUE (audio::findAndConnectSoundcard (soundcardConnected, counting));
    EXPECT_EQ (audioDeviceManager.getCurrentAudioDevice()->getName(), "USB Advanced Audio Device, USB Audio; Front input");
}

// Every search scans afresh; the back ends it replaces are released, except the one whose
// device is open, which is kept until that device is closed.
TEST_F (SoundcardFixture, RescansReleaseTheBackEndsTheyReplace)
{
    RescanningDeviceType* type = nullptr;
    for (auto* t : audioDeviceManager.getAvailableDeviceTypes())
        if (t->getTypeName() == "Simulated")
            type = dynamic_cast<RescanningDeviceType*> (t);
    ASSERT_NE (type, nullptr);

    card.setPluggedIn (false);
    const int before = type->instancesMade();
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE (audio::findAndConnectSoundcard (soundcardConnected, counting));
    // Five failed searches make five new instances, yet only the latest stays alive.
    EXPECT_EQ (type->instancesMade(), before + 5);
    EXPECT_EQ (type->instancesAlive(), 1);

    card.setPluggedIn (true);
    ASSERT_TRUE (audio::findAndConnectSoundcard (soundcardConnected, counting));
    for (int i = 0; i < 3; ++i)
        audio::rescanAudioDeviceTypes (audioDeviceManager);
    // Two instances are alive: the one holding the open device, plus the newest scan.
    EXPECT_EQ (type->instancesAlive(), 2);
    EXPECT_NE (audioDeviceManager.getCurrentAudioDevice(), nullptr);

    audio::disconnectSoundcard (audioDeviceManager, soundcardConnected, counting);
    audio::rescanAudioDeviceTypes (audioDeviceManager);
    // Once the device is closed, the next rescan releases its back end.
    EXPECT_EQ (type->instancesAlive(), 1);
}

TEST_F (SoundcardFixture, CardWithout48kHzRunsAtItsOwnRate)
{
    auto settings = card.getCard();
    // The card offers only 44.1 kHz, so the connection must run at that rate instead of 48 kHz,
    // and the recorder must take the same rate.
    settings.sampleRates = { 44100.0 };
    card.setCard (settings);

    ASSERT_TRUE (audio::findAndConnectSoundcard (soundcardConnected, recorder));
    EXPECT_EQ (audioDeviceManager.getCurrentAudioDevice()->getCurrentSampleRate(), 44100.0);
    EXPECT_EQ (recorder.deviceRate.load(), 44100.0);

    const auto file = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("at44.wav");
    recorder.startRecording (file);
    ASSERT_TRUE (recorder.isRecording());
    juce::Thread::sleep (100);
    recorder.stop();

    juce::WavAudioFormat wav;
    // With true, the stream is freed even if opening fails; on success, the reader owns it.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 44100.0);
}

TEST_F (SoundcardFixture, DeviceSelectorSurvivesRescansAndTheCheckRunsOnTheLiveCard)
{
    // The selector exists before the failed and successful searches, so it has to survive the
    // device types being replaced underneath it.
    SoundcardSelectorComponent selector;
    card.setPluggedIn (false);
    EXPECT_FALSE (audio::findAndConnectSoundcard (soundcardConnected, recorder));
    pumpMessages();
    card.setPluggedIn (true);
    ASSERT_TRUE (audio::findAndConnectSoundcard (soundcardConnected, recorder));
    pumpMessages();

    // The wizard's protocol: restart the block, start the check, then one cycle per complete block.
    juce::TextButton trigger ("Trigger Spectrum");
    SpectrumComponent spectrum (trigger);
    recorder.restartAnalysisBlock();
    spectrum.startCheck();

    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (! spectrum.isFinished() && juce::Time::getMillisecondCounter() < deadline)
    {
        // As in the wizard, each complete block triggers one click, and each click runs one
        // analysis cycle.
        if (nextBlockReady.load (std::memory_order_acquire))
            trigger.triggerClick();
        pumpMessages();
        juce::Thread::sleep (5);
    }
    ASSERT_TRUE (spectrum.isFinished());
    // Rule 5 is the verdict expected from the default room; the mean SNR is printed if it differs.
    EXPECT_EQ (spectrum.verdict().rule, 5) << spectrum.meanSnrDb;
    EXPECT_GT (spectrum.levelMeterLeft.value, 0.1f);
    EXPECT_GT (spectrum.snrMeterRight.value, 20.0f);

    // Pulled out, the card delivers nothing more.
    card.setPluggedIn (false);
    // The first pause lets any block already in flight land, so the count must then stay fixed for
    // the next 200 ms.
    juce::Thread::sleep (50);
    const auto blocks = card.blocksDelivered();
    juce::Thread::sleep (200);
    EXPECT_EQ (card.blocksDelivered(), blocks);
}
