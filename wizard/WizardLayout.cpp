#include "WizardLayout.h"

WizardLayout WizardLayout::compute (int width, int height)
{
    WizardLayout layout;

    const auto inner = juce::Rectangle<int> (0, 0, juce::jmax (0, width), juce::jmax (0, height)).reduced (10);
    const int w = inner.getWidth();
    const int h = inner.getHeight();

    {
        auto area = inner;
        layout.caption = area.removeFromBottom (juce::jmin (h, 120)).reduced (5);
    }

    {
        auto column = inner.withWidth (juce::jmin (w, 75));
        for (auto& slot : layout.stepButtons)
            slot = column.removeFromTop (40).reduced (5);
    }

    auto middle = inner;
    layout.rightPanel = middle.removeFromRight (juce::jmin (w, 400));
    const int m = middle.getWidth();

    const auto top = middle.removeFromTop (juce::jmin (h, 75));
    const int t = top.getHeight();
    layout.actionButtons = top.reduced (juce::jmax (0, (m - 100) / 2), juce::jmax (0, (t - 50) / 2));

    // middle is now the part below the top strip.
    const int B = middle.getHeight();
    layout.illustrations = middle.withTrimmedBottom (juce::jmin (B, 75)).reduced (20);

    auto belowTop = middle;
    const auto bottomStrip = belowTop.removeFromBottom (juce::jmin (B, 100));

    // The margin widens so that the centre square is never wider than it is high.
    const int L = (m - 200) <= (B - 100) ? 100 : 100 + ((m - 200) - (B - 100)) / 2;
    layout.sideMargin = L;

    layout.progressBars = bottomStrip.withHeight (juce::jmin (bottomStrip.getHeight(), 50)).reduced (L, 0);
    layout.centreSquare = belowTop.reduced (L, 0);
    // The verdict's few lines sit in the middle of the square; the advice keeps below them.
    layout.audioAdvice = layout.centreSquare.withTrimmedTop (layout.centreSquare.getHeight() * 2 / 3);

    auto bar = juce::Rectangle<int> (10 + L - juce::jmin (L, 50), layout.centreSquare.getY(),
                                     juce::jmin (L, 50), layout.centreSquare.getHeight());
    bar.removeFromTop (40);
    bar.removeFromBottom (40);
    layout.rotationSpeedBar = bar;

    // The right margin mirrors the rotation bar's: level with its top, clear of both edges.
    auto figure = juce::Rectangle<int> (layout.centreSquare.getRight(), layout.centreSquare.getY(),
                                        juce::jmax (0, juce::jmin (L, middle.getRight() - layout.centreSquare.getRight())),
                                        layout.centreSquare.getHeight());
    figure.removeFromTop (juce::jmin (figure.getHeight(), 40));
    layout.coverageFigure = figure.withHeight (juce::jmin (figure.getHeight(), 90)).reduced (juce::jmin (5, figure.getWidth() / 2), 0);

    // Step 6 replaces its instructions by the computed HRTF: the map at its own aspect on top.
    auto right = layout.rightPanel;
    layout.hrtfMap = right.removeFromTop (juce::jmin (right.getHeight(), right.getWidth() * mapHeight / mapWidth));
    layout.hrtfSummary = right;

    // Step 6's listening, in the top strip right of the action button, clamped to the strip.
    const auto strip = top.withTrimmedLeft (juce::jmax (0, layout.actionButtons.getRight() - top.getX()));
    layout.listenButton = layout.actionButtons.translated (layout.actionButtons.getWidth() + 20, 0).getIntersection (strip);
    layout.compareButton = layout.listenButton.translated (layout.actionButtons.getWidth() + 20, 0).getIntersection (strip);
    // Which output plays: right of "Compare" where the strip is wide enough for a sentence in
    // three lines, else left of the action button, clear of the step buttons' column.
    const auto row = juce::Rectangle<int> (top.getX(), layout.actionButtons.getY(), top.getWidth(), layout.actionButtons.getHeight());
    const auto rightOf = row.withTrimmedLeft (juce::jmax (0, layout.compareButton.getRight() + 10 - row.getX()));
    const int stepColumnRight = layout.stepButtons[0].getRight() + 10;
    const auto leftOf = row.withLeft (juce::jmax (row.getX(), stepColumnRight))
                           .withRight (juce::jmax (juce::jmax (row.getX(), stepColumnRight), layout.actionButtons.getX() - 10));
    layout.listenOutput = rightOf.getWidth() >= 180 || rightOf.getWidth() >= leftOf.getWidth() ? rightOf : leftOf;

    return layout;
}
