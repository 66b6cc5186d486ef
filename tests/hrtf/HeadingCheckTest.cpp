#include "hrtf/HeadingCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
constexpr double pi = 3.14159265358979323846;

// ITDs of a spherical head (Woodworth, 650 us to the side) for directions seen through a reference
// turned `frontDeg` from the true front, with some noise; azimuths spread over `spanDeg` round
// the reference's front.
struct Directions
{
    std::vector<double> azimuth, elevation, itd;
};

Directions turnedHead (double frontDeg, double spanDeg = 360.0, double noiseUs = 5.0, int count = 600, double sideUs = 650.0)
{
    Directions d;
    std::mt19937 random (7);
    std::uniform_real_distribution<double> az (-spanDeg / 2.0, spanDeg / 2.0), el (-40.0, 40.0);
    std::normal_distribution<double> noise (0.0, noiseUs * 1.0e-6);
    for (int i = 0; i < count; ++i)
    {
        const double a = az (random), e = el (random);
        const double lateral = std::cos (e * pi / 180.0) * std::sin ((a - frontDeg) * pi / 180.0);
        const double angle = std::asin (lateral);
        d.azimuth.push_back (a);
        d.elevation.push_back (e);
        d.itd.push_back (sideUs * 1.0e-6 * (angle + std::sin (angle)) / (pi / 2.0 + 1.0) + noise (random));
    }
    return d;
}
} // namespace

// The front found over the whole circle: the sign of the ITD tells it from the back.
TEST (HeadingCheck, FindsTheFrontOverTheWholeCircle)
{
    for (const double front : { 0.0, 3.0, 45.0, -45.0, 90.0, -90.0, 120.0, -120.0, 150.0, -150.0, 180.0 })
    {
        SCOPED_TRACE (front);
        const auto d = turnedHead (front);
        const auto found = ormalix::hrtf::acousticFront (d.azimuth, d.elevation, d.itd);
        ASSERT_TRUE (found.found) << found.refusal;
        EXPECT_NEAR (std::remainder (found.azimuthDeg - front, 360.0), 0.0, 0.5);
        EXPECT_NEAR (found.amplitudeUs, 650.0, 100.0);   // the cubic only approximates the flattening
        EXPECT_TRUE (found.refusal.empty());
    }
}

// When the sound cannot say, the front is refused with a reason, never given as 0.
TEST (HeadingCheck, RefusesWhenTheSoundCannotSay)
{
    struct Case
    {
        const char* what;
        Directions directions;
        const char* reasonPart;
    };
    const Case cases[] = {
        { "few directions", turnedHead (30.0, 360.0, 5.0, 12), "too few directions" },
        { "one side only", turnedHead (-90.0, 40.0), "did not turn far enough" },
        { "no ITD", turnedHead (0.0, 360.0, 5.0, 600, 20.0), "does not follow the head's turns" },
        { "ITD is noise", turnedHead (0.0, 360.0, 400.0), "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto found = ormalix::hrtf::acousticFront (c.directions.azimuth, c.directions.elevation, c.directions.itd);
        EXPECT_FALSE (found.found);
        EXPECT_FALSE (found.refusal.empty());
        EXPECT_NE (found.refusal.find (c.reasonPart), std::string::npos) << found.refusal;
    }
}
