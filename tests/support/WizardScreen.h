/*
 * Gives tests typed references to the wizard's child components, each found once by component ID
 * while the screen is constructed, plus references to the wizard's recorder and bridge and thin
 * forwarders to its timer, click and remaining-time methods. Because construction looks up every
 * child, a WizardScreen can only be built after the wizard has created all of them; a missing ID,
 * or a child of another type, makes the constructor throw std::logic_error. Tests then drive the
 * wizard through buttonClicked and timerCallback and read the outcome off these references.
 */
#pragma once

#include "wizard/MainComponent.h"

#include <stdexcept>

namespace ormalix::test
{
// The wizard as a test sees it: its children, found by the component IDs the wizard gives them
// (their member names), and the wizard itself for what lies behind the screen.
struct WizardScreen
{
    explicit WizardScreen (MainComponent& w) : wizard (w) {}

    // Declared before every reference member below, so it is bound first. Their default
    // initialisers call child and getRecorder through it, and members initialise in declaration
    // order, so moving this lower would have them use an unbound reference.
    MainComponent& wizard;

    // Finds the child with ID `id` through the wizard and casts it to ComponentType. It throws
    // instead of returning null, so a renamed or retyped wizard member fails the test at
    // construction with the ID in the message.
    template <typename ComponentType>
    ComponentType& child (const char* id) const
    {
        if (auto* c = dynamic_cast<ComponentType*> (wizard.findChildWithID (id)))
            return *c;
        throw std::logic_error (std::string ("the wizard has no child ") + id + " of this type");
    }

    // Each reference is bound once, at construction. If the wizard later deletes or replaces that
    // child, the reference does not follow it.
    juce::TextButton& stepButton1 = child<juce::TextButton> ("stepButton1");
    juce::TextButton& stepButton2 = child<juce::TextButton> ("stepButton2");
    juce::TextButton& stepButton3 = child<juce::TextButton> ("stepButton3");
    juce::TextButton& stepButton4 = child<juce::TextButton> ("stepButton4");
    juce::TextButton& stepButton5 = child<juce::TextButton> ("stepButton5");
    juce::TextButton& stepButton6 = child<juce::TextButton> ("stepButton6");
    juce::TextEditor& instructionPanel1 = child<juce::TextEditor> ("instructionPanel1");
    juce::TextEditor& instructionPanel2 = child<juce::TextEditor> ("instructionPanel2");
    juce::TextEditor& instructionPanel3 = child<juce::TextEditor> ("instructionPanel3");
    juce::TextEditor& instructionPanel4 = child<juce::TextEditor> ("instructionPanel4");
    juce::TextEditor& instructionPanel5 = child<juce::TextEditor> ("instructionPanel5");
    juce::TextEditor& instructionPanel6 = child<juce::TextEditor> ("instructionPanel6");
    juce::TextEditor& notFoundPanel = child<juce::TextEditor> ("notFoundPanel");
    juce::TextEditor& audioResultPanel = child<juce::TextEditor> ("audioResultPanel");
    juce::TextEditor& archiveReportPanel = child<juce::TextEditor> ("archiveReportPanel");
    juce::Label& captionLabel = child<juce::Label> ("captionLabel");
    juce::TextButton& measurementButton = child<juce::TextButton> ("measurementButton");
    juce::TextButton& systemResponseButton = child<juce::TextButton> ("systemResponseButton");
    juce::TextButton& archiveButton = child<juce::TextButton> ("archiveButton");
    juce::TextButton& calibrationButton = child<juce::TextButton> ("calibrationButton");
    juce::TextButton& checkAudioButton = child<juce::TextButton> ("checkAudioButton");
    juce::ProgressBar& zipProgressBar = child<juce::ProgressBar> ("zipProgressBar");
    BinauralHeadView& headView = child<BinauralHeadView> ("headView");
    SpectrumComponent& spectrum = child<SpectrumComponent> ("spectrum");
    juce::ProgressBar& calibrationProgressBar = child<juce::ProgressBar> ("calibrationProgressBar");
    juce::ProgressBar& systemResponseProgressBar = child<juce::ProgressBar> ("systemResponseProgressBar");
    juce::ProgressBar& measurementProgressBar = child<juce::ProgressBar> ("measurementProgressBar");
    juce::ImageComponent& setupImageView = child<juce::ImageComponent> ("setupImageView");
    juce::ImageComponent& systemResponseImageView = child<juce::ImageComponent> ("systemResponseImageView");
    juce::Slider& rotationSpeedBar = child<juce::Slider> ("rotationSpeedBar");
    juce::Label& coverageFigure = child<juce::Label> ("coverageFigure");
    juce::TextEditor& coverageReportPanel = child<juce::TextEditor> ("coverageReportPanel");
    juce::ProgressBar& hrtfProgressBar = child<juce::ProgressBar> ("hrtfProgressBar");
    juce::ImageComponent& coverageMapView = child<juce::ImageComponent> ("coverageMapView");
    juce::TextEditor& hrtfSummaryPanel = child<juce::TextEditor> ("hrtfSummaryPanel");
    juce::TextEditor& audioAdvicePanel = child<juce::TextEditor> ("audioAdvicePanel");

    // Bound from the wizard's getters at construction, so these name whatever objects those
    // getters returned then.
    AudioRecorder& recorder = wizard.getRecorder();
    Bridge& bridge = wizard.getBridge();

    // Each passes a fixed argument to getRemainingTimeText, so tests read the text without
    // repeating that argument.
    juce::String calibrationTimeText() const    { return wizard.getRemainingTimeText (2); }
    juce::String measurementTimeText() const    { return wizard.getRemainingTimeText (4); }
    juce::String systemResponseTimeText() const { return wizard.getRemainingTimeText (5); }

    // Let a test run one timer tick or one click handler directly, in its own order, without a
    // running timer or a mouse event.
    void timerCallback() { wizard.timerCallback(); }
    void buttonClicked (juce::Button* button) { wizard.buttonClicked (button); }
    const juce::Array<juce::Component*>& getChildren() const { return wizard.getChildren(); }
};
} // namespace ormalix::test
