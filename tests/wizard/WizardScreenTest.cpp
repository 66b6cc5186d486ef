/*
 * Builds a real MainComponent and reads its children through WizardScreen to check what the user
 * first sees: which children are visible, that their IDs are distinct and non-empty, the timer,
 * and that the documents folder is created and entered. It also checks the bounds each child takes
 * from WizardLayout at 1440 x 875, the exact texts and button labels, the panels' styles, and the
 * size of the two illustrations. Each test builds its own wizard without the harness.
 */
#include <gtest/gtest.h>

#include "support/WizardScreen.h"

#include <unistd.h>

namespace
{
// Only direct children are looked at, so a visible component nested inside another child is not
// counted.
std::vector<juce::Component*> visibleChildren (MainComponent& wizard)
{
    std::vector<juce::Component*> result;
    for (auto* c : wizard.getChildren())
        if (c->isVisible())
            result.push_back (c);
    return result;
}
} // namespace

TEST (WizardScreen, StartsWithOnlyStepButtonsCaptionStepOneTextAndSetupIllustration)
{
    // Default-constructed and sized to the reference screen before visibility is read.
    MainComponent wizard;
    const ormalix::test::WizardScreen mc (wizard);
    wizard.setSize (1440, 875);

    // Nine children are expected: the caption, the six step buttons, step 1's text and the setup
    // illustration. Any other visible child, or one of these hidden, fails the set comparison.
    std::set<juce::Component*> expected { &mc.captionLabel, &mc.stepButton1, &mc.stepButton2, &mc.stepButton3,
                                          &mc.stepButton4, &mc.stepButton5, &mc.stepButton6,
                                          &mc.instructionPanel1, &mc.setupImageView };
    const auto visible = visibleChildren (wizard);
    EXPECT_EQ (std::set<juce::Component*> (visible.begin(), visible.end()), expected);

    // Step 1 starts selected, yet every step button is enabled, so any step can be chosen from the
    // start.
    EXPECT_TRUE (mc.stepButton1.getToggleState());
    for (auto* b : { &mc.stepButton2, &mc.stepButton3, &mc.stepButton4, &mc.stepButton5, &mc.stepButton6 })
        EXPECT_FALSE (b->getToggleState());
    for (auto* b : { &mc.stepButton1, &mc.stepButton2, &mc.stepButton3, &mc.stepButton4, &mc.stepButton5, &mc.stepButton6 })
        EXPECT_TRUE (b->isEnabled());

    // Each child is found by a name of its own.
    std::set<juce::String> ids;
    for (auto* c : wizard.getChildren())
        ids.insert (c->getComponentID());
    // Equal counts mean no two children share an ID, and no empty ID means every child has a name.
    EXPECT_EQ (ids.size(), (size_t) wizard.getChildren().size());
    EXPECT_EQ (ids.count ({}), 0u);

    EXPECT_TRUE (wizard.isOpaque());
    // The 50 ms interval is also the step WizardHarness::tick gives by default when a test drives
    // the timer by hand.
    EXPECT_TRUE (wizard.isTimerRunning());
    EXPECT_EQ (wizard.getTimerInterval(), 50);
    EXPECT_TRUE (mc.rotationSpeedBar.isAlwaysOnTop());
}

TEST (WizardScreen, EntersTheDocumentsFolderAndCreatesItWhenMissing)
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // The whole user documents folder is deleted first, so the test shows the wizard creating it
    // rather than finding it.
    documents.deleteRecursively();
    ASSERT_FALSE (documents.exists());

    // Construction alone, with no size or window, creates the folder and makes it the working
    // directory, so a relative path resolves inside it.
    MainComponent wizard;
    const ormalix::test::WizardScreen mc (wizard);
    EXPECT_TRUE (documents.isDirectory());
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), documents);
}

TEST (WizardScreen, ChildrenTakeTheirLayoutRectangles)
{
    MainComponent wizard;
    const ormalix::test::WizardScreen mc (wizard);
    // These are WizardLayout's reference rectangles at the same size. Both right-side panels fill
    // the right panel, the audio result fills the centre square and the zip bar takes the progress
    // bar slot.
    wizard.setSize (1440, 875);
    using R = juce::Rectangle<int>;
    EXPECT_EQ (mc.instructionPanel3.getBounds(), R (1030, 10, 400, 855));
    EXPECT_EQ (mc.notFoundPanel.getBounds(), R (1030, 10, 400, 855));
    EXPECT_EQ (mc.checkAudioButton.getBounds(), R (470, 22, 100, 51));
    EXPECT_EQ (mc.systemResponseImageView.getBounds(), R (30, 105, 980, 665));
    EXPECT_EQ (mc.zipProgressBar.getBounds(), R (180, 765, 680, 50));
    EXPECT_EQ (mc.audioResultPanel.getBounds(), R (180, 85, 680, 680));
    EXPECT_EQ (mc.rotationSpeedBar.getBounds(), R (130, 125, 50, 600));
    EXPECT_EQ (mc.captionLabel.getBounds(), R (15, 750, 1410, 110));
    EXPECT_EQ (mc.stepButton6.getBounds(), R (15, 215, 65, 30));
}

TEST (WizardScreen, TextsAndButtonLabels)
{
    MainComponent wizard;
    const ormalix::test::WizardScreen mc (wizard);

    // The first panel is compared in full, character for character, so any change to its wording
    // must be made here too; the other panels are checked by fragments.
    EXPECT_EQ (mc.instructionPanel1.getText(),
               "You have done the preparations described in the manual:\n\nYou are sitting on a swivel chair, facing a "
               "loudspeaker, which is approximately at the same height as your head and is pointing directly to you. "
               "There are no reflecting objects in the ellipsoic volume surrounding you and the loudspeaker.\n\nYou have "
               "downloaded the stimulus sound file on a music device, which is connected via a cable to the loudspeaker."
               "\n\nYou have switched off everything that could possibly interfere with the measurement (bluethooth, "
               "wifi, all other programs). Also, you have made sure that the laptop is running on its internal battery "
               "and is not in power saving mode.\n\nYou have installed the head mount correctly and plugged the cables "
               "into the laptop on your lap. Rotating your head in all directions, you convince yourself that the in-ear "
               "microphones will not pop out during the measurement and the cables do not restrict your head movement."
               "\n\nIf so, you are ready for step 2.");
    EXPECT_TRUE (mc.instructionPanel2.getText().endsWith ("If not, go to step 3. "));
    EXPECT_TRUE (mc.instructionPanel2.getText().startsWith ("The animated head shown on the left will help you "
                                                            "throughout the measurement. \n \nWith the headtracker"));
    EXPECT_TRUE (mc.instructionPanel3.getText().contains ("the acoustic properties of the room : either"));
    EXPECT_TRUE (mc.instructionPanel3.getText().endsWith ("If the audio quality passed the test, go to step 4."));
    EXPECT_TRUE (mc.instructionPanel4.getText().contains ("Don't move too fast (red means too fast). \n\nMove your "
                                                          "head but not your shoulders! \n\n"));
    EXPECT_TRUE (mc.instructionPanel5.getText().contains ("(dangling from you hand)"));
    EXPECT_TRUE (mc.instructionPanel5.getText().endsWith ("the direct sound from the reflections on your body/arm."));
    EXPECT_TRUE (mc.instructionPanel6.getText().contains ("you can replace these manually in the zip-file. Please "));
    EXPECT_TRUE (mc.instructionPanel6.getText().contains ("file-transfer"));
    EXPECT_TRUE (mc.instructionPanel6.getText().contains ("e-mail"));
    EXPECT_EQ (mc.notFoundPanel.getText(),
               "The head tracker is not found. Please connect the head tracker, and press 'step2'.");
    EXPECT_EQ (mc.audioResultPanel.getText(), "No audio checks have been carried out yet.");
    EXPECT_EQ (mc.archiveReportPanel.getText(), "");

    EXPECT_EQ (mc.measurementButton.getButtonText(), "HRTF measurement");
    EXPECT_EQ (mc.systemResponseButton.getButtonText(), "System calibration");
    EXPECT_EQ (mc.archiveButton.getButtonText(), "Zip files");
    EXPECT_EQ (mc.calibrationButton.getButtonText(), "Calibration");
    // The trailing space is part of the expected label.
    EXPECT_EQ (mc.checkAudioButton.getButtonText(), "Check audio ");
    const char* steps[] = { "step 1", "step 2", "step 3", "step 4", "step 5", "step 6" };
    juce::TextButton* stepButtons[] = { &mc.stepButton1, &mc.stepButton2, &mc.stepButton3,
                                        &mc.stepButton4, &mc.stepButton5, &mc.stepButton6 };
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (stepButtons[k]->getButtonText(), steps[k]);

    // Twelve characters: four digits followed by the eight of " Ormalix".
    const auto caption = mc.captionLabel.getText();
    EXPECT_EQ (caption.length(), 12);
    EXPECT_TRUE (caption.substring (0, 4).containsOnly ("0123456789"));
    EXPECT_EQ (caption.substring (4), " Ormalix");
}

TEST (WizardScreen, PanelStyles)
{
    MainComponent wizard;
    const ormalix::test::WizardScreen mc (wizard);
    // Read from the look-and-feel so that the result panels are compared with whatever window
    // background it gives.
    const auto windowBackground = wizard.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);

    // The four text panels share one style: read-only, scrollable, with their popup menu, no
    // caret, 20-pixel text and the colours given here.
    for (auto* p : { &mc.instructionPanel1, &mc.instructionPanel4, &mc.instructionPanel6, &mc.notFoundPanel })
    {
        EXPECT_TRUE (p->isMultiLine());
        EXPECT_TRUE (p->isReadOnly());
        EXPECT_FALSE (p->isCaretVisible());
        EXPECT_TRUE (p->areScrollbarsShown());
        EXPECT_TRUE (p->isPopupMenuEnabled());
        EXPECT_EQ (p->findColour (juce::TextEditor::backgroundColourId), juce::Colour (0x32ffffff));
        EXPECT_EQ (p->findColour (juce::TextEditor::outlineColourId), juce::Colour (0x1c000000));
        EXPECT_EQ (p->findColour (juce::TextEditor::shadowColourId), juce::Colour (0x16000000));
        EXPECT_FLOAT_EQ (p->getFont().getHeight(), 20.0f);
    }

    // The result panels are centred and use the window background for both fill and outline, so no
    // box shows around them.
    for (auto* p : { &mc.audioResultPanel, &mc.archiveReportPanel })
    {
        EXPECT_TRUE (p->isMultiLine());
        EXPECT_TRUE (p->isReadOnly());
        EXPECT_EQ (p->getJustificationType(), juce::Justification (juce::Justification::horizontallyCentred));
        EXPECT_EQ (p->findColour (juce::TextEditor::backgroundColourId), windowBackground);
        EXPECT_EQ (p->findColour (juce::TextEditor::outlineColourId), windowBackground);
        EXPECT_FLOAT_EQ (p->getFont().getHeight(), 20.0f);
    }

    EXPECT_EQ (mc.captionLabel.getJustificationType(), juce::Justification (juce::Justification::bottomLeft));
    EXPECT_EQ (mc.captionLabel.findColour (juce::Label::textColourId), juce::Colours::white);
    EXPECT_EQ (mc.rotationSpeedBar.getSliderStyle(), juce::Slider::LinearVertical);
    // A maximum of 100 with interval 0 lets the bar take any value up to 100, not only whole
    // steps.
    EXPECT_EQ (mc.rotationSpeedBar.getMaximum(), 100.0);
    EXPECT_EQ (mc.rotationSpeedBar.getInterval(), 0.0);
}

TEST (WizardScreen, IllustrationsDecodeAtTheirFullSize)
{
    MainComponent wizard;
    const ormalix::test::WizardScreen mc (wizard);
    for (auto* view : { &mc.setupImageView, &mc.systemResponseImageView })
    {
        const auto* image = &view->getImage();
        // A view whose image did not load fails here, before its size is read.
        ASSERT_TRUE (image->isValid());
        EXPECT_EQ (image->getWidth(), 2282);
        EXPECT_EQ (image->getHeight(), 2896);
        EXPECT_TRUE (image->hasAlphaChannel());
    }
}
