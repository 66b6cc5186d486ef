#include "CoverageText.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// The band is looked at on a 2-degree grid: fine enough for regions a head turn can fill, and
// a few thousand look-ups, once per measurement.
constexpr double gridDeg = 2.0;
} // namespace

std::optional<CoverageGap> largestCoverageGap (const ormalix::hrtf::Coverage& coverage)
{
    using ormalix::hrtf::Coverage;
    const int rows = (int) std::lround ((Coverage::highestElevationDeg - Coverage::lowestElevationDeg) / gridDeg);
    const int columns = (int) std::lround (360.0 / gridDeg);
    const auto elevationOf = [] (int row) { return Coverage::lowestElevationDeg + (row + 0.5) * gridDeg; };
    const auto azimuthOf = [] (int column) { return -180.0 + (column + 0.5) * gridDeg; };

    std::vector<int> region ((size_t) (rows * columns), -1);   // -1 covered, else -2 unvisited gap or the region's number
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            region[(size_t) (r * columns + c)] = coverage.isCovered ({ azimuthOf (c), elevationOf (r) }) ? -1 : -2;

    double bandWeight = 0.0;
    for (int r = 0; r < rows; ++r)
        bandWeight += columns * std::cos (elevationOf (r) * pi / 180.0);

    std::optional<CoverageGap> best;
    double bestWeight = 0.0;
    std::vector<int> stack;
    int next = 0;
    for (int start = 0; start < rows * columns; ++start)
    {
        if (region[(size_t) start] != -2)
            continue;

        // One region: neighbours across the seam at +-180 degrees, and along the top row all
        // cells meet at the pole.
        double weight = 0.0;
        Eigen::Vector3d sum = Eigen::Vector3d::Zero();
        region[(size_t) start] = next;
        stack.assign (1, start);
        while (! stack.empty())
        {
            const int cell = stack.back();
            stack.pop_back();
            const int r = cell / columns, c = cell % columns;
            const headframe::Direction d { azimuthOf (c), elevationOf (r) };
            const double w = std::cos (d.elevationDeg * pi / 180.0);
            weight += w;
            sum += w * headframe::vectorOf (d);

            const auto visit = [&] (int rr, int cc)
            {
                if (rr < 0 || rr >= rows)
                    return;
                const int k = rr * columns + (cc + columns) % columns;
                if (region[(size_t) k] == -2)
                {
                    region[(size_t) k] = next;
                    stack.push_back (k);
                }
            };
            visit (r - 1, c);
            visit (r + 1, c);
            visit (r, c - 1);
            visit (r, c + 1);
            if (r == rows - 1)
                visit (r, c + columns / 2);
        }
        ++next;

        if (weight > bestWeight)
        {
            bestWeight = weight;
            const auto centre = sum.norm() > 1e-9 ? headframe::directionOf (sum) : headframe::Direction { 0.0, 90.0 };
            best = CoverageGap { 100.0 * weight / bandWeight, centre };
        }
    }
    return best;
}

juce::String directionInWords (const headframe::Direction& direction)
{
    if (direction.elevationDeg >= 60.0)
        return "above you";

    // Eight sectors of 45 degrees, counter-clockwise from the front.
    static const char* const sectors[] = { "in front of you", "in front of you, to your left", "to your left",
                                           "behind you, to your left", "behind you", "behind you, to your right",
                                           "to your right", "in front of you, to your right" };
    const double az = std::remainder (direction.azimuthDeg, 360.0);
    const int sector = ((int) std::floor ((az + 22.5) / 45.0) + 8) % 8;
    const juce::String around = sectors[sector];

    if (direction.elevationDeg >= 25.0)
        return "above and " + around;
    if (direction.elevationDeg <= -15.0)
        return "below and " + around;
    return around;
}

juce::String measurementCoverageText (const ormalix::hrtf::Coverage& coverage)
{
    const auto share = juce::String (juce::roundToInt (coverage.percent()));
    juce::String text = "The measurement has ended. The sound reached your ears from " + share
                        + " % of the directions around your head.";

    const auto gap = largestCoverageGap (coverage);
    if (! gap.has_value() || gap->sharePercent < negligibleGapPercent)
        return text + "\n\nNo large gap is left. You can proceed to step 5.";

    return text + "\n\nThe largest gap is " + directionInWords (gap->centre) + " ("
           + juce::String (juce::roundToInt (gap->sharePercent)) + " % of the directions): "
           "the sound has not yet come from there.\n\n"
           "To fill it, press 'step4' and measure again before you take anything apart, and turn your head "
           "so that the loudspeaker comes from " + directionInWords (gap->centre) + ". "
           "Otherwise, proceed to step 5.";
}
