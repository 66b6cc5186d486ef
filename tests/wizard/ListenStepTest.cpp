// Step 6's listening through the real wizard: a simulated KEMAR measurement computed into an
// HRTF, then "Listen" and "Compare" played to the simulated card's output, and what arrived
// there checked against the preview of the computed set and of the KEMAR head.
#include <gtest/gtest.h>

#include <unistd.h>

#include "listen/ListenTestSupport.h"
#include "listen/HrirLookup.h"
#include "listen/Preview.h"
#include "tools/sim/MeasurementSimulation.h"
#include "wizard/WizardHarness.h"

using namespace ormalix;
using namespace ormalix::test;

namespace
{
// A short simulated measurement in the documents folder, zipped and computed by the wizard.
void computeHrtf (WizardHarness& h)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("ormalix-listen-step-" + juce::String ((int) ::getpid()));
    sim::MeasurementSimulationOptions options;
    options.minutes = 1.0;
    options.systemResponseSeconds = 10.0;
    const auto s = sim::simulateMeasurement (folder, options);
    ASSERT_TRUE (s.ok) << s.error;
    const auto docs = h.documents();
    ASSERT_TRUE (s.measurementWav.copyFileTo (docs.getChildFile ("OrmalixMeasurement.wav")));
    ASSERT_TRUE (s.systemResponseWav.copyFileTo (docs.getChildFile ("OrmalixCalibration.wav")));
    juce::Thread::sleep (1100);   // creation times in whole seconds where no birth time is kept
    ASSERT_TRUE (s.orientationLog.copyFileTo (docs.getChildFile ("OrmalixMeasurement.csv")));
    folder.deleteRecursively();

    auto mc = h.screen();
    h.click (mc.stepButton6);
    EXPECT_FALSE (mc.child<juce::TextButton> ("listenButton").isVisible());   // nothing to hear yet
    mc.buttonClicked (&mc.archiveButton);
    for (int i = 0; i < 4000 && ! mc.hrtfSummaryPanel.isVisible(); ++i)
    {
        h.tick();
        pumpMessagesFor (20);
    }
    ASSERT_TRUE (docs.getChildFile ("OrmalixHRTF.sofa").existsAsFile()) << mc.hrtfSummaryPanel.getText();
}

// Ticks until `done`, for at most `ms` of real time.
bool tickUntil (WizardHarness& h, const std::function<bool()>& done, int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (uint32_t) ms;
    while (! done() && juce::Time::getMillisecondCounter() < end)
    {
        h.tick();
        pumpMessagesFor (10);
    }
    return done();
}

// The preview as the wizard makes it, at the card's rate.
juce::AudioBuffer<float> expectedPreview (const juce::File& sofa)
{
    juce::String error;
    auto preview = listen::Preview::render (sofa, listen::Preview::defaultSound(), std::nullopt, error);
    listen::Preview::normalisePeak (preview);
    return preview;
}

// `arrived` holds `expected` whole, sample for sample, after any silence before it.
testing::AssertionResult holdsWhole (const juce::AudioBuffer<float>& arrived, const juce::AudioBuffer<float>& expected)
{
    const auto firstSound = [] (const juce::AudioBuffer<float>& b)
    {
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (std::abs (b.getSample (0, i)) > 1e-4f)
                return i;
        return -1;
    };
    const int a = firstSound (arrived), e = firstSound (expected);
    if (a < 0 || e < 0)
        return testing::AssertionFailure() << "no sound arrived";
    const int offset = a - e;
    if (offset < 0 || offset + expected.getNumSamples() > arrived.getNumSamples())
        return testing::AssertionFailure() << "only " << arrived.getNumSamples() - std::max (0, offset) << " of "
                                           << expected.getNumSamples() << " frames arrived";
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            if (std::abs (arrived.getSample (c, offset + i) - expected.getSample (c, i)) > 1e-6f)
                return testing::AssertionFailure() << "channel " << c << " differs at frame " << i;
    return testing::AssertionSuccess();
}
} // namespace

TEST (ListenStep, ListenAndComparePlayThroughTheCardsOutput)
{
    WizardHarness h (false, true);
    h.card->setSpeed (6.0);
    computeHrtf (h);
    auto mc = h.screen();
    auto& listenButton = mc.child<juce::TextButton> ("listenButton");
    auto& compareButton = mc.child<juce::TextButton> ("compareButton");
    auto& outputLabel = mc.child<juce::Label> ("listenOutputLabel");
    ASSERT_TRUE (listenButton.isVisible());
    ASSERT_TRUE (compareButton.isVisible());
    const auto sofa = h.documents().getChildFile ("OrmalixHRTF.sofa");

    // The own set, played to its end.
    h.card->clearPlayedOutput();
    h.click (listenButton);
    ASSERT_TRUE (tickUntil (h, [&] { return outputLabel.getText().startsWith ("Playing"); }, 10000)) << outputLabel.getText();
    EXPECT_EQ (outputLabel.getText(), "Playing through USB Advanced Audio Device, the sound card's output.");
    EXPECT_EQ (listenButton.getButtonText(), "Stop");
    ASSERT_TRUE (tickUntil (h, [&] { return listenButton.getButtonText() == "Listen"; }, 10000));
    const auto own = h.card->playedOutput();
    EXPECT_TRUE (holdsWhole (own, expectedPreview (sofa)));
    // The computed KEMAR measurement: at 2 s the left ear louder, as the set says.
    const int at2s = 2 * 48000;
    EXPECT_GT (levelDb (own, 0, at2s - 4800, at2s + 9600) - levelDb (own, 1, at2s - 4800, at2s + 9600), 6.0);
    // The card is input only again, as every other step opens it.
    EXPECT_TRUE (GetSharedAudioDeviceManager().getCurrentAudioDevice()->getActiveOutputChannels().isZero());

    // The KEMAR head, stopped by a second press before its end: nothing more arrives.
    h.card->clearPlayedOutput();
    h.click (compareButton);
    ASSERT_TRUE (tickUntil (h, [&] { return h.card->playedOutput().getMagnitude (0, h.card->playedOutput().getNumSamples()) > 0.1f; }, 10000));
    EXPECT_EQ (compareButton.getButtonText(), "Stop");
    EXPECT_EQ (listenButton.getButtonText(), "Listen");
    h.click (compareButton);
    EXPECT_EQ (compareButton.getButtonText(), "Compare");
    const int stoppedAt = h.card->playedOutput().getNumSamples();
    pumpMessagesFor (300);
    EXPECT_EQ (h.card->playedOutput().getNumSamples(), stoppedAt);

    // Played whole, it is the KEMAR set's own preview.
    h.card->clearPlayedOutput();
    h.click (compareButton);
    ASSERT_TRUE (tickUntil (h, [&] { return compareButton.getButtonText() == "Compare"; }, 15000));
    EXPECT_TRUE (holdsWhole (h.card->playedOutput(), expectedPreview (listen::kemarSofaFile())));

    // Leaving the step hides the controls.
    h.click (mc.stepButton1);
    EXPECT_FALSE (listenButton.isVisible());
}

// A card without an output: the system's default output plays it, or the screen says there is
// none; the card gets nothing either way.
TEST (ListenStep, ACardWithoutOutputLeavesItToTheSystemsDefault)
{
    WizardHarness h (false, true);
    auto card = h.card->getCard();
    card.numOutputs = 0;
    h.card->setCard (card);
    computeHrtf (h);
    auto mc = h.screen();
    auto& outputLabel = mc.child<juce::Label> ("listenOutputLabel");
    h.card->clearPlayedOutput();
    h.click (mc.child<juce::TextButton> ("listenButton"));
    ASSERT_TRUE (tickUntil (h, [&] { return ! outputLabel.getText().startsWith ("Preparing"); }, 10000));
    const auto text = outputLabel.getText();
    EXPECT_TRUE (text.contains ("the system's default output (the sound card has no output)")
                 || text.startsWith ("There is no output to play through")) << text;
    h.click (mc.child<juce::TextButton> ("listenButton"));
    EXPECT_EQ (h.card->playedOutput().getNumSamples(), 0);
}
