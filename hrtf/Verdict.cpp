/*
 * Grades an extraction against the thresholds of the verdict namespace. verdictFiguresOf rebuilds
 * a Coverage from the set's HRIR directions and copies the other figures from the result.
 * reachableCoveragePercent and horizontalGapDeg sample that coverage on a 1-degree grid.
 * judgeMeasurement then checks each figure in turn and adds a sentence to a not-usable or a usable
 * list; the level is the worst list that is not empty.
 */
#include "Verdict.h"

#include "ExtractionStages.h"
#include "HarmonicDistortion.h"
#include "ReflectionFreeTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ormalix::hrtf
{
namespace
{
constexpr double pi = 3.14159265358979323846;
// The band is looked at on a grid finer than the coverage's 10-degree radius.
constexpr double gridDeg = 1.0;

// Fixed decimals through snprintf, 0 by default, so 87.6 prints as "88".
std::string number (double value, int decimals = 0)
{
    char text[32];
    std::snprintf (text, sizeof text, "%.*f", decimals, value);
    return text;
}
} // namespace

double reachableCoveragePercent (const Coverage& coverage)
{
    double covered = 0.0, all = 0.0;
    // Cell centres from -39.5 to 59.5 degrees: 100 rings of 360 cells each.
    for (double el = reachableLowestDeg + gridDeg / 2; el < reachableHighestDeg; el += gridDeg)
    {
        // A ring's area on the sphere shrinks as cos(elevation), so a cell at 59.5 degrees counts
        // about half as much as one at the horizon.
        const double w = std::cos (el * pi / 180.0);
        for (double az = -180.0 + gridDeg / 2; az < 180.0; az += gridDeg)
        {
            all += w;
            if (coverage.isCovered ({ az, el }))
                covered += w;
        }
    }
    return all > 0.0 ? 100.0 * covered / all : 0.0;
}

double horizontalGapDeg (const Coverage& coverage)
{
    constexpr int steps = (int) (360.0 / gridDeg);
    std::vector<bool> covered ((size_t) steps);
    int firstCovered = -1;
    for (int i = 0; i < steps; ++i)
    {
        // Cell centres -179.5, -178.5, …, 179.5 on the horizon.
        covered[(size_t) i] = coverage.isCovered ({ -180.0 + (i + 0.5) * gridDeg, 0.0 });
        if (covered[(size_t) i] && firstCovered < 0)
            firstCovered = i;
    }
    // With nothing covered there is no covered step to start the walk from, so the whole circle is
    // the gap.
    if (firstCovered < 0)
        return 360.0;

    // Round the circle from a covered step, so that a gap across +-180 counts whole.
    int longest = 0, run = 0;
    // The walk starts just past a covered step and ends on it, so a gap that wraps round is
    // counted as one run. Covered steps 100 to 259 only: steps 260 to 359 and then 0 to 99 are
    // uncovered, one run of 200, giving 200 degrees.
    for (int k = 1; k <= steps; ++k)
    {
        if (covered[(size_t) ((firstCovered + k) % steps)])
            run = 0;
        else
            longest = std::max (longest, ++run);
    }
    return longest * gridDeg;
}

const char* verdictWords (VerdictLevel level)
{
    switch (level)
    {
        case VerdictLevel::good: return "good";
        case VerdictLevel::usable: return "usable";
        case VerdictLevel::notUsable: return "not usable";
    }
    // Reached only for a value outside the enum's three.
    return "not usable";
}

VerdictFigures verdictFiguresOf (const ExtractionResult& result)
{
    VerdictFigures f;
    Coverage coverage;
    for (const auto& h : result.set.hrirs)
        coverage.add ({ h.azimuthDeg, h.elevationDeg });
    f.reachableCoveragePercent = reachableCoveragePercent (coverage);
    f.horizontalGapDeg = horizontalGapDeg (coverage);
    f.medianSnrDb = result.medianSnrDb;
    f.chirpsUsed = result.chirpsUsed();
    f.chirpsFound = result.chirpsFound();
    f.periodSeconds = result.periodSeconds;
    f.headingRefused = result.headingRefused;
    f.headingRefusal = result.headingRefusal;
    f.headingCorrectionDeg = result.headingCorrectionDeg;
    f.reflectionFreeMs = result.setup.reflectionFreeMs;
    f.distortionPercent = result.setup.distortionPercent;
    return f;
}

Verdict judgeMeasurement (const VerdictFigures& f)
{
    using namespace verdict;
    std::vector<std::string> notUsable, usable;

    // 240 chirps at a 0.25-s period give "(1.0 minutes of the stimulus)"; with no known period the
    // bracket is left out.
    if (f.chirpsUsed < notUsableChirpsUsed)
    {
        std::string time;
        if (f.periodSeconds > 0.0)
            time = " (" + number (f.chirpsUsed * f.periodSeconds / 60.0, 1) + " minutes of the stimulus)";
        notUsable.push_back ("The measurement is too short: only " + std::to_string (f.chirpsUsed) + " chirps" + time
                             + " could be used, where a full measurement of 15 minutes gives some 3600.");
    }

    const auto reachable = "of the directions a seated person can reach (from 40 degrees below to 60 degrees above the ears)";
    // Below 70 % makes the set not usable, 70 up to 95 % usable, 95 % or more adds nothing.
    if (f.reachableCoveragePercent < notUsableReachablePercent)
        notUsable.push_back ("It covers only " + number (f.reachableCoveragePercent) + " % " + reachable
                             + "; a careful full measurement covers all of them.");
    else if (f.reachableCoveragePercent < goodReachablePercent)
        usable.push_back ("It covers " + number (f.reachableCoveragePercent) + " % " + reachable
                          + "; a careful full measurement covers all of them.");

    // The limits are strict: a gap of exactly 90 degrees is only usable, and one of exactly 30
    // adds nothing.
    if (f.horizontalGapDeg >= 360.0)
        notUsable.push_back ("No direction near the horizontal plane was measured, where most sound comes from.");
    else if (f.horizontalGapDeg > notUsableHorizontalGapDeg)
        notUsable.push_back ("The horizontal plane, where most sound comes from, has a gap of " + number (f.horizontalGapDeg)
                             + " degrees that no direction reached.");
    else if (f.horizontalGapDeg > goodHorizontalGapDeg)
        usable.push_back ("The horizontal plane has a gap of " + number (f.horizontalGapDeg) + " degrees that no direction reached.");

    // A refused heading outweighs any correction, which is looked at only when the heading was
    // accepted, in either direction from 30 degrees on.
    if (f.headingRefused)
        notUsable.push_back ("The sound could not show where your front was (" + f.headingRefusal
                             + "), so every direction may be turned about the vertical.");
    else if (std::abs (f.headingCorrectionDeg) >= largeHeadingDeg)
        usable.push_back (headingWarning (f.headingCorrectionDeg));

    // With no chirps used the median is not judged: the too-short reason already makes the set not
    // usable.
    if (f.chirpsUsed > 0 && f.medianSnrDb < notUsableMedianSnrDb)
        notUsable.push_back ("The chirps stand only " + number (f.medianSnrDb) + " dB above the noise (median): the loudspeaker "
                             "was too quiet or the room too noisy.");
    else if (f.chirpsUsed > 0 && f.medianSnrDb < goodMedianSnrDb)
        usable.push_back ("The chirps stand " + number (f.medianSnrDb) + " dB above the noise (median); 25 dB or more is better.");

    // With 3600 found the limit is 2880: 3000 used adds nothing, 2800 adds this reason.
    if (f.chirpsFound > 0 && f.chirpsUsed < usableChirpsUsedShare * f.chirpsFound)
        usable.push_back ("Only " + std::to_string (f.chirpsUsed) + " of the " + std::to_string (f.chirpsFound)
                          + " chirps found could be used (the others while the head turned too fast, or too noisy).");

    // Each setup figure is judged only when the extraction gave one; the limit is in seconds and
    // the figure in milliseconds.
    if (f.reflectionFreeMs.has_value() && *f.reflectionFreeMs < 1000.0 * shortReflectionFreeSeconds)
        usable.push_back (shortReflectionWarning (*f.reflectionFreeMs));
    if (f.distortionPercent.has_value() && *f.distortionPercent > highDistortionPercent)
        usable.push_back (highDistortionWarning (*f.distortionPercent));

    Verdict v;
    if (! notUsable.empty())
        v.level = VerdictLevel::notUsable;
    else if (! usable.empty())
        v.level = VerdictLevel::usable;
    else
        v.level = VerdictLevel::good;

    // Not-usable reasons come first, then usable ones, each list in the order of the checks above.
    v.reasons = notUsable;
    v.reasons.insert (v.reasons.end(), usable.begin(), usable.end());
    // A good set still gets a sentence, with its coverage and median SNR.
    if (v.reasons.empty())
        v.reasons.push_back ("It covers " + number (f.reachableCoveragePercent) + " % " + reachable
                             + ", all round the horizontal plane, with the chirps " + number (f.medianSnrDb)
                             + " dB above the noise (median).");
    return v;
}
} // namespace ormalix::hrtf
