#include "DirectionMerge.h"

#include "FractionalDelay.h"
#include "headtracker/HeadFrame.h"

#include <algorithm>
#include <cmath>

namespace ormalix::hrtf
{
namespace
{
// Onsets are found to a sample and measurements of one direction differ by a fraction of one;
// the slip between two of them is sought within a few samples.
constexpr int maxSlip = 4;
}

std::vector<Hrir> combineNearbyDirections (std::vector<Hrir> hrirs, double withinDeg)
{
    std::stable_sort (hrirs.begin(), hrirs.end(), [] (const Hrir& a, const Hrir& b) { return a.snrDb > b.snrDb; });

    struct Group
    {
        Eigen::Vector3d seed, sum;
        std::vector<float> seedLeft, seedRight;
        std::vector<double> left, right;
        double weight = 0.0;
        int count = 0;
    };
    std::vector<Group> groups;
    const double closest = std::cos (withinDeg * 3.14159265358979323846 / 180.0);

    for (const auto& h : hrirs)
    {
        const Eigen::Vector3d v = headframe::vectorOf ({ h.azimuthDeg, h.elevationDeg });
        Group* home = nullptr;
        for (auto& g : groups)
            if (g.seed.dot (v) > closest && g.left.size() == h.left.size())
            {
                home = &g;
                break;
            }
        // A measurement lost in its noise still counts a little, so that every group has a weight.
        const double weight = std::pow (10.0, std::clamp (h.snrDb, -60.0, 150.0) / 10.0);
        if (home == nullptr)
        {
            groups.push_back ({ v, Eigen::Vector3d::Zero(), h.left, h.right, std::vector<double> (h.left.size(), 0.0),
                                std::vector<double> (h.right.size(), 0.0), 0.0, 0 });
            home = &groups.back();
        }
        home->sum += weight * v;
        const bool seed = home->count++ == 0;
        const double slip = seed ? 0.0 : lagInSamples (Channels { &home->seedLeft, &home->seedRight }, Channels { &h.left, &h.right }, maxSlip);
        const auto left = seed ? h.left : shiftedBy (h.left, -slip);
        const auto right = seed ? h.right : shiftedBy (h.right, -slip);
        for (size_t i = 0; i < left.size(); ++i)
        {
            home->left[i] += weight * left[i];
            home->right[i] += weight * right[i];
        }
        home->weight += weight;
    }

    std::vector<Hrir> combined;
    combined.reserve (groups.size());
    for (const auto& g : groups)
    {
        Hrir h;
        const auto d = headframe::directionOf (g.sum);
        h.azimuthDeg = d.azimuthDeg;
        h.elevationDeg = d.elevationDeg;
        h.left.resize (g.left.size());
        h.right.resize (g.right.size());
        for (size_t i = 0; i < g.left.size(); ++i)
        {
            h.left[i] = (float) (g.left[i] / g.weight);
            h.right[i] = (float) (g.right[i] / g.weight);
        }
        // Weighted by the inverse of their noise powers, the measurements' SNRs add.
        h.snrDb = 10.0 * std::log10 (g.weight);
        combined.push_back (std::move (h));
    }
    return combined;
}
} // namespace ormalix::hrtf
