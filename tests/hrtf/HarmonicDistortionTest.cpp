#include "audio/ChirpModel.h"
#include "hrtf/HarmonicDistortion.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ormalix;
using namespace ormalix::hrtf;

namespace
{
constexpr double rate = 48000.0;

// A deconvolved chirp: a short broadband response at the onset and copies of it, `harmonics[k]` as
// strong, where the sweep puts the k-th harmonic's response, each as the sweep's deconvolution
// shapes it (with its skirt); a little noise everywhere.
ChirpSound chirpWithHarmonics (const std::array<double, 4>& harmonics, unsigned seed, double noise = 1.0e-4)
{
    static const auto kernel = sweepKernel (rate);
    const std::vector<float> response { 1.0f, -0.55f, 0.3f, -0.12f, 0.05f };
    ChirpSound s;
    s.onset = (int) std::lround ((stretchBeforeOnsetSeconds() + 0.001) * rate);
    const int n = s.onset + 240;
    s.left.assign ((size_t) n, 0.0f);
    s.right.assign ((size_t) n, 0.0f);
    auto addDeconvolved = [&] (std::vector<float>& ear, int at, double value)
    {
        for (int i = 0; i < n; ++i)
            if (const int j = kernel.peak + i - at; j >= 0 && j < (int) kernel.samples.size())
                ear[(size_t) i] += (float) (value * kernel.samples[(size_t) j]);
    };
    for (int k = 1; k <= 4; ++k)
    {
        const double gain = k == 1 ? 1.0 : harmonics[(size_t) k - 1];
        const int at = s.onset - (int) std::lround (audio::ChirpModel::harmonicAdvanceSeconds (k) * rate);
        for (size_t j = 0; j < response.size(); ++j)
        {
            addDeconvolved (s.left, at + (int) j, gain * response[j]);
            addDeconvolved (s.right, at + (int) j + 10, 0.5 * gain * response[j]);
        }
    }
    unsigned state = seed;
    for (auto* ear : { &s.left, &s.right })
        for (auto& v : *ear)
        {
            state = state * 1664525u + 1013904223u;
            v += (float) noise * ((float) (state >> 8) / 16777216.0f - 0.5f);
        }
    return s;
}
} // namespace

// The harmonics' amplitudes against the linear response's, whatever their mix; neither the noise
// nor the sweep's own skirt ahead of the onset is counted as distortion; a chirp cut at the wrong
// place does not count.
TEST (HarmonicDistortion, HarmonicsAgainstTheLinearResponse)
{
    struct Case
    {
        double second, third, fourth;
        double percent;
    };
    const Case cases[] = { { 0.0, 0.0, 0.0, 0.0 }, { 0.02, 0.0, 0.0, 2.0 }, { 0.03, 0.04, 0.0, 5.0 },
                           { 0.1, 0.05, 0.02, 11.36 }, { 0.0, 0.2, 0.0, 20.0 } };
    for (const auto& c : cases)
    {
        std::vector<ChirpSound> sounds;
        for (unsigned i = 0; i < 20; ++i)
            sounds.push_back (chirpWithHarmonics ({ 0.0, c.second, c.third, c.fourth }, i + 1));
        // One chirp whose onset was taken at its second harmonic's response.
        auto wrong = chirpWithHarmonics ({ 0.0, c.second, c.third, c.fourth }, 99);
        wrong.onset += (int) std::lround (audio::ChirpModel::harmonicAdvanceSeconds (2) * rate);
        sounds.push_back (wrong);

        const auto d = estimateHarmonicDistortion (sounds, rate);
        ASSERT_TRUE (d.measured);
        EXPECT_EQ (d.chirpsUsed, 20) << c.percent;
        EXPECT_NEAR (d.percent, c.percent, 0.05 * c.percent + 0.2) << c.percent;
        EXPECT_NEAR (d.harmonicPercent[2], 100.0 * c.second, 0.05 * 100.0 * c.second + 0.2);
        EXPECT_NEAR (d.harmonicPercent[3], 100.0 * c.third, 0.05 * 100.0 * c.third + 0.2);
    }
}

TEST (HarmonicDistortion, NeedsTheStretchBeforeTheOnset)
{
    auto s = chirpWithHarmonics ({ 0.0, 0.1, 0.0, 0.0 }, 1);
    s.onset = (int) std::lround (0.010 * rate);   // as much before it as the extraction once kept
    EXPECT_FALSE (estimateHarmonicDistortion ({ s }, rate).measured);
    EXPECT_FALSE (estimateHarmonicDistortion ({}, rate).measured);
    EXPECT_FALSE (estimateHarmonicDistortion ({ ChirpSound {} }, rate).measured);
}

// The SNR's noise is taken before the harmonics: a distorting loudspeaker does not make a chirp
// look noisy.
TEST (HarmonicDistortion, TheSnrIgnoresTheHarmonics)
{
    const auto clean = chirpWithHarmonics ({ 0.0, 0.0, 0.0, 0.0 }, 5);
    const auto distorted = chirpWithHarmonics ({ 0.0, 0.1, 0.05, 0.0 }, 5);
    const int before = harmonicsBeforeOnset (rate);
    const double cleanSnr = cutHrir (clean, 24, 120, 12, 256, before).snrDb;
    EXPECT_GT (cleanSnr, 40.0);   // the sweep's own skirt ahead of the onset keeps it under 50 dB
    EXPECT_NEAR (cutHrir (distorted, 24, 120, 12, 256, before).snrDb, cleanSnr, 0.5);
    // Counted as noise, the harmonics would have cost the chirp its SNR.
    EXPECT_LT (cutHrir (distorted, 24, 120, 12, 256).snrDb, cleanSnr - 20.0);
}
