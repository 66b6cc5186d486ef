// Step 4's coverage: the live figure as the wizard keeps it against the extraction's function on
// the same directions, and what the step says when a measurement ends.
#include <gtest/gtest.h>

#include "hrtf/Coverage.h"
#include "hrtf/Verdict.h"
#include "tools/sim/HeadMotion.h"
#include "wizard/CoverageText.h"
#include "wizard/WizardHarness.h"
#include "wizard/WizardTexts.h"

using namespace ormalix;
using namespace ormalix::test;

namespace
{
// Directions on a 3-degree grid of the band, where keep says so.
hrtf::Coverage coverageOf (const std::function<bool (const headframe::Direction&)>& keep)
{
    hrtf::Coverage coverage;
    for (double el = -40.0; el <= 90.0; el += 3.0)
        for (double az = -180.0; az < 180.0; az += 3.0)
            if (keep ({ az, el }))
                coverage.add ({ az, el });
    return coverage;
}
} // namespace

// The wizard adds the head view's direction every tick of a measurement; the same directions
// given to the extraction's function at once give the same share.
TEST (MeasurementCoverage, LiveFigureIsTheExtractionsOnTheSameDirections)
{
    WizardHarness h (true, true);
    auto mc = h.screen();
    h.click (mc.stepButton4);
    ASSERT_TRUE (mc.measurementButton.isVisible());
    EXPECT_TRUE (mc.coverageFigure.isVisible());
    h.click (mc.measurementButton);
    ASSERT_TRUE (mc.recorder.isRecording());

    std::vector<headframe::Direction> seen;
    for (int i = 0; i < 200; ++i)
    {
        ormalix::test::pumpMessagesFor (10);   // the tracker's lines move the bridge
        seen.push_back (headframe::loudspeakerDirection (mc.bridge.relativeQuat));
        h.tick();
    }
    EXPECT_GT (mc.wizard.getLiveCoveragePercent(), 0.5);
    EXPECT_DOUBLE_EQ (mc.wizard.getLiveCoveragePercent(), hrtf::coveragePercent (seen));
    EXPECT_EQ (mc.coverageFigure.getText(), WizardTexts::coverageFigure (hrtf::coveragePercent (seen)));

    // The end of the measurement says the same share in the step's panel.
    h.click (mc.measurementButton);
    ASSERT_FALSE (mc.recorder.isRecording());
    EXPECT_TRUE (mc.coverageReportPanel.isVisible());
    EXPECT_FALSE (mc.instructionPanel4.isVisible());
    EXPECT_TRUE (mc.coverageReportPanel.getText().contains (juce::String (juce::roundToInt (hrtf::coveragePercent (seen))) + " %"))
        << mc.coverageReportPanel.getText();

    // A new measurement starts from nothing, with the instructions back.
    h.click (mc.measurementButton);
    EXPECT_EQ (mc.wizard.getLiveCoveragePercent(), 0.0);
    EXPECT_FALSE (mc.coverageReportPanel.isVisible());
    EXPECT_TRUE (mc.instructionPanel4.isVisible());
    h.click (mc.measurementButton);
}

TEST (MeasurementCoverage, TheMessageNamesAGapOnlyWithinReachAndMeasureAgainOnlyWhenNotUsable)
{
    enum Says { measureAgain, gapWithinReach, whatAChairAllows };
    struct Case
    {
        const char* name;
        std::function<bool (const headframe::Direction&)> keep;
        double share;              // expected covered share, %
        Says says;
        const char* gapWords;      // for gapWithinReach
    };
    const Case cases[] = {
        { "everything", [] (const headframe::Direction&) { return true; }, 100.0, whatAChairAllows, nullptr },
        // The top cannot be reached from a chair: no gap is named for it.
        { "all but the top", [] (const headframe::Direction& d) { return d.elevationDeg < 60.0; }, 96.0, whatAChairAllows, nullptr },
        { "the left half", [] (const headframe::Direction& d) { return d.azimuthDeg >= 0.0; }, 56.0, measureAgain, nullptr },
        { "all but below and behind",
          [] (const headframe::Direction& d) { return ! (d.elevationDeg < -10.0 && std::abs (d.azimuthDeg) > 120.0); }, 95.0,
          gapWithinReach, "below and behind you" },
        { "the front only", [] (const headframe::Direction& d) { return std::abs (d.azimuthDeg) < 90.0 && d.elevationDeg < 50.0; },
          49.0, measureAgain, nullptr },
        { "bowed, above 25 only", [] (const headframe::Direction& d) { return d.elevationDeg > 25.0; }, 44.0, measureAgain, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto coverage = coverageOf (c.keep);
        EXPECT_NEAR (coverage.percent(), c.share, 6.0);
        const auto text = measurementCoverageText (coverage);
        EXPECT_TRUE (text.contains (juce::String (juce::roundToInt (coverage.percent())) + " % of the directions")) << text;
        EXPECT_EQ (text.contains ("measure again"), c.says == measureAgain) << text;
        EXPECT_EQ (text.contains ("The largest gap within your reach is "), c.says == gapWithinReach) << text;
        EXPECT_EQ (text.contains ("covers what can be measured from a chair"), c.says == whatAChairAllows) << text;
        EXPECT_EQ (text.contains ("You can proceed to step 5."), c.says != measureAgain) << text;
        if (c.gapWords != nullptr)
            EXPECT_TRUE (text.contains (juce::String ("The largest gap within your reach is ") + c.gapWords + ":")) << text;
    }
}

// A careful full measurement as the simulator (and the demo) makes it, seen as the head view
// shows it on every tick of the wizard's timer, leaves nothing to measure again.
TEST (MeasurementCoverage, ACarefulFullMeasurementIsNotAskedToBeMeasuredAgain)
{
    const auto motion = sim::motions::measurement (15.0, 0.0);
    const auto loudspeaker = sim::loudspeakerAhead (motion, 0.0);
    hrtf::Coverage coverage;
    for (double t = 0.0; t <= 900.0; t += 0.05)
        coverage.add (sim::loudspeakerSeen (motion, t, loudspeaker));

    const auto text = measurementCoverageText (coverage);
    EXPECT_FALSE (text.contains ("measure again")) << text;
    EXPECT_TRUE (text.contains ("covers what can be measured from a chair")) << text;
    EXPECT_GE (hrtf::reachableCoveragePercent (coverage), hrtf::verdict::goodReachablePercent);
}

TEST (MeasurementCoverage, DirectionsInWordsFollowTheHeadsConventions)
{
    const std::pair<headframe::Direction, const char*> cases[] = {
        { { 0.0, 0.0 }, "in front of you" },
        { { 90.0, 0.0 }, "to your left" },          // +90 is the listener's left
        { { -90.0, 5.0 }, "to your right" },
        { { 180.0, -30.0 }, "below and behind you" },
        { { -135.0, 30.0 }, "above and behind you, to your right" },
        { { 45.0, -20.0 }, "below and in front of you, to your left" },
        { { 10.0, 75.0 }, "above you" },
        { { -179.0, 0.0 }, "behind you" },
    };
    for (const auto& [d, words] : cases)
        EXPECT_EQ (directionInWords (d), words) << d.azimuthDeg << ", " << d.elevationDeg;
}
