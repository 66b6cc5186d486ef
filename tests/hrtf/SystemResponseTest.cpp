// The system response recorded with the microphones in a hand, the right one 120 us farther
// from the loudspeaker than the left and both moving +-30 us from chirp to chirp, and an HRIR
// measured through the same loudspeaker and microphones, worn.
#include "hrtf/Equalisation.h"
#include "hrtf/FractionalDelay.h"
#include "hrtf/HeadingCheck.h"
#include "hrtf/SystemResponse.h"

#include <gtest/gtest.h>
#include <unsupported/Eigen/FFT>

#include <cmath>
#include <complex>
#include <random>

using namespace ormalix::hrtf;

namespace
{
constexpr double rate = 48000.0;
constexpr int lead = 24, length = 24 + 240, fade = 12, taps = 256;
constexpr int at = 400;   // where the direct sound lies in each deconvolved stretch

// The simulator's loudspeaker and microphones: short, minimum phase, the ears slightly different.
std::vector<float> colouring (int ear)
{
    const std::vector<float> speaker { 0.62f, 0.31f, -0.18f, -0.07f, 0.05f, 0.02f };
    const std::vector<float> mic = ear == 0 ? std::vector<float> { 1.0f, -0.22f, 0.08f } : std::vector<float> { 0.93f, -0.17f, 0.10f, -0.03f };
    std::vector<float> chain (speaker.size() + mic.size() - 1, 0.0f);
    for (size_t i = 0; i < speaker.size(); ++i)
        for (size_t j = 0; j < mic.size(); ++j)
            chain[i + j] += speaker[i] * mic[j];
    return chain;
}

std::vector<float> convolved (const std::vector<float>& a, const std::vector<float>& b)
{
    std::vector<float> y (a.size() + b.size() - 1, 0.0f);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j)
            y[i + j] += a[i] * b[j];
    return y;
}

// `response` starting `delay` samples after `at` in a stretch of 1200, with a little noise.
std::vector<float> placed (const std::vector<float>& response, double delay, std::mt19937& rng)
{
    std::vector<float> x (1200, 0.0f);
    std::copy (response.begin(), response.end(), x.begin() + at);
    x = shiftedBy (x, delay);
    std::normal_distribution<float> noise (0.0f, 1.0e-4f);
    for (auto& v : x)
        v += noise (rng);
    return x;
}

ChirpSound soundOf (std::vector<float> left, std::vector<float> right)
{
    ChirpSound s;
    s.left = std::move (left);
    s.right = std::move (right);
    s.onset = earlierOnset (s.left, s.right, 72);
    return s;
}

struct HandHeld
{
    std::vector<ChirpSound> sounds;
    double meanOffsetUs = 0.0;        // right minus left, over the chirps as rendered
};

HandHeld handHeldSystemResponse (double offsetUs, double jitterUs, int chirps = 120)
{
    HandHeld h;
    std::mt19937 rng (11);
    std::uniform_real_distribution<double> move (-1.0, 1.0);
    for (int i = 0; i < chirps; ++i)
    {
        const double left = move (rng) * jitterUs * 1.0e-6 * rate, right = offsetUs * 1.0e-6 * rate + move (rng) * jitterUs * 1.0e-6 * rate;
        h.meanOffsetUs += (right - left) / rate * 1.0e6 / chirps;
        h.sounds.push_back (soundOf (placed (colouring (0), left, rng), placed (colouring (1), right, rng)));
    }
    return h;
}

// A head: the right ear 10.3 samples (215 us) after the left, weaker and duller.
std::vector<float> head (int ear)
{
    std::vector<float> x (48, 0.0f);
    const float shape[] = { 1.0f, -0.45f, 0.3f, 0.2f, -0.15f, 0.08f };
    for (int i = 0; i < 6; ++i)
        x[(size_t) (2 + 3 * i)] = shape[i];
    if (ear == 0)
        return x;
    std::vector<float> dull (x.size(), 0.0f);
    for (size_t i = 1; i < x.size(); ++i)
        dull[i] = 0.35f * x[i] + 0.25f * x[i - 1];
    return shiftedBy (dull, 10.3);
}

std::vector<double> magnitudeDb (const std::vector<float>& x, int n)
{
    std::vector<double> padded ((size_t) n, 0.0);
    std::copy_n (x.begin(), std::min<size_t> (x.size(), (size_t) n), padded.begin());
    Eigen::FFT<double> fft;
    std::vector<std::complex<double>> spectrum;
    fft.fwd (spectrum, padded);
    std::vector<double> db;
    for (int k = 0; k <= n / 2; ++k)
        db.push_back (20.0 * std::log10 (std::abs (spectrum[(size_t) k]) + 1e-12));
    return db;
}

// Largest deviation of a - b from its own median over lowHz..highHz.
double spreadDb (const std::vector<double>& a, const std::vector<double>& b, int n, double lowHz, double highHz)
{
    std::vector<double> d;
    for (int k = (int) std::ceil (lowHz * n / rate); k <= (int) (highHz * n / rate); ++k)
        d.push_back (a[(size_t) k] - b[(size_t) k]);
    auto sorted = d;
    std::sort (sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    double worst = 0.0;
    for (auto v : d)
        worst = std::max (worst, std::abs (v - median));
    return worst;
}
} // namespace

// Each microphone aligned on its own: the offset found is the rendered one, and the mean keeps
// the highs a single chirp has (averaged as they came, the jitter would take 1 dB or more at
// 16 kHz).
TEST (SystemResponse, MicrophonesInAHandAreAlignedEachOnItsOwn)
{
    struct Case
    {
        double offsetUs, jitterUs;
    };
    for (const auto& c : { Case { 0.0, 0.0 }, Case { 120.0, 30.0 }, Case { -60.0, 15.0 }, Case { 250.0, 60.0 } })
    {
        SCOPED_TRACE (testing::Message() << c.offsetUs << " us +-" << c.jitterUs);
        const auto hand = handHeldSystemResponse (c.offsetUs, c.jitterUs);
        const auto system = measureSystemResponse (hand.sounds, lead, length, fade, taps, rate, 10.0);
        ASSERT_EQ (system.chirps, 120);
        EXPECT_NEAR (system.capsuleOffsetUs, hand.meanOffsetUs, 2.0);
        EXPECT_NEAR (system.capsuleSpreadUs, c.jitterUs * std::sqrt (2.0 / 3.0), 0.2 * c.jitterUs + 2.0);

        const auto one = cutHrir (hand.sounds[0], lead, length, fade, taps);
        const auto mean = magnitudeDb (system.right, 512), single = magnitudeDb (one.right, 512);
        EXPECT_LT (spreadDb (mean, single, 512, 500.0, 16000.0), 0.3);
    }
}

// Too noisy a recording gives no response rather than a wrong one.
TEST (SystemResponse, NoClearChirpNoResponse)
{
    auto hand = handHeldSystemResponse (120.0, 30.0, 4);
    EXPECT_EQ (measureSystemResponse (hand.sounds, lead, length, fade, taps, rate, 200.0).chirps, 0);
    EXPECT_EQ (measureSystemResponse ({}, lead, length, fade, taps, rate, 10.0).chirps, 0);
}

// The equalisation from that system response divides out the loudspeaker's and microphones'
// colouring and nothing else: the head's ITD is the same after it, and what is left is the
// head's own magnitude, flat against it within 1 dB to 16 kHz.
TEST (SystemResponse, EqualisationKeepsTheInterauralDelay)
{
    const auto hand = handHeldSystemResponse (120.0, 30.0);
    const auto system = measureSystemResponse (hand.sounds, lead, length, fade, taps, rate, 10.0);
    const auto equalisation = Equalisation::fromSystemResponse (system.left, system.right, length, taps);
    ASSERT_TRUE (equalisation.isValid());

    std::mt19937 rng (5);
    const auto worn = soundOf (placed (convolved (head (0), colouring (0)), 0.0, rng), placed (convolved (head (1), colouring (1)), 0.0, rng));
    auto measured = cutHrir (worn, lead, length, fade, taps);
    const auto truth = cutHrir (soundOf (placed (head (0), 0.0, rng), placed (head (1), 0.0, rng)), lead, length, fade, taps);
    equalisation.apply (measured.left, measured.right);

    const double truthItd = interauralTimeDifference (truth.left, truth.right, rate);
    EXPECT_NEAR (truthItd, 10.7 / rate, 3.0e-6);   // left first: the shift and the duller filter's own
    EXPECT_NEAR (interauralTimeDifference (measured.left, measured.right, rate), truthItd, 3.0e-6);
    for (int ear = 0; ear < 2; ++ear)
    {
        SCOPED_TRACE (ear);
        EXPECT_LT (spreadDb (magnitudeDb (ear == 0 ? measured.left : measured.right, 512),
                             magnitudeDb (ear == 0 ? truth.left : truth.right, 512), 512, 500.0, 16000.0), 1.0);
    }
}
