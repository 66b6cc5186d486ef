// Step 6's listening: "Listen" plays the computed HRTF's preview, "Compare" the KEMAR head's
// on the same path; a second press stops, and the label says which output plays.
#include "MainComponent.h"

void MainComponent::setUpListening()
{
    for (auto* b : { &listenButton, &compareButton })
    {
        b->setLookAndFeel (&lookAndFeel);
        b->addListener (this);
        addChildComponent (b);
    }
    listenOutputLabel.setLookAndFeel (&lookAndFeel);
    listenOutputLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    listenOutputLabel.setFont (juce::Font (15.0f));
    listenOutputLabel.setJustificationType (juce::Justification::centredLeft);
    listenOutputLabel.setMinimumHorizontalScale (0.7f);
    addChildComponent (listenOutputLabel);
}

void MainComponent::listenClicked (HrtfListening::Sound sound)
{
    if (listening.isActive (sound))
        listening.stop();
    else
    {
        // The card the wizard uses, if it is there (its output is preferred).
        findAndConnectSoundcard();
        listening.play (sound, listenSofa, soundcardConnected);
    }
    showListening (true);
}

// The controls are shown in step 6 once an HRTF file was computed; leaving the step or
// computing anew stops what plays.
void MainComponent::showListening (bool inStep6)
{
    const bool shown = inStep6 && listenSofa.existsAsFile();
    if (! shown && listening.isActive())
        listening.stop();
    for (auto* c : std::initializer_list<juce::Component*> { &listenButton, &compareButton, &listenOutputLabel })
        c->setVisible (shown);

    const bool own = listening.isActive (HrtfListening::Sound::ownHrtf);
    const bool kemar = listening.isActive (HrtfListening::Sound::kemar);
    listenButton.setToggleState (own, juce::dontSendNotification);
    listenButton.setButtonText (own ? "Stop" : "Listen");
    compareButton.setToggleState (kemar, juce::dontSendNotification);
    compareButton.setButtonText (kemar ? "Stop" : "Compare");
    listenOutputLabel.setText (listening.outputText(), juce::dontSendNotification);
}

void MainComponent::updateListening()
{
    if (listening.update())
        showListening (stepButton6.getToggleState());
}
