/*
 * Checks WizardLayout::compute, which maps a wizard width and height to the rectangles of its
 * parts. The reference size 1440 x 875 gives exact rectangles. Other sizes are checked against
 * rules: the middle width m = W - 20 - 400 is shared between two side margins and the centre
 * square, and the rotation bar is inset beside the square. Windows too small for a middle give
 * every part a non-negative extent.
 */
#include <gtest/gtest.h>

#include "wizard/WizardLayout.h"

using R = juce::Rectangle<int>;

// At the reference size the square ends where the progress bars begin (85 + 680 = 765), and the
// rotation bar is 40 in from the square's top and bottom (125 = 85 + 40, 600 = 680 - 80).
TEST (WizardLayout, FullHdLikeScreenGivesTheReferenceRectangles)
{
    const auto l = WizardLayout::compute (1440, 875);

    EXPECT_EQ (l.rightPanel, R (1030, 10, 400, 855));
    EXPECT_EQ (l.actionButtons, R (470, 22, 100, 51));
    EXPECT_EQ (l.illustrations, R (30, 105, 980, 665));
    EXPECT_EQ (l.sideMargin, 170);
    EXPECT_EQ (l.progressBars, R (180, 765, 680, 50));
    EXPECT_EQ (l.centreSquare, R (180, 85, 680, 680));
    EXPECT_EQ (l.rotationSpeedBar, R (130, 125, 50, 600));
    EXPECT_EQ (l.caption, R (15, 750, 1410, 110));
    // Step buttons stack 40 apart from y 15, so step 6 starts at 15 + 40 * 5 = 215.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (l.stepButtons[(size_t) k], R (15, 15 + 40 * k, 65, 30)) << "step " << k + 1;
}

TEST (WizardLayout, ActionButtonsAre100WideForEvenAnd101ForOddMiddleWidths)
{
    // middle width m = W - 20 - 400
    EXPECT_EQ (WizardLayout::compute (1440, 875).actionButtons.getWidth(), 100);   // m = 1020
    // The odd pixel goes to the buttons, not to their offset: (1021 - 101) / 2 and (1020 - 100) /
    // 2 are both 460, so both sizes put the buttons at x 10 + 460 = 470.
    EXPECT_EQ (WizardLayout::compute (1441, 875).actionButtons.getWidth(), 101);   // m = 1021
    EXPECT_EQ (WizardLayout::compute (1441, 875).actionButtons.getX(), 470);
}

TEST (WizardLayout, WideMiddleKeepsTheCentreSquareSquare)
{
    // Width beyond the square's height goes to the side margins, so the square stays square within
    // one pixel and the margin exceeds 100.
    for (int width : { 1600, 2200, 3000 })
    {
        const auto l = WizardLayout::compute (width, 875);
        EXPECT_GT (l.sideMargin, 100);
        EXPECT_LE (l.centreSquare.getWidth() - l.centreSquare.getHeight(), 1) << width;
        EXPECT_GE (l.centreSquare.getWidth(), l.centreSquare.getHeight()) << width;
    }
}

TEST (WizardLayout, NarrowMiddleKeepsMargin100AndGivesATallRectangle)
{
    // With too little width the margin stops at 100 and the square gives up width instead: 480 - 2
    // * 100 = 280 wide at x 10 + 100 = 110, with the 50-wide rotation bar just left of it at 60.
    const auto l = WizardLayout::compute (900, 1200);   // m = 480, B = 1105
    EXPECT_EQ (l.sideMargin, 100);
    EXPECT_EQ (l.centreSquare, R (110, 85, 280, 1005));
    EXPECT_EQ (l.progressBars, R (110, 1090, 280, 50));
    EXPECT_EQ (l.rotationSpeedBar, R (60, 125, 50, 925));
}

TEST (WizardLayout, WizardNarrowerThan420GivesEverythingToTheRightPanel)
{
    // Every size here leaves no middle, and inner is clamped at zero so that 5 x 3 and 0 x 0
    // expect a zero-width right panel, not a negative one.
    for (auto [w, h] : { std::pair { 419, 600 }, { 300, 300 }, { 20, 20 }, { 0, 0 }, { 5, 3 } })
    {
        const auto l = WizardLayout::compute (w, h);
        const int inner = std::max (0, w - 20);
        EXPECT_EQ (l.rightPanel.getWidth(), inner);
        EXPECT_EQ (l.actionButtons.getWidth(), 0);
        EXPECT_EQ (l.progressBars.getWidth(), 0);
        EXPECT_EQ (l.centreSquare.getWidth(), 0);
        EXPECT_EQ (l.illustrations.getWidth(), 0);
        for (auto r : { l.caption, l.rightPanel, l.actionButtons, l.illustrations, l.progressBars, l.centreSquare,
                        l.rotationSpeedBar })
        {
            EXPECT_GE (r.getWidth(), 0);
            EXPECT_GE (r.getHeight(), 0);
        }
    }
}

TEST (WizardLayout, LowCentreSquareShrinksTheRotationBarInsets)
{
    // H = 280: h = 260, t = 75, B = 185, s = 100, square height 85.
    auto l = WizardLayout::compute (1440, 280);
    EXPECT_EQ (l.centreSquare.getHeight(), 85);
    EXPECT_EQ (l.rotationSpeedBar.getY(), 125);
    // 85 - 40 - 40 = 5: both insets are kept whole while the square is tall enough for them.
    EXPECT_EQ (l.rotationSpeedBar.getHeight(), 5);

    // H = 240: square height 45; the top inset takes 40, the bottom only the 5 left.
    l = WizardLayout::compute (1440, 240);
    EXPECT_EQ (l.centreSquare.getHeight(), 45);
    EXPECT_EQ (l.rotationSpeedBar.getY(), 125);
    EXPECT_EQ (l.rotationSpeedBar.getHeight(), 0);
}

// The coverage figure sits in the margin right of the head view, touching nothing else; the
// HRTF's map and summary share the right panel, the map at the drawing's aspect.
TEST (WizardLayout, CoverageFigureAndHrtfResultTakeTheRoomLeft)
{
    // The sizes are the reference, a smaller screen, a wide one and the narrow tall one, and in
    // each the figure must fit between the square's right edge and the right panel.
    for (auto [w, h] : { std::pair { 1440, 875 }, { 1024, 743 }, { 2200, 875 }, { 900, 1200 } })
    {
        SCOPED_TRACE (std::to_string (w) + " x " + std::to_string (h));
        const auto l = WizardLayout::compute (w, h);
        const auto f = l.coverageFigure;
        EXPECT_GE (f.getWidth(), 60);
        EXPECT_EQ (f.getHeight(), 90);
        EXPECT_GE (f.getX(), l.centreSquare.getRight());
        EXPECT_LE (f.getRight(), l.rightPanel.getX());
        EXPECT_EQ (f.getY(), l.rotationSpeedBar.getY());
        for (auto other : { l.actionButtons, l.progressBars, l.rotationSpeedBar, l.caption })
            EXPECT_FALSE (f.intersects (other));

        EXPECT_EQ (l.hrtfMap.getUnion (l.hrtfSummary), l.rightPanel);
        EXPECT_FALSE (l.hrtfMap.intersects (l.hrtfSummary));
        EXPECT_EQ (l.hrtfMap.getWidth(), l.rightPanel.getWidth());
        // The map's height follows from the panel's width at the drawing's 860 x 480 aspect: 400 *
        // 480 / 860 is about 223.3, so one pixel covers rounding.
        EXPECT_NEAR (l.hrtfMap.getHeight(), l.rightPanel.getWidth() * 480.0 / 860.0, 1.0);
    }

    // These sizes collapse the middle or the square, and still the three rectangles may have no
    // negative extent.
    for (auto [w, h] : { std::pair { 300, 300 }, { 0, 0 }, { 1440, 240 } })
    {
        const auto l = WizardLayout::compute (w, h);
        for (auto r : { l.coverageFigure, l.hrtfMap, l.hrtfSummary })
            EXPECT_TRUE (r.getWidth() >= 0 && r.getHeight() >= 0) << w << " x " << h;
    }
}
