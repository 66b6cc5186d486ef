// The wizard's step actions: what each step button and action button does.
#include "MainComponent.h"

#include "CoverageText.h"
#include "WizardLayout.h"
#include "WrappedPath.h"
#include "WizardTexts.h"
#include "wizard/FileNaming.h"
#include "archive/ArchiveAction.h"
#include "archive/ArchiveGlobals.h"
#include "audio/AudioGlobals.h"
#include "headtracker/SerialProbe.h"
#include "headtracker/TrackerGlobals.h"
#include "wizard/OrientationLog.h"
#include "wizard/Settings.h"

namespace
{

// Which children a step shows: yes, no, or decided by the step's condition (shown by it).
enum Show : char { no, yes, cond };
} // namespace

juce::TextButton* MainComponent::stepButton (int step)
{
    juce::TextButton* buttons[] = { &stepButton1, &stepButton2, &stepButton3, &stepButton4, &stepButton5, &stepButton6 };
    return buttons[step - 1];
}

juce::TextEditor* MainComponent::instructionPanel (int step)
{
    juce::TextEditor* panels[] = { &instructionPanel1, &instructionPanel2, &instructionPanel3,
                                   &instructionPanel4, &instructionPanel5, &instructionPanel6 };
    return panels[step - 1];
}

void MainComponent::setStepButtonsEnabled (bool enabled)
{
    for (int k = 1; k <= 6; ++k)
        stepButton (k)->setEnabled (enabled);
}

void MainComponent::buttonClicked (juce::Button* button)
{
    for (int k = 1; k <= 6; ++k)
    {
        if (button == stepButton (k))
        {
            showStep (k);
            return;
        }
    }

    if (button == &measurementButton)
        measurementClicked();
    else if (button == &systemResponseButton)
        systemResponseClicked();
    else if (button == &archiveButton)
        archiveClicked();
    else if (button == &checkAudioButton)
        checkAudioClicked();
    else if (button == &calibrationButton)
        calibrationClicked();
    else if (button == &listenButton)
        listenClicked (HrtfListening::Sound::ownHrtf);
    else if (button == &compareButton)
        listenClicked (HrtfListening::Sound::kemar);
}

void MainComponent::findAndConnectSerial()
{
    ::findAndConnectSerial (bridge, options.serialDeviceFolder, options.serialProbeWaitMs);
}

void MainComponent::findAndConnectSoundcard()
{
    // A card that was pulled out (or stopped) is searched for and opened again, as the wizard's
    // messages ask. Nothing records while a step button can be pressed.
    if (soundcardConnected && ! recorder.receivesSound (soundcardSilenceLimitMs))
        ormalix::audio::disconnectSoundcard (GetSharedAudioDeviceManager(), soundcardConnected, recorder);
    ormalix::audio::findAndConnectSoundcard (soundcardConnected, recorder);
}

void MainComponent::saveSettings2()
{
    saveSettings (documentsFolder());
}

void MainComponent::showStep (int step)
{
    // 1. The devices this step needs.
    switch (step)
    {
        case 2: findAndConnectSerial(); bridge.resetOrientation(); break;
        case 3: findAndConnectSoundcard(); break;
        case 4:
        case 5: findAndConnectSoundcard(); findAndConnectSerial(); break;
        default: break;
    }

    coverageMapEnlarged = false;
    placeCoverageMap();

    // 2.
    if (step == 4)
    {
        headView.dotCount.store (0, std::memory_order_release);
        headView.dotPending.store (false, std::memory_order_release);
    }

    // 3.
    for (int k = 1; k <= 6; ++k)
        stepButton (k)->setToggleState (k == step, juce::dontSendNotification);

    // 4. Visibility, step 1 to step 6.
    const std::pair<juce::Component*, std::array<Show, 6>> table[] = {
        { &instructionPanel1,       { yes, no, no, no, no, no } },
        { &instructionPanel2,       { no, cond, no, no, no, no } },
        { &instructionPanel3,       { no, no, cond, no, no, no } },
        { &instructionPanel4,       { no, no, no, cond, no, no } },
        { &instructionPanel5,       { no, no, no, no, yes, no } },
        { &instructionPanel6,       { no, no, no, no, no, yes } },
        { &notFoundPanel,           { no, cond, no, cond, no, no } },
        { &audioResultPanel,        { no, no, yes, no, no, no } },
        { &archiveReportPanel,      { no, no, no, no, no, no } },
        { &headView,                { no, yes, no, yes, no, no } },
        { &rotationSpeedBar,        { no, yes, no, yes, no, no } },
        { &setupImageView,          { yes, no, no, no, no, no } },
        { &systemResponseImageView, { no, no, no, no, yes, no } },
        { &spectrum,                { no, no, yes, no, no, no } },
        { &calibrationButton,       { no, cond, no, no, no, no } },
        { &checkAudioButton,        { no, no, cond, no, no, no } },
        { &measurementButton,       { no, no, no, cond, no, no } },
        { &systemResponseButton,    { no, no, no, no, yes, no } },
        { &archiveButton,           { no, no, no, no, no, yes } },
        { &coverageFigure,          { no, no, no, cond, no, no } },
        { &coverageReportPanel,     { no, no, no, no, no, no } },
        { &hrtfProgressBar,         { no, no, no, no, no, no } },
        { &coverageMapView,         { no, no, no, no, no, cond } },
        { &hrtfSummaryPanel,        { no, no, no, no, no, cond } },
        { &audioAdvicePanel,        { no, no, yes, no, no, no } },
        { &listenButton,            { no, no, no, no, no, cond } },
        { &compareButton,           { no, no, no, no, no, cond } },
        { &listenOutputLabel,       { no, no, no, no, no, cond } },
    };
    for (auto& [child, shown] : table)
        child->setVisible (shown[(size_t) step - 1] == yes);
    showListening (step == 6);

    // 5. The quality check starts from a fresh block of input.
    if (step == 3)
        recorder.restartAnalysisBlock();

    // 6. The step's condition.
    switch (step)
    {
        case 2:
            if (bridge.connected)
            {
                calibrationButton.setVisible (true);
                instructionPanel2.setVisible (true);
            }
            else
            {
                notFoundPanel.setText (WizardTexts::trackerNotFound, false);
                notFoundPanel.setVisible (true);
            }
            break;

        case 3:
            if (soundcardConnected)
            {
                checkAudioButton.setVisible (true);
                instructionPanel3.setVisible (true);
            }
            else
            {
                audioResultPanel.setText (WizardTexts::soundcardNotFound, false);
                audioAdvicePanel.clear();
            }
            break;

        case 4:
            if (bridge.connected && soundcardConnected)
            {
                measurementButton.setVisible (true);
                instructionPanel4.setVisible (true);
                coverageFigure.setVisible (true);
            }
            else
            {
                notFoundPanel.setText (WizardTexts::devicesNotFound, false);
                notFoundPanel.setVisible (true);
            }
            break;

        case 6:
            // The HRTF computed last stands in for the instructions.
            if (hrtfOutcomeShown)
            {
                instructionPanel6.setVisible (false);
                coverageMapView.setVisible (coverageMapView.getImage().isValid());
                hrtfSummaryPanel.setVisible (true);
            }
            break;

        default:
            break;
    }
}

void MainComponent::calibrationClicked()
{
    if (! calibrationButton.getToggleState())
    {
        // A thread still on its way out of an aborted run would make this start do nothing.
        calibrationThread.stopThread (2000);
        calibrationButton.setToggleState (true, juce::dontSendNotification);
        calibrationButton.setButtonText ("Abort");
        instructionPanel2.setText (WizardTexts::instruction2, false);
        calibrationThread.startThread();
        headView.setVisible (false);
        rotationSpeedBar.setVisible (false);
        calibrationProgressBar.setVisible (true);
        setStepButtonsEnabled (false);
        return;
    }

    if (numMagData.load (std::memory_order_acquire) == magDataCapacity)
    {
        calibrationThread.waitForThreadToExit (5000);   // the fit takes milliseconds
        endCalibration (true);
        return;
    }

    // Aborted before enough samples: the thread is woken and ends without fitting; the old
    // calibration stays.
    m_storeMagData.store (false, std::memory_order_release);
    numMagData.store (0, std::memory_order_release);
    calibrationThread.stopThread (2000);
    endCalibration (false);
}

void MainComponent::endCalibration (bool fitted)
{
    calibrationButton.setButtonText ("Calibration");
    headView.setVisible (true);
    rotationSpeedBar.setVisible (true);
    calibrationProgressBar.setVisible (false);
    calibrationButton.setToggleState (false, juce::dontSendNotification);
    setStepButtonsEnabled (true);
    if (! fitted)
        return;

    // A fit that is no plausible ellipsoid was not installed: nothing is saved, and the user is told.
    if (calibrationThread.fitAccepted.load (std::memory_order_acquire))
    {
        showStepInstructions (2);
        // Only a calibration that reached its file can be kept by copying the file.
        if (saveSettings (documentsFolder()))
            instructionPanel2.setText (juce::String (WizardTexts::instruction2) + "\n\n" + WizardTexts::calibrationSaved, false);
    }
    else
    {
        showStepProblem (2, WizardTexts::calibrationFailed);
    }
}

void MainComponent::checkAudioClicked()
{
    if (! checkAudioButton.getToggleState())
    {
        recorder.restartAnalysisBlock();
        spectrum.startCheck();
        checkAudioButton.setToggleState (true, juce::dontSendNotification);
        checkAudioButton.setEnabled (false);
        setStepButtonsEnabled (false);
        lastAudioCycleMs = options.clock.now();
        lastAudioCycleCount = spectrum.cycleCount;
        pendingEnd = EndReason::none;
        return;
    }

    if (tookEndReason (EndReason::noSoundForCheck))
    {
        endAudioCheck();
        audioResultPanel.setColour (juce::TextEditor::textColourId, juce::Colours::orange);
        audioResultPanel.applyColourToAllText (juce::Colours::orange);
        audioResultPanel.setText (WizardTexts::noSoundFromSoundcard, false);
        audioAdvicePanel.clear();
        return;
    }

    finishAudioCheck();
}

void MainComponent::finishAudioCheck()
{
    spectrum.showVerdict (instructionPanel3, audioResultPanel);
    spectrum.showRoomAdvice (audioAdvicePanel);
    endAudioCheck();
}

void MainComponent::endAudioCheck()
{
    checkAudioButton.setToggleState (false, juce::dontSendNotification);
    checkAudioButton.setEnabled (true);
    setStepButtonsEnabled (true);
}

void MainComponent::measurementClicked()
{
    if (! recorder.isRecording())
    {
        const auto idleText = measurementButton.getButtonText();
        bridge.resetOrientation();
        saveSettings2();
        headView.dotCount.store (0, std::memory_order_release);
        headView.dotPending.store (false, std::memory_order_release);
        measurementButton.setToggleState (true, juce::dontSendNotification);
        startRecording();
        setStepButtonsEnabled (false);
        // Each measurement's log holds its own samples only (the log is used on this thread only).
        numImuData = 0;
        m_storeImuData.store (true, std::memory_order_release);
        measurementStartMs = options.clock.now();
        pendingEnd = EndReason::none;
        measurementProgressBar.setVisible (true);
        liveCoverage.clear();
        coverageFigure.setText (WizardTexts::coverageFigure (0.0), juce::dontSendNotification);
        coverageReportPanel.setVisible (false);

        if (! recorder.isRecording())
        {
            m_storeImuData.store (false, std::memory_order_release);
            reportRecordingFailure (measurementButton, idleText, measurementProgressBar, 4);
        }
        else
        {
            showStepInstructions (4);
        }
        return;
    }

    lastDotSlot = 0;
    stopRecording();
    measurementButton.setToggleState (false, juce::dontSendNotification);
    setStepButtonsEnabled (true);
    m_storeImuData.store (false, std::memory_order_release);
    measurementProgressBar.setVisible (false);
    const bool logWritten = writeOrientationLog (documentsFolder()) != juce::File();
    reportEndedRecording (4, logWritten, tookEndReason (EndReason::recordingStalled));
    lastMeasurementFile = recorder.getRecordingFile();
    lastMeasurementCoveragePercent = liveCoverage.percent();
    reportMeasurementCoverage();
    checkStimulus (4);
}

// The recording just ended is searched for chirps before anything is taken apart; the finding
// goes to the panel the step shows now, after its text.
void MainComponent::checkStimulus (int step)
{
    stimulusCheckPanel = notFoundPanel.isVisible() ? &notFoundPanel : step == 4 ? &coverageReportPanel : &instructionPanel5;
    stimulusCheck.start (recorder.getRecordingFile(), step);
}

void MainComponent::showStimulusFinding (const StimulusCheck::Finding& finding)
{
    // A finding about a recording that another has followed says nothing any more.
    if (stimulusCheckPanel == nullptr || recorder.isRecording() || finding.recording != recorder.getRecordingFile())
        return;
    const auto sentence = stimulusCheckSentence (finding.count, finding.step);
    if (sentence.isEmpty())
        return;
    auto& panel = *stimulusCheckPanel;
    const auto colour = panel.findColour (juce::TextEditor::textColourId);
    panel.moveCaretToEnd();
    panel.setColour (juce::TextEditor::textColourId, juce::Colours::orange);
    panel.insertTextAtCaret ("\n\n" + sentence);
    panel.setColour (juce::TextEditor::textColourId, colour);
}

// The covered share and the largest gap, in the step's panel. A problem the end found stays
// in its place instead: it asks for a new measurement anyway.
void MainComponent::reportMeasurementCoverage()
{
    if (notFoundPanel.isVisible())
        return;
    coverageReportPanel.setText (measurementCoverageText (liveCoverage), false);
    instructionPanel4.setVisible (false);
    coverageReportPanel.setVisible (true);
}

void MainComponent::systemResponseClicked()
{
    if (! recorder.isRecording())
    {
        const auto idleText = systemResponseButton.getButtonText();
        systemResponseButton.setToggleState (true, juce::dontSendNotification);
        instructionPanel5.setText (WizardTexts::instruction5, false);   // without the last recording's finding
        startRecording();
        setStepButtonsEnabled (false);
        m_storeImuData.store (false, std::memory_order_release);
        systemResponseStartMs = options.clock.now();
        pendingEnd = EndReason::none;
        systemResponseProgressBar.setVisible (true);

        if (! recorder.isRecording())
            reportRecordingFailure (systemResponseButton, idleText, systemResponseProgressBar, 5);
        else
            showStepInstructions (5);
        return;
    }

    stopRecording();
    systemResponseButton.setToggleState (false, juce::dontSendNotification);
    setStepButtonsEnabled (true);
    systemResponseProgressBar.setVisible (false);
    m_storeImuData.store (false, std::memory_order_release);
    reportEndedRecording (5, true, tookEndReason (EndReason::recordingStalled));
    checkStimulus (5);
}

// A recording that could not start ends at once, so the step can be left, and says why in the
// step's panel.
void MainComponent::reportRecordingFailure (juce::TextButton& button, const juce::String& idleText,
                                            juce::ProgressBar& bar, int step)
{
    button.setToggleState (false, juce::dontSendNotification);
    button.setButtonText (idleText);
    bar.setVisible (false);
    setStepButtonsEnabled (true);

    auto* device = GetSharedAudioDeviceManager().getCurrentAudioDevice();
    const bool deviceRuns = device != nullptr && device->isPlaying();
    const auto stepName = WizardTexts::stepName (step);
    showStepProblem (step, deviceRuns ? WizardTexts::recordingFileFailed (documentsFolder().getFullPathName(), stepName)
                                      : WizardTexts::recordingNoDevice (stepName));
}

// The step's panel gives way to the message panel with `text`.
void MainComponent::showStepProblem (int step, const juce::String& text)
{
    notFoundPanel.setText (text, false);
    instructionPanel (step)->setVisible (false);
    notFoundPanel.setVisible (true);
}

// An earlier problem of the step no longer applies: its instructions are back.
void MainComponent::showStepInstructions (int step)
{
    notFoundPanel.setVisible (false);
    instructionPanel (step)->setVisible (true);
}

void MainComponent::archiveClicked()
{
    const bool started = runArchiveAction (archiveReportPanel, storeZipThread);
    if (archiveReportPanel.isVisible())
    {
        // The report's paths break at their separators only, to fit the panel.
        auto text = archiveReportPanel.getText();
        const auto font = archiveReportPanel.getFont();
        const float width = (float) juce::jmax (100, archiveReportPanel.getWidth() - 30);
        for (const auto& f : { wavRecordingToZip, imuRecordingToZip, wavCalibrationToZip, zipFile })
            if (f != juce::File())
                text = text.replace (f.getFullPathName(), wrappedPath (f.getFullPathName(), font, width));
        archiveReportPanel.setText (text, false);
    }
    if (started)
    {
        zipProgressBar.setVisible (true);
        headView.dotCount.store (0, std::memory_order_release);
        headView.dotPending.store (false, std::memory_order_release);
        hrtfAfterArchive = true;
        clearHrtfOutcome();
    }
}

// A new archive's HRTF replaces the last one: nothing of the old stays on screen meanwhile.
void MainComponent::clearHrtfOutcome()
{
    hrtfOutcomeShown = false;
    coverageMapEnlarged = false;
    placeCoverageMap();
    coverageMapView.setImage ({});
    coverageMapView.setVisible (false);
    hrtfSummaryPanel.clear();
    hrtfSummaryPanel.setVisible (false);
    instructionPanel6.setVisible (stepButton6.getToggleState());
}

void MainComponent::mouseUp (const juce::MouseEvent& event)
{
    if (event.eventComponent != &coverageMapView)
        return;
    coverageMapEnlarged = ! coverageMapEnlarged;
    placeCoverageMap();
}

// The map in its place beside the summary, or over everything but the step buttons.
void MainComponent::placeCoverageMap()
{
    const auto layout = WizardLayout::compute (getWidth(), getHeight());
    if (! coverageMapEnlarged)
    {
        coverageMapView.setBounds (layout.hrtfMap);
        return;
    }
    auto whole = getLocalBounds().reduced (10);
    whole.removeFromLeft (juce::jmin (whole.getWidth(), 75));
    // Just the picture, at the largest size that fits, so that a click beside it is not on it.
    const auto image = coverageMapView.getImage().getBounds().toFloat();
    coverageMapView.setBounds (image.isEmpty() ? whole
                                               : juce::RectanglePlacement (juce::RectanglePlacement::centred)
                                                     .appliedTo (image, whole.toFloat()).getSmallestIntegerContainer());
    coverageMapView.toFront (false);
}

// The archive's three files, as they were zipped; the step stays until the computation ends.
void MainComponent::startHrtfComputation()
{
    listenSofa = juce::File();
    showListening (false);
    clearHrtfOutcome();

    if (! hrtfComputation.start ({ wavRecordingToZip, imuRecordingToZip, wavCalibrationToZip, std::nullopt }, documentsFolder()))
    {
        HrtfComputation::Outcome failed;
        failed.error = "The HRTF computation could not be started.";
        showHrtfOutcome (failed);
        return;
    }
    hrtfProgressShown = 0.0;
    hrtfProgressBar.setVisible (true);
    setStepButtonsEnabled (false);
    archiveButton.setEnabled (false);
}

void MainComponent::showHrtfOutcome (const HrtfComputation::Outcome& outcome)
{
    hrtfProgressBar.setVisible (false);
    setStepButtonsEnabled (true);
    archiveButton.setEnabled (true);

    // Paths break at their separators only, to fit the panel (less its scroll bar and margins).
    const auto font = hrtfSummaryPanel.getFont();
    const float width = (float) juce::jmax (100, hrtfSummaryPanel.getWidth() - 30);
    const auto pathText = [font, width] (const juce::File& f) { return wrappedPath (f.getFullPathName(), font, width); };
    std::optional<double> stepFour;
    if (outcome.ok && outcome.measurementWav == lastMeasurementFile && lastMeasurementFile != juce::File())
        stepFour = lastMeasurementCoveragePercent;
    const auto text = hrtfOutcomeText (outcome, stepFour, pathText);

    // The verdict's line in its colour, the rest in white; a failure all in orange.
    const auto verdictColour = ! outcome.ok ? juce::Colours::orange
                             : outcome.verdict.level == ormalix::hrtf::VerdictLevel::good   ? juce::Colours::lightgreen
                             : outcome.verdict.level == ormalix::hrtf::VerdictLevel::usable ? juce::Colours::yellow
                                                                                             : juce::Colours::orange;
    const int firstLineEnd = outcome.ok ? text.indexOfChar ('\n') : -1;
    hrtfSummaryPanel.clear();
    hrtfSummaryPanel.setColour (juce::TextEditor::textColourId, verdictColour);
    hrtfSummaryPanel.insertTextAtCaret (firstLineEnd < 0 ? text : text.substring (0, firstLineEnd));
    if (firstLineEnd >= 0)
    {
        hrtfSummaryPanel.setColour (juce::TextEditor::textColourId, juce::Colours::white);
        hrtfSummaryPanel.insertTextAtCaret (text.substring (firstLineEnd));
    }
    hrtfSummaryPanel.moveCaretToTop (false);
    coverageMapView.setImage (outcome.coverageMap);
    hrtfOutcomeShown = true;
    listenSofa = outcome.ok ? outcome.sofa : juce::File();
    showListening (stepButton6.getToggleState());

    if (stepButton6.getToggleState())
    {
        instructionPanel6.setVisible (false);
        coverageMapView.setVisible (outcome.ok);
        hrtfSummaryPanel.setVisible (true);
    }
}

// Quitting during a measurement still leaves its head-orientation log beside the recording,
// so the archive never pairs the recording with an older log.
void MainComponent::finishMeasurementOnExit()
{
    if (measurementButton.getToggleState() && recorder.isRecording())
    {
        recorder.stop();
        m_storeImuData.store (false, std::memory_order_release);
        writeOrientationLog (documentsFolder());
    }
}
