#pragma once

#include "SofaHrirSet.h"
#include "TrackerSimulator.h"

#include "headtracker/HeadFrame.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace ormalix::sim
{
// How the simulated room sounds at the two in-ear microphones.
struct SimulatedRoomSettings
{
    float level = 0.2f;            // peak of the direct sound at the louder ear (full scale 1)
    float balanceDb = 0.0f;        // > 0 makes the right ear that much weaker, < 0 the left
    float noise = 0.0002f;         // RMS of the background noise at each ear
    float reverb = 0.0f;           // 0 a dry room with two weak reflections; 1 a very reverberant one
    bool silence = false;          // the loudspeaker is silent (noise remains)
    bool clipping = false;         // the microphone input is overdriven and clips at full scale
    double stimulusPeriod = 0.25;  // seconds from one chirp to the next
    double delayLeftMs = 3.0;      // loudspeaker to ear
    double delayRightMs = 3.25;
    uint32_t seed = 1;

    // The loudspeaker's and microphones' own filter (colouringFilter), the same in every recording.
    bool colouring = false;
    // One period of what the player plays, at 48 kHz (empty: the chirp model); without a head only.
    std::shared_ptr<const std::vector<float>> playedPeriod;

    // The head. With a HRIR set the direct sound of each chirp reaches the ears through the HRIR of
    // the loudspeaker's direction as the head sees it when the chirp reaches the head's centre; the
    // head turns as `motion` (the tracker's orientation, as the simulated tracker reports it) says.
    std::shared_ptr<const SofaHrirSet> hrirs;
    Motion motion = motions::still();
    Eigen::Vector3d loudspeaker { 1.0, 0.0, 0.0 };   // room direction from the head's centre
    double motionStartSeconds = 0.0;    // motion time at frame 0
    double motionEpochMs = -1.0;        // >= 0: the millisecond counter at motion time 0, read when a device opens
    double directDelayMs = 4.08;        // loudspeaker to the head's centre (1.4 m)
};

// Where chirp k was heard: the frame where its direct sound starts at the head's centre, the
// loudspeaker's true direction then, and the HRIR rendered for it.
struct ChirpTruth
{
    int64_t frame = 0;
    double motionSeconds = 0.0;
    headframe::Direction direction;
    int hrirIndex = -1;
};

// The signal of the two microphones: the chirp repeated every stimulusPeriod through the room
// (per-ear delay and gain, reflections and a diffuse tail), plus noise; with a head, the direct
// sound through the head's HRIRs instead. Deterministic for a given seed; render() continues
// where the previous call ended, and never allocates.
class SimulatedRoom
{
public:
    SimulatedRoom (const SimulatedRoomSettings& settings, double sampleRate);

    void render (float* left, float* right, int numSamples);

    // Continues the stimulus from frame `position` (noise is not repositioned).
    void setPosition (int64_t position);
    int64_t getPosition() const { return position; }

    const SimulatedRoomSettings& getSettings() const { return settings; }
    double getSampleRate() const { return sampleRate; }

    // One period of the noise-free signal at each ear (without a head's direct sound).
    const std::vector<float>& period (int ear) const { return periods[(size_t) ear]; }

    bool rendersHead() const { return table != nullptr; }
    int64_t periodFrames() const { return (int64_t) periods[0].size(); }
    // Chirp k (counted from frame 0): where and how it reaches the head. Needs a head.
    ChirpTruth chirpTruth (int64_t k) const;
    // Frames of one chirp's direct sound at an ear: the chirp through the colouring and the HRIR.
    int directLength() const { return directFrames; }

    // The chain's filter at one ear: loudspeaker and microphone together, at any rate.
    static std::vector<float> colouringFilter (int ear);

private:
    void buildPeriods();
    void buildHead();
    void renderDirect (float* const* out, int numSamples);
    const float* directSound (int64_t k, int ear);

    SimulatedRoomSettings settings;
    double sampleRate;
    std::vector<float> periods[2];
    int64_t position = 0;
    std::mt19937 random;
    std::normal_distribution<float> gaussian { 0.0f, 1.0f };

    std::shared_ptr<const HrirTable> table;
    std::vector<float> colouredChirp[2];
    double directGain[2] {}, reflectionGain[2] {};
    int directFrames = 0;
    int64_t directOffset = 0;
    static constexpr int slots = 3;
    int64_t slotChirp[slots] { -1, -1, -1 };
    std::vector<float> slotSound[slots][2];
};
} // namespace ormalix::sim
