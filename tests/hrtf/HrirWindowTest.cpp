#include "hrtf/HeadingCheck.h"
#include "hrtf/HrirWindow.h"
#include "hrtf/LowFrequencyExtension.h"

#include "HrtfFixtures.h"
#include "KemarSet.h"
#include "support/Percentile.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ormalix::hrtf;
using ormalix::test::soundWithReflection;

TEST (HrirWindow, CutsBothEarsWithOneWindowAndMeasuresTheSnr)
{
    auto s = soundWithReflection (0, 0.0f, 3);
    s.onset = earlierOnset (s.left, s.right, 72);
    EXPECT_EQ (s.onset, 480);

    const auto cut = cutHrir (s, 24, 200, 12, 256);
    ASSERT_EQ (cut.left.size(), 256u);
    // The right ear's later onset survives: the window starts at the earlier ear's.
    EXPECT_NEAR (cut.left[24], 1.0f, 1e-3f);
    EXPECT_NEAR (cut.right[36], 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ (cut.left[220], 0.0f);
    EXPECT_GT (cut.snrDb, 40.0);

    // A reflection louder than the shadowed direct sound: the peak is sought near the direct sound.
    auto loud = soundWithReflection (288, 3.0f, 4);
    loud.right = loud.left;
    EXPECT_GT (earlierOnset (loud.left, loud.right, 72), 700);
    EXPECT_EQ (earlierOnset (loud.left, loud.right, 72, 430, 540), 480);
}

// On the head the far ear hears its direct sound and its reflection later than the near one:
// each keeps as much after its own onset as the near ear does, and neither keeps its reflection.
TEST (HrirWindow, EachEarKeepsTheSameTimeAfterItsOwnOnset)
{
    const int lead = 24, free = 36, fade = 4, farDelay = 30, reflection = 40;
    ChirpSound s;
    s.left.assign (1200, 0.0f);
    s.right.assign (1200, 0.0f);
    s.onset = 480;
    for (int k = 0; k < reflection; ++k)
    {
        const float v = std::exp (-k / 10.0f);
        s.left[(size_t) (s.onset + k)] = s.left[(size_t) (s.onset + reflection + k)] = v;
        s.right[(size_t) (s.onset + farDelay + k)] = s.right[(size_t) (s.onset + farDelay + reflection + k)] = 0.3f * v;
    }

    const auto common = cutHrir (s, lead, lead + free, fade, 256);
    findEarOnsets (s, 48000.0);
    EXPECT_EQ (s.earOnsets[0], 480);
    EXPECT_EQ (s.earOnsets[1], 480 + farDelay);
    const auto own = cutHrir (s, lead, lead + free, fade, 256);

    const size_t farLate = (size_t) (lead + farDelay + free - 2 * fade);   // the far ear's own, past the near ear's end
    EXPECT_FLOAT_EQ (common.right[farLate], 0.0f);
    EXPECT_NEAR (own.right[farLate], 0.3f * std::exp (-(free - 2 * fade) / 10.0f), 1e-6f);
    EXPECT_EQ (own.left, common.left);
    EXPECT_EQ (own.snrDb, common.snrDb);
    for (size_t k = (size_t) (lead + farDelay + free); k < own.right.size(); ++k)
        ASSERT_FLOAT_EQ (own.right[k], 0.0f) << k;
}

// The KEMAR head cut short, as an early reflection leaves it, and extended below the window's
// resolution: the ITD stays near the whole HRIR's, the far ear's own response being kept.
TEST (HrirWindow, ShortWindowKeepsTheWholeHeadsItd)
{
    const auto set = ormalix::test::kemarSet();
    ASSERT_FALSE (set.hrirs.empty());
    const double rate = set.sampleRate;
    struct Case
    {
        double freeMs, median95Us[2];
    };
    for (const auto& c : { Case { 1.2, { 10.0, 40.0 } }, Case { 2.5, { 2.0, 8.0 } } })
    {
        const int lead = 24, fade = 12, free = (int) std::lround (c.freeMs * 0.001 * rate);
        std::vector<Hrir> cut;
        for (const auto& h : set.hrirs)
        {
            ChirpSound s;
            for (auto [x, from] : { std::pair { &s.left, &h.left }, std::pair { &s.right, &h.right } })
            {
                x->assign (200, 0.0f);
                x->insert (x->end(), from->begin(), from->end());
                x->resize (x->size() + 400, 0.0f);
            }
            s.onset = earlierOnset (s.left, s.right, 72);
            findEarOnsets (s, rate);
            const auto window = cutHrir (s, lead, lead + free, fade, 256);
            Hrir out = h;
            out.left = window.left;
            out.right = window.right;
            cut.push_back (std::move (out));
        }
        extendLowFrequencies (cut, rate, lowFrequencyCrossoverHz (free / rate));
        std::vector<double> errorsUs;
        for (size_t i = 0; i < cut.size(); ++i)
            errorsUs.push_back (1e6 * std::abs (interauralTimeDifference (cut[i].left, cut[i].right, rate)
                                                - interauralTimeDifference (set.hrirs[i].left, set.hrirs[i].right, rate)));
        SCOPED_TRACE (c.freeMs);
        EXPECT_LE (ormalix::test::percentile (errorsUs, 0.5), c.median95Us[0]);
        EXPECT_LE (ormalix::test::percentile (errorsUs, 0.95), c.median95Us[1]);
    }
}
