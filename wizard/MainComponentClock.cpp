// The wizard's clockwork: the recordings and the 50 ms timer that keeps the screen moving and
// ends work on time with posted clicks.
#include "MainComponent.h"

#include "TimeText.h"
#include "WizardTexts.h"
#include "archive/ArchiveAction.h"
#include "archive/ArchiveGlobals.h"
#include "audio/AudioGlobals.h"
#include "headtracker/HeadFrame.h"
#include "headtracker/TrackerGlobals.h"
#include "wizard/FileNaming.h"

#include <cmath>

namespace
{
constexpr double measurementSeconds = 900.0;
constexpr double systemResponseSeconds = 30.0;
constexpr double dotSlotSeconds = 0.3;
constexpr double tooFastDegreesPerSecond = 50.0;
} // namespace

void MainComponent::startRecording()
{
    const auto folder = documentsFolder();

    if (measurementButton.getToggleState())
    {
        recorder.startRecording (nextFreeFile (folder, "OrmalixMeasurement", ".wav"));
        measurementButton.setButtonText ("Abort");
    }
    else
    {
        recorder.startRecording (nextFreeFile (folder, "OrmalixCalibration", ".wav"));
        systemResponseButton.setButtonText ("Abort");
    }
}

void MainComponent::stopRecording()
{
    recorder.stop();

    if (measurementButton.getToggleState())
        measurementButton.setButtonText ("HRTF Measurement");
    else
        systemResponseButton.setButtonText ("Calibration");
}

// What went wrong with a recording that just ended, in the step's panel: why it ended early
// first, then the log that could not be written, then the sound that could not be stored in time.
void MainComponent::reportEndedRecording (int step, bool logWritten, bool stalled)
{
    juce::StringArray problems;
    if (stalled)
        problems.add (WizardTexts::recordingStalled (WizardTexts::stepName (step)));
    if (! logWritten)
        problems.add (WizardTexts::logNotWritten (documentsFolder().getFullPathName()));
    if (recorder.lostFrames.load (std::memory_order_acquire) > 0)
        problems.add (WizardTexts::soundLost (recorder.lostSeconds(), WizardTexts::stepName (step)));
    if (! problems.isEmpty())
        showStepProblem (step, problems.joinIntoString ("\n\n"));
}

void MainComponent::timerCallback()
{
    // 1. Head angles.
    headView.angleZ.store (bridge.eulerX, std::memory_order_release);
    headView.angleX.store (-bridge.eulerY, std::memory_order_release);
    headView.angleY.store (180.0f - bridge.eulerZ, std::memory_order_release);

    // 2. Calibration progress.
    const auto magSamples = numMagData.load (std::memory_order_acquire);
    calibrationProgress = magSamples / (double) magDataCapacity;
    calibrationTimeText = timeText (30.0 - 30.0 * calibrationProgress);
    calibrationProgressBar.setTextToDisplay (calibrationTimeText);

    // 3.
    const uint32_t now = options.clock.now();
    const double e = (uint32_t) (now - measurementStartMs) / 1000.0;

    // 4. One direction dot per 0.3-second slot; slots missed by a late tick are not made up.
    if (measurementButton.getToggleState())
    {
        const int n = (int) std::floor (e / dotSlotSeconds);
        if (lastDotSlot < n)
        {
            headView.dotCount.fetch_add (1, std::memory_order_acq_rel);
            headView.dotPending.store (true, std::memory_order_release);
            lastDotSlot = n;
        }
    }

    // 4b. The live coverage: the loudspeaker's direction as the head view shows it.
    if (measurementButton.getToggleState())
    {
        liveCoverage.add (headframe::loudspeakerDirection (bridge.relativeQuat));
        coverageFigure.setText (WizardTexts::coverageFigure (liveCoverage.percent()), juce::dontSendNotification);
    }

    // 5.
    measurementProgress = e / measurementSeconds;
    measurementTimeText = timeText (measurementSeconds - e);
    measurementProgressBar.setTextToDisplay (measurementTimeText);

    // 6.
    const double e2 = (uint32_t) (now - systemResponseStartMs) / 1000.0;
    systemResponseProgress = e2 / systemResponseSeconds;
    systemResponseTimeText = timeText (systemResponseSeconds - e2);
    systemResponseProgressBar.setTextToDisplay (systemResponseTimeText);

    // 7. Calibration finished once the fit is done.
    if (magSamples == magDataCapacity && mag_calib_finished.load (std::memory_order_acquire)
        && calibrationButton.getToggleState())
        calibrationButton.triggerClick();

    // 8. One quality-check cycle per complete block while step 3 is shown.
    const bool blockReady = nextBlockReady.load (std::memory_order_acquire);
    if (blockReady && stepButton3.getToggleState())
        triggerSpectrumButton.triggerClick();

    // 9., 10.
    if (systemResponseButton.getToggleState() && systemResponseProgress > 1.0)
        systemResponseButton.triggerClick();
    if (measurementButton.getToggleState() && measurementProgress > 1.0)
        measurementButton.triggerClick();

    // 11. The archive.
    zipProgressShown = progressZip.load (std::memory_order_acquire);
    zipProgressBar.setTextToDisplay (WizardTexts::zipProgress (zipProgressShown));
    const bool zipEnded = archiveFinished();
    if (zipEnded)
        zipProgressBar.setVisible (false);
    const bool zipFailed = showArchiveFailure (archiveReportPanel, storeZipThread);

    // 11b. The HRTF follows a built archive, from the same files.
    if (zipEnded && hrtfAfterArchive)
    {
        hrtfAfterArchive = false;
        if (! zipFailed)
            startHrtfComputation();
    }
    hrtfProgressShown = hrtfComputation.progress();
    hrtfProgressBar.setTextToDisplay (WizardTexts::hrtfProgress (hrtfComputation.stage(), hrtfProgressShown));
    if (auto outcome = hrtfComputation.takeOutcome())
        showHrtfOutcome (*outcome);
    updateListening();

    // 11c. What the chirp count of the recording just made found.
    if (auto finding = stimulusCheck.takeFinding())
        showStimulusFinding (*finding);

    // 12. Rotation speed.
    const double v = meanRotVel * 180.0 / juce::MathConstants<double>::pi;
    rotationSpeedBar.setColour (juce::Slider::trackColourId,
                                v > tooFastDegreesPerSecond ? juce::Colours::red : juce::Colours::black);
    rotationSpeedBar.setValue (v, juce::dontSendNotification);

    // 13. The quality check's finish.
    if (checkAudioButton.getToggleState() && spectrum.isFinished())
    {
        checkAudioButton.setEnabled (true);
        checkAudioButton.triggerClick();
    }

    // The watches: work that has stopped making progress ends as if its time were up.
    watchAudioCheck (now);
    watchRecording();
}

// An audio check ends when no cycle could be analysed for audioCheckTimeoutMs: the card sends
// nothing, or nothing the check can use.
void MainComponent::watchAudioCheck (uint32_t now)
{
    if (! checkAudioButton.getToggleState() || spectrum.isFinished())
        return;

    if (spectrum.cycleCount != lastAudioCycleCount)
    {
        lastAudioCycleCount = spectrum.cycleCount;
        lastAudioCycleMs = now;
    }
    else if ((uint32_t) (now - lastAudioCycleMs) > audioCheckTimeoutMs)
    {
        endWithClick (checkAudioButton, EndReason::noSoundForCheck);
    }
}

// A recording to which the card sends nothing ends, unless its time is up anyway. The silence
// is the card's: the recorder times it by the blocks it receives, since tests hurry the
// wizard's clock further than a simulated card can keep delivering blocks.
void MainComponent::watchRecording()
{
    if (! recorder.isRecording() || recorder.receivesSound (recordingStallTimeoutMs))
        return;

    auto& button = measurementButton.getToggleState() ? measurementButton : systemResponseButton;
    const double progress = measurementButton.getToggleState() ? measurementProgress : systemResponseProgress;
    if (button.getToggleState() && progress <= 1.0)
        endWithClick (button, EndReason::recordingStalled);
}

// One posted click per end: ticks that come before it is handled leave it alone.
void MainComponent::endWithClick (juce::Button& button, EndReason reason)
{
    if (pendingEnd != EndReason::none)
        return;
    pendingEnd = reason;
    button.setEnabled (true);
    button.triggerClick();
}

// Whether the work just ended for `reason`; any other reason stays pending.
bool MainComponent::tookEndReason (EndReason reason)
{
    if (pendingEnd != reason)
        return false;
    pendingEnd = EndReason::none;
    return true;
}
