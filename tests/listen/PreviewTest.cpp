// The listening preview, heard through the KEMAR set (a set this program did not make): where
// the sound is when, how loud and how early at each ear, and no click as it moves.
#include <gtest/gtest.h>

#include "hrtf/KemarSet.h"
#include "hrtf/SofaWriter.h"
#include "listen/ListenTestSupport.h"
#include "listen/FftResample.h"
#include "listen/HrirLookup.h"
#include "listen/Preview.h"
#include "listen/PreviewPath.h"
#include "support/OrmalixTool.h"
#include "support/TempFolder.h"

#include <cmath>
#include <map>

using namespace ormalix;
using namespace ormalix::test;

namespace
{
constexpr double pi = 3.14159265358979323846;

// The KEMAR preview as the tool writes it, made once: from the shipped file (44.1 kHz, heard at
// its own rate and resampled), or from the same set written by this program's writer at 48 kHz
// (heard as it is) or at 96 kHz (resampled by libmysofa).
enum class Kemar { shipped, rewritten48k, rewritten96k };
const ReadWav& kemarPreview (Kemar which = Kemar::shipped)
{
    static const TempFolder temp;
    static std::map<Kemar, ReadWav> made;
    if (made.count (which) == 0)
    {
        auto sofa = listen::kemarSofaFile();
        if (which != Kemar::shipped)
        {
            auto set = kemarSet();
            if (which == Kemar::rewritten96k)
            {
                set.sampleRate = 96000.0;
                for (auto& hrir : set.hrirs)
                    for (auto* ear : { &hrir.left, &hrir.right })
                    {
                        // Twice the taps at twice the rate, the same response.
                        auto taps = listen::FftResample::mono (ear->data(), (int) ear->size(), 2 * (int) ear->size());
                        for (auto& t : taps)
                            t *= 0.5f;
                        *ear = std::move (taps);
                    }
            }
            sofa = temp.folder.getNonexistentChildFile ("kemar", ".sofa");
            EXPECT_EQ (hrtf::writeSofa (set, sofa), juce::String());
        }
        const auto out = temp.folder.getNonexistentChildFile ("kemar", ".wav");
        const auto run = runOrmalixTool ({ "preview", "--hrtf", sofa.getFullPathName(), "-o", out.getFullPathName() });
        EXPECT_EQ (run.exitCode, 0) << run.output;
        made[which] = readWav (out);
    }
    return made[which];
}
} // namespace

TEST (Preview, TheFileIs48kStereoFloatPeakingAtMinusOneDb)
{
    const auto& wav = kemarPreview();
    ASSERT_EQ (wav.samples.getNumChannels(), 2);
    EXPECT_EQ (wav.rateHz, 48000.0);
    EXPECT_EQ (wav.bits, 32u);
    EXPECT_TRUE (wav.isFloat);
    EXPECT_EQ (wav.samples.getNumSamples(), 12 * 48000);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (wav.samples.getMagnitude (0, wav.samples.getNumSamples())), -1.0, 0.01);
}

// Each burst heard around its moment on the path: left at 2 s, right at 6 s, front at 0 s and
// behind at 4 s alike at both ears.
TEST (Preview, EachEarLouderAndEarlierWhereThePathSays)
{
    for (auto which : { Kemar::shipped, Kemar::rewritten48k, Kemar::rewritten96k })
    {
        SCOPED_TRACE (which == Kemar::shipped ? "shipped" : which == Kemar::rewritten48k ? "rewritten at 48 kHz" : "at 96 kHz");
        const auto& wav = kemarPreview (which);
        ASSERT_EQ (wav.samples.getNumChannels(), 2);
        struct Case
        {
            double seconds;
            double minLeftOverRightDb, maxLeftOverRightDb;
            double minRightLagUs, maxRightLagUs;
        };
        const Case cases[] = {
            { 2.0, 6.0, 100.0, 400.0, 2000.0 },
            { 6.0, -100.0, -6.0, -2000.0, -400.0 },
            { 0.0, -3.0, 3.0, -150.0, 150.0 },
            { 4.0, -3.0, 3.0, -150.0, 150.0 },
        };
        for (const auto& c : cases)
        {
            const int start = (int) ((c.seconds - 0.1) * wav.rateHz), end = (int) ((c.seconds + 0.1) * wav.rateHz);
            const double ild = levelDb (wav.samples, 0, start, end) - levelDb (wav.samples, 1, start, end);
            const double lag = rightLagUs (wav.samples, wav.rateHz, start, end);
            EXPECT_GE (ild, c.minLeftOverRightDb) << c.seconds << " s";
            EXPECT_LE (ild, c.maxLeftOverRightDb) << c.seconds << " s";
            EXPECT_GE (lag, c.minRightLagUs) << c.seconds << " s";
            EXPECT_LE (lag, c.maxRightLagUs) << c.seconds << " s";
        }
    }
}

TEST (Preview, ThePathGoesRoundToTheLeftThenOverTheHead)
{
    const struct { double seconds, x, y, z; } cases[] = {
        { 0.0, 1, 0, 0 }, { 2.0, 0, 1, 0 }, { 4.0, -1, 0, 0 }, { 6.0, 0, -1, 0 }, { 8.0, 1, 0, 0 },
        { 10.0, 0, 0, 1 }, { 12.0, -1, 0, 0 }, { 20.0, -1, 0, 0 },
    };
    for (const auto& c : cases)
        EXPECT_LT ((listen::PreviewPath::directionAt (c.seconds) - Eigen::Vector3d (c.x, c.y, c.z)).norm(), 1e-9)
            << c.seconds << " s";
}

// A steady tone (given at 44.1 kHz, so resampled too) moved round the head: wherever the
// direction changes, no step between samples is larger than the tone itself makes. Its
// curvature (the second difference) is at most the tone's own, omega squared times its
// amplitude there, with room for the level changing as it moves; a filter swapped without a
// cross-fade shows as a kink many times that. A tone shorter than the path loops, and where its
// end does not meet its start the loop must not click either.
TEST (Preview, ASteadyToneMovesWithoutAClick)
{
    const TempFolder temp;
    const double toneHz = 250.0, fileRate = 44100.0;
    for (double toneSeconds : { 13.0, 1.0037 })
    {
        juce::AudioBuffer<float> tone (1, (int) (toneSeconds * fileRate));
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (0, i, 0.5f * (float) std::sin (2.0 * pi * toneHz * i / fileRate));
        const auto toneFile = temp.folder.getNonexistentChildFile ("tone", ".wav");
        ASSERT_TRUE (writeTestWav (toneFile, tone, fileRate));

        juce::String error;
        const auto sound = listen::Preview::loadSound (toneFile, error);
        ASSERT_TRUE (sound.has_value()) << error;
        const auto out = listen::Preview::render (listen::kemarSofaFile(), *sound, std::nullopt, error);
        ASSERT_EQ (out.getNumChannels(), 2) << error;

        const double rate = listen::Preview::rateHz;
        const double omega = 2.0 * pi * toneHz / rate;
        const int edge = (int) (0.05 * rate), around = (int) (0.01 * rate);
        for (int c = 0; c < 2; ++c)
        {
            const float* y = out.getReadPointer (c);
            double worst = 0.0;
            for (int i = edge; i < out.getNumSamples() - edge; ++i)
            {
                const double curvature = std::abs ((double) y[i + 1] - 2.0 * y[i] + y[i - 1]);
                const double amplitude = std::max (1e-3, (double) out.getMagnitude (c, i - around, 2 * around));
                worst = std::max (worst, curvature / (omega * omega * amplitude));
            }
            EXPECT_LT (worst, 1.5) << "ear " << c << ", a tone of " << toneSeconds << " s";
        }
    }
}

TEST (Preview, ComparisonFollowsASecondOfSilence)
{
    const TempFolder temp;
    const auto out = temp.folder.getChildFile ("ab.wav");
    const auto kemar = listen::kemarSofaFile().getFullPathName();
    const auto run = runOrmalixTool ({ "preview", "--hrtf", kemar, "--compare", "kemar", "-o", out.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto wav = readWav (out);
    ASSERT_EQ (wav.samples.getNumSamples(), 25 * 48000);
    // The same set twice: the second half is the first, after a second of nothing.
    EXPECT_EQ (wav.samples.getMagnitude (12 * 48000, 48000), 0.0f);
    for (int c = 0; c < 2; ++c)
        EXPECT_GT (correlation (wav.samples.getReadPointer (c), wav.samples.getReadPointer (c, 13 * 48000), 12 * 48000), 0.9999);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (wav.samples.getMagnitude (0, wav.samples.getNumSamples())), -1.0, 0.01);
}
