#pragma once

#include "CapsuleWander.h"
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

    // The head. With a HRIR set the direct sound of each chirp reaches the ears through the head's
    // pair (SofaHrirSet::pairAt, a blend of the measured directions around it) at the
    // loudspeaker's direction as the head sees it when the chirp reaches the head's centre; the
    // head turns as `motion` (the tracker's orientation, as the simulated tracker reports it) says.
    std::shared_ptr<const SofaHrirSet> hrirs;
    Motion motion = motions::still();
    Eigen::Vector3d loudspeaker { 1.0, 0.0, 0.0 };   // room direction from the head's centre
    double motionStartSeconds = 0.0;    // motion time at frame 0
    double motionEpochMs = -1.0;        // >= 0: the millisecond counter at motion time 0, read when a device opens
    double directDelayMs = 4.08;        // loudspeaker to the head's centre (1.4 m)

    // A real home; each default is the careful setup.
    // The head's centre this far ahead of the chair's turning axis, carried round with the head's
    // horizontal heading; the loudspeaker stays in the room, directDelayMs away along
    // `loudspeaker` at motion time `placementSeconds`.
    double headOffsetCm = 0.0;
    double placementSeconds = 0.0;
    // One early reflection: an image source below the loudspeaker-head line (a desk), this long
    // after the direct sound and this strong against it at the placement.
    double reflectionMs = 0.0;
    double reflectionGain = 0.0;
    // Without a head only: the right microphone's later arrival, and the RMS of its wander.
    double capsuleOffsetUs = 0.0;
    double capsuleJitterUs = 0.0;
    double distortionPercent = 0.0;     // the loudspeaker's THD at the played level
    double humLevel = 0.0;              // mains hum at both microphones, RMS of full scale
    double humHz = 50.0;
};

// Where chirp k was heard: the frame where its direct sound starts at the head's centre, the
// loudspeaker's true direction then (the head's pair there is what was rendered), and the nearest
// measured direction.
struct ChirpTruth
{
    int64_t frame = 0;               // arrivalFrame rounded down
    double arrivalFrame = 0.0;
    double distanceM = 0.0;          // loudspeaker to the head's centre then
    double motionSeconds = 0.0;
    headframe::Direction direction;
    int hrirIndex = -1;
};

// The signal of the two microphones: the chirp repeated every stimulusPeriod through the room
// (per-ear delay and gain, reflections and a diffuse tail), plus noise and hum; with a head, the
// direct sound through the head's HRIRs instead, chirp by chirp (as also for microphones in the
// hand whose offset wanders, or with a desk reflection). Deterministic for a given seed; render()
// continues where the previous call ended, and never allocates.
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
    // The right microphone's later arrival for chirp k (no head), microseconds.
    double capsuleLagUs (int64_t k) const;

    static constexpr double speedOfSound = 343.0;   // m/s

    // The chain's filter at one ear: loudspeaker and microphone together, at any rate.
    static std::vector<float> colouringFilter (int ear);

private:
    // One way the loudspeaker's chirp k reaches an ear: when (frames after the nominal direct
    // arrival, fractional), how strong, through which HRIR (the table's taps long; none: null).
    struct Path
    {
        double delayFrames = 0.0;
        double gain = 0.0;
        const float* hrir = nullptr;
    };
    struct Geometry
    {
        double distanceM = 0.0, imageDistanceM = 0.0;
        Eigen::Vector3d seen, imageSeen;    // unit vectors in the head frame
        double motionSeconds = 0.0;
    };
    Geometry geometryAt (int64_t k) const;
    Eigen::Vector3d headCentre (double motionSeconds) const;

    void buildChirps();
    void buildPeriods();
    void buildHead();
    void buildPaths();
    void renderDirect (float* const* out, int numSamples);
    const float* directSound (int64_t k, int ear);
    void addPath (float* sound, int ear, const Path& path);

    SimulatedRoomSettings settings;
    double sampleRate;
    std::vector<float> periods[2];
    int64_t position = 0;
    std::mt19937 random;
    std::normal_distribution<float> gaussian { 0.0f, 1.0f };

    std::shared_ptr<const HrirTable> table;
    bool perChirp = false;             // the direct sound rendered chirp by chirp (a head, or a hand that moves)
    std::vector<float> colouredChirp[2];
    double directGain[2] {}, reflectionGain[2] {};
    int directFrames = 0;
    int64_t directOffset = 0;
    // Room geometry (metres, room frame, the head's centre at the placement at the origin).
    double directDistanceM = 0.0, offsetM = 0.0, imageCoefficient = 0.0;
    Eigen::Vector3d loudspeakerAt, imageAt, chairAxis;
    CapsuleWander capsule { 0.0, 0.0, 1 };
    // A chirp's sound buffers begin `lead` frames before its nominal arrival, for paths that
    // arrive early; `slotFrames` long.
    int lead = 0, slotFrames = 0;
    std::vector<float> kernel, delayTaps;
    std::vector<float> directPair[2], imagePair[2];   // the head's pair for this chirp's direct sound and image
    std::vector<float> hum;
    static constexpr int slots = 3;
    int64_t slotChirp[slots] { -1, -1, -1 };
    std::vector<float> slotSound[slots][2];
};
} // namespace ormalix::sim
