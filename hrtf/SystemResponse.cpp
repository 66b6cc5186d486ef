#include "SystemResponse.h"

#include "HarmonicDistortion.h"

#include "FractionalDelay.h"

#include <algorithm>
#include <cmath>

namespace ormalix::hrtf
{
namespace
{
std::vector<float> meanOf (const std::vector<std::vector<float>>& xs)
{
    std::vector<double> sum (xs.front().size(), 0.0);
    for (const auto& x : xs)
        for (size_t i = 0; i < sum.size() && i < x.size(); ++i)
            sum[i] += x[i];
    std::vector<float> mean (sum.size());
    for (size_t i = 0; i < sum.size(); ++i)
        mean[i] = (float) (sum[i] / (double) xs.size());
    return mean;
}
} // namespace

SystemResponse measureSystemResponse (const std::vector<ChirpSound>& sounds, int lead, int length, int fade, int taps,
                                      double rate, double minSnrDb)
{
    SystemResponse response;
    std::vector<const ChirpSound*> clear;
    std::vector<std::vector<float>> cutLeft, cutRight;
    const ChirpSound* cleanest = nullptr;
    double cleanestSnr = -1.0e300;
    // The noise is measured before the loudspeaker's harmonic responses, which lie ahead of the onset.
    const int harmonics = harmonicsBeforeOnset (rate);
    for (const auto& s : sounds)
    {
        auto cut = cutHrir (s, lead, length, fade, taps, harmonics);
        if (! (cut.snrDb >= minSnrDb))
            continue;
        if (cut.snrDb > cleanestSnr)
        {
            cleanestSnr = cut.snrDb;
            cleanest = &s;
        }
        clear.push_back (&s);
        cutLeft.push_back (std::move (cut.left));
        cutRight.push_back (std::move (cut.right));
    }
    if (clear.empty())
        return response;

    // Each ear on the cleanest chirp's, then once more on the mean of the first pass, so that the
    // reference's own noise does not decide. A hand moves a few centimetres at most; the lead bounds it.
    const int maxLag = std::max (2, lead);
    auto pass = [&] (const std::vector<float>& referenceLeft, const std::vector<float>& referenceRight,
                     std::vector<double>& lagLeft, std::vector<double>& lagRight)
    {
        std::vector<std::vector<float>> alignedLeft, alignedRight;
        lagLeft.clear();
        lagRight.clear();
        for (size_t i = 0; i < clear.size(); ++i)
        {
            lagLeft.push_back (lagInSamples (referenceLeft, cutLeft[i], maxLag));
            lagRight.push_back (lagInSamples (referenceRight, cutRight[i], maxLag));
            // Shifted before the window, so that the fades stay where the HRIRs have them.
            ChirpSound s;
            s.onset = clear[i]->onset;
            s.left = shiftedBy (clear[i]->left, -lagLeft.back());
            s.right = shiftedBy (clear[i]->right, -lagRight.back());
            auto cut = cutHrir (s, lead, length, fade, taps);
            alignedLeft.push_back (std::move (cut.left));
            alignedRight.push_back (std::move (cut.right));
        }
        return std::make_pair (meanOf (alignedLeft), meanOf (alignedRight));
    };

    const auto cleanestCut = cutHrir (*cleanest, lead, length, fade, taps);
    std::vector<double> lagLeft, lagRight;
    const auto first = pass (cleanestCut.left, cleanestCut.right, lagLeft, lagRight);
    const auto second = pass (first.first, first.second, lagLeft, lagRight);
    response.left = second.first;
    response.right = second.second;
    response.chirps = (int) clear.size();

    // Both means sit where the first pass's did: chirp i's ear arrived its lag after its mean,
    // and the right mean lies `between` after the left one.
    const double between = lagInSamples (response.left, response.right, maxLag);
    double sum = 0.0, squares = 0.0;
    for (size_t i = 0; i < clear.size(); ++i)
    {
        const double offsetUs = (between + lagRight[i] - lagLeft[i]) / rate * 1.0e6;
        sum += offsetUs;
        squares += offsetUs * offsetUs;
    }
    const double count = (double) clear.size();
    response.capsuleOffsetUs = sum / count;
    response.capsuleSpreadUs = std::sqrt (std::max (0.0, squares / count - response.capsuleOffsetUs * response.capsuleOffsetUs));
    return response;
}
} // namespace ormalix::hrtf
