#include "hrtf/HrirWindow.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ormalix::hrtf;

namespace
{
// A direct sound decaying over about a millisecond, then one reflection, at 48 kHz.
ChirpSound soundWithReflection (int reflectionAt, float reflectionGain, unsigned seed)
{
    ChirpSound s;
    s.left.assign (1200, 0.0f);
    s.right.assign (1200, 0.0f);
    s.onset = 480;
    for (int k = 0; k < 60; ++k)
    {
        const float v = std::exp (-k / 10.0f) * (k % 2 == 0 ? 1.0f : -0.6f);
        s.left[(size_t) (s.onset + k)] += v;
        s.right[(size_t) (s.onset + 12 + k)] += 0.5f * v;
        if (reflectionAt > 0 && s.onset + reflectionAt + k < 1200)
            s.left[(size_t) (s.onset + reflectionAt + k)] += reflectionGain * v;
    }
    // A little noise, different in each chirp.
    unsigned state = seed;
    for (auto* ear : { &s.left, &s.right })
        for (auto& v : *ear)
        {
            state = state * 1664525u + 1013904223u;
            v += 1.0e-4f * ((float) (state >> 8) / 16777216.0f - 0.5f);
        }
    return s;
}
} // namespace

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
