/*
 * Draws a progress bar the framework's way, shrinking only its text when it would not fit between
 * the bar's rounded ends.
 */
#include "WizardLookAndFeel.h"

void WizardLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                                         const juce::String& textToShow)
{
    juce::Font font ((float) height * 0.6f);   // the framework's own size, when the text fits
    const float room = (float) width - (float) height;   // clear of the rounded ends
    const float needed = font.getStringWidthFloat (textToShow);
    if (textToShow.isEmpty() || needed <= room || room <= 0.0f)
    {
        LookAndFeel_V4::drawProgressBar (g, bar, width, height, progress, textToShow);
        return;
    }

    LookAndFeel_V4::drawProgressBar (g, bar, width, height, progress, {});
    g.setColour (juce::Colour::contrasting (bar.findColour (juce::ProgressBar::backgroundColourId),
                                            bar.findColour (juce::ProgressBar::foregroundColourId)));
    // The height scales by room over needed, so the text's width shrinks to about the room: with
    // 300 px needed and 200 px room, a 12 px font becomes 8 px.
    g.setFont (font.withHeight (font.getHeight() * room / needed));
    g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
}
