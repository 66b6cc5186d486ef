/*
 * Implements a sound card that exists only in software, with all of its state in one shared
 * SimulatedCardState. That state holds the room and card settings, the plug state, the speed and a
 * record of what was played, and the handle, every device type and every opened device reach it
 * through the same shared_ptr. SimulatedDeviceType lists device names at scan time and creates
 * SimulatedDevice objects. Once a device is opened and started, its own thread renders the room
 * into its inputs, calls the callback, records outputs 0 and 1 and paces itself by the speed. The
 * handle's setters write under the mutex and bump atomics that the thread polls, so changes reach
 * a running device at its next block.
 */
#include "SimulatedSoundCard.h"

#include "audio/RescanningDeviceType.h"

namespace ormalix::sim
{
// Settings are read and written under `lock`, while the values the device thread checks every
// block are atomics, so those per-block checks take no mutex.
struct SimulatedCardState
{
    mutable std::mutex lock;
    SimulatedRoomSettings room;
    SimulatedCardSettings card;
    // setRoom bumps this only after storing the room. A device compares it with the version its
    // room was built from, and it rebuilds the room when they differ.
    std::atomic<int> roomVersion { 0 };
    std::atomic<bool> pluggedIn { true };
    // Counts the pulls: a device opened before the latest one is dead, as a USB card's is.
    std::atomic<int> pulls { 0 };
    // Mirrors card.speed and is kept in step by setCard and setSpeed, so run() can read it without
    // locking.
    std::atomic<double> speed { 1.0 };
    // Counts callback invocations from every device that shares this state.
    std::atomic<int64_t> blocks { 0 };

    // The output played, appended by the device's thread (a simulation: it may lock).
    static constexpr size_t maxPlayedFrames = 120 * 48000;
    mutable std::mutex playedLock;
    // Index 0 is the left record, index 1 the right.
    std::vector<float> played[2];

    // Returns a copy taken under the lock, so callers never see a settings struct that is half
    // written.
    SimulatedRoomSettings getRoom() const
    {
        std::lock_guard<std::mutex> g (lock);
        return room;
    }

    SimulatedCardSettings getCard() const
    {
        std::lock_guard<std::mutex> g (lock);
        return card;
    }
};

namespace
{
// Copies the card settings at construction, so a later setCard changes channel counts, rates and
// sizes only for devices created afterwards. Plug state, room and speed are still read live from
// the shared state.
class SimulatedDevice : public juce::AudioIODevice,
                        private juce::Thread
{
public:
    SimulatedDevice (const juce::String& deviceName, std::shared_ptr<SimulatedCardState> s)
        : juce::AudioIODevice (deviceName, SimulatedSoundCard::typeName),
          juce::Thread ("Simulated Sound Card"),
          state (std::move (s)),
          card (state->getCard())
    {
    }

    ~SimulatedDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override
    {
        juce::StringArray names;
        // Channels 0 and 1 are named Left and Right. Later channels are numbered from one, so
        // index 2 gives "Output 3".
        for (int i = 0; i < card.numOutputs; ++i)
            names.add (i == 0 ? "Left" : i == 1 ? "Right" : "Output " + juce::String (i + 1));
        return names;
    }

    juce::StringArray getInputChannelNames() override
    {
        juce::StringArray names;
        for (int i = 0; i < card.numInputs; ++i)
            names.add (i == 0 ? "Left" : i == 1 ? "Right" : "Input " + juce::String (i + 1));
        return names;
    }

    juce::Array<double> getAvailableSampleRates() override { return card.sampleRates; }
    juce::Array<int> getAvailableBufferSizes() override { return card.bufferSizes; }
    // open falls back to this value for a buffer size the card does not list.
    int getDefaultBufferSize() override { return card.bufferSizes.isEmpty() ? 2048 : card.bufferSizes.getLast(); }

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override
    {
        // Closing first stops any running thread and callback, so a reopen never overlaps with the
        // previous thread.
        close();

        // A device cannot be opened while the card is unplugged. The message is kept for
        // getLastError.
        if (! state->pluggedIn.load (std::memory_order_acquire))
            return lastError = "The simulated sound card is not plugged in";
        // run() goes silent for good once the pull count moves past this value, and only a new
        // open resets it.
        openedAtPull = state->pulls.load (std::memory_order_acquire);

        // An unsupported rate falls back instead of failing. For example, 96000 with rates {44100,
        // 48000} opens at 44100.
        rate = card.sampleRates.contains (sampleRate) ? sampleRate : card.sampleRates.getFirst();
        blockSize = card.bufferSizes.contains (bufferSizeSamples) ? bufferSizeSamples : getDefaultBufferSize();

        // Requested channel bits at or beyond the card's channel count are ignored.
        activeInputs.clear();
        for (int i = 0; i < card.numInputs; ++i)
            if (inputChannels[i])
                activeInputs.setBit (i);
        activeOutputs.clear();
        for (int i = 0; i < card.numOutputs; ++i)
            if (outputChannels[i])
                activeOutputs.setBit (i);
        const int numActiveOutputs = activeOutputs.countNumberOfSetBits();
        // At least one channel is allocated even when none is active. In that case the callback is
        // told it has zero output channels.
        outputBuffer.setSize (juce::jmax (1, numActiveOutputs), blockSize);
        outputPointers.resize ((size_t) juce::jmax (1, numActiveOutputs));
        // Maps the callback's packed output index to a card channel. keepPlayed uses it to decide
        // which record a block belongs to.
        outputIndices.clear();
        for (int i = 0; i < card.numOutputs; ++i)
            if (activeOutputs[i])
                outputIndices.push_back (i);

        const int numActive = activeInputs.countNumberOfSetBits();
        inputBuffer.setSize (juce::jmax (1, numActive), blockSize);
        inputPointers.resize ((size_t) juce::jmax (1, numActive));

        // Builds the room at position 0 from the current settings and records its version, so
        // run() rebuilds it only after a later setRoom.
        room = std::make_unique<SimulatedRoom> (roomNow(), rate);
        roomVersion = state->roomVersion.load (std::memory_order_acquire);
        // The room renders in stereo here, and run() copies it into active inputs 0 and 1.
        scratch.setSize (2, blockSize);

        isOpenFlag = true;
        lastError = {};
        return {};
    }

    void close() override
    {
        // stop() joins the thread and sends audioDeviceStopped before the device is marked closed.
        stop();
        isOpenFlag = false;
    }

    bool isOpen() override { return isOpenFlag; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (! isOpenFlag || newCallback == nullptr)
            return;

        // Any previous callback is stopped and the thread joined first. audioDeviceAboutToStart
        // runs before the callback is published, so the callback is prepared before its first
        // block.
        stop();
        newCallback->audioDeviceAboutToStart (this);
        {
            const juce::ScopedLock sl (callbackLock);
            callback = newCallback;
        }
        startThread (juce::Thread::Priority::high);
    }

    void stop() override
    {
        // The callback is cleared under the lock before the thread is joined. A block in progress
        // finishes with the old callback, no later block reaches it, and audioDeviceStopped is
        // sent only after the thread has ended.
        juce::AudioIODeviceCallback* old = nullptr;
        {
            const juce::ScopedLock sl (callbackLock);
            old = callback;
            callback = nullptr;
        }
        stopThread (2000);
        if (old != nullptr)
            old->audioDeviceStopped();
    }

    bool isPlaying() override
    {
        const juce::ScopedLock sl (callbackLock);
        // Stays true while run() is stalled after a pull, because the callback is still set.
        return callback != nullptr;
    }

    juce::String getLastError() override { return lastError; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 24; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    // Each pass stalls if the card is unplugged or was pulled since open, rebuilds the room if its
    // settings changed, and renders one block. It then fills the active inputs, calls the callback
    // under callbackLock, records the outputs, and sleeps until the next block is due.
    void run() override
    {
        auto next = juce::Time::getMillisecondCounterHiRes();

        while (! threadShouldExit())
        {
            if (! state->pluggedIn.load (std::memory_order_acquire)
                || state->pulls.load (std::memory_order_acquire) != openedAtPull)
            {
                // While stalled it polls every 10 ms and keeps resetting the schedule, so no
                // backlog of overdue blocks builds up.
                wait (10);
                next = juce::Time::getMillisecondCounterHiRes();
                continue;
            }

            const int version = state->roomVersion.load (std::memory_order_acquire);
            if (version != roomVersion)
            {
                // The new room keeps the old one's position, and roomNow gets that same frame, so
                // motion tied to the wall clock continues from where it stands.
                const auto position = room->getPosition();
                room = std::make_unique<SimulatedRoom> (roomNow (position), rate);
                room->setPosition (position);
                roomVersion = version;
            }

            room->render (scratch.getWritePointer (0), scratch.getWritePointer (1), blockSize);

            // Active inputs are packed, so callback channel k may be card channel i > k. Inputs 0
            // and 1 carry the room's left and right; higher inputs hold a constant of 0.01 ×
            // index, so input 3 holds 0.03.
            int k = 0;
            for (int i = 0; i < card.numInputs; ++i)
            {
                if (! activeInputs[i])
                    continue;
                auto* dest = inputBuffer.getWritePointer (k);
                if (i < 2)
                    juce::FloatVectorOperations::copy (dest, scratch.getReadPointer (i), blockSize);
                else
                    juce::FloatVectorOperations::fill (dest, 0.01f * (float) i, blockSize);
                inputPointers[(size_t) k] = dest;
                ++k;
            }

            const int numOut = (int) outputIndices.size();
            for (int o = 0; o < numOut; ++o)
                outputPointers[(size_t) o] = outputBuffer.getWritePointer (o);
            bool delivered = false;
            {
                const juce::ScopedLock sl (callbackLock);
                if (callback != nullptr)
                {
                    // The call runs with callbackLock held, so stop() waits for the block to
                    // finish. When no outputs are active, the output array is passed as null.
                    callback->audioDeviceIOCallbackWithContext (inputPointers.data(), k, numOut > 0 ? outputPointers.data() : nullptr,
                                                                numOut, blockSize, {});
                    state->blocks.fetch_add (1, std::memory_order_acq_rel);
                    delivered = true;
                }
            }
            // Recording happens outside callbackLock, under playedLock only.
            if (delivered && numOut > 0)
                keepPlayed();

            const double speed = state->speed.load (std::memory_order_acquire);
            if (speed > 0.0)
            {
                // Deadlines build on the previous target rather than on now, so short oversleeps
                // do not shift the average rate. For example, 2048 samples at 48000 Hz take 42.7
                // ms at speed 1 and 10.7 ms at speed 4.
                next += 1000.0 * blockSize / rate / speed;
                const auto now = juce::Time::getMillisecondCounterHiRes();
                if (next > now)
                    wait ((int) std::ceil (next - now));
                else if (now - next > 500.0)
                    next = now; // fell far behind: do not try to catch up in a burst
            }
            else
            {
                // A speed of zero or less runs blocks back to back, yielding between them.
                juce::Thread::yield();
            }
        }
    }

    // The first two outputs' block into the card's record of what was played.
    void keepPlayed()
    {
        // Buffer channel o is card channel outputIndices[o]. Card channels 2 and up are skipped,
        // and the block is appended to record 0 or 1.
        std::lock_guard<std::mutex> g (state->playedLock);
        for (size_t o = 0; o < outputIndices.size(); ++o)
        {
            const int channel = outputIndices[o];
            auto& kept = state->played[channel < 2 ? channel : 0];
            if (channel >= 2 || kept.size() + (size_t) blockSize > SimulatedCardState::maxPlayedFrames)
                continue;
            const float* p = outputBuffer.getReadPointer ((int) o);
            kept.insert (kept.end(), p, p + blockSize);
        }
    }

    // The room's settings; a head moving by the wall clock learns where its motion stands at
    // frame `position` of this device.
    SimulatedRoomSettings roomNow (int64_t position = 0) const
    {
        auto settings = state->getRoom();
        // A negative motionEpochMs leaves the settings as they are. Otherwise the start is set so
        // that frame `position` falls at the present: 3000 ms since the epoch and position 48000
        // at 48 kHz give a start of 2 seconds.
        if (settings.motionEpochMs >= 0.0)
            settings.motionStartSeconds = (juce::Time::getMillisecondCounterHiRes() - settings.motionEpochMs) / 1000.0
                                          - (double) position / rate;
        return settings;
    }

    std::shared_ptr<SimulatedCardState> state;
    SimulatedCardSettings card;
    juce::CriticalSection callbackLock;
    // Read and written only under callbackLock.
    juce::AudioIODeviceCallback* callback = nullptr;
    std::unique_ptr<SimulatedRoom> room;
    int roomVersion = 0;
    juce::AudioBuffer<float> inputBuffer, scratch, outputBuffer;
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
    std::vector<int> outputIndices;
    juce::BigInteger activeInputs, activeOutputs;
    double rate = 48000.0;
    int blockSize = 2048;
    bool isOpenFlag = false;
    // The value of state->pulls when this device was last opened.
    int openedAtPull = 0;
    juce::String lastError;
};

// Each instance lists the card's names as of its own scan. With scansOnlyOnce set, later scans
// keep the first list, so a card scanned while unplugged stays unlisted in that instance.
class SimulatedDeviceType : public juce::AudioIODeviceType
{
public:
    explicit SimulatedDeviceType (std::shared_ptr<SimulatedCardState> s)
        : juce::AudioIODeviceType (SimulatedSoundCard::typeName), state (std::move (s))
    {
    }

    void scanForDevices() override
    {
        if (scanned && state->getCard().scansOnlyOnce)
            return;
        scanned = true;
        // A scan while unplugged yields an empty list.
        names = state->pluggedIn.load (std::memory_order_acquire) ? state->getCard().deviceNames : juce::StringArray();
    }

    // Whether the card has outputs is read as it stands, so a test can take them away.
    bool hasOutputs() const { return state->getCard().numOutputs > 0; }

    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        // Input names are always the scanned list. Output names are empty while the card has no
        // outputs.
        return wantInputNames || hasOutputs() ? names : juce::StringArray();
    }

    int getDefaultDeviceIndex (bool) const override { return 0; }

    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return device != nullptr && (asInput || hasOutputs()) ? names.indexOf (device->getName()) : -1;
    }

    bool hasSeparateInputsAndOutputs() const override { return true; }

    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override
    {
        // The input name wins when both are given. The name must appear in the last scan, and a
        // request for output only needs the card to have outputs.
        const auto name = inputDeviceName.isNotEmpty() ? inputDeviceName : outputDeviceName;
        if (! names.contains (name) || (inputDeviceName.isEmpty() && ! hasOutputs()))
            return nullptr;
        // Ownership of the new device passes to the caller, as the AudioIODeviceType interface
        // expects.
        return new SimulatedDevice (name, state);
    }

private:
    std::shared_ptr<SimulatedCardState> state;
    juce::StringArray names;
    bool scanned = false;
};

// Lets install() find the card already in a manager.
class InstalledType : public RescanningDeviceType
{
public:
    // The factory captures the shared state by value, so each type it makes drives this same card.
    // The second lambda reads `manager` by reference, so the manager must outlive this type.
    InstalledType (std::shared_ptr<SimulatedCardState> s, juce::AudioDeviceManager& manager)
        : RescanningDeviceType (SimulatedSoundCard::typeName,
                                [s] { return std::make_unique<SimulatedDeviceType> (s); },
                                [&manager] { return manager.getCurrentAudioDevice(); }),
          state (std::move (s))
    {
    }

    // Kept so install() can hand out a handle to the same state.
    std::shared_ptr<SimulatedCardState> state;
};
} // namespace

SimulatedSoundCard::SimulatedSoundCard()
    : state (std::make_shared<SimulatedCardState>())
{
}

SimulatedSoundCard SimulatedSoundCard::install (juce::AudioDeviceManager& manager)
{
    for (auto* type : manager.getAvailableDeviceTypes()) // also creates the platform's types
        if (auto* installed = dynamic_cast<InstalledType*> (type))
        {
            // The returned handle shares the installed state, so settings made through either copy
            // reach the same devices.
            SimulatedSoundCard existing;
            existing.state = installed->state;
            return existing;
        }

    SimulatedSoundCard card;
    auto type = std::make_unique<InstalledType> (card.state, manager);
    // Scans once before the manager receives the type.
    type->scanForDevices();
    manager.addAudioDeviceType (std::move (type));
    return card;
}

std::unique_ptr<juce::AudioIODeviceType> SimulatedSoundCard::createDeviceType() const
{
    return std::make_unique<SimulatedDeviceType> (state);
}

void SimulatedSoundCard::setRoom (const SimulatedRoomSettings& room)
{
    {
        std::lock_guard<std::mutex> g (state->lock);
        state->room = room;
    }
    // Bumped after the store and outside the lock, so a device that sees the new version also
    // reads the new room.
    state->roomVersion.fetch_add (1, std::memory_order_acq_rel);
}

SimulatedRoomSettings SimulatedSoundCard::getRoom() const { return state->getRoom(); }

void SimulatedSoundCard::setCard (const SimulatedCardSettings& card)
{
    std::lock_guard<std::mutex> g (state->lock);
    state->card = card;
    // Channel counts, rates and sizes only reach devices created from now on; the speed reaches
    // running ones through the atomic.
    state->speed.store (card.speed, std::memory_order_release);
}

SimulatedCardSettings SimulatedSoundCard::getCard() const { return state->getCard(); }

void SimulatedSoundCard::setSpeed (double speed)
{
    {
        std::lock_guard<std::mutex> g (state->lock);
        state->card.speed = speed;
    }
    state->speed.store (speed, std::memory_order_release);
}

void SimulatedSoundCard::setPluggedIn (bool plugged)
{
    // Only a change from plugged to unplugged counts as a pull. A repeated unplug or a replug
    // leaves the count alone, so devices opened before the pull stay silent.
    if (! plugged && state->pluggedIn.load (std::memory_order_acquire))
        state->pulls.fetch_add (1, std::memory_order_acq_rel);
    state->pluggedIn.store (plugged, std::memory_order_release);
}

bool SimulatedSoundCard::isPluggedIn() const { return state->pluggedIn.load (std::memory_order_acquire); }

int64_t SimulatedSoundCard::blocksDelivered() const { return state->blocks.load (std::memory_order_acquire); }

juce::AudioBuffer<float> SimulatedSoundCard::playedOutput() const
{
    std::lock_guard<std::mutex> g (state->playedLock);
    // The shorter record is zero-padded to the length of the longer one.
    const auto frames = std::max (state->played[0].size(), state->played[1].size());
    juce::AudioBuffer<float> out (2, (int) frames);
    out.clear();
    for (int c = 0; c < 2; ++c)
        if (! state->played[c].empty())
            out.copyFrom (c, 0, state->played[c].data(), (int) state->played[c].size());
    return out;
}

void SimulatedSoundCard::clearPlayedOutput()
{
    std::lock_guard<std::mutex> g (state->playedLock);
    for (auto& channel : state->played)
        channel.clear();
}
} // namespace ormalix::sim
