// The simulated card's head: a chirp rendered at a known direction deconvolves to the head's
// pair there (KEMAR's own HRIR at its measured directions, a blend between them) after the
// chain's known colouring, at each ear; the blend is continuous over direction.
#include <gtest/gtest.h>

#include "SimTestSupport.h"
#include "hrtf/HeadingCheck.h"
#include "tools/sim/HeadMotion.h"
#include "tools/sim/SimulatedRoom.h"

using namespace ormalix;
using namespace ormalix::test;

namespace
{
std::shared_ptr<const sim::SofaHrirSet> kemar()
{
    static const auto set = []
    {
        juce::String error;
        return sim::SofaHrirSet::load (sim::SofaHrirSet::defaultFile(), error);
    }();
    return set;
}

// A level head facing north, the loudspeaker placed so that the head sees it at (az, el).
sim::SimulatedRoomSettings headRoom (double az, double el)
{
    sim::SimulatedRoomSettings s;
    s.noise = 0.0f;
    s.colouring = true;
    s.hrirs = kemar();
    s.motion = sim::motions::still (Eigen::Quaterniond (headframe::trackerToHead()));
    s.loudspeaker = headframe::vectorOf ({ az, el });
    return s;
}
} // namespace

TEST (HeadRendering, ChirpDeconvolvesToTheDirectionsHrirAtEachEar)
{
    ASSERT_NE (kemar(), nullptr);
    const auto& truth = KemarTruth::get();
    ASSERT_EQ (truth.rate, 44100.0);
    const double rate = truth.rate;   // the set's own rate: compared with the file's samples as they are
    ChirpDeconvolver deconvolver (rate);

    // KEMAR measured the first four; the last two lie between its directions.
    struct Case { double az, el; bool measured; };
    for (auto c : { Case { 0, 0, true }, Case { 90, 0, true }, Case { -90, 0, true }, Case { 180, 60, true }, Case { 40, 30, false },
                    Case { -135, -31, false } })
    {
        SCOPED_TRACE (testing::Message() << "azimuth " << c.az << ", elevation " << c.el);
        sim::SimulatedRoom room (headRoom (c.az, c.el), rate);
        const int P = (int) room.periodFrames();
        juce::AudioBuffer<float> out (2, 2 * P);
        room.render (out.getWritePointer (0), out.getWritePointer (1), 2 * P);

        const auto chirp = room.chirpTruth (1);
        EXPECT_NEAR (chirp.direction.azimuthDeg, c.az == 180 ? 180 : c.az, 1e-9);
        EXPECT_NEAR (chirp.direction.elevationDeg, c.el, 1e-9);
        const int index = truth.nearest (c.az, c.el);
        ASSERT_EQ (chirp.hrirIndex, index);
        const auto pair = kemar()->pairAt (headframe::vectorOf ({ c.az, c.el }), rate);
        if (c.measured)
        {
            ASSERT_EQ (pair.left, truth.ear[0][(size_t) index]);
            ASSERT_EQ (pair.right, truth.ear[1][(size_t) index]);
        }

        // The direct sound: the recording less the room's periodic reflections and tail.
        std::vector<double> est[2], ref[2];
        double dot = 0.0, refEnergy = 0.0;
        for (int ear = 0; ear < 2; ++ear)
        {
            std::vector<double> y ((size_t) room.directLength());
            for (size_t n = 0; n < y.size(); ++n)
            {
                const auto at = (int) chirp.frame + (int) n;
                y[n] = out.getSample (ear, at) - room.period (ear)[(size_t) (at % P)];
            }
            est[ear] = deconvolver.fromRecording (y);

            const auto colour = sim::SimulatedRoom::colouringFilter (ear);
            const std::vector<double> colourD (colour.begin(), colour.end());
            const auto& blended = ear == 0 ? pair.left : pair.right;
            const std::vector<double> hrir (blended.begin(), blended.end());
            ref[ear] = deconvolver.fromResponse (convolve (colourD, hrir));
            for (size_t n = 0; n < ref[ear].size(); ++n)
            {
                dot += est[ear][n] * ref[ear][n];
                refEnergy += ref[ear][n] * ref[ear][n];
            }
        }

        // One gain for both ears: the level difference between them must be the HRIRs' own.
        const double gain = dot / refEnergy;
        ASSERT_GT (gain, 0.0);
        for (int ear = 0; ear < 2; ++ear)
        {
            double residual = 0.0, energy = 0.0;
            for (size_t n = 0; n < ref[ear].size(); ++n)
            {
                residual += std::pow (est[ear][n] - gain * ref[ear][n], 2.0);
                energy += std::pow (gain * ref[ear][n], 2.0);
            }
            EXPECT_LT (std::sqrt (residual / energy), 1e-3) << "ear " << ear;
        }
    }
}

// Slow sweeps of the loudspeaker's direction (0.1 degree a step, along the horizontal plane and
// obliquely across KEMAR's rings): the blend's ITD and level move in small steps, where the
// nearest measured direction jumps by tens of microseconds.
TEST (HeadRendering, BlendIsContinuousOverDirection)
{
    ASSERT_NE (kemar(), nullptr);
    constexpr double rate = 48000.0;
    const auto table = kemar()->atRate (rate);
    auto levelDb = [] (const std::vector<float>& h)
    {
        double energy = 0.0;
        for (auto v : h)
            energy += (double) v * v;
        return 10.0 * std::log10 (energy + 1e-30);
    };
    struct Sweep { double fromAz, fromEl, toAz, toEl; };
    for (auto sweep : { Sweep { 0.0, 0.0, 40.0, 0.0 }, Sweep { 20.0, -15.0, 60.0, 25.0 }, Sweep { 150.0, 5.0, 120.0, 35.0 } })
    {
        SCOPED_TRACE (testing::Message() << "from " << sweep.fromAz << ", " << sweep.fromEl << " to " << sweep.toAz << ", " << sweep.toEl);
        const int steps = (int) std::lround (std::hypot (sweep.toAz - sweep.fromAz, sweep.toEl - sweep.fromEl) / 0.1);
        double largestItdStepUs = 0.0, largestNearestStepUs = 0.0, largestLevelStepDb = 0.0;
        double previousItd = 0.0, previousNearest = 0.0, previousLevel[2] {};
        for (int i = 0; i <= steps; ++i)
        {
            const double u = (double) i / steps;
            const Eigen::Vector3d v = headframe::vectorOf ({ sweep.fromAz + u * (sweep.toAz - sweep.fromAz), sweep.fromEl + u * (sweep.toEl - sweep.fromEl) });
            const auto pair = kemar()->pairAt (v, rate);
            const double itd = 1e6 * hrtf::interauralTimeDifference (pair.left, pair.right, rate);
            const int n = kemar()->nearest (v);
            const double nearest = 1e6 * hrtf::interauralTimeDifference (std::vector<float> (table->ear (n, 0), table->ear (n, 0) + table->taps),
                                                                         std::vector<float> (table->ear (n, 1), table->ear (n, 1) + table->taps), rate);
            const double level[2] = { levelDb (pair.left), levelDb (pair.right) };
            if (i > 0)
            {
                largestItdStepUs = std::max (largestItdStepUs, std::abs (itd - previousItd));
                largestNearestStepUs = std::max (largestNearestStepUs, std::abs (nearest - previousNearest));
                for (int ear = 0; ear < 2; ++ear)
                    largestLevelStepDb = std::max (largestLevelStepDb, std::abs (level[ear] - previousLevel[ear]));
            }
            previousItd = itd;
            previousNearest = nearest;
            previousLevel[0] = level[0];
            previousLevel[1] = level[1];
        }
        std::printf ("largest steps: blend %.2f us, %.3f dB; nearest %.1f us\n", largestItdStepUs, largestLevelStepDb, largestNearestStepUs);
        EXPECT_LT (largestItdStepUs, 3.0);
        EXPECT_LT (largestLevelStepDb, 0.2);
        EXPECT_GT (largestNearestStepUs, 20.0);   // the staircase the blend replaces
    }
}

// At each of its measured directions the blend is the file's own pair, sample for sample.
TEST (HeadRendering, BlendIsExactAtEveryMeasuredDirection)
{
    ASSERT_NE (kemar(), nullptr);
    const auto& truth = KemarTruth::get();
    for (int i = 0; i < kemar()->size(); ++i)
    {
        const auto pair = kemar()->pairAt (headframe::vectorOf ({ kemar()->azimuthDeg (i), kemar()->elevationDeg (i) }), truth.rate);
        ASSERT_EQ (pair.left, truth.ear[0][(size_t) i]) << "direction " << i;
        ASSERT_EQ (pair.right, truth.ear[1][(size_t) i]) << "direction " << i;
    }
}

TEST (HeadRendering, SetResampledToTheCardsRateKeepsTheKemarResponse)
{
    ASSERT_NE (kemar(), nullptr);
    const auto& truth = KemarTruth::get();
    const auto table = kemar()->atRate (48000.0);
    ASSERT_EQ (table->sampleRate, 48000.0);

    // Magnitude responses on a common frequency grid, 200 Hz to 18 kHz.
    auto response = [] (const float* h, int taps, double rate, double f)
    {
        std::complex<double> sum = 0.0;
        for (int n = 0; n < taps; ++n)
            sum += (double) h[n] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f * n / rate);
        return 20.0 * std::log10 (std::abs (sum) + 1e-12);
    };
    for (int index : { 0, 120, 355, 600 })
        for (int ear = 0; ear < 2; ++ear)
            for (double f = 200.0; f <= 18000.0; f *= 1.25)
            {
                const double original = response (truth.ear[ear][(size_t) index].data(), (int) truth.ear[ear][(size_t) index].size(), truth.rate, f);
                if (original < -40.0)
                    continue;   // deep notches move with any resampling
                EXPECT_NEAR (response (table->ear (index, ear), table->taps, 48000.0, f), original, 0.5)
                    << "direction " << index << ", ear " << ear << ", " << f << " Hz";
            }
}

TEST (HeadRendering, HeadTurnedToItsLeftHearsTheLoudspeakerOnItsRight)
{
    // The head's reference faces the loudspeaker; then the head turns 60 degrees to its left
    // (counter-clockwise seen from above), as the head view would show it.
    const Eigen::Quaterniond level (headframe::trackerToHead());
    const auto motion = sim::motions::turn (Eigen::Vector3d::UnitZ(), 60.0, level);
    const auto loudspeaker = sim::loudspeakerAhead (motion, 0.0);
    const auto seen = sim::loudspeakerSeen (motion, 1.0, loudspeaker);
    EXPECT_NEAR (seen.azimuthDeg, -60.0, 1e-9);
    EXPECT_NEAR (seen.elevationDeg, 0.0, 1e-9);

    // And the right ear (channel 1) gets the louder direct sound.
    auto s = headRoom (0.0, 0.0);
    s.motion = motion;
    s.loudspeaker = loudspeaker;
    s.stimulusPeriod = 1.0;
    sim::SimulatedRoom room (s, 48000.0);
    juce::AudioBuffer<float> out (2, 48000 + room.directLength() + 400);
    room.render (out.getWritePointer (0), out.getWritePointer (1), out.getNumSamples());
    const auto chirp = room.chirpTruth (1);
    EXPECT_NEAR (chirp.direction.azimuthDeg, -60.0 * chirp.motionSeconds, 1e-9);   // when it reaches the head
    const auto start = (int) chirp.frame, length = room.directLength();
    EXPECT_GT (out.getRMSLevel (1, start, length), 2.0f * out.getRMSLevel (0, start, length));
}
