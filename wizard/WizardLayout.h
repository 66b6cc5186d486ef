#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where every child of the wizard goes for a given size; pure arithmetic, so it is
// checked without a window. All strips are clamped: a strip takes at most what is left.
struct WizardLayout
{
    juce::Rectangle<int> caption;
    std::array<juce::Rectangle<int>, 6> stepButtons;
    juce::Rectangle<int> rightPanel;       // instruction panels and notFoundPanel
    juce::Rectangle<int> actionButtons;    // all five action buttons
    juce::Rectangle<int> illustrations;    // both image views
    juce::Rectangle<int> progressBars;     // all four progress bars
    juce::Rectangle<int> centreSquare;     // result panels and the head view
    juce::Rectangle<int> audioAdvice;      // the lower third of the centre square, below the verdict
    juce::Rectangle<int> rotationSpeedBar;
    juce::Rectangle<int> coverageFigure;   // the live coverage, in the margin right of the head view
    juce::Rectangle<int> hrtfMap;          // step 6's coverage map, the top of the right panel
    juce::Rectangle<int> hrtfSummary;      // step 6's summary, the rest of the right panel
    juce::Rectangle<int> listenButton;     // step 6: right of the action button, in its strip
    juce::Rectangle<int> compareButton;    // right of "Listen"
    juce::Rectangle<int> listenOutput;     // which output plays: right of them, or left of the action button
    int sideMargin = 0;                    // L

    // The coverage map's width to height, as hrtf::drawCoverageMap draws it.
    static constexpr int mapWidth = 860, mapHeight = 480;

    static WizardLayout compute (int width, int height);
};
