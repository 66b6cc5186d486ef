#include "DirectionMerge.h"

#include "headtracker/HeadFrame.h"

#include <algorithm>
#include <cmath>

namespace ormalix::hrtf
{
namespace
{
// Onsets are found to a sample; a sample's slip between two measurements of one direction would
// smear the top octave of their mean, so each is aligned on the group's first (both ears together).
constexpr int maxSlip = 4;

int slipAgainst (const std::vector<float>& seedLeft, const std::vector<float>& seedRight, const Hrir& h)
{
    const int n = (int) h.left.size();
    int best = 0;
    double bestSum = -1.0e300;
    for (int lag = -maxSlip; lag <= maxSlip; ++lag)
    {
        double sum = 0.0;
        for (int i = std::max (0, -lag); i < n && i + lag < n; ++i)
            sum += (double) seedLeft[(size_t) i] * h.left[(size_t) (i + lag)] + (double) seedRight[(size_t) i] * h.right[(size_t) (i + lag)];
        if (sum > bestSum)
        {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}
} // namespace

std::vector<Hrir> combineNearbyDirections (std::vector<Hrir> hrirs, double withinDeg)
{
    std::stable_sort (hrirs.begin(), hrirs.end(), [] (const Hrir& a, const Hrir& b) { return a.snrDb > b.snrDb; });

    struct Group
    {
        Eigen::Vector3d seed, sum;
        std::vector<float> seedLeft, seedRight;
        std::vector<double> left, right;
        double snrPower = 0.0;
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
        if (home == nullptr)
        {
            groups.push_back ({ v, Eigen::Vector3d::Zero(), h.left, h.right, std::vector<double> (h.left.size(), 0.0),
                                std::vector<double> (h.right.size(), 0.0), 0.0, 0 });
            home = &groups.back();
        }
        home->sum += v;
        const int slip = home->count == 0 ? 0 : slipAgainst (home->seedLeft, home->seedRight, h);
        const int n = (int) h.left.size();
        for (int i = std::max (0, -slip); i < n && i + slip < n; ++i)
        {
            home->left[(size_t) i] += h.left[(size_t) (i + slip)];
            home->right[(size_t) i] += h.right[(size_t) (i + slip)];
        }
        home->snrPower += std::pow (10.0, h.snrDb / 10.0);
        ++home->count;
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
            h.left[i] = (float) (g.left[i] / g.count);
            h.right[i] = (float) (g.right[i] / g.count);
        }
        // The mean of independent measurements: the signal powers add coherently, the noises not,
        // so the SNRs add.
        h.snrDb = 10.0 * std::log10 (g.snrPower);
        combined.push_back (std::move (h));
    }
    return combined;
}
} // namespace ormalix::hrtf
