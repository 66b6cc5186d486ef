// The simulator's real-home conditions against their physics: arrival time and level against the
// geometry of a head off the chair's axis, the tilted tracker's gravity, the microphones' offset,
// the reflection's delay and strength, the loudspeaker's distortion, the hum's lines, and the
// log's start and clock.
#include <gtest/gtest.h>

#include "SimTestSupport.h"
#include "audio/AllocationCounter.h"
#include "tools/sim/HeadMotion.h"
#include "tools/sim/LoudspeakerDistortion.h"
#include "tools/sim/MeasurementSimulation.h"
#include "tools/sim/SimulatedRoom.h"

#include <cmath>
#include <complex>

using namespace ormalix;
using namespace ormalix::test;

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double rate = 48000.0;
constexpr double c = sim::SimulatedRoom::speedOfSound;

std::shared_ptr<const sim::SofaHrirSet> kemar()
{
    static const auto set = []
    {
        juce::String error;
        return sim::SofaHrirSet::load (sim::SofaHrirSet::defaultFile(), error);
    }();
    return set;
}

const Eigen::Quaterniond level (headframe::trackerToHead());

sim::SimulatedRoomSettings quietRoom()
{
    sim::SimulatedRoomSettings s;
    s.noise = 0.0f;
    s.colouring = true;
    return s;
}

sim::SimulatedRoomSettings headRoom (sim::Motion motion, const Eigen::Vector3d& loudspeaker)
{
    auto s = quietRoom();
    s.hrirs = kemar();
    s.motion = std::move (motion);
    s.loudspeaker = loudspeaker;
    return s;
}

// `frames` of one ear from `start`, less the room's periodic part (reflections and tail), which
// leaves the chirps rendered one by one.
std::vector<double> chirpSound (sim::SimulatedRoom& room, int64_t start, int frames, int ear)
{
    const int64_t total = start + frames;
    juce::AudioBuffer<float> out (2, (int) total);
    room.setPosition (0);
    room.render (out.getWritePointer (0), out.getWritePointer (1), (int) total);
    std::vector<double> y ((size_t) frames);
    const auto P = room.periodFrames();
    for (int n = 0; n < frames; ++n)
        y[(size_t) n] = out.getSample (ear, (int) (start + n)) - room.period (ear)[(size_t) ((start + n) % P)];
    return y;
}

// How much later and how much stronger `y` is than `x` (a pure delay and gain apart): the
// cross-correlation's peak, then the phase slope of the rest over 1 to 10 kHz.
struct DelayAndGain
{
    double delayFrames = 0.0, gain = 0.0;
};

DelayAndGain delayAndGain (std::vector<double> x, std::vector<double> y)
{
    const int n = 16384;
    x.resize (n, 0.0);
    y.resize (n, 0.0);
    Eigen::FFT<double> fft;
    std::vector<std::complex<double>> X, Y, C (n);
    fft.fwd (X, x);
    fft.fwd (Y, y);
    for (int k = 0; k < n; ++k)
        C[(size_t) k] = Y[(size_t) k] * std::conj (X[(size_t) k]);
    std::vector<double> correlation;
    fft.inv (correlation, C);
    const int peak = (int) (std::max_element (correlation.begin(), correlation.end()) - correlation.begin());
    const int lag = peak > n / 2 ? peak - n : peak;

    double slope = 0.0, weight = 0.0, energyX = 0.0, energyY = 0.0;
    for (int k = (int) (1000.0 * n / rate); k <= (int) (10000.0 * n / rate); ++k)
    {
        const double w = 2.0 * pi * k / n;
        const double phase = std::arg (C[(size_t) k] * std::polar (1.0, w * lag));
        const double m = std::norm (X[(size_t) k]);
        slope += m * w * phase;
        weight += m * w * w;
        energyX += m;
        energyY += std::norm (Y[(size_t) k]);
    }
    return { lag - slope / weight, std::sqrt (energyY / energyX) };
}
} // namespace

// The head 12 cm ahead of the chair's axis, the chair turning: per chirp the head's centre is on
// a circle about the axis, and the chirp arrives when its path, from the loudspeaker 1.4 m ahead of
// the head at the start, is done; its level falls as 1/r. Each chirp is compared with the same
// HRIR rendered from the careful setup's distance.
TEST (RealHomeConditions, HeadOffTheChairsAxisMovesArrivalAndLevel)
{
    ASSERT_NE (kemar(), nullptr);
    const double offsetM = 0.12, degreesPerSecond = 30.0;
    auto s = headRoom (sim::motions::turn (Eigen::Vector3d::UnitZ(), degreesPerSecond, level), Eigen::Vector3d::UnitX());
    s.headOffsetCm = 100.0 * offsetM;
    sim::SimulatedRoom room (s, rate);
    const double r0 = s.directDelayMs * 0.001 * c;
    const auto P = room.periodFrames();
    const auto nominal = std::lround (s.directDelayMs * 0.001 * rate);

    for (int k : { 0, 8, 12, 20, 24, 36 })   // the chair at 0, 60, 90, 150, 180 and 270 degrees when emitted
    {
        SCOPED_TRACE (testing::Message() << "chirp " << k);
        // The geometry by hand: the axis 12 cm behind the head's start, the loudspeaker ahead.
        const double emitted = (double) (k * P) / rate;
        double arrival = emitted + r0 / c, r = r0;
        Eigen::Vector3d centre;
        for (int i = 0; i < 20; ++i)
        {
            const double yaw = degreesPerSecond * arrival * pi / 180.0;
            centre = offsetM * Eigen::Vector3d (std::cos (yaw) - 1.0, std::sin (yaw), 0.0);
            r = (Eigen::Vector3d (r0, 0.0, 0.0) - centre).norm();
            arrival = emitted + (double) nominal / rate + (r - r0) / c;
        }
        const double yaw = degreesPerSecond * arrival * pi / 180.0;
        const Eigen::Vector3d seen = Eigen::AngleAxisd (-yaw, Eigen::Vector3d::UnitZ()) * (Eigen::Vector3d (r0, 0.0, 0.0) - centre) / r;

        const auto truth = room.chirpTruth (k);
        EXPECT_NEAR (truth.arrivalFrame, arrival * rate, 0.01);
        EXPECT_NEAR (truth.distanceM, r, 1e-6);
        EXPECT_NEAR (headframe::degreesBetween (truth.direction, headframe::directionOf (seen)), 0.0, 1e-3);

        // The same HRIR at the careful distance: a still head, the loudspeaker where it was heard.
        sim::SimulatedRoom careful (headRoom (sim::motions::still (level), seen), rate);
        ASSERT_EQ (careful.chirpTruth (0).hrirIndex, truth.hrirIndex);
        const int64_t from = k * P + nominal - 100;
        const auto frames = room.directLength() + 300;
        for (int ear = 0; ear < 2; ++ear)
        {
            const auto got = chirpSound (room, from, frames, ear);
            const auto want = chirpSound (careful, nominal - 100, frames, ear);
            const auto d = delayAndGain (want, got);
            EXPECT_NEAR (d.delayFrames, (r - r0) / c * rate, 0.02) << "ear " << ear;
            EXPECT_NEAR (d.gain, r0 / r, 2e-3) << "ear " << ear;
        }
    }
}

// A still upright head with the loudspeaker ahead; a desk below the line between them gives an
// image source below the loudspeaker: the reflection arrives reflectionMs later, reflectionGain as
// strong, through the HRIR of the image's direction.
TEST (RealHomeConditions, DeskReflectionComesFromTheImageBelowTheLoudspeaker)
{
    ASSERT_NE (kemar(), nullptr);
    const double r0 = 4.08e-3 * c;
    const auto nominal = std::lround (4.08e-3 * rate);
    struct Case { double ms, gain; };
    for (auto k : { Case { 1.3, 0.5 }, Case { 3.0, 0.3 } })
    {
        SCOPED_TRACE (testing::Message() << k.ms << " ms, gain " << k.gain);
        auto s = headRoom (sim::motions::still (level), Eigen::Vector3d::UnitX());
        sim::SimulatedRoom plain (s, rate);
        s.reflectionMs = k.ms;
        s.reflectionGain = k.gain;
        sim::SimulatedRoom reflecting (s, rate);

        // The image: straight below the loudspeaker, its path reflectionMs longer.
        const double path = r0 + k.ms * 0.001 * c;
        const Eigen::Vector3d image (r0, 0.0, -std::sqrt (path * path - r0 * r0));
        sim::SimulatedRoom imageRoom (headRoom (sim::motions::still (level), image.normalized()), rate);
        EXPECT_LT (imageRoom.chirpTruth (0).direction.elevationDeg, -30.0);

        const int frames = plain.directLength() + 600;
        for (int ear = 0; ear < 2; ++ear)
        {
            auto reflection = chirpSound (reflecting, nominal - 100, frames, ear);
            const auto direct = chirpSound (plain, nominal - 100, frames, ear);
            for (size_t n = 0; n < reflection.size(); ++n)
                reflection[n] -= direct[n];
            const auto d = delayAndGain (chirpSound (imageRoom, nominal - 100, frames, ear), reflection);
            EXPECT_NEAR (d.delayFrames, k.ms * 0.001 * rate, 0.02) << "ear " << ear;
            EXPECT_NEAR (d.gain, k.gain, 2e-3) << "ear " << ear;
        }
    }
}

// The system response: the right microphone offset (and wandering) against the left, as the
// right channel's delay against the left's, chirp by chirp; a reflection in it the same at both.
TEST (RealHomeConditions, SystemResponseCarriesTheMicrophonesOffset)
{
    struct Case { double offsetUs, jitterUs, reflectionMs; };
    for (auto k : { Case { 120.0, 0.0, 0.0 }, Case { -40.0, 0.0, 0.0 }, Case { 120.0, 30.0, 0.0 }, Case { 60.0, 10.0, 2.0 } })
    {
        SCOPED_TRACE (testing::Message() << k.offsetUs << " us, jitter " << k.jitterUs << " us, reflection " << k.reflectionMs << " ms");
        auto s = quietRoom();
        s.delayLeftMs = s.delayRightMs = s.directDelayMs;
        s.capsuleOffsetUs = k.offsetUs;
        s.capsuleJitterUs = k.jitterUs;
        s.reflectionMs = k.reflectionMs;
        s.reflectionGain = k.reflectionMs > 0.0 ? 0.4 : 0.0;
        sim::SimulatedRoom room (s, rate);
        const auto P = room.periodFrames();
        const auto nominal = std::lround (s.directDelayMs * 0.001 * rate);

        // Without the colouring both microphones get the same chirp: the right one is the left one
        // delayed by the offset.
        auto plain = s;
        plain.colouring = false;
        sim::SimulatedRoom uncoloured (plain, rate);
        std::vector<double> lags;
        for (int chirp = 0; chirp < 120; chirp += 7)
        {
            const int64_t from = chirp * P + nominal - 100;
            const int frames = 2000 + (int) std::lround (k.reflectionMs * 0.001 * rate);
            const auto d = delayAndGain (chirpSound (uncoloured, from, frames, 0), chirpSound (uncoloured, from, frames, 1));
            EXPECT_NEAR (d.delayFrames / rate * 1e6, room.capsuleLagUs (chirp), 0.5) << "chirp " << chirp;
            EXPECT_NEAR (d.gain, 1.0, 2e-3) << "chirp " << chirp;
            lags.push_back (room.capsuleLagUs (chirp));
        }
        // The wander: about the RMS asked for, and smooth from chirp to chirp.
        double mean = 0.0, square = 0.0;
        for (auto v : lags)
            mean += v / (double) lags.size();
        for (auto v : lags)
            square += (v - mean) * (v - mean) / (double) lags.size();
        EXPECT_NEAR (std::sqrt (square), k.jitterUs, 0.5 * k.jitterUs + 1e-9);
        double step = 0.0;
        for (int chirp = 1; chirp < 120; ++chirp)
            step += std::pow (room.capsuleLagUs (chirp) - room.capsuleLagUs (chirp - 1), 2.0) / 119.0;
        EXPECT_LE (std::sqrt (step), 0.35 * k.jitterUs + 1e-9);

        if (k.reflectionMs > 0.0)
        {
            // With the reflection: it follows each microphone's own direct sound.
            s.reflectionGain = 0.0;
            sim::SimulatedRoom dry (s, rate);   // the offset alone, still chirp by chirp
            for (int ear = 0; ear < 2; ++ear)
            {
                auto reflection = chirpSound (room, nominal - 100, 3000, ear);
                const auto direct = chirpSound (dry, nominal - 100, 3000, ear);
                for (size_t n = 0; n < reflection.size(); ++n)
                    reflection[n] -= direct[n];
                const auto d = delayAndGain (direct, reflection);
                EXPECT_NEAR (d.delayFrames, k.reflectionMs * 0.001 * rate, 0.02) << "ear " << ear;
                EXPECT_NEAR (d.gain, 0.4, 2e-3) << "ear " << ear;
            }
        }
    }
}

// The tracker pitched and rolled on the forehead of an upright head: its accelerometer's gravity
// at the start reads the tilt back (pitch: the forward axis's elevation; roll: the left side up).
TEST (RealHomeConditions, TiltedTrackersGravityAtTheStartReadsTheTilt)
{
    struct Case { double pitch, roll; };
    for (auto k : { Case { 0.0, 0.0 }, Case { 12.0, 4.0 }, Case { -10.0, 0.0 }, Case { 0.0, -8.0 }, Case { 20.0, 15.0 } })
    {
        SCOPED_TRACE (testing::Message() << "pitch " << k.pitch << ", roll " << k.roll);
        sim::TrackerSimulatorOptions o;
        o.motion = sim::tiltedTracker (sim::motions::measurement (1.0, 2.0), k.pitch, k.roll);
        const sim::TrackerSignal signal (o);
        for (double t : { 0.0, 2.0 })
        {
            // The fields give "up" in the tracker's frame (x right, y down, z forward).
            const auto f = signal.fieldsAt (t);
            const Eigen::Vector3d up (f[1] / 1000.0, -f[2] / 1000.0, -f[3] / 1000.0);
            EXPECT_NEAR (std::asin (up.z()) * 180.0 / pi, k.pitch, 1e-3);
            EXPECT_NEAR (std::atan2 (-up.x(), -up.y()) * 180.0 / pi, k.roll, 1e-3);
        }
        // The head itself is upright at the start, whatever the tracker says.
        const auto head = sim::headToRoom (sim::motions::measurement (1.0, 2.0), 2.0);
        EXPECT_TRUE (head.col (2).isApprox (Eigen::Vector3d::UnitZ(), 1e-12));
    }
}

// The chair as feet push it: a turn every 36 s on average, its speed swinging between about 4 and
// 16 deg/s within seconds, never stopping or turning back, far below the speed bar's 50 deg/s.
TEST (RealHomeConditions, ChairSpeedsUpAndSlowsDown)
{
    double slowest = 1.0e9, fastest = 0.0, slowestInFive = 1.0e9, fastestInFive = 0.0;
    const double step = 0.05;
    for (double t = 0.0; t < 900.0; t += step)
    {
        const double rate = (sim::motions::chairYawDeg (t + step) - sim::motions::chairYawDeg (t)) / step;
        slowest = std::min (slowest, rate);
        fastest = std::max (fastest, rate);
        if (t < 5.0)
        {
            slowestInFive = std::min (slowestInFive, rate);
            fastestInFive = std::max (fastestInFive, rate);
        }
    }
    EXPECT_NEAR (sim::motions::chairYawDeg (900.0) - sim::motions::chairYawDeg (0.0), 25.0 * 360.0, 10.0);
    EXPECT_GT (slowest, 3.9);
    EXPECT_LT (slowest, 6.0);
    EXPECT_GT (fastest, 14.0);
    EXPECT_LT (fastest, 16.1);
    EXPECT_GT (fastestInFive - slowestInFive, 5.0);
}

// The measurement's motion: upright on the turning chair until the click, facing the loudspeaker
// then, easing into its nods and tilts (a degree or so in the first second), then about
// -40 to +60 degrees of elevation over the measurement.
TEST (RealHomeConditions, MeasurementStartsUprightFacingTheLoudspeaker)
{
    const double start = 2.0;
    const auto motion = sim::motions::measurement (15.0, start);
    const auto loudspeaker = sim::loudspeakerAhead (motion, start);
    EXPECT_NEAR (loudspeaker.z(), 0.0, 1e-12);
    for (double t : { 0.0, 1.0, start })
    {
        const auto seen = sim::loudspeakerSeen (motion, t, loudspeaker);
        EXPECT_NEAR (seen.azimuthDeg, sim::motions::chairYawDeg (start) - sim::motions::chairYawDeg (t), 1e-9);
        EXPECT_NEAR (seen.elevationDeg, 0.0, 1e-9);
    }
    EXPECT_LT (std::abs (sim::loudspeakerSeen (motion, start + 1.0, loudspeaker).elevationDeg), 2.0);

    double lowest = 90.0, highest = -90.0;
    for (double t = start; t < start + 900.0; t += 0.25)
    {
        const double el = sim::loudspeakerSeen (motion, t, loudspeaker).elevationDeg;
        lowest = std::min (lowest, el);
        highest = std::max (highest, el);
    }
    EXPECT_LT (lowest, -38.0);
    EXPECT_GT (highest, 58.0);
}

// A sine at the played level through the loudspeaker's polynomial: the total harmonic distortion
// asked for, in equal 2nd and 3rd harmonics.
TEST (RealHomeConditions, LoudspeakerDistortionHasTheAskedThd)
{
    for (double percent : { 0.0, 1.0, 5.0, 10.0 })
    {
        const sim::LoudspeakerDistortion speaker (percent);
        const int n = 4800, cycles = 100;   // whole cycles: each harmonic in one bin
        std::vector<double> y ((size_t) n);
        for (int i = 0; i < n; ++i)
            y[(size_t) i] = speaker (std::sin (2.0 * pi * cycles * i / n));
        Eigen::FFT<double> fft;
        std::vector<std::complex<double>> Y;
        fft.fwd (Y, y);
        const double h1 = std::abs (Y[cycles]), h2 = std::abs (Y[2 * cycles]), h3 = std::abs (Y[3 * cycles]);
        EXPECT_NEAR (100.0 * std::hypot (h2, h3) / h1, percent, 1e-6) << percent << " %";
        EXPECT_NEAR (h2, h3, 1e-6 * h1);
    }
}

// Mains hum on a silent room: its RMS as asked, lines at the mains frequency and its 2nd and
// 3rd harmonics, nothing between them, the same at both microphones.
TEST (RealHomeConditions, HumHasItsLinesAndLevel)
{
    for (double hz : { 50.0, 60.0 })
    {
        auto s = quietRoom();
        s.silence = true;
        s.humLevel = 0.003;
        s.humHz = hz;
        sim::SimulatedRoom room (s, rate);
        const int n = 48000;
        juce::AudioBuffer<float> out (2, n);
        room.render (out.getWritePointer (0), out.getWritePointer (1), 1000);   // a block boundary on the way
        room.render (out.getWritePointer (0) + 1000, out.getWritePointer (1) + 1000, n - 1000);
        EXPECT_NEAR (out.getRMSLevel (0, 0, n), 0.003, 3e-6);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (out.getSample (0, i), out.getSample (1, i));

        std::vector<double> y (out.getReadPointer (0), out.getReadPointer (0) + n);
        Eigen::FFT<double> fft;
        std::vector<std::complex<double>> Y;
        fft.fwd (Y, y);
        auto line = [&] (double f) { return std::abs (Y[(size_t) std::lround (f)]) * std::sqrt (2.0) / n; };   // 1 Hz bins: RMS
        EXPECT_GT (line (hz), 0.002);
        EXPECT_GT (line (2 * hz), 0.2 * line (hz));
        EXPECT_GT (line (3 * hz), 0.1 * line (hz));
        for (double f : { 0.5 * hz, 1.5 * hz, 2.5 * hz, 4.0 * hz, 1000.0 })
            EXPECT_LT (line (f), 1e-6 * line (hz)) << f << " Hz";
    }
}

// The log against the recording: switched on offsetMs later (its samples those that much later
// in the motion), and its host clock running driftPpm fast.
TEST (RealHomeConditions, LogStartsLateAndItsClockRunsFast)
{
    // The truth is where the log's first line was sampled: the bridge's tick after the click
    // takes the line that came in before it.
    double carefulStartMs = 0.0;
    auto simulate = [&carefulStartMs] (double offsetMs, double driftPpm)
    {
        sim::MeasurementSimulationOptions o;
        o.minutes = 0.25;
        o.systemResponseSeconds = 1.0;
        o.trackerNoise = 0.0;
        o.logOffsetMs = offsetMs;
        o.logDriftPpm = driftPpm;
        const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("log-" + juce::String (offsetMs) + "-" + juce::String (driftPpm));
        const auto result = sim::simulateMeasurement (folder, o);
        juce::StringArray lines;
        lines.addLines (result.orientationLog.loadFileAsString());
        lines.removeEmptyStrings();
        EXPECT_TRUE (result.ok) << result.error;
        const auto setup = readSetupTruth (result.truthSetup);
        if (offsetMs == 0.0 && driftPpm == 0.0)
        {
            carefulStartMs = setup.logOffsetMs;
            EXPECT_LE (carefulStartMs, 0.0);
            EXPECT_GT (carefulStartMs, -10.0);
        }
        EXPECT_NEAR (setup.logOffsetMs, carefulStartMs + offsetMs, 1e-6);
        EXPECT_EQ (setup.logDriftPpm, driftPpm);
        folder.deleteRecursively();
        return lines;
    };
    auto hostMs = [] (const juce::String& line) { return line.upToFirstOccurrenceOf (",", false, false).getDoubleValue() / 1000.0; };

    const auto careful = simulate (0.0, 0.0);
    ASSERT_GT (careful.size(), 1000);
    struct Case { double offsetMs, driftPpm; };
    for (auto k : { Case { 40.0, 0.0 }, Case { -30.0, 0.0 }, Case { 0.0, 500.0 }, Case { 20.0, -300.0 } })
    {
        SCOPED_TRACE (testing::Message() << k.offsetMs << " ms, " << k.driftPpm << " ppm");
        const auto log = simulate (k.offsetMs, k.driftPpm);
        ASSERT_GT (log.size(), 1000);
        // The same ticks of the bridge, each offsetMs later: the first host time that much later
        // (the clock's drift since the host counter's zero aside), and the sample offsetMs later in
        // the motion: with no sensor noise, the careful log's line offsetMs / 10 further on.
        const double hostAtStart = (hostMs (careful[0]) - 100000.0) * k.driftPpm * 1e-6;
        EXPECT_NEAR (hostMs (log[0]) - hostMs (careful[0]), k.offsetMs + hostAtStart, 0.02);
        const int shift = (int) std::lround (k.offsetMs / 10.0);
        // Compared as numbers: a value within rounding of zero may print as -0.00000 in one and
        // 0.00000 in the other.
        auto values = [] (const juce::String& line)
        {
            std::vector<double> v;
            for (const auto& f : juce::StringArray::fromTokens (line.fromFirstOccurrenceOf (",", false, false), ",", ""))
                if (f.trim().isNotEmpty())
                    v.push_back (f.getDoubleValue());
            return v;
        };
        for (int i = std::max (0, -shift); i < 50; ++i)
            EXPECT_EQ (values (log[i]), values (careful[i + shift])) << "line " << i;
        // The rate: 10 ms of the card's clock per line, stamped by the host's.
        const double interval = (hostMs (log[log.size() - 1]) - hostMs (log[0])) / (log.size() - 1);
        EXPECT_NEAR (interval, 10.0 * (1.0 + k.driftPpm * 1e-6), 0.0001 + 10.0 * 20e-6);
    }
}

// The card's callback renders the room: with every condition on, chirps rendered one by one in
// both the head's room and the hand's, it allocates nothing.
TEST (RealHomeConditions, RenderingAllocatesNothing)
{
    if (! test::allocationsAreCounted)
        GTEST_SKIP() << "the sanitizer's runtime owns operator new here";
    ASSERT_NE (kemar(), nullptr);
    auto head = headRoom (sim::motions::measurement (1.0, 0.5), Eigen::Vector3d::UnitX());
    head.headOffsetCm = 12.0;
    head.reflectionMs = 1.3;
    head.reflectionGain = 0.5;
    head.distortionPercent = 5.0;
    head.humLevel = 0.001;
    head.noise = 0.0002f;
    auto hand = quietRoom();
    hand.capsuleOffsetUs = 120.0;
    hand.capsuleJitterUs = 30.0;
    hand.reflectionMs = 1.3;
    hand.reflectionGain = 0.5;
    hand.humLevel = 0.001;
    for (const auto& settings : { head, hand })
    {
        sim::SimulatedRoom room (settings, rate);
        std::vector<float> left (2048), right (2048);
        room.render (left.data(), right.data(), 2048);
        test::CountAllocations count;
        for (int block = 0; block < 100; ++block)   // about 17 chirps
            room.render (left.data(), right.data(), 2048);
        EXPECT_EQ (count.count(), 0);
    }
}
