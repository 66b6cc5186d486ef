/*
 * Turns a measurement's coverage into the words step 4 shows. largestCoverageGap samples the band
 * on a grid and keeps the uncovered cells with area weights, then scores candidate centres against
 * them and keeps the best. directionInWords names a direction by its elevation and its azimuth
 * sector. measurementCoverageText chooses one of three messages by comparing the reachable share
 * and the horizontal gap with the verdict's limits, and names the gap only in the middle case.
 */
#include "CoverageText.h"

#include "hrtf/Verdict.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// The band is looked at on a 3-degree grid. A centre is judged by the gap in the hemisphere
// around it, nearer cells counting more, so that it settles in the middle of a large gap; its
// share is told over a 45-degree cap, about what one change of the head's posture fills.
// Candidate centres every 10 degrees.
constexpr double gridDeg = 3.0;
constexpr double capDeg = 45.0;
constexpr double candidateStepDeg = 10.0;
} // namespace

std::optional<CoverageGap> largestCoverageGap (const ormalix::hrtf::Coverage& coverage, double highestDeg)
{
    using ormalix::hrtf::Coverage;

    // The uncovered cells, as unit vectors with their areas.
    std::vector<std::pair<Eigen::Vector3d, double>> gaps;
    // Sums the weight of every cell, covered or not, so that a gap's area divided by it is its
    // share of the band.
    double bandWeight = 0.0;
    for (double el = Coverage::lowestElevationDeg + gridDeg / 2; el < highestDeg; el += gridDeg)
    {
        // Cells shrink toward the pole, so each counts by the cosine of its elevation: at 60
        // degrees a cell weighs 0.5 of one at the ears' level.
        const double w = std::cos (el * pi / 180.0);
        for (double az = -180.0 + gridDeg / 2; az < 180.0; az += gridDeg)
        {
            bandWeight += w;
            const headframe::Direction d { az, el };
            if (! coverage.isCovered (d))
                gaps.push_back ({ headframe::vectorOf (d), w });
        }
    }
    // With no uncovered cell there is no gap to name.
    if (gaps.empty())
        return std::nullopt;

    const double cosCap = std::cos (capDeg * pi / 180.0);
    double bestScore = -1.0, bestShare = 0.0;
    headframe::Direction bestCentre;
    for (double el = Coverage::lowestElevationDeg; el <= highestDeg; el += candidateStepDeg)
    {
        // Near the pole every azimuth is almost the same point, so a step of 360 leaves one
        // candidate there.
        for (double az = -180.0; az < 180.0; az += (el >= 89.0 ? 360.0 : candidateStepDeg))
        {
            const headframe::Direction centre { az, el };
            const auto c = headframe::vectorOf (centre);
            double score = 0.0, area = 0.0;
            for (const auto& [v, w] : gaps)
            {
                const double cosAngle = c.dot (v);
                // Only cells in the hemisphere facing the centre count, and nearer ones count more
                // through the cosine.
                if (cosAngle > 0.0)
                    score += w * cosAngle;
                // cosCap is about 0.707, so only cells within 45 degrees enter the share.
                if (cosAngle > cosCap)
                    area += w;
            }
            // The strict comparison keeps the first best candidate on a tie, that is the lowest
            // elevation and then the smallest azimuth. Any score is at least 0, so the first
            // candidate always replaces the start value of -1.
            if (score > bestScore)
            {
                bestScore = score;
                // For example, an area of 30 in a band weighing 600 gives a share of 5 %.
                bestShare = 100.0 * area / bandWeight;
                bestCentre = centre;
            }
        }
    }
    return CoverageGap { bestShare, bestCentre };
}

juce::String directionInWords (const headframe::Direction& direction)
{
    // This high up, the sector around the head is not named.
    if (direction.elevationDeg >= 60.0)
        return "above you";

    // Eight sectors of 45 degrees, counter-clockwise from the front.
    static const char* const sectors[] = { "in front of you", "in front of you, to your left", "to your left",
                                           "behind you, to your left", "behind you", "behind you, to your right",
                                           "to your right", "in front of you, to your right" };
    const double az = std::remainder (direction.azimuthDeg, 360.0);
    // For example, azimuth 100 gives floor(122.5 / 45) = 2, "to your left"; azimuth -30 gives
    // floor(-7.5 / 45) = -1, and (-1 + 8) % 8 = 7, "in front of you, to your right". The + 8 keeps
    // the index non-negative.
    const int sector = ((int) std::floor ((az + 22.5) / 45.0) + 8) % 8;
    const juce::String around = sectors[sector];

    // Between -15 and 25 degrees only the sector is said.
    if (direction.elevationDeg >= 25.0)
        return "above and " + around;
    if (direction.elevationDeg <= -15.0)
        return "below and " + around;
    return around;
}

juce::String measurementCoverageText (const ormalix::hrtf::Coverage& coverage)
{
    using namespace ormalix::hrtf;
    const auto share = juce::String (juce::roundToInt (coverage.percent()));
    juce::String text = "The measurement has ended. The sound reached your ears from " + share
                        + " % of the directions around your head.";

    const double reachable = reachableCoveragePercent (coverage);
    const double horizontalGap = horizontalGapDeg (coverage);
    const auto reachableWords = juce::String (juce::roundToInt (reachable))
                                + " % of the directions you can reach from the chair (from 40 degrees below to 60 degrees above your ears)";
    // Either limit alone is enough to ask for a new measurement.
    if (reachable < verdict::notUsableReachablePercent || horizontalGap > verdict::notUsableHorizontalGapDeg)
    {
        text << "\n\nThat is too little to compute your HRTF from: " << reachableWords;
        if (horizontalGap > verdict::notUsableHorizontalGapDeg)
            text << (horizontalGap >= 360.0 ? ", and nothing near the level of your ears"
                                            : ", and " + juce::String (juce::roundToInt (horizontalGap)) + " degrees round you at the level of your ears are missing");
        return text + ".\n\nPress 'step4' and measure again, for the full 15 minutes: start facing the loudspeaker, then turn "
                      "whole turns on the chair, slowly, and look now down, now straight ahead, now up.";
    }

    // The gap is searched for only up to the highest reachable elevation.
    const auto gap = largestCoverageGap (coverage, reachableHighestDeg);
    // When the reachable band holds no gap, this falls through to the plain message even below the
    // good limit.
    if (reachable < verdict::goodReachablePercent && gap.has_value())
        return text + "\n\nIt covers " + reachableWords + ". The largest gap within your reach is " + directionInWords (gap->centre)
               + ": your HRTF there will be filled in from the directions around it.\n\nYou can proceed to step 5.";

    return text + "\n\nThat covers what can be measured from a chair: " + reachableWords + ".\n\nYou can proceed to step 5.";
}
