/*
 * Runs the quality check on blocks that the audio thread hands over through nextBlockReady. Each
 * trigger click calls runCycle, which always updates the level meters. Until cyclesPerCheck cycles
 * are analysed, it also analyses the block, adds the results to the inherited statistics and sets
 * the SNR meters, then hands the block back. The verdict and the room advice are worked out from
 * those statistics and written into the wizard's text editors. paint also sets the four meters'
 * bounds.
 */
#include "SpectrumComponent.h"

#include "AudioGlobals.h"

#include <algorithm>

SpectrumComponent::SpectrumComponent (juce::Button& trigger)
    : deviceRate ([] {
          auto* device = GetSharedAudioDeviceManager().getCurrentAudioDevice();
          return device != nullptr ? device->getCurrentSampleRate() : 0.0;
      }),
      triggerButton (&trigger)
{
    levelMeterLeft.threshold = levelMeterRight.threshold = 0.5f;
    snrMeterLeft.threshold = snrMeterRight.threshold = 20.0f;

    // Paired with the removal in the destructor, so the trigger button must outlive this
    // component.
    triggerButton->addListener (this);

    for (auto* m : std::initializer_list<juce::Component*> { &levelMeterLeft, &levelMeterRight, &snrMeterLeft, &snrMeterRight })
        addAndMakeVisible (m);
}

SpectrumComponent::~SpectrumComponent()
{
    triggerButton->removeListener (this);
}

void SpectrumComponent::resampleChirpLagrange()
{
    cycle.resampleChirpLagrange();
}

void SpectrumComponent::startCheck()
{
    // Only the statistics are reset, which lets runCycle analyse again.
    resetStatistics();
}

void SpectrumComponent::buttonClicked (juce::Button* button)
{
    if (button == triggerButton)
        runCycle();
}

void SpectrumComponent::runCycle()
{
    // The block belongs to the audio thread until it is complete.
    if (! nextBlockReady.load (std::memory_order_acquire))
        return;

    // Levels are shown for every block, even after the check's cycles are done.
    ormalix::audio::QualityCycle::blockLevels (dataToProcess2, levelMeterLeft.value, levelMeterRight.value);

    // After cyclesPerCheck analysed cycles, blocks are only metered and released until startCheck.
    if (cycleCount < cyclesPerCheck)
    {
        const double fs = deviceRate ? deviceRate() : 0.0;
        lastCycle = cycle.analyse (dataToProcess2, fs);

        // Without a device (or at a rate the block cannot hold) the block is only released.
        if (lastCycle.status == ormalix::audio::CycleResult::Status::analysed)
        {
            addCycle (lastCycle);
            addDirectSound (cycle.directSound (lastCycle), cycle.analysisRate);
            snrMeterLeft.value = lastCycle.snrLeft;
            snrMeterRight.value = lastCycle.snrRight;
        }
    }

    // The release store hands the block back on every path past the ready check, including when
    // nothing was analysed.
    nextBlockReady.store (false, std::memory_order_release);
    repaint();
}

void SpectrumComponent::showVerdict (juce::TextEditor& instructionPanel, juce::TextEditor& resultPanel) const
{
    instructionPanel.setText (ormalix::audio::QualityTexts::instructionAfterCheck);
    resultPanel.setColour (juce::TextEditor::textColourId, juce::Colours::orange);

    const auto v = verdict();
    resultPanel.setColour (juce::TextEditor::textColourId, v.colour);
    resultPanel.setText (v.message);
    // Text already in the editor keeps the colour it was typed in; recolour all of it.
    resultPanel.applyColourToAllText (v.colour, true);
}

void SpectrumComponent::showRoomAdvice (juce::TextEditor& advicePanel) const
{
    advicePanel.setColour (juce::TextEditor::textColourId, juce::Colours::orange);
    // Passing false sets the text without sending a change message.
    advicePanel.setText (ormalix::audio::roomAdvice (roomFindings(), verdict()), false);
    advicePanel.applyColourToAllText (juce::Colours::orange, true);
}

// The left half holds the two level meters and the right half the two SNR meters, each half split
// in two. For example, with w=800 and h=600: half=400, leftPart=rightPart=280 and meterHeight=450.
// The meters are then placed at x=75, 215, 475 and 615, each 110 wide.
void SpectrumComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    const int half = std::min (w, (int) (w * 0.5));
    const int rightPart = std::max (0, w - half - 120);
    const int usableHeight = std::max (0, h - 120);
    const int leftPart = std::max (0, half - 120);
    const int leftSplit = (int) (leftPart * 0.5);
    const int rightSplit = (int) (rightPart * 0.5);
    const int meterHeight = std::max (0, usableHeight - 30);

    levelMeterLeft.setBounds (75, 75, std::max (0, leftSplit - 30), meterHeight);
    levelMeterRight.setBounds (leftSplit + 75, 75, std::max (0, leftPart - leftSplit - 30), meterHeight);
    snrMeterLeft.setBounds (half + 75, 75, std::max (0, rightSplit - 30), meterHeight);
    snrMeterRight.setBounds (half + rightSplit + 75, 75, std::max (0, rightPart - rightSplit - 30), meterHeight);

    // Two marks across the level meters' half, at 90% and 75% of the usable height. With
    // usableHeight 480 they fall at y=492 and y=420.
    g.drawHorizontalLine ((usableHeight * 9) / 10 + 60, 60.0f, (float) (leftPart + 60));
    g.drawHorizontalLine ((usableHeight * 3) / 4 + 60, 60.0f, (float) (leftPart + 60));
}
