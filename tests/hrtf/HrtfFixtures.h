#pragma once

// Small measurements made from known truth: a head motion turned into the tracker's lines by the
// simulator's signal, decoded by the program's own decoder and written by the wizard's log writer;
// and a chirp train through known two-ear impulse responses.

#include "audio/ChirpModel.h"
#include "hrtf/HrirWindow.h"
#include "headtracker/HeadFrame.h"
#include "headtracker/IMU.h"
#include "headtracker/TrackerGlobals.h"
#include "headtracker/TrackerTestSupport.h"
#include "tools/sim/TrackerSimulator.h"
#include "wizard/OrientationLog.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

namespace ormalix::test
{
constexpr double hrtfPi = 3.14159265358979323846;

// Head-to-room rotation over time (head frame: x front, y left, z up; room: x north, z up).
using HeadMotion = std::function<Eigen::Matrix3d (double seconds)>;

// Still for `stillSeconds`, facing `startYawDeg`, then turning on the chair at `yawRate` deg/s
// while nodding (up to 35 degrees) and tilting (up to 15): within the wizard's speed limit.
inline HeadMotion turningHead (double startYawDeg = 20.0, double yawRate = 25.0, double stillSeconds = 2.0)
{
    return [=] (double t)
    {
        const double m = std::max (0.0, t - stillSeconds);
        const double yaw = (startYawDeg + yawRate * m) * hrtfPi / 180.0;
        const double pitch = 35.0 * hrtfPi / 180.0 * std::sin (2.0 * hrtfPi * 0.05 * m);
        const double roll = 15.0 * hrtfPi / 180.0 * std::sin (2.0 * hrtfPi * 0.11 * m);
        return (Eigen::AngleAxisd (yaw, Eigen::Vector3d::UnitZ()) * Eigen::AngleAxisd (-pitch, Eigen::Vector3d::UnitY())
                * Eigen::AngleAxisd (roll, Eigen::Vector3d::UnitX())).toRotationMatrix();
    };
}

struct LogFaults
{
    double startHostMs = 99990000.0;   // wraps at 100000000 ms after 10 s
    int dropEvery = 0;                 // a lost line every so many
    int doubleEvery = 0;               // a line stored twice every so many
    double noise = 1.0;
};

// The log text of `seconds` of `motion`, as the wizard would write it.
inline std::string orientationLogText (const HeadMotion& motion, double seconds, const LogFaults& faults = {})
{
    resetTrackerState();
    sim::TrackerSimulatorOptions options;
    options.noise = faults.noise;
    const Eigen::Matrix3d trackerToHead = headframe::trackerToHead();
    options.motion = [motion, trackerToHead] (double t) { return Eigen::Quaterniond (motion (t) * trackerToHead); };
    sim::TrackerSignal signal (options);

    IMU imu;
    numImuData = 0;
    m_storeImuData.store (true, std::memory_order_release);
    const auto lines = (long long) std::llround (seconds * options.rateHz);
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> jitter (0.0, 9.0);   // the serial reads' batching

    for (long long k = 0; k < lines + 2 && numImuData < imuDataCapacity; ++k)
    {
        const auto line = signal.nextLine();
        if (faults.dropEvery > 0 && k % faults.dropEvery == faults.dropEvery / 2)
            continue;

        const unsigned before = numImuData;
        imu.getQuaternion (juce::String (line));
        if (numImuData == before)
            continue;

        const double hostMs = faults.startHostMs + (double) k * 1000.0 / options.rateHz + jitter (rng);
        imuData (0, (Eigen::Index) numImuData - 1) = (float) std::fmod (hostMs, 100000000.0) * 1000.0f;

        if (faults.doubleEvery > 0 && k % faults.doubleEvery == 0 && numImuData < imuDataCapacity)
        {
            imuData.col ((Eigen::Index) numImuData) = imuData.col ((Eigen::Index) numImuData - 1);
            ++numImuData;
        }
    }
    m_storeImuData.store (false, std::memory_order_release);

    juce::MemoryOutputStream out;
    writeOrientationLogLines (out, imuData, numImuData);
    numImuData = 0;
    return out.toString().toStdString();
}

// Two-ear impulse responses for a chirp: each ear a delayed, decaying click pattern.
struct EarResponses
{
    std::vector<double> left, right;
};

inline EarResponses simpleEars (int leftDelay, int rightDelay, double rightGain)
{
    EarResponses e;
    e.left.assign (200, 0.0);
    e.right.assign (200, 0.0);
    const double shape[] = { 1.0, -0.55, 0.3, -0.12, 0.05 };
    for (int i = 0; i < 5; ++i)
    {
        e.left[(size_t) (leftDelay + 3 * i)] += 0.5 * shape[i];
        e.right[(size_t) (rightDelay + 3 * i)] += 0.5 * rightGain * shape[i];
    }
    return e;
}

// The loudspeaker as the head sees it, when the user faced it at t = 0 (or looked
// `startErrorDeg` to the left of it).
inline headframe::Direction trueLoudspeaker (const HeadMotion& motion, double t, double startErrorDeg = 0.0)
{
    Eigen::Vector3d front = motion (0.0) * Eigen::Vector3d::UnitX();
    front.z() = 0.0;
    front = Eigen::AngleAxisd (-startErrorDeg * hrtfPi / 180.0, Eigen::Vector3d::UnitZ()) * front;
    return headframe::directionOf (headframe::loudspeakerInHead (motion (t), front));
}

// A crude head: the far ear later (up to 28 samples, 0.58 ms) and weaker.
inline EarResponses earsFacing (const headframe::Direction& d)
{
    const double lateral = std::sin (d.azimuthDeg * hrtfPi / 180.0) * std::cos (d.elevationDeg * hrtfPi / 180.0);
    const int shift = (int) std::lround (14.0 * lateral);
    auto e = simpleEars (60 - shift, 60 + shift, 1.0);
    for (auto& v : e.left)
        v *= 1.0 + 0.3 * lateral;
    for (auto& v : e.right)
        v *= 1.0 - 0.3 * lateral;
    return e;
}

struct ChirpTrainRecipe
{
    double rate = 48000.0;
    double periodSeconds = 0.25;
    double leadSilence = 1.0, tailSilence = 1.0;
    int chirps = 40;
    double driftPpm = 0.0;                 // the player's clock against the card's
    int lostFrom = -1, lostCount = 0;      // chirps missing from the recording
    double noise = 1.0e-4;
    double reflectionDelay = 0.006;        // one wall: a weaker, later copy
    double reflectionGain = 0.3;
    std::function<EarResponses (int chirp)> ears = [] (int) { return simpleEars (20, 30, 0.7); };
};

// Renders the train into a two-channel buffer; `starts` gets each chirp's first sample.
inline juce::AudioBuffer<float> renderChirpTrain (const ChirpTrainRecipe& recipe, std::vector<double>* starts = nullptr)
{
    // The model's sweep as a card at this rate records it.
    std::vector<double> chirp;
    for (int n = 0; n / recipe.rate < audio::ChirpModel::chirpLength / audio::ChirpModel::modelRate; ++n)
        chirp.push_back (audio::ChirpModel::chirpAt (n / recipe.rate));
    const double period = recipe.periodSeconds * recipe.rate * (1.0 + recipe.driftPpm * 1.0e-6);
    const auto total = (int) (recipe.leadSilence * recipe.rate + recipe.chirps * period + recipe.tailSilence * recipe.rate);
    juce::AudioBuffer<float> buffer (2, total);
    buffer.clear();
    std::mt19937 rng (3);
    std::normal_distribution<double> noise (0.0, recipe.noise);

    for (int c = 0; c < recipe.chirps; ++c)
    {
        if (c >= recipe.lostFrom && c < recipe.lostFrom + recipe.lostCount)
            continue;
        const double start = recipe.leadSilence * recipe.rate + c * period;
        const auto s0 = (int) std::llround (start);
        if (starts != nullptr)
            starts->push_back ((double) s0);
        const auto ears = recipe.ears (c);
        const int reflection = (int) std::llround (recipe.reflectionDelay * recipe.rate);
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& ir = ch == 0 ? ears.left : ears.right;
            float* out = buffer.getWritePointer (ch);
            for (size_t m = 0; m < ir.size(); ++m)
            {
                if (ir[m] == 0.0)
                    continue;
                for (int pass = 0; pass < 2; ++pass)
                {
                    const double g = ir[m] * (pass == 0 ? 1.0 : recipe.reflectionGain);
                    const int offset = s0 + (int) m + (pass == 0 ? 0 : reflection);
                    for (size_t n = 0; n < chirp.size(); ++n)
                        if (offset + (int) n < total)
                            out[offset + (int) n] += (float) (g * chirp[n]);
                }
            }
        }
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < total; ++n)
            buffer.getWritePointer (ch)[n] += (float) noise (rng);
    return buffer;
}

inline bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}
// A direct sound decaying over about a millisecond, then one reflection, at 48 kHz.
inline hrtf::ChirpSound soundWithReflection (int reflectionAt, float reflectionGain, unsigned seed)
{
    hrtf::ChirpSound s;
    s.left.assign (1200, 0.0f);
    s.right.assign (1200, 0.0f);
    s.onset = 480;
    for (int k = 0; k < 60; ++k)
    {
        const float v = std::exp (-k / 10.0f) * (k % 2 == 0 ? 1.0f : -0.6f);
        s.left[(size_t) (s.onset + k)] += v;
        s.right[(size_t) (s.onset + 12 + k)] += 0.5f * v;
        if (reflectionAt > 0 && s.onset + reflectionAt + k < 1200)
            s.left[(size_t) (s.onset + reflectionAt + k)] += reflectionGain * v;
    }
    // A little noise, different in each chirp.
    unsigned state = seed;
    for (auto* ear : { &s.left, &s.right })
        for (auto& v : *ear)
        {
            state = state * 1664525u + 1013904223u;
            v += 1.0e-4f * ((float) (state >> 8) / 16777216.0f - 0.5f);
        }
    return s;
}

} // namespace ormalix::test
