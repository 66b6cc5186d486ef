// Right after a recording, its chirps are counted: a stimulus that ended (or was never heard) is
// said in the step's panel, after its own text, before the microphones come out of the ears.
#include <gtest/gtest.h>

#include "wizard/WizardHarness.h"
#include "wizard/WizardTexts.h"

using namespace ormalix::test;

namespace
{
constexpr const char* stimulusEnded = "the stimulus may have ended or be too quiet. Restart the player and record this step again (press 'step5').";

// A system response of some 24 s of the card's sound (fast-forwarded), the stimulus stopping
// after `playingShare` of it; then the count's finding, or after 10 s none.
juce::String systemResponseWithStimulus (WizardHarness& h, double playingShare)
{
    auto mc = h.screen();
    h.card->setSpeed (8.0);
    auto room = h.card->getRoom();
    room.silence = false;
    h.card->setRoom (room);

    h.click (mc.stepButton5);
    h.click (mc.systemResponseButton);
    EXPECT_TRUE (mc.recorder.isRecording());
    pumpMessagesFor ((int) (3000 * playingShare));
    room.silence = true;    // the player has reached the end of the stimulus file
    h.card->setRoom (room);
    pumpMessagesFor ((int) (3000 * (1.0 - playingShare)));
    h.tick (30050);
    EXPECT_FALSE (mc.recorder.isRecording());

    for (int i = 0; i < 200 && ! mc.instructionPanel5.getText().contains (stimulusEnded); ++i)
        h.tick();
    return mc.instructionPanel5.getText();
}
} // namespace

TEST (StimulusCheck, AStepFiveRecordingWithTheStimulusStoppedSaysSoAtItsEnd)
{
    WizardHarness h (false, true);
    auto mc = h.screen();

    // Stopped after a third: the step's text stays and the sentence follows it, in orange.
    const auto stopped = systemResponseWithStimulus (h, 1.0 / 3.0);
    EXPECT_TRUE (stopped.startsWith (WizardTexts::instruction5)) << stopped;
    EXPECT_TRUE (stopped.contains ("chirps of the stimulus were found in this recording of ")) << stopped;
    EXPECT_TRUE (stopped.endsWith (stimulusEnded)) << stopped;
    EXPECT_TRUE (mc.instructionPanel5.isVisible());

    // Playing all through: nothing is added, and the last recording's sentence is gone.
    const auto playing = systemResponseWithStimulus (h, 1.0);
    EXPECT_EQ (playing, WizardTexts::instruction5);
    EXPECT_EQ (mc.instructionPanel5.findColour (juce::TextEditor::textColourId), juce::Colours::white);
}
