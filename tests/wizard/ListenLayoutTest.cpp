// Step 6's listening controls take room nothing else of step 6 uses, at any window size.
#include <gtest/gtest.h>

#include "wizard/WizardLayout.h"

TEST (ListenLayout, ControlsStayInTheTopStripClearOfStepSixsChildren)
{
    for (auto [w, h] : { std::pair { 1440, 875 }, std::pair { 1024, 768 }, std::pair { 1920, 1080 }, std::pair { 800, 600 } })
    {
        const auto l = WizardLayout::compute (w, h);
        const juce::Rectangle<int> window (0, 0, w, h);
        const juce::Rectangle<int> others[] = { l.actionButtons, l.rightPanel, l.progressBars, l.centreSquare, l.caption,
                                                l.stepButtons[0] };
        const juce::Rectangle<int> mine[] = { l.listenButton, l.compareButton, l.listenOutput };
        for (const auto& r : mine)
        {
            EXPECT_TRUE (window.contains (r)) << w << "x" << h << " " << r.toString();
            for (const auto& other : others)
                EXPECT_FALSE (r.intersects (other)) << w << "x" << h << " " << r.toString() << " overlaps " << other.toString();
        }
        EXPECT_FALSE (l.listenButton.intersects (l.compareButton));
        EXPECT_FALSE (l.compareButton.intersects (l.listenOutput));
        // Buttons as large as the action button where the strip has room for them.
        if (w >= 1024)
        {
            EXPECT_EQ (l.listenButton.getWidth(), l.actionButtons.getWidth()) << w;
            EXPECT_EQ (l.compareButton.getHeight(), l.actionButtons.getHeight()) << w;
            EXPECT_GE (l.listenOutput.getWidth(), 150) << w;
        }
    }
}
