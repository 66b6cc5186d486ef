#include "hrtf/DirectionMerge.h"

#include <gtest/gtest.h>

using namespace ormalix::hrtf;

namespace
{
Hrir click (double azimuth, double elevation, int at, float gain, double snrDb)
{
    Hrir h;
    h.azimuthDeg = azimuth;
    h.elevationDeg = elevation;
    h.left.assign (256, 0.0f);
    h.right.assign (256, 0.0f);
    h.left[(size_t) at] = gain;
    h.left[(size_t) at + 1] = -0.5f * gain;
    h.right[(size_t) at + 10] = 0.5f * gain;
    h.snrDb = snrDb;
    return h;
}
} // namespace

// Two measurements a degree apart, the second cut two samples later: one HRIR, aligned on the
// cleaner one, with the mean direction and both SNRs; a direction 5 degrees away stays apart.
TEST (DirectionMerge, CombinesCloseDirectionsAlignedAndKeepsTheRest)
{
    const auto merged = combineNearbyDirections ({ click (30.0, 0.0, 24, 1.0f, 20.0), click (31.0, 0.0, 26, 0.8f, 30.0),
                                                   click (36.0, 0.0, 24, 1.0f, 25.0) });

    ASSERT_EQ (merged.size(), 2u);
    const auto& pair = merged[0].azimuthDeg < 33.0 ? merged[0] : merged[1];
    EXPECT_NEAR (pair.azimuthDeg, 30.5, 0.01);
    EXPECT_NEAR (pair.elevationDeg, 0.0, 1e-9);
    EXPECT_NEAR (pair.snrDb, 10.0 * std::log10 (100.0 + 1000.0), 1e-9);
    // Aligned on the 30 dB one (onset at 26): the other's click lands there too.
    EXPECT_NEAR (pair.left[26], 0.9f, 1e-6f);
    EXPECT_NEAR (pair.left[27], -0.45f, 1e-6f);
    EXPECT_NEAR (pair.right[36], 0.45f, 1e-6f);
    EXPECT_FLOAT_EQ (pair.left[24], 0.0f);
}
