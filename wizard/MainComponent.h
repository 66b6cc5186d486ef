#pragma once

#include "HrtfComputation.h"
#include "HrtfListening.h"
#include "StimulusCheck.h"
#include "WizardLookAndFeel.h"
#include "WizardOptions.h"
#include "archive/StoreZipThread.h"
#include "audio/AudioRecorder.h"
#include "audio/LiveScrollingAudioDisplay.h"
#include "audio/SoundcardSearch.h"
#include "audio/SpectrumComponent.h"
#include "headtracker/Bridge.h"
#include "headtracker/CalibrationThread.h"
#include "hrtf/Coverage.h"
#include "view/BinauralHeadView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

// The wizard: the application's only screen and the owner of everything that does work.
//
// Its seams are given at construction (WizardOptions); everything else is private. Tests and
// the demo see the screen through its children, each of which carries its member's name as
// its component ID, and reach the rest through the few named functions below.
class MainComponent : public juce::Component,
                      public juce::Button::Listener,
                      public juce::Timer
{
public:
    explicit MainComponent (WizardOptions options = {});
    ~MainComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void timerCallback() override;
    void mouseUp (const juce::MouseEvent& event) override;

    void startRecording();
    void stopRecording();
    void saveSettings2();
    void findAndConnectSerial();
    void findAndConnectSoundcard();

    // The subsystems behind the screen that a test drives or inspects.
    AudioRecorder& getRecorder() noexcept                { return recorder; }
    Bridge& getBridge() noexcept                         { return bridge; }
    bool isBuildingArchive() const                       { return storeZipThread.isBuilding(); }
    double getLiveCoveragePercent() const                { return liveCoverage.percent(); }

    // The remaining time the progress bar of step 2 (calibration), 4 (measurement) or
    // 5 (system response) shows.
    juce::String getRemainingTimeText (int step) const;

    // An audio check ends when no cycle could be analysed for this long (on the wizard's clock):
    // no block arrived from the card, or none that the check can use.
    static constexpr uint32_t audioCheckTimeoutMs = 10000;

    // A recording ends, and says why, when the card sent nothing for this long (pulled out, or
    // its driver stalled): a silent file would otherwise run its full time without a word.
    static constexpr uint32_t recordingStallTimeoutMs = 5000;

    // A connected card whose latest block is older than this (blocks come every 43 ms) has
    // stopped or gone, and the next step press opens it anew.
    static constexpr uint32_t soundcardSilenceLimitMs = 1000;

private:
    void setUpInstructionPanel (juce::TextEditor& panel, const juce::String& text);
    void setUpResultPanel (juce::TextEditor& panel, const juce::String& text);
    void nameChildren();

    // Step actions (MainComponentSteps.cpp).
    void showStep (int step);
    void calibrationClicked();
    void endCalibration (bool fitted);
    void checkAudioClicked();
    void finishAudioCheck();
    void endAudioCheck();
    void showStepProblem (int step, const juce::String& text);
    void showStepInstructions (int step);
    void reportEndedRecording (int step, bool logWritten, bool stalled);
    void measurementClicked();
    void systemResponseClicked();
    void archiveClicked();
    void reportMeasurementCoverage();
    void startHrtfComputation();
    void showHrtfOutcome (const HrtfComputation::Outcome& outcome);

    // Step 6's listening (MainComponentListen.cpp).
    void setUpListening();
    void listenClicked (HrtfListening::Sound sound);
    void showListening (bool inStep6);
    void updateListening();
    void clearHrtfOutcome();
    void checkStimulus (int step);
    void showStimulusFinding (const StimulusCheck::Finding& finding);
    void placeCoverageMap();
    void reportRecordingFailure (juce::TextButton& button, const juce::String& idleText,
                                 juce::ProgressBar& bar, int step);
    void finishMeasurementOnExit();
    void setStepButtonsEnabled (bool enabled);
    juce::TextButton* stepButton (int step);
    juce::TextEditor* instructionPanel (int step);

    // The watches beside the clockwork (MainComponentClock.cpp). They end work as the time
    // limits do, with a posted click, and leave the reason for the click's handler.
    void watchAudioCheck (uint32_t now);
    void watchRecording();
    enum class EndReason { none, noSoundForCheck, recordingStalled };
    void endWithClick (juce::Button& button, EndReason reason);
    bool tookEndReason (EndReason reason);

    const WizardOptions options;

    uint32_t lastAudioCycleMs = 0;
    int lastAudioCycleCount = 0;
    EndReason pendingEnd = EndReason::none;

    // Every member below is declared in the order it is built and torn down in the opposite
    // order: the look-and-feel first (gone last, after every child that uses it), then the
    // widgets and the subsystems; the calibration thread is stopped, the head view's OpenGL
    // released and the serial port closed before the recorder closes its file.
    WizardLookAndFeel lookAndFeel;
    LiveScrollingAudioDisplay liveDisplay;
    SoundcardSelectorComponent deviceSelector;
    AudioRecorder recorder;
    juce::TextButton triggerSpectrumButton { "Trigger Spectrum" };
    SpectrumComponent spectrum { triggerSpectrumButton };

    juce::TextButton stepButton1 { "step 1" }, stepButton2 { "step 2" }, stepButton3 { "step 3" },
                     stepButton4 { "step 4" }, stepButton5 { "step 5" }, stepButton6 { "step 6" };

    juce::TextEditor instructionPanel1, instructionPanel2, instructionPanel3,
                     instructionPanel4, instructionPanel5, instructionPanel6;
    juce::TextEditor notFoundPanel;
    juce::TextEditor audioResultPanel;
    juce::TextEditor archiveReportPanel;

    juce::Label captionLabel;

    juce::TextButton measurementButton { "HRTF measurement" };
    juce::TextButton systemResponseButton { "System calibration" };
    juce::TextButton archiveButton { "Zip files" };
    juce::TextButton calibrationButton { "Calibration" };
    juce::TextButton checkAudioButton { "Check audio " };

    StoreZipThread storeZipThread;

    // The bar's copy of progressZip, refreshed by the timer on the message thread.
    double zipProgressShown = 0.0;
    juce::ProgressBar zipProgressBar { zipProgressShown };

    Bridge bridge;
    BinauralHeadView headView;
    CalibrationThread calibrationThread;

    juce::String systemResponseTimeText, measurementTimeText, calibrationTimeText;
    uint32_t systemResponseStartMs = 0;
    uint32_t measurementStartMs = options.clock.now();

    double calibrationProgress = 0.0;
    juce::ProgressBar calibrationProgressBar { calibrationProgress };
    double systemResponseProgress = 0.0;
    juce::ProgressBar systemResponseProgressBar { systemResponseProgress };
    double measurementProgress = 0.0;
    juce::ProgressBar measurementProgressBar { measurementProgress };

    int lastDotSlot = 0;

    juce::Image setupImage;
    juce::ImageComponent setupImageView;
    juce::Image systemResponseImage;
    juce::ImageComponent systemResponseImageView;

    bool soundcardConnected = false;

    juce::Slider rotationSpeedBar;

    // Step 4: the share of the sphere the loudspeaker has been seen from so far, beside the
    // head view, and what it means once the measurement ends.
    ormalix::hrtf::Coverage liveCoverage;
    juce::Label coverageFigure;
    juce::TextEditor coverageReportPanel;

    // Step 6: the HRTF computed from the archived files once the archive is built.
    HrtfComputation hrtfComputation;
    bool hrtfAfterArchive = false;
    bool hrtfOutcomeShown = false;
    double hrtfProgressShown = 0.0;
    juce::ProgressBar hrtfProgressBar { hrtfProgressShown };
    juce::ImageComponent coverageMapView;
    juce::TextEditor hrtfSummaryPanel;
    // A click on the map shows it over the whole screen, another puts it back.
    bool coverageMapEnlarged = false;
    // Step 4's live coverage at the end of the latest measurement, and its recording, so that
    // step 6 can say why its own figure differs.
    juce::File lastMeasurementFile;
    double lastMeasurementCoveragePercent = 0.0;

    // Steps 4 and 5: the chirps of the recording just made, counted; an orange sentence is added
    // to the step's panel when there are none or far too few.
    StimulusCheck stimulusCheck;
    juce::TextEditor* stimulusCheckPanel = nullptr;

    // Step 3: below the verdict, what the check's chirps show wrong with the room or the
    // loudspeaker and the remedy (empty when nothing is).
    juce::TextEditor audioAdvicePanel;

    // Step 6: the computed HRTF (or the KEMAR head) heard through the card's output or the
    // system's default one; a second press stops.
    juce::File listenSofa;
    juce::TextButton listenButton { "Listen" };
    juce::TextButton compareButton { "Compare" };
    juce::Label listenOutputLabel;
    HrtfListening listening;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
