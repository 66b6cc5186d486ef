/*
 * The wizard's main window, a six-step screen. The constructor makes sure the documents folder
 * exists and works in it, sets up every child (most start hidden and are shown later by step),
 * loads the saved settings, gives each child an ID, and starts a 50 ms timer. resized() places the
 * children in rectangles that WizardLayout derives from the window size; several children share
 * one rectangle and are told apart by visibility. The destructor removes callbacks and listeners
 * and detaches the look-and-feel before members are destroyed.
 */
#include "MainComponent.h"

#include "WizardLayout.h"
#include "WizardTexts.h"
#include "wizard/FileNaming.h"
#include "audio/AudioGlobals.h"
#include "headtracker/TrackerGlobals.h"
#include "wizard/Settings.h"

#include <BinaryData.h>

#include <unistd.h>

namespace
{
juce::Image loadIllustration (const char* data, int size)
{
    // Decodes the embedded PNG through JUCE's image cache, which keeps decoded images so repeated
    // requests for the same data reuse them.
    return juce::ImageCache::getFromMemory (data, size);
}

} // namespace

MainComponent::MainComponent (WizardOptions wizardOptions)
    : options (std::move (wizardOptions))
{
    setupImage = loadIllustration (BinaryData::SetupIllustration_png, BinaryData::SetupIllustration_pngSize);
    systemResponseImage = loadIllustration (BinaryData::SystemResponseIllustration_png,
                                            BinaryData::SystemResponseIllustration_pngSize);

    // 1. Every file of the program lives in the documents folder. A fresh account may have
    //    none (JUCE names it but does not create it), and then every recording would be lost.
    const auto documents = documentsFolder();
    // Created only when missing; a failure is not checked here and shows later when files are
    // written.
    if (! documents.isDirectory())
        documents.createDirectory();
    // Failing to enter it is not reported: every file is named by its full path anyway.
    [[maybe_unused]] const int changed = ::chdir (documents.getFullPathName().toRawUTF8());

    // 2. Caption.
    addAndMakeVisible (captionLabel);
    captionLabel.setLookAndFeel (&lookAndFeel);
    // The caption is the current year followed by the product name.
    captionLabel.setText (juce::String (juce::Time::getCurrentTime().getYear()) + " " + WizardTexts::productName,
                          juce::dontSendNotification);
    captionLabel.setJustificationType (juce::Justification::bottomLeft);
    captionLabel.setColour (juce::Label::textColourId, juce::Colours::white);

    // 3. Rotation-speed bar.
    addChildComponent (rotationSpeedBar);
    rotationSpeedBar.setSliderStyle (juce::Slider::LinearVertical);
    // An interval of zero makes the bar continuous from 0 to 100.
    rotationSpeedBar.setRange (0.0, 100.0, 0.0);
    rotationSpeedBar.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    rotationSpeedBar.setColour (juce::Slider::thumbColourId,
                                getLookAndFeel().findColour (juce::TextButton::buttonOnColourId));
    // Kept above the other children, so that panels that overlap it cannot hide it.
    rotationSpeedBar.setAlwaysOnTop (true);

    // 4. Illustrations.
    setupImageView.setImage (setupImage);
    addAndMakeVisible (setupImageView);
    systemResponseImageView.setImage (systemResponseImage);
    addChildComponent (systemResponseImageView);

    // 5. Step buttons.
    for (auto* b : { &stepButton1, &stepButton2, &stepButton3, &stepButton4, &stepButton5, &stepButton6 })
    {
        b->addListener (this);
        b->setLookAndFeel (&lookAndFeel);
        addAndMakeVisible (b);
    }

    // 6. Text panels.
    setUpInstructionPanel (instructionPanel1, WizardTexts::instruction1);
    // Only step 1's panel starts visible, with its button toggled on; the setUp helpers add every
    // other panel hidden.
    instructionPanel1.setVisible (true);
    stepButton1.setToggleState (true, juce::dontSendNotification);
    setUpInstructionPanel (instructionPanel2, WizardTexts::instruction2);
    setUpInstructionPanel (notFoundPanel, WizardTexts::trackerNotFoundInitial);
    setUpInstructionPanel (instructionPanel3, WizardTexts::instruction3);
    setUpResultPanel (audioResultPanel, WizardTexts::noAudioChecksYet);
    setUpInstructionPanel (instructionPanel4, WizardTexts::instruction4);
    setUpInstructionPanel (instructionPanel5, WizardTexts::instruction5);
    setUpInstructionPanel (instructionPanel6, WizardTexts::instruction6);
    setUpResultPanel (archiveReportPanel, {});
    // Recording of IMU data starts off; released so that other threads reading it see false.
    m_storeImuData.store (false, std::memory_order_release);

    // 7.
    setOpaque (true);
    addChildComponent (deviceSelector);
    addChildComponent (spectrum);

    // 8.
    for (auto* b : { &calibrationButton, &checkAudioButton })
    {
        b->setLookAndFeel (&lookAndFeel);
        b->addListener (this);
        addChildComponent (b);
    }

    // 9.
    calibrationProgressBar.setLookAndFeel (&lookAndFeel);
    addChildComponent (calibrationProgressBar);
    addChildComponent (headView);

    // The saved calibration (or the built-in one), written back at once.
    loadSettings (documents);

    // 10.
    for (auto* b : { &systemResponseButton, &measurementButton, &archiveButton })
    {
        b->setLookAndFeel (&lookAndFeel);
        b->addListener (this);
        addChildComponent (b);
    }

    // 11.
    for (auto* bar : { &zipProgressBar, &systemResponseProgressBar, &measurementProgressBar })
    {
        bar->setLookAndFeel (&lookAndFeel);
        addChildComponent (bar);
    }
    // 12. Coverage and the computed HRTF.
    addChildComponent (coverageFigure);
    coverageFigure.setLookAndFeel (&lookAndFeel);
    coverageFigure.setJustificationType (juce::Justification::centredTop);
    coverageFigure.setColour (juce::Label::textColourId, juce::Colours::white);
    coverageFigure.setFont (juce::Font (18.0f));
    coverageFigure.setBorderSize ({});   // the narrowest margin (90 px) still holds "Coverage" on one line
    coverageFigure.setMinimumHorizontalScale (0.8f);
    coverageFigure.setText (WizardTexts::coverageFigure (0.0), juce::dontSendNotification);
    setUpInstructionPanel (coverageReportPanel, {});
    hrtfProgressBar.setLookAndFeel (&lookAndFeel);
    addChildComponent (hrtfProgressBar);
    coverageMapView.setImagePlacement (juce::RectanglePlacement::centred);
    addChildComponent (coverageMapView);
    // MainComponent receives the map's clicks itself; the pointing cursor shows that the map can
    // be clicked.
    coverageMapView.addMouseListener (this, false);
    coverageMapView.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setUpInstructionPanel (hrtfSummaryPanel, {});
    // 13. Added last, so that it lies over the verdict panel's empty lower part.
    setUpResultPanel (audioAdvicePanel, {});
    // Orange text sets the audio advice apart from the white panels.
    audioAdvicePanel.setColour (juce::TextEditor::textColourId, juce::Colours::orange);
    setUpListening();
    nameChildren();
    // With options.runTimer false, nothing periodic runs, and the wizard only moves when it is
    // driven from outside.
    if (options.runTimer)
        startTimer (50);
}

// Each child is found by its member's name (tests and the demo look them up this way).
void MainComponent::nameChildren()
{
    // Each entry pairs a child with the text of its member's name; a child left out would have no
    // ID.
    const std::pair<juce::Component*, const char*> names[] = {
        { &deviceSelector, "deviceSelector" }, { &spectrum, "spectrum" },
        { &stepButton1, "stepButton1" }, { &stepButton2, "stepButton2" }, { &stepButton3, "stepButton3" },
        { &stepButton4, "stepButton4" }, { &stepButton5, "stepButton5" }, { &stepButton6, "stepButton6" },
        { &instructionPanel1, "instructionPanel1" }, { &instructionPanel2, "instructionPanel2" },
        { &instructionPanel3, "instructionPanel3" }, { &instructionPanel4, "instructionPanel4" },
        { &instructionPanel5, "instructionPanel5" }, { &instructionPanel6, "instructionPanel6" },
        { &notFoundPanel, "notFoundPanel" }, { &audioResultPanel, "audioResultPanel" },
        { &archiveReportPanel, "archiveReportPanel" }, { &captionLabel, "captionLabel" },
        { &measurementButton, "measurementButton" }, { &systemResponseButton, "systemResponseButton" },
        { &archiveButton, "archiveButton" }, { &calibrationButton, "calibrationButton" },
        { &checkAudioButton, "checkAudioButton" }, { &zipProgressBar, "zipProgressBar" },
        { &headView, "headView" }, { &calibrationProgressBar, "calibrationProgressBar" },
        { &systemResponseProgressBar, "systemResponseProgressBar" },
        { &measurementProgressBar, "measurementProgressBar" }, { &setupImageView, "setupImageView" },
        { &systemResponseImageView, "systemResponseImageView" }, { &rotationSpeedBar, "rotationSpeedBar" },
        { &coverageFigure, "coverageFigure" }, { &coverageReportPanel, "coverageReportPanel" },
        { &hrtfProgressBar, "hrtfProgressBar" }, { &coverageMapView, "coverageMapView" },
        { &hrtfSummaryPanel, "hrtfSummaryPanel" }, { &audioAdvicePanel, "audioAdvicePanel" },
        { &listenButton, "listenButton" }, { &compareButton, "compareButton" }, { &listenOutputLabel, "listenOutputLabel" },
    };
    for (auto& [child, name] : names)
        child->setComponentID (name);
}

juce::String MainComponent::getRemainingTimeText (int step) const
{
    // Only steps 2, 4 and 5 have a timed task; any other step has no remaining time and gets an
    // empty string.
    switch (step)
    {
        case 2: return calibrationTimeText;
        case 4: return measurementTimeText;
        case 5: return systemResponseTimeText;
        default: return {};
    }
}

MainComponent::~MainComponent()
{
    // The measurement is finished first, while the recorder is still attached to the shared
    // manager.
    finishMeasurementOnExit();
    // The shared device manager outlives this component, so the recorder and live display, which
    // are members, must be detached before they are destroyed.
    GetSharedAudioDeviceManager().removeAudioCallback (&recorder);
    GetSharedAudioDeviceManager().removeAudioCallback (&liveDisplay);

    // Every button this component listens to, including the two listening buttons added in
    // setUpListening().
    for (auto* b : { &stepButton1, &stepButton2, &stepButton3, &stepButton4, &stepButton5, &stepButton6,
                     &measurementButton, &systemResponseButton, &archiveButton, &calibrationButton, &checkAudioButton,
                     &listenButton, &compareButton })
        b->removeListener (this);
    // Stopped before members go, so that no tick runs while the component is being destroyed.
    stopTimer();

    // The look-and-feel is destroyed last; detach it so no child refers to it on the way out.
    for (auto* c : getChildren())
        c->setLookAndFeel (nullptr);
}

void MainComponent::setUpInstructionPanel (juce::TextEditor& panel, const juce::String& text)
{
    addChildComponent (panel);
    // Read-only, scrollable and without a caret, so the text can be selected and copied through
    // the popup menu but not edited.
    panel.setMultiLine (true, true);
    panel.setReturnKeyStartsNewLine (true);
    panel.setReadOnly (true);
    panel.setScrollbarsShown (true);
    panel.setCaretVisible (false);
    panel.setPopupMenuEnabled (true);
    // A mostly transparent white fill that lifts the panel slightly off the window background.
    panel.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x32ffffff));
    panel.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x1c000000));
    panel.setColour (juce::TextEditor::shadowColourId, juce::Colour (0x16000000));
    panel.setFont (juce::Font (20.0f));
    panel.setText (text, false);
}

void MainComponent::setUpResultPanel (juce::TextEditor& panel, const juce::String& text)
{
    addChildComponent (panel);
    panel.setMultiLine (true, true);
    panel.setReturnKeyStartsNewLine (true);
    panel.setReadOnly (true);
    // The fill and the outline take the window's own background, so the panel shows only its
    // centred text.
    panel.setJustification (juce::Justification::horizontallyCentred);
    const auto background = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    panel.setColour (juce::TextEditor::backgroundColourId, background);
    panel.setColour (juce::TextEditor::outlineColourId, background);
    panel.setFont (juce::Font (20.0f));
    panel.setText (text, false);
}

void MainComponent::paint (juce::Graphics& g)
{
    // The component is opaque, so every pixel must be painted here or stale content would show
    // through.
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void MainComponent::resized()
{
    // Recomputed from the current size on each call; nothing is kept from the previous layout.
    const auto layout = WizardLayout::compute (getWidth(), getHeight());

    captionLabel.setBounds (layout.caption);

    juce::TextButton* steps[] = { &stepButton1, &stepButton2, &stepButton3, &stepButton4, &stepButton5, &stepButton6 };
    for (size_t k = 0; k < 6; ++k)
        steps[k]->setBounds (layout.stepButtons[k]);

    // These panels share the right-hand rectangle; which one shows depends on which is visible.
    for (auto* panel : { &instructionPanel1, &instructionPanel2, &instructionPanel3, &instructionPanel4,
                         &instructionPanel5, &instructionPanel6, &notFoundPanel })
        panel->setBounds (layout.rightPanel);

    // The action buttons share one rectangle, as do the progress bars below.
    for (auto* b : { &measurementButton, &systemResponseButton, &archiveButton, &calibrationButton, &checkAudioButton })
        b->setBounds (layout.actionButtons);

    setupImageView.setBounds (layout.illustrations);
    systemResponseImageView.setBounds (layout.illustrations);

    for (auto* bar : { &calibrationProgressBar, &systemResponseProgressBar, &measurementProgressBar, &zipProgressBar })
        bar->setBounds (layout.progressBars);

    audioResultPanel.setBounds (layout.centreSquare);
    headView.setBounds (layout.centreSquare);
    archiveReportPanel.setBounds (layout.centreSquare);

    rotationSpeedBar.setBounds (layout.rotationSpeedBar);

    coverageFigure.setBounds (layout.coverageFigure);
    coverageReportPanel.setBounds (layout.rightPanel);
    hrtfProgressBar.setBounds (layout.progressBars);
    placeCoverageMap();
    hrtfSummaryPanel.setBounds (layout.hrtfSummary);
    audioAdvicePanel.setBounds (layout.audioAdvice);
    listenButton.setBounds (layout.listenButton);
    compareButton.setBounds (layout.compareButton);
    listenOutputLabel.setBounds (layout.listenOutput);
    // A label left of the action buttons is right-justified, and one right of them is
    // left-justified, so its text sits next to the buttons.
    listenOutputLabel.setJustificationType (layout.listenOutput.getX() < layout.actionButtons.getX()
                                                ? juce::Justification::centredRight : juce::Justification::centredLeft);
}
