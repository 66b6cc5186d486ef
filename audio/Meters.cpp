#include "Meters.h"

void VerticalMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colours::white.withBrightness (0.4f));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 2.0f);

    const auto barColour = threshold > value ? juce::Colours::white : juce::Colours::red;

    float bar = h * value / barFullScale;
    if (bar > h)
        bar = h;

    // Negative or undefined values draw no bar rather than one outside the component.
    if (! (bar > 0.0f))
        return;

    g.setColour (barColour);
    g.fillRoundedRectangle (0.0f, h - bar, w, bar, 2.0f);
}
