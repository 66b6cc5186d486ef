// The demo: the same application with a simulated sound card and a simulated head tracker built in,
// so that all six steps can be walked through without the hardware.
#include "OrmalixApplication.h"

#include "audio/AudioGlobals.h"
#include "tools/sim/HeadMotion.h"
#include "tools/sim/SimulatedSoundCard.h"
#include "tools/sim/TrackerSimulator.h"

#include <atomic>
#include <csignal>
#include <memory>
#include <unistd.h>

namespace
{
// Ctrl-C or a kill should still remove the simulators and their folder, so a signal only raises
// this flag and the message thread quits in the ordinary way.
std::atomic<bool> quitSignalled { false };

extern "C" void demoQuitSignalHandler (int) { quitSignalled.store (true, std::memory_order_release); }

// What the demo's head does: facing the loudspeaker (north, level) while the audio is checked and
// until "HRTF measurement" is clicked, as a person is asked to sit; from the click the turns of a
// measurement, which start there upright and facing it; every direction quickly while the
// magnetometer is calibrated. The tracker and the card call the same function, so the head view
// and the recording agree.
enum class HeadMode { measurement, facing, calibration };
std::atomic<int> headMode { (int) HeadMode::measurement };
std::atomic<double> measurementClickSeconds { -1.0 };   // motion time of the click; < 0: none

ormalix::sim::Motion demoMotion()
{
    const auto measurement = ormalix::sim::motions::measurement (15.0, 0.0);
    const auto everyDirection = ormalix::sim::motions::allDirections();
    const Eigen::Quaterniond facing (headframe::trackerToHead());
    return [=] (double t)
    {
        switch ((HeadMode) headMode.load (std::memory_order_acquire))
        {
            case HeadMode::facing: return facing;
            case HeadMode::calibration: return everyDirection (t);
            case HeadMode::measurement: break;
        }
        const double click = measurementClickSeconds.load (std::memory_order_acquire);
        return click < 0.0 ? facing : measurement (t - click);
    };
}
} // namespace

class OrmalixDemoApplication : public OrmalixApplication,
                               private juce::Timer,
                               private juce::Button::Listener
{
public:
    const juce::String getApplicationName() override { return "OrmalixDemo"; }

    void initialise (const juce::String& commandLine) override
    {
        // The card must be in the shared manager before the wizard's device selector sees it.
        card = ormalix::sim::SimulatedSoundCard::install (GetSharedAudioDeviceManager());
        card.setSpeed (1.0);
        const auto motion = demoMotion();

        // The tracker's pseudo-terminal is linked into a private folder, which the wizard
        // searches instead of /dev, so that no real serial device is probed.
        deviceFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("OrmalixDemo-devices-" + juce::String ((int) getpid()));
        deviceFolder.deleteRecursively();
        deviceFolder.createDirectory();

        ormalix::sim::TrackerSimulatorOptions options;
        options.motion = motion;
        options.distortion = ormalix::sim::MagnetometerDistortion {};
        options.noise = 1.0;
        tracker = std::make_unique<ormalix::sim::TrackerSimulator> (options);

        // A dry room; the loudspeaker north of a KEMAR dummy head that moves as the tracker says
        // (without the SOFA set, the room alone). The system response has no head.
        juce::String error;
        headRoom.colouring = true;
        headRoom.hrirs = ormalix::sim::SofaHrirSet::load (ormalix::sim::SofaHrirSet::defaultFile(), error);
        if (headRoom.hrirs == nullptr)
            std::fprintf (stderr, "OrmalixDemo: no head-related rendering: %s\n", error.toRawUTF8());
        headRoom.motion = motion;
        headRoom.loudspeaker = Eigen::Vector3d::UnitX();
        headRoom.motionEpochMs = juce::Time::getMillisecondCounterHiRes();
        handRoom = headRoom;
        handRoom.hrirs = nullptr;
        handRoom.delayLeftMs = handRoom.delayRightMs = handRoom.directDelayMs;
        card.setRoom (headRoom);

        if (! tracker->start (deviceFolder))
            std::fprintf (stderr, "OrmalixDemo: the simulated head tracker could not be started\n");

        OrmalixApplication::initialise (commandLine);

        std::signal (SIGINT, demoQuitSignalHandler);
        std::signal (SIGTERM, demoQuitSignalHandler);
        startTimer (100);
    }

    WizardOptions wizardOptions() const override
    {
        WizardOptions options;
        options.serialDeviceFolder = deviceFolder.getFullPathName();
        // Only the simulator is in the folder; a short probe keeps the step clicks quick.
        options.serialProbeWaitMs = 300;
        return options;
    }

    void shutdown() override
    {
        stopTimer();
        if (measurementButton != nullptr)
            measurementButton->removeListener (this);
        measurementButton = nullptr;

        // The wizard goes first: it closes the serial port and leaves the audio callbacks.
        OrmalixApplication::shutdown();
        GetSharedAudioDeviceManager().closeAudioDevice();

        if (tracker != nullptr)
            tracker->stop();
        tracker = nullptr;

        if (deviceFolder != juce::File())
            deviceFolder.deleteRecursively();
    }

private:
    void timerCallback() override
    {
        if (quitSignalled.exchange (false, std::memory_order_acq_rel))
            systemRequestedQuit();

        auto* w = wizard();
        if (w == nullptr)
            return;

        if (measurementButton == nullptr)
            if ((measurementButton = dynamic_cast<juce::Button*> (w->findChildWithID ("measurementButton"))) != nullptr)
                measurementButton->addListener (this);

        const auto isOn = [w] (const char* button)
        {
            auto* b = dynamic_cast<juce::Button*> (w->findChildWithID (button));
            return b != nullptr && b->getToggleState();
        };
        const auto mode = isOn ("calibrationButton") ? HeadMode::calibration
                        : isOn ("checkAudioButton")  ? HeadMode::facing
                                                     : HeadMode::measurement;
        headMode.store ((int) mode, std::memory_order_release);

        // Step 5 records the system response: the microphones in the hand, no head.
        const bool hand = isOn ("stepButton5");
        if (hand != inHand)
        {
            inHand = hand;
            card.setRoom (hand ? handRoom : headRoom);
        }
    }

    // The measurement's motion starts at the click itself (the wizard's own handler may run
    // before or after this one: whether the click started or stopped it is read afterwards).
    void buttonClicked (juce::Button*) override
    {
        const double clickSeconds = (juce::Time::getMillisecondCounterHiRes() - headRoom.motionEpochMs) / 1000.0;
        juce::Component::SafePointer<juce::Button> button (measurementButton);
        juce::MessageManager::callAsync ([button, clickSeconds]
        {
            const bool measuring = button != nullptr && button->getToggleState();
            measurementClickSeconds.store (measuring ? clickSeconds : -1.0, std::memory_order_release);
        });
    }

    juce::Button* measurementButton = nullptr;
    ormalix::sim::SimulatedSoundCard card;
    ormalix::sim::SimulatedRoomSettings headRoom, handRoom;
    bool inHand = false;
    std::unique_ptr<ormalix::sim::TrackerSimulator> tracker;
    juce::File deviceFolder;
};

START_JUCE_APPLICATION (OrmalixDemoApplication)
