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

    lastRecordedBlocks = recorder.recordedBlocks.load (std::memory_order_acquire);
    lastRecordedBlockMs = juce::Time::getMillisecondCounter();
}

void MainComponent::stopRecording()
{
    recorder.stop();

    if (measurementButton.getToggleState())
        measurementButton.setButtonText ("HRTF Measurement");
    else
        systemResponseButton.setButtonText ("Calibration");
}

// What went wrong with the data of a recording that just ended, in the step's panel: the log
// that could not be written first, then the sound that could not be stored in time.
void MainComponent::reportEndedRecording (int step, bool logWritten)
{
    juce::StringArray problems;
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
    const uint32_t now = clock.now();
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
    hrtfProgressBar.setTextToDisplay (WizardTexts::hrtfProgress (hrtfProgressShown));
    if (auto outcome = hrtfComputation.takeOutcome())
        showHrtfOutcome (*outcome);

    // 12. Rotation speed.
    const double v = meanRotVel * 180.0 / juce::MathConstants<double>::pi;
    rotationSpeedBar.setColour (juce::Slider::trackColourId,
                                v > tooFastDegreesPerSecond ? juce::Colours::red : juce::Colours::black);
    rotationSpeedBar.setValue (v, juce::dontSendNotification);

    // 13. The quality check's finish, or its end when the card stopped sending.
    if (checkAudioButton.getToggleState())
    {
        if (spectrum.cycleCount != lastAudioCycleCount)
        {
            lastAudioCycleCount = spectrum.cycleCount;
            lastAudioCycleMs = now;
        }

        if (spectrum.isFinished())
        {
            checkAudioButton.setEnabled (true);
            checkAudioButton.triggerClick();
        }
        else if ((uint32_t) (now - lastAudioCycleMs) > audioCheckTimeoutMs)
        {
            endAudioCheck();
            audioResultPanel.setColour (juce::TextEditor::textColourId, juce::Colours::orange);
            audioResultPanel.applyColourToAllText (juce::Colours::orange);
            audioResultPanel.setText (WizardTexts::noSoundFromSoundcard, false);
        }
    }

    // 14. A recording to which the card sends nothing ends (unless its time is up anyway).
    if (recorder.isRecording())
    {
        const auto blocks = recorder.recordedBlocks.load (std::memory_order_acquire);
        const auto cardNow = juce::Time::getMillisecondCounter();
        if (blocks != lastRecordedBlocks)
        {
            lastRecordedBlocks = blocks;
            lastRecordedBlockMs = cardNow;
        }
        else if ((uint32_t) (cardNow - lastRecordedBlockMs) > recordingStallTimeoutMs
                 && (measurementButton.getToggleState() ? measurementProgress : systemResponseProgress) <= 1.0)
        {
            endStalledRecording();
        }
    }
}

// Ends the running recording as its button would (the measurement's log is written) and shows
// why in the step's panel.
void MainComponent::endStalledRecording()
{
    const bool measuring = measurementButton.getToggleState();
    const int step = measuring ? 4 : 5;
    if (measuring)
        measurementClicked();
    else
        systemResponseClicked();

    // Anything the end itself found wrong is said after the reason.
    auto text = WizardTexts::recordingStalled (WizardTexts::stepName (step));
    if (notFoundPanel.isVisible())
        text << "\n\n" << notFoundPanel.getText();
    showStepProblem (step, text);
}
