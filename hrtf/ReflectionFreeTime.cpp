#include "ReflectionFreeTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ormalix::hrtf
{
namespace
{
// A reflection must at least triple the energy left at its time (+5 dB over the decay so far)
// and come within 20 dB of the direct sound. The KEMAR head's own ripples, over many directions
// or facing the loudspeaker, stay below both; a desk at half the direct sound's level passes.
constexpr double riseFactor = 2.5;
constexpr double loudEnough = 0.01;
} // namespace

ReflectionSearch reflectionSearchAt (double rate)
{
    ReflectionSearch s;
    s.shortest = (int) std::llround (0.0008 * rate);
    s.longest = (int) std::llround (0.012 * rate);
    s.fallback = (int) std::llround (0.005 * rate);
    s.earlyWindow = (int) std::llround (0.0012 * rate);
    return s;
}

ReflectionFreeTime findReflectionFreeTime (const std::vector<ChirpSound>& sounds, const ReflectionSearch& search, double rate)
{
    ReflectionFreeTime result;
    result.samples = result.arrival = std::max (search.shortest, search.fallback);
    const int longest = search.longest;
    if (longest <= search.shortest)
        return result;

    std::vector<double> energy ((size_t) longest, 0.0);
    for (const auto& s : sounds)
    {
        const int n = (int) std::min (s.left.size(), s.right.size());
        if (s.onset < 0 || s.onset + search.earlyWindow + longest > n)
            continue;

        // Each ear from its own onset, so that the far ear's later arrival is not taken for a rise.
        int onsets[2];
        double peak = 0.0;
        const std::vector<float>* ears[2] = { &s.left, &s.right };
        for (int e = 0; e < 2; ++e)
        {
            const auto& x = *ears[e];
            onsets[e] = std::max (s.onset, earOnset (x, search.earlyWindow, s.onset, s.onset + search.earlyWindow));
            for (int k = s.onset; k < s.onset + search.earlyWindow; ++k)
                peak = std::max (peak, (double) x[(size_t) k] * x[(size_t) k]);
        }
        if (! (peak > 0.0))
            continue;
        for (int e = 0; e < 2; ++e)
            for (int k = 0; k < longest; ++k)
            {
                const double v = (*ears[e])[(size_t) (onsets[e] + k)];
                energy[(size_t) k] += v * v / peak;
            }
        ++result.chirpsUsed;
    }
    if (result.chirpsUsed == 0)
        return result;

    // Smoothed over about 0.1 ms, so that single samples and the ripple of one ear do not count.
    const int half = std::max (1, (int) std::lround (0.000125 * rate));
    std::vector<double> smooth ((size_t) longest, 0.0);
    for (int k = 0; k < longest; ++k)
    {
        double sum = 0.0;
        int c = 0;
        for (int j = std::max (0, k - half); j <= std::min (longest - 1, k + half); ++j, ++c)
            sum += energy[(size_t) j];
        smooth[(size_t) k] = sum / c;
    }

    const double direct = *std::max_element (smooth.begin(), smooth.begin() + std::min (longest, search.earlyWindow));
    // Rises are sought from a little before the shortest window, so that one that begins at it is seen.
    const int from = std::max (1, search.shortest - 2 * half);
    double lowest = smooth[(size_t) from];
    int lowestAt = from;
    for (int k = from; k < longest; ++k)
    {
        if (smooth[(size_t) k] < lowest)
        {
            lowest = smooth[(size_t) k];
            lowestAt = k;
        }
        if (smooth[(size_t) k] > riseFactor * lowest && smooth[(size_t) k] > loudEnough * direct)
        {
            // The rise begins at the dip just before it.
            int start = k;
            while (start > lowestAt && smooth[(size_t) start - 1] < smooth[(size_t) start])
                --start;
            result.samples = std::max (search.shortest, start - half);
            result.found = true;

            int top = k;
            while (top + 1 < longest && smooth[(size_t) top + 1] > smooth[(size_t) top])
                ++top;
            const double halfway = 0.5 * (smooth[(size_t) start] + smooth[(size_t) top]);
            int arrival = start;
            while (arrival < top && smooth[(size_t) arrival] < halfway)
                ++arrival;
            result.arrival = std::max (search.shortest, arrival);
            return result;
        }
    }
    return result;
}

std::string shortReflectionWarning (double reflectionFreeMs)
{
    char ms[32];
    std::snprintf (ms, sizeof ms, "%.1f", reflectionFreeMs);
    return std::string ("Sound reflected by something close to you or to the loudspeaker (a desk, a wall, the chair) reaches the microphones only ")
           + ms + " ms after the direct sound, too soon to keep it out of the measurement. "
           "Place the loudspeaker and the chair 1 m or more from the desk and the walls, with nothing between you and the loudspeaker.";
}
} // namespace ormalix::hrtf
