#pragma once

#include "Coverage.h"
#include "HrtfExtraction.h"

#include <optional>
#include <string>
#include <vector>

namespace ormalix::hrtf
{
// What a person seated on a swivel chair can bring the loudspeaker to by turning and nodding:
// the chair turns all round, the neck reaches from about 40 degrees below to 60 above.
inline constexpr double reachableLowestDeg = -40.0;
inline constexpr double reachableHighestDeg = 60.0;

// The share of the reachable band (-40 to +60 degrees elevation) that a coverage holds, 0 to 100.
double reachableCoveragePercent (const Coverage& coverage);

// The longest stretch of azimuth, in degrees, along the horizontal plane (elevation 0) that no
// measured direction comes within the coverage's radius of: 0 when covered all round, 360 when
// nothing near the plane was measured.
double horizontalGapDeg (const Coverage& coverage);

// Thresholds, from simulated measurements through the KEMAR head (simulate-measurement, then
// extract-hrtf; tests/hrtf/VerdictTest.cpp). The careful motion over 15, 8, 4, 2 and 1 minutes
// covers 100, 99, 88, 61 and 36 % of the reachable band and leaves 0, 0, 0, 95 and 143 degrees of
// the horizontal plane open; every one has a median SNR near 38 dB and uses all but two chirps.
namespace verdict
{
// Below this a set misses whole regions a renderer will need: two minutes of turning reach 61 %.
inline constexpr double notUsableReachablePercent = 70.0;
// A careful full measurement covers all of the band, eight careful minutes 99 %; four, at 88 %,
// leave holes that a renderer fills by guessing.
inline constexpr double goodReachablePercent = 95.0;
// Renderers interpolate across small holes in the horizontal plane, where most sound comes
// from; a quarter of the circle missing leaves whole sides guessed.
inline constexpr double notUsableHorizontalGapDeg = 90.0;
inline constexpr double goodHorizontalGapDeg = 30.0;
// The extraction keeps chirps from 10 dB up; a median this low means most directions are noisy.
// Background noise 10, 30 and 75 times the careful room's (simulate-measurement --noise 0.002,
// 0.006, 0.015) gives medians of 30, 22 and 18 dB: good, then usable.
inline constexpr double notUsableMedianSnrDb = 15.0;
inline constexpr double goodMedianSnrDb = 25.0;
// Fewer chirps than 100 seconds of the stimulus (at its 0.25-s period) cannot fill the band at
// any pace: one minute gives 240.
inline constexpr int notUsableChirpsUsed = 400;
// A set built from less than this share of the chirps found lost much of its time.
inline constexpr double usableChirpsUsedShare = 0.8;
// From this heading on, the whole set rests on the sound's front alone.
inline constexpr double largeHeadingDeg = 30.0;
// An early reflection (shortReflectionFreeSeconds) and a distorting loudspeaker
// (highDistortionPercent) make a set usable, not good, at the extraction's own limits.
} // namespace verdict

enum class VerdictLevel
{
    good,
    usable,
    notUsable,
};

// "good", "usable", "not usable": the words summary.json and the wizard use.
const char* verdictWords (VerdictLevel level);

struct Verdict
{
    VerdictLevel level = VerdictLevel::notUsable;
    // Sentences with the figures behind the level, the worst first; a good set gets one too.
    std::vector<std::string> reasons;
};

// The figures the verdict rests on, as the extraction found them.
struct VerdictFigures
{
    double reachableCoveragePercent = 0.0;
    double horizontalGapDeg = 360.0;
    double medianSnrDb = 0.0;
    int chirpsUsed = 0;
    int chirpsFound = 0;
    double periodSeconds = 0.0;
    bool headingRefused = false;
    std::string headingRefusal;
    double headingCorrectionDeg = 0.0;
    std::optional<double> reflectionFreeMs;
    std::optional<double> distortionPercent;
};

VerdictFigures verdictFiguresOf (const ExtractionResult& result);

// The verdict: the worst level any figure gives, with every reason that lowered it.
Verdict judgeMeasurement (const VerdictFigures& figures);
inline Verdict judgeMeasurement (const ExtractionResult& result) { return judgeMeasurement (verdictFiguresOf (result)); }
} // namespace ormalix::hrtf
