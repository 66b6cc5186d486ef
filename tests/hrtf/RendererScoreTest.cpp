// The renderer's-eye score proven on known cases: the truth file itself, the same with its ears
// swapped, and with a cap held out of it.
#include "KemarSet.h"

#include "hrtf/SofaWriter.h"
#include "support/RendererScore.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace ormalix;
using namespace ormalix::test;

namespace
{
std::shared_ptr<const sim::SofaHrirSet> kemarTruth()
{
    juce::String error;
    auto set = sim::SofaHrirSet::load (sim::SofaHrirSet::defaultFile(), error);
    EXPECT_NE (set, nullptr) << error;
    return set;
}

bool inCap (const hrtf::Hrir& h, const headframe::Direction& centre, double radiusDeg)
{
    return headframe::degreesBetween ({ h.azimuthDeg, h.elevationDeg }, centre) <= radiusDeg;
}
} // namespace

TEST (RendererScore, TheTruthItselfScoresNearZero)
{
    const auto truth = kemarTruth();
    ASSERT_NE (truth, nullptr);
    const auto s = scoreAsRenderer (juce::File (kemarSofaPath), *truth, 0.0);
    ASSERT_TRUE (s.ok) << s.error;
    std::printf ("%s\n", describe (s).c_str());
    EXPECT_EQ (s.measured.directions, (size_t) truth->size());
    EXPECT_EQ (s.gaps.directions + s.below.directions, 0u);
    EXPECT_LE (s.measured.magnitudeMedianDb, 0.1);
    EXPECT_LE (s.measured.magnitude95Db, 0.3);
    EXPECT_LE (s.measured.itdMedianUs, 2.0);
}

// Known faults must show: the ears swapped, and a cap of directions missing from the file, where
// the renderer can only interpolate from the cap's edge.
TEST (RendererScore, KnownFaultsShowInTheirRegion)
{
    const auto truth = kemarTruth();
    ASSERT_NE (truth, nullptr);
    TempFolder temp;

    auto swapped = kemarSet();
    ASSERT_FALSE (swapped.hrirs.empty());
    for (auto& h : swapped.hrirs)
        std::swap (h.left, h.right);
    const auto swappedFile = temp.folder.getChildFile ("swapped.sofa");
    ASSERT_EQ (hrtf::writeSofa (swapped, swappedFile), "");
    const auto s = scoreAsRenderer (swappedFile, *truth, 0.0);
    ASSERT_TRUE (s.ok) << s.error;
    std::printf ("ears swapped: %s\n", describe (s).c_str());
    EXPECT_GE (s.measured.magnitudeMedianDb, 3.0);
    EXPECT_GE (s.measured.itdMedianUs, 300.0);

    // A 20-degree cap around (30, 20) held out and declared a gap.
    const headframe::Direction centre { 30.0, 20.0 };
    auto holed = kemarSet();
    const auto before = holed.hrirs.size();
    holed.hrirs.erase (std::remove_if (holed.hrirs.begin(), holed.hrirs.end(), [&] (const hrtf::Hrir& h) { return inCap (h, centre, 20.0); }),
                       holed.hrirs.end());
    const size_t held = before - holed.hrirs.size();
    ASSERT_GT (held, 20u);
    const auto holedFile = temp.folder.getChildFile ("holed.sofa");
    ASSERT_EQ (hrtf::writeSofa (holed, holedFile), "");
    const auto regionOf = [&] (const headframe::Direction& d)
    { return headframe::degreesBetween (d, centre) <= 20.0 ? RendererRegion::gaps : RendererRegion::measured; };
    const auto h = scoreAsRenderer (holedFile, *truth, 0.0, regionOf);
    ASSERT_TRUE (h.ok) << h.error;
    std::printf ("cap held out: %s\n", describe (h).c_str());
    EXPECT_EQ (h.gaps.directions, held);
    EXPECT_LE (h.measured.magnitudeMedianDb, 0.1);
    EXPECT_GE (h.gaps.magnitudeMedianDb, 1.0);
    EXPECT_GE (h.gaps.itdMedianUs, 20.0);

    // By default the file's own directions are the measured ones: the cap's centre lies further than
    // 10 degrees from all of them.
    const auto byDefault = scoreAsRenderer (holedFile, *truth, 0.0);
    ASSERT_TRUE (byDefault.ok);
    EXPECT_GT (byDefault.gaps.directions, 0u);
    EXPECT_LT (byDefault.gaps.directions, held);
    EXPECT_EQ (byDefault.below.directions, 0u);
}

TEST (RendererScore, AFileThatDoesNotLoadIsAnError)
{
    const auto truth = kemarTruth();
    ASSERT_NE (truth, nullptr);
    TempFolder temp;
    const auto junk = temp.folder.getChildFile ("junk.sofa");
    ASSERT_TRUE (junk.replaceWithText ("not a SOFA file"));
    const auto s = scoreAsRenderer (junk, *truth, 0.0);
    EXPECT_FALSE (s.ok);
    EXPECT_NE (s.error.find ("junk.sofa"), std::string::npos);
}
