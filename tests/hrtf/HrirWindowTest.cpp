#include "hrtf/HrirWindow.h"

#include "HrtfFixtures.h"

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
