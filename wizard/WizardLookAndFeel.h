#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The framework's look with its default colour scheme, except that a progress bar's text is made
// smaller until it fits the bar: step 6's bars name what they are doing, which at 1024 x 768
// would otherwise run past the bar's ends.
class WizardLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                          const juce::String& textToShow) override;
};
