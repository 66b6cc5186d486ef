/*
 * Drives the wizard's six steps through a harness that clicks buttons, moves a fake clock and
 * calls the screen's timer, then checks which children each step shows, which step buttons it
 * locks and which files it leaves in the documents folder. The harness's first two constructor
 * flags choose which devices it offers; both false is the case the tests call without devices.
 * `h.tick(ms)` moves `h.now` on by `ms` before a timer tick, so timed steps are checked at exact
 * elapsed times. Calibration and IMU logging work through global buffers and flags, which the
 * tests write as the decoder would. Every timed step locks all six step buttons while it runs and
 * unlocks them when it ends, aborts or fails.
 */
#include <gtest/gtest.h>

#include "WizardHarness.h"
#include "headtracker/MagnetometerReadings.h"
#include "headtracker/MagnetometerCalibration.h"
#include "wizard/WizardTexts.h"

#include <cmath>
#include <set>

using ormalix::test::WizardHarness;
using ormalix::test::WizardScreen;

namespace
{
// The children a step leaves visible, without the step buttons and the caption (always shown).
std::set<juce::Component*> shownChildren (const WizardScreen& mc)
{
    // Collects every visible child. The seven always-shown ones are then removed, so comparing
    // with an expected set fails on any extra or missing component.
    std::set<juce::Component*> result;
    for (auto* c : mc.getChildren())
        if (c->isVisible())
            result.insert (c);
    // Erasing a pointer that was never inserted does nothing, so a hidden step button or caption
    // doesn't matter here.
    for (auto* always : std::initializer_list<juce::Component*> { &mc.captionLabel, &mc.stepButton1, &mc.stepButton2,
                                                                  &mc.stepButton3, &mc.stepButton4, &mc.stepButton5,
                                                                  &mc.stepButton6 })
        result.erase (always);
    return result;
}

juce::TextButton& stepButton (const WizardScreen& mc, int step)
{
    // Step numbers run from 1 to 6; `step - 1` indexes this array directly, so callers pass only
    // values in that range.
    juce::TextButton* buttons[] = { &mc.stepButton1, &mc.stepButton2, &mc.stepButton3,
                                    &mc.stepButton4, &mc.stepButton5, &mc.stepButton6 };
    return *buttons[step - 1];
}

bool stepButtonsEnabled (const WizardScreen& mc)
{
    // Returns true only when all six buttons are enabled. A mix of enabled and disabled makes both
    // this helper and `stepButtonsDisabled` false, so neither is the negation of the other.
    for (int k = 1; k <= 6; ++k)
        if (! stepButton (mc, k).isEnabled())
            return false;
    return true;
}

bool stepButtonsDisabled (const WizardScreen& mc)
{
    for (int k = 1; k <= 6; ++k)
        if (stepButton (mc, k).isEnabled())
            return false;
    return true;
}
} // namespace

TEST (WizardSteps, EachStepShowsItsChildrenWithoutDevices)
{
    WizardHarness h (false, false);
    auto mc = h.screen();

    // Step 2 comes before step 1, so each step's children are checked after leaving some other
    // step, not only its predecessor. Steps 2 and 4 share `notFoundPanel`; their texts are told
    // apart below.
    const std::pair<int, std::set<juce::Component*>> expected[] = {
        { 2, { &mc.notFoundPanel, &mc.headView, &mc.rotationSpeedBar } },
        { 1, { &mc.instructionPanel1, &mc.setupImageView } },
        { 3, { &mc.audioResultPanel, &mc.spectrum, &mc.audioAdvicePanel } },
        { 4, { &mc.notFoundPanel, &mc.headView, &mc.rotationSpeedBar } },
        { 5, { &mc.instructionPanel5, &mc.systemResponseImageView, &mc.systemResponseButton } },
        { 6, { &mc.instructionPanel6, &mc.archiveButton } },
    };

    for (auto& [step, children] : expected)
    {
        h.click (stepButton (mc, step));
        EXPECT_EQ (shownChildren (mc), children) << "step " << step;
        // Exactly one step button is toggled on: the one just clicked.
        for (int k = 1; k <= 6; ++k)
            EXPECT_EQ (stepButton (mc, k).getToggleState(), k == step) << "step " << step;

        if (step == 2)
        {
            EXPECT_EQ (mc.notFoundPanel.getText(), WizardTexts::trackerNotFound);
        }
        if (step == 3)
        {
            EXPECT_EQ (mc.audioResultPanel.getText(), WizardTexts::soundcardNotFound);
        }
        if (step == 4)
        {
            EXPECT_EQ (mc.notFoundPanel.getText(), WizardTexts::devicesNotFound);
        }
    }
    // Visiting every step without devices never leaves the step buttons locked.
    EXPECT_TRUE (stepButtonsEnabled (mc));
}

TEST (WizardSteps, DevicesShowTheActionButtonsAndAMissingCardRecoversAtTheNextClick)
{
    WizardHarness h (true, true);
    auto mc = h.screen();

    // With the card unplugged, step 3 hides its check button and says so. Plugging the card in and
    // clicking step 3 again brings back the button and `instructionPanel3`.
    h.card->setPluggedIn (false);
    h.click (mc.stepButton3);
    EXPECT_FALSE (mc.checkAudioButton.isVisible());
    EXPECT_EQ (mc.audioResultPanel.getText(), WizardTexts::soundcardNotFound);

    h.card->setPluggedIn (true);
    h.click (mc.stepButton3);
    EXPECT_EQ (shownChildren (mc),
               (std::set<juce::Component*> { &mc.audioResultPanel, &mc.spectrum, &mc.checkAudioButton, &mc.instructionPanel3,
                                             &mc.audioAdvicePanel }));

    h.click (mc.stepButton2);
    // The step 2 and step 4 sets below assume a connected tracker, so the test stops here if it
    // isn't connected.
    ASSERT_TRUE (mc.bridge.connected);
    EXPECT_EQ (shownChildren (mc),
               (std::set<juce::Component*> { &mc.instructionPanel2, &mc.headView, &mc.rotationSpeedBar, &mc.calibrationButton }));

    h.click (mc.stepButton4);
    EXPECT_EQ (shownChildren (mc),
               (std::set<juce::Component*> { &mc.instructionPanel4, &mc.headView, &mc.rotationSpeedBar, &mc.measurementButton,
                                             &mc.coverageFigure }));
}

TEST (WizardSteps, MeasurementRunsItsTimeTextsDotsAndEndsAfter900Seconds)
{
    WizardHarness h (true, true);
    auto mc = h.screen();
    h.click (mc.stepButton4);
    ASSERT_TRUE (mc.measurementButton.isVisible());
    EXPECT_EQ (mc.measurementButton.getButtonText(), "HRTF measurement");

    h.click (mc.measurementButton);
    // Starting the measurement turns on IMU storing and creates the WAV at once; the CSV log
    // appears only when the recording ends.
    ASSERT_TRUE (mc.recorder.isRecording());
    EXPECT_EQ (mc.measurementButton.getButtonText(), "Abort");
    EXPECT_TRUE (mc.measurementButton.getToggleState());
    EXPECT_TRUE (stepButtonsDisabled (mc));
    EXPECT_TRUE (m_storeImuData.load());
    EXPECT_TRUE (mc.measurementProgressBar.isVisible());
    EXPECT_TRUE (h.documents().getChildFile ("OrmalixMeasurement.wav").existsAsFile());

    const uint32_t start = h.now;
    // The remaining time is rounded to the nearest second. At 0 ms the display reads the full 900
    // s as "15 min 0 s". After 600 ms, 899.4 s rounds to 899 and reads "14 min 59 s".
    h.tick (0);
    EXPECT_EQ (mc.measurementTimeText(), "15 min 0 s");
    h.tick (600);
    EXPECT_EQ (mc.measurementTimeText(), "14 min 59 s");

    // A late tick adds one dot, whatever the slots it missed.
    EXPECT_EQ (mc.headView.dotCount.load(), 1);
    // 3000 ms spans ten 300 ms dot slots (900 s over the 3000 dots of the full run), yet the count
    // rises only from 1 to 2.
    h.now = start + 3000;
    h.tick (0);
    EXPECT_EQ (mc.headView.dotCount.load(), 2);

    // With 59.5 s left the rounding gives 60, shown as "1 min 0 s". With 59.4 s left it gives 59,
    // and below a minute the minutes are dropped.
    h.now = start + (uint32_t) ((900.0 - 59.5) * 1000.0);
    h.tick (0);
    EXPECT_EQ (mc.measurementTimeText(), "1 min 0 s");
    h.now = start + (uint32_t) ((900.0 - 59.4) * 1000.0);
    h.tick (0);
    EXPECT_EQ (mc.measurementTimeText(), "59 s");

    h.now = start + 900000;
    h.tick (50);   // the first tick past 900 s ends the recording
    // Ending the measurement undoes everything the start did and only then writes the CSV log.
    EXPECT_FALSE (mc.recorder.isRecording());
    EXPECT_FALSE (mc.measurementButton.getToggleState());
    EXPECT_EQ (mc.measurementButton.getButtonText(), "HRTF Measurement");
    EXPECT_TRUE (stepButtonsEnabled (mc));
    EXPECT_FALSE (m_storeImuData.load());
    EXPECT_FALSE (mc.measurementProgressBar.isVisible());
    EXPECT_TRUE (h.documents().getChildFile ("OrmalixMeasurement.csv").existsAsFile());
}

TEST (WizardSteps, AFullMeasurementWithoutLateTicksCollects3000Dots)
{
    WizardHarness h (true, true);
    auto mc = h.screen();
    h.click (mc.stepButton4);
    h.click (mc.measurementButton);
    ASSERT_TRUE (mc.recorder.isRecording());

    const uint32_t start = h.now;
    int ticks = 0;
    // Ticks are 50 ms apart. 18000 ticks reach exactly 900 s, and the 18001st is the first past it
    // and ends the run, which gives the expected count. The 20000 cap stops the loop if the
    // measurement never ends.
    while (mc.measurementButton.getToggleState() && ticks < 20000)
    {
        h.now += 50;
        mc.timerCallback();
        ++ticks;
        // Pending messages are pumped every 200 ticks (10 s of fake time). Past 900 s every tick
        // settles, so the stop click is handled before the loop reads the toggle again.
        if (ticks % 200 == 0)
            ormalix::test::pumpPendingMessages();
        else if (h.now - start > 900000)
            WizardHarness::settle();   // the tick's stop click is handled before the next tick
    }
    EXPECT_EQ (ticks, 18001);
    // With no late ticks each 300 ms slot adds a dot: 900 s / 0.3 s = 3000.
    EXPECT_EQ (mc.headView.dotCount.load(), 3000);
}

TEST (WizardSteps, RotationSpeedBarTurnsRedAbove50DegreesPerSecond)
{
    WizardHarness h (false, false);
    auto mc = h.screen();
    const double degree = juce::MathConstants<double>::pi / 180.0;

    // Each case is degrees per second, the expected track colour and the expected bar value.
    // Exactly 50 stays black, because only speeds above 50 turn red. 150 reads 100, so the bar's
    // value stops there.
    const std::tuple<double, juce::Colour, double> cases[] = {
        { 50.0, juce::Colours::black, 50.0 }, { 50.1, juce::Colours::red, 50.1 }, { 150.0, juce::Colours::red, 100.0 }
    };
    for (auto [speed, colour, shown] : cases)
    {
        // `meanRotVel` is in radians per second, hence the conversion by `degree`.
        meanRotVel = speed * degree;
        h.tick();
        EXPECT_EQ (mc.rotationSpeedBar.findColour (juce::Slider::trackColourId), colour) << speed;
        EXPECT_NEAR (mc.rotationSpeedBar.getValue(), shown, 1e-9) << speed;
    }
}

TEST (WizardSteps, CalibrationAbortKeepsTheOldValuesAndAFinishWaitsForTheFit)
{
    WizardHarness h (false, false);
    auto mc = h.screen();
    const auto settings = h.documents().getChildFile ("HeadTrackerSettings.csv");
    ASSERT_TRUE (settings.existsAsFile());
    h.click (mc.stepButton2);

    // During calibration the progress bar takes the head view's place and every step button is
    // locked.
    h.click (mc.calibrationButton);
    EXPECT_EQ (mc.calibrationButton.getButtonText(), "Abort");
    EXPECT_TRUE (mc.calibrationProgressBar.isVisible());
    EXPECT_FALSE (mc.headView.isVisible());
    EXPECT_TRUE (stepButtonsDisabled (mc));
    h.tick();
    // The first tick shows the full 30 s calibration window.
    EXPECT_EQ (mc.calibrationTimeText(), "30 s");

    // Deleting the settings file first shows whether the abort writes one; an abort must leave the
    // old calibration untouched.
    settings.deleteFile();
    h.click (mc.calibrationButton);   // fewer than 3000 samples: an abort
    EXPECT_EQ (mc.calibrationButton.getButtonText(), "Calibration");
    EXPECT_FALSE (mc.calibrationProgressBar.isVisible());
    EXPECT_TRUE (mc.headView.isVisible());
    EXPECT_TRUE (mc.rotationSpeedBar.isVisible());
    EXPECT_TRUE (stepButtonsEnabled (mc));
    EXPECT_FALSE (settings.exists());

    // All samples stored: the bar reads 0 s, but the step ends only once the fit is done.
    h.click (mc.calibrationButton);
    // Waits until the calibration thread raises `m_storeMagData`, meaning it is gathering samples.
    ASSERT_TRUE (ormalix::test::pumpMessagesUntil ([] { return m_storeMagData.load(); }, 3000));
    // 180.0 gives readings over the whole sphere; a later test uses 20.0 for a head that turned
    // only a little.
    const Eigen::MatrixXd samples = ormalix::test::magnetometerReadings (180.0);
    magData.leftCols (samples.cols()) = samples.cast<float>();
    // A count equal to the capacity marks the buffer as full.
    numMagData.store (magDataCapacity);
    m_storeMagData.store (false);   // as the decoder does once the buffer is full
    // Waits for the fit to finish; only the next tick lets the screen end the step.
    ASSERT_TRUE (ormalix::test::pumpMessagesUntil ([] { return mag_calib_finished.load(); }, 5000));
    h.tick();
    EXPECT_EQ (mc.calibrationTimeText(), "0 s");
    EXPECT_FALSE (mc.calibrationButton.getToggleState());
    EXPECT_TRUE (stepButtonsEnabled (mc));
    EXPECT_TRUE (settings.existsAsFile());
    // The step says where the calibration went and how to keep it for the next start.
    EXPECT_TRUE (mc.instructionPanel2.getText().endsWith (WizardTexts::calibrationSaved)) << mc.instructionPanel2.getText();
}

namespace
{
// Starts a calibration and waits until its thread gathers samples.
bool startCalibration (WizardHarness& h)
{
    h.click (h.screen().calibrationButton);
    // Returns false if gathering hasn't started within the helper's 3000 timeout.
    return ormalix::test::pumpMessagesUntil ([] { return m_storeMagData.load(); }, 3000);
}

// The samples the decoder would have gathered, then its clearing of the flag; returns once the
// wizard's timer has ended the step.
void finishGathering (WizardHarness& h, const Eigen::MatrixXd& samples)
{
    // These `ASSERT`s sit in a void helper, so a failure returns from the helper only; the calling
    // test goes on.
    magData.leftCols (samples.cols()) = samples.cast<float>();
    numMagData.store (magDataCapacity);
    m_storeMagData.store (false);
    ASSERT_TRUE (ormalix::test::pumpMessagesUntil ([] { return mag_calib_finished.load(); }, 5000));
    h.tick();
    ASSERT_FALSE (h.screen().calibrationButton.getToggleState());
}
} // namespace

TEST (WizardSteps, ACalibrationAbortedAndStartedAgainAtOnceGathers)
{
    WizardHarness h (false, false);
    auto mc = h.screen();
    h.click (mc.stepButton2);

    ASSERT_TRUE (startCalibration (h));
    // Each round aborts and restarts at once. The restart must reach the gathering state again
    // rather than be swallowed by the abort's teardown.
    for (int round = 0; round < 3; ++round)
    {
        h.click (mc.calibrationButton);   // abort
        EXPECT_EQ (mc.calibrationButton.getButtonText(), "Calibration");
        ASSERT_TRUE (startCalibration (h)) << "round " << round << ": the start did nothing";
        EXPECT_EQ (mc.calibrationButton.getButtonText(), "Abort");
    }

    finishGathering (h, ormalix::test::magnetometerReadings (180.0));
    EXPECT_TRUE (stepButtonsEnabled (mc));
    EXPECT_EQ (mc.calibrationButton.getButtonText(), "Calibration");
}

TEST (WizardSteps, ACalibrationThatFitsNoEllipsoidKeepsTheOldOneSavesNothingAndSaysWhatToDo)
{
    WizardHarness h (false, false);
    auto mc = h.screen();
    const auto settings = h.documents().getChildFile ("HeadTrackerSettings.csv");
    h.click (mc.stepButton2);
    // The calibration in force before the run; a fit that fails must leave it exactly as it was.
    const auto before = currentCalibration();

    settings.deleteFile();
    ASSERT_TRUE (startCalibration (h));
    finishGathering (h, ormalix::test::magnetometerReadings (20.0));   // the head turned only a little
    EXPECT_EQ (currentCalibration(), before);
    EXPECT_FALSE (settings.exists());
    // On a failed fit `notFoundPanel` replaces the step's instructions and tells the user what to
    // do.
    EXPECT_TRUE (mc.notFoundPanel.isVisible());
    EXPECT_FALSE (mc.instructionPanel2.isVisible());
    EXPECT_EQ (mc.notFoundPanel.getText(), WizardTexts::calibrationFailed);
    EXPECT_TRUE (stepButtonsEnabled (mc));

    // Rerun with the whole sphere: installed, saved, and the instructions are back.
    ASSERT_TRUE (startCalibration (h));
    finishGathering (h, ormalix::test::magnetometerReadings (180.0));
    // The rerun installs a new calibration, checked through its third offset component, and saves
    // it.
    EXPECT_NEAR (currentCalibration().offset[2], -40.0f, 0.5f);
    EXPECT_TRUE (settings.existsAsFile());
    EXPECT_FALSE (mc.notFoundPanel.isVisible());
    EXPECT_TRUE (mc.instructionPanel2.isVisible());
}

TEST (WizardSteps, SystemResponseRecordsThirtySecondsUnderNumberedNames)
{
    // A card but no tracker: the system response needs only the card.
    WizardHarness h (false, true);
    auto mc = h.screen();
    // A file that already takes the plain name: the new recording must go to the first numbered
    // name, and the old file stays as it was.
    h.documents().getChildFile ("OrmalixCalibration.wav").replaceWithText ("an older recording");
    h.click (mc.stepButton5);

    h.click (mc.systemResponseButton);
    ASSERT_TRUE (mc.recorder.isRecording());
    EXPECT_EQ (mc.systemResponseButton.getButtonText(), "Abort");
    EXPECT_TRUE (stepButtonsDisabled (mc));
    h.tick (0);
    EXPECT_EQ (mc.systemResponseTimeText(), "30 s");

    // At exactly 30 s the recording still runs; the next 50 ms tick ends it.
    h.tick (30000);
    EXPECT_TRUE (mc.recorder.isRecording()) << "ends only after more than 30 s";
    h.tick (50);
    EXPECT_FALSE (mc.recorder.isRecording());
    EXPECT_EQ (mc.systemResponseButton.getButtonText(), "Calibration");
    EXPECT_TRUE (stepButtonsEnabled (mc));
    EXPECT_TRUE (h.documents().getChildFile ("OrmalixCalibration(2).wav").existsAsFile());
    EXPECT_EQ (h.documents().getChildFile ("OrmalixCalibration.wav").loadFileAsString(), "an older recording");
    // Only the measurement writes an IMU log; the system response writes none.
    EXPECT_FALSE (h.documents().getChildFile ("OrmalixMeasurement.csv").exists());
}

TEST (WizardSteps, ARecordingThatCannotStartEndsAtOnceAndSaysWhy)
{
    WizardHarness h (false, false);
    auto mc = h.screen();
    h.click (mc.stepButton5);

    // Without a card the start fails at once. The button reverts, the panel says why, and no WAV
    // is left behind.
    h.click (mc.systemResponseButton);
    EXPECT_FALSE (mc.recorder.isRecording());
    EXPECT_FALSE (mc.systemResponseButton.getToggleState());
    EXPECT_EQ (mc.systemResponseButton.getButtonText(), "System calibration");
    EXPECT_FALSE (mc.systemResponseProgressBar.isVisible());
    EXPECT_TRUE (stepButtonsEnabled (mc));
    EXPECT_TRUE (mc.notFoundPanel.isVisible());
    EXPECT_TRUE (mc.notFoundPanel.getText().startsWith ("Nothing could be recorded"));
    EXPECT_TRUE (h.documents().findChildFiles (juce::File::findFiles, false, "*.wav").isEmpty());

    h.click (mc.stepButton6);   // the step can be left
    EXPECT_TRUE (mc.stepButton6.getToggleState());
}

TEST (WizardSteps, AudioCheckGivesItsVerdictOrEndsWhenNoBlockArrives)
{
    // The third flag is false here; `setSpeed (4.0)` is the card's speed setting, as in the 96 kHz
    // test.
    WizardHarness h (false, true, false);
    auto mc = h.screen();
    h.card->setSpeed (4.0);
    h.click (mc.stepButton3);
    ASSERT_TRUE (mc.checkAudioButton.isVisible());

    h.click (mc.checkAudioButton);
    EXPECT_FALSE (mc.checkAudioButton.isEnabled());
    EXPECT_TRUE (stepButtonsDisabled (mc));
    // The check finishes when its button's toggle goes off; the wait allows up to 20000.
    ASSERT_TRUE (ormalix::test::pumpMessagesUntil ([&] { return ! mc.checkAudioButton.getToggleState(); }, 20000));
    EXPECT_EQ (mc.audioResultPanel.getText(), "All audio checks have been successfully passed. You are ready to roll! ");
    EXPECT_TRUE (stepButtonsEnabled (mc));
    EXPECT_TRUE (mc.checkAudioButton.isEnabled());
    EXPECT_TRUE (mc.audioAdvicePanel.getText().isEmpty());

    // A desk's reflection 1.4 ms after the direct sound is said below the verdict, which stays as
    // it was, in its place and colour; a chair back at 4 ms adds nothing.
    const auto verdictBounds = mc.audioResultPanel.getBounds();
    // 1.4 ms falls below the 2.5 ms bound used by the two checks below and gets the distance
    // advice; 4.0 ms is above it and leaves the advice empty. In both cases the verdict text,
    // colour and bounds stay unchanged.
    for (const double reflectionMs : { 1.4, 4.0 })
    {
        auto room = h.card->getRoom();
        room.reflectionMs = reflectionMs;
        room.reflectionGain = 0.5;
        h.card->setRoom (room);
        h.click (mc.checkAudioButton);
        ASSERT_TRUE (ormalix::test::pumpMessagesUntil ([&] { return ! mc.checkAudioButton.getToggleState(); }, 20000));
        EXPECT_EQ (mc.audioResultPanel.getText(), "All audio checks have been successfully passed. You are ready to roll! ");
        EXPECT_EQ (mc.audioResultPanel.findColour (juce::TextEditor::textColourId), juce::Colours::lightgreen);
        EXPECT_EQ (mc.audioResultPanel.getBounds(), verdictBounds);
        EXPECT_TRUE (mc.audioAdvicePanel.isVisible());
        EXPECT_EQ (mc.audioAdvicePanel.getText().contains ("1 m or more from the desk and the walls"), reflectionMs < 2.5)
            << mc.audioAdvicePanel.getText();
        EXPECT_EQ (mc.audioAdvicePanel.getText().isEmpty(), reflectionMs > 2.5);
        // The advice panel lies inside the verdict's bounds, in its lower half.
        EXPECT_TRUE (verdictBounds.contains (mc.audioAdvicePanel.getBounds()));
        EXPECT_GT (mc.audioAdvicePanel.getY(), verdictBounds.getCentreY());
    }

    // The card pulled out during a check: after 10 s without a block the check ends.
    uint32_t fake = juce::Time::getMillisecondCounter();
    // Freezing the clock means only the explicit jump at `fake +=` can trigger the timeout.
    h.clock = [&] { return fake; };
    h.click (mc.checkAudioButton);
    h.card->setPluggedIn (false);
    ormalix::test::pumpMessagesFor (300);
    // 100 ms past `audioCheckTimeoutMs` with no block since the unplug, so the next timer call
    // sees the timeout.
    fake += MainComponent::audioCheckTimeoutMs + 100;
    mc.timerCallback();
    WizardHarness::settle();   // the check ends by the click the tick posted
    EXPECT_FALSE (mc.checkAudioButton.getToggleState());
    EXPECT_TRUE (stepButtonsEnabled (mc));
    EXPECT_EQ (mc.audioResultPanel.getText(), WizardTexts::noSoundFromSoundcard);
    EXPECT_TRUE (mc.audioAdvicePanel.getText().isEmpty());
}

TEST (WizardSteps, QuittingDuringAMeasurementStillWritesItsLog)
{
    WizardHarness h (true, true);
    auto mc = h.screen();
    h.click (mc.stepButton4);
    h.click (mc.measurementButton);
    ASSERT_TRUE (mc.recorder.isRecording());
    ormalix::test::pumpMessagesFor (300);

    // Destroying the wizard mid-measurement must still close the recording and write the CSV log.
    h.wizard.reset();
    EXPECT_TRUE (h.documents().getChildFile ("OrmalixMeasurement.wav").existsAsFile());
    EXPECT_TRUE (h.documents().getChildFile ("OrmalixMeasurement.csv").existsAsFile());
}

TEST (WizardSteps, AudioCheckOnACardTooFastToAnalyseEndsInsteadOfHanging)
{
    WizardHarness h (false, true, false);
    auto mc = h.screen();
    auto card = h.card->getCard();
    card.sampleRates = { 96000.0 };
    h.card->setCard (card);
    // The card now offers only 96 kHz, and the shared device is closed so the check reopens it at
    // that rate.
    GetSharedAudioDeviceManager().closeAudioDevice();   // opened at 48 kHz by an earlier test of this process
    h.card->setSpeed (4.0);
    h.click (mc.stepButton3);
    ASSERT_TRUE (mc.checkAudioButton.isVisible());

    uint32_t fake = juce::Time::getMillisecondCounter();
    h.clock = [&] { return fake; };
    h.click (mc.checkAudioButton);
    ormalix::test::pumpMessagesFor (1500);   // blocks arrive, but none can be analysed at 96 kHz
    // Blocks are arriving, but without an analysed block the check keeps running until the
    // timeout.
    EXPECT_TRUE (mc.checkAudioButton.getToggleState());
    fake += MainComponent::audioCheckTimeoutMs + 100;
    mc.timerCallback();
    WizardHarness::settle();   // the check ends by the click the tick posted
    EXPECT_FALSE (mc.checkAudioButton.getToggleState());
    EXPECT_TRUE (stepButtonsEnabled (mc));
}
