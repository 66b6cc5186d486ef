/*
 * Simulates the two in-ear microphone signals of a loudspeaker repeating a chirp in a room. The
 * constructor precomputes everything. When a head, a wandering capsule or a reflection makes the
 * direct sound vary from chirp to chirp (perChirp), it first builds the coloured chirps, then the
 * head gains, then the path geometry; each step needs the previous one's results. buildPeriods
 * then folds the room response onto one period, and a hum cycle is tabulated. render() tiles that
 * period from `position`, adds each chirp's direct sound from a three-slot cache, then adds noise
 * and hum, clips, and advances `position`.
 */
#include "SimulatedRoom.h"

#include "FractionalDelay.h"
#include "HeadMotion.h"
#include "LoudspeakerDistortion.h"

#include "audio/ChirpModel.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <unsupported/Eigen/FFT>

#include <algorithm>
#include <cmath>
#include <complex>

namespace ormalix::sim
{
namespace
{
// Full linear convolution, accumulated into `out` (at least a.size() + taps - 1 long).
void convolveInto (float* out, const std::vector<float>& a, const float* h, int taps, float gain)
{
    // Each nonzero tap adds a scaled copy of `a` starting j frames later, so zero taps cost
    // nothing; with a 4-sample `a` and 3 taps it writes out[0..5].
    for (int j = 0; j < taps; ++j)
        if (h[j] != 0.0f)
            juce::FloatVectorOperations::addWithMultiply (out + j, a.data(), gain * h[j], (int) a.size());
}

constexpr double pi = 3.14159265358979323846;

// The chirp as the loudspeaker's cone moves: the played sweep through its distortion.
std::vector<float> modelChirp (double rate, int limit, const LoudspeakerDistortion& distortion)
{
    using ormalix::audio::ChirpModel;
    // The model chirp's duration converted to frames at `rate`, capped at `limit`; a negative
    // count gives an empty chirp.
    const int n = std::min (limit, (int) std::floor (ChirpModel::chirpLength / ChirpModel::modelRate * rate));
    std::vector<float> chirp ((size_t) std::max (0, n));
    for (int i = 0; i < n; ++i)
        chirp[(size_t) i] = (float) distortion (ChirpModel::chirpAt (i / rate));
    return chirp;
}

// Only the weaker ear is attenuated: balanceDb 6 gives the right ear 10^(-6/20) ≈ 0.501 and the
// left 1.0, and -6 gives the same to the left.
double balanceGain (const SimulatedRoomSettings& s, int ear)
{
    if (ear == 1 && s.balanceDb > 0.0f)
        return std::pow (10.0, -s.balanceDb / 20.0);
    if (ear == 0 && s.balanceDb < 0.0f)
        return std::pow (10.0, s.balanceDb / 20.0);
    return 1.0;
}
} // namespace

// A non-positive rate falls back to 48000. buildPeriods runs after the per-chirp builders because
// with perChirp it reads reflectionGain, which buildHead sets.
SimulatedRoom::SimulatedRoom (const SimulatedRoomSettings& s, double rate)
    : settings (s), sampleRate (rate > 0.0 ? rate : 48000.0), random (s.seed),
      capsule (s.capsuleOffsetUs, s.capsuleJitterUs, s.seed)
{
    if (settings.hrirs != nullptr)
        table = settings.hrirs->atRate (sampleRate);
    const bool reflection = settings.reflectionMs > 0.0 && settings.reflectionGain != 0.0;
    // The direct sound needs per-chirp rendering when it changes between chirps or carries a
    // reflection whose image geometry is modelled; otherwise the periodic room response holds it.
    perChirp = table != nullptr || reflection || ! capsule.isNone();
    if (perChirp)
    {
        buildChirps();
        buildHead();
        buildPaths();
    }
    buildPeriods();

    if (settings.humLevel > 0.0 && settings.humHz > 0.0)
    {
        // Mains hum: the fundamental with weaker 2nd and 3rd harmonics, one cycle tabulated.
        const int cycle = std::max (1, (int) std::lround (sampleRate / settings.humHz));
        const double amplitude[3] = { 1.0, 0.5, 0.3 }, phase[3] = { 0.0, 0.7, 1.9 };
        // Harmonics of amplitude 1, 0.5 and 0.3 over a whole cycle have RMS sqrt(1.34 / 2) ≈
        // 0.819, so this scale makes the hum's RMS equal humLevel.
        const double scale = settings.humLevel / std::sqrt ((1.0 + 0.25 + 0.09) / 2.0);
        hum.resize ((size_t) cycle);
        for (int n = 0; n < cycle; ++n)
        {
            double v = 0.0;
            for (int h = 0; h < 3; ++h)
                v += amplitude[h] * std::sin (2.0 * pi * (h + 1) * n / cycle + phase[h]);
            hum[(size_t) n] = (float) (scale * v);
        }
    }
}

std::vector<float> SimulatedRoom::colouringFilter (int ear)
{
    // A small loudspeaker's tilt and ripple, then each microphone's own slightly different one:
    // short, minimum phase, so an equalisation can undo it.
    const std::vector<float> speaker { 0.62f, 0.31f, -0.18f, -0.07f, 0.05f, 0.02f };
    // The ears' microphone filters differ in length, so the chains are 6 + 3 - 1 = 8 taps on the
    // left and 6 + 4 - 1 = 9 on the right.
    const std::vector<float> mic = ear == 0 ? std::vector<float> { 1.0f, -0.22f, 0.08f }
                                            : std::vector<float> { 0.93f, -0.17f, 0.10f, -0.03f };
    std::vector<float> chain (speaker.size() + mic.size() - 1, 0.0f);
    convolveInto (chain.data(), speaker, mic.data(), (int) mic.size(), 1.0f);
    return chain;
}

void SimulatedRoom::buildChirps()
{
    // The chirp at the device rate, at most four times ChirpModel::chirpLength frames, passed
    // through the loudspeaker's distortion.
    const auto chirp = modelChirp (sampleRate, ormalix::audio::ChirpModel::chirpLength * 4, LoudspeakerDistortion (settings.distortionPercent));
    for (int ear = 0; ear < 2; ++ear)
    {
        const auto colour = colouringFilter (ear);
        // Both branches use the coloured length, so buffer sizes do not depend on `colouring`;
        // without it the last colour.size() - 1 frames stay zero.
        colouredChirp[ear].assign (chirp.size() + colour.size() - 1, 0.0f);
        if (settings.colouring)
            convolveInto (colouredChirp[ear].data(), chirp, colour.data(), (int) colour.size(), 1.0f);
        else
            std::copy (chirp.begin(), chirp.end(), colouredChirp[ear].begin());
    }
}

void SimulatedRoom::buildHead()
{
    const int taps = table != nullptr ? table->taps : 1;
    // The ears' colouring filters differ in length: every buffer holds the longer ear's sound.
    directFrames = (int) std::max (colouredChirp[0].size(), colouredChirp[1].size()) + taps - 1;
    // The nominal arrival within each period, e.g. 4.08 ms at 48 kHz is 195.84, so 196 frames.
    directOffset = std::lround (settings.directDelayMs * 0.001 * sampleRate);

    // Without a table the direct path is a unit impulse, so the chirp's own peak stands for the
    // direct sound and no normalisation is needed.
    if (table == nullptr)
    {
        // Microphones in the hand: the chirp as it arrives, the room as without a head.
        for (int ear = 0; ear < 2; ++ear)
            directGain[ear] = reflectionGain[ear] = settings.level * balanceGain (settings, ear);
        return;
    }

    // The level is the direct sound's peak at the louder ear with the head facing the loudspeaker.
    for (int ear = 0; ear < 2; ++ear)
    {
        directPair[ear].assign ((size_t) taps, 0.0f);
        imagePair[ear].assign ((size_t) taps, 0.0f);
    }
    // Calibrate on the head facing the loudspeaker along +X: the largest sample of either ear's
    // coloured chirp through that pair.
    const auto front = settings.hrirs->pairAt (Eigen::Vector3d::UnitX(), sampleRate);
    std::vector<float> probe ((size_t) directFrames);
    double peak = 0.0;
    for (int ear = 0; ear < 2; ++ear)
    {
        std::fill (probe.begin(), probe.end(), 0.0f);
        convolveInto (probe.data(), colouredChirp[ear], (ear == 0 ? front.left : front.right).data(), taps, 1.0f);
        for (auto v : probe)
            peak = std::max (peak, (double) std::abs (v));
    }
    for (int ear = 0; ear < 2; ++ear)
    {
        // A zero peak yields zero gain instead of a division by zero; e.g. peak 0.8 and level 0.2
        // give 0.25 at a balanced ear.
        directGain[ear] = peak > 0.0 ? settings.level * balanceGain (settings, ear) / peak : 0.0;
        // Reflections reach the ears through the head too: as through a flat head of the same
        // broadband gain as facing the loudspeaker, so that direct and reflected sound keep the
        // proportion a room without a head has.
        double energy = 0.0;
        for (auto v : ear == 0 ? front.left : front.right)
            energy += (double) v * v;
        // sqrt(energy) is the frontal HRIR's L2 norm, its broadband gain; buildPeriods scales the
        // room's reflections and tail by this when the direct sound is per chirp.
        reflectionGain[ear] = directGain[ear] * std::sqrt (energy);
    }
}

void SimulatedRoom::buildPaths()
{
    const double c = speedOfSound;
    // 4.08 ms at 343 m/s is about 1.40 m.
    directDistanceM = settings.directDelayMs * 0.001 * c;
    offsetM = settings.headOffsetCm * 0.01;
    loudspeakerAt = directDistanceM * settings.loudspeaker.normalized();
    // The chair's axis lies offsetM behind the head's centre at the placement.
    chairAxis = Eigen::Vector3d::Zero();
    if (table != nullptr && offsetM != 0.0)
        chairAxis = -headCentre (settings.placementSeconds);

    const bool reflection = settings.reflectionMs > 0.0 && settings.reflectionGain != 0.0;
    double reflectionExtraM = 0.0;
    if (reflection)
    {
        // A horizontal surface below: the image source straight below the loudspeaker, as far
        // below the head's centre as makes the reflected path reflectionMs longer.
        reflectionExtraM = settings.reflectionMs * 0.001 * c;
        const double path = directDistanceM + reflectionExtraM;
        const double horizontal = std::hypot (loudspeakerAt.x(), loudspeakerAt.y());
        // The image keeps the loudspeaker's x and y and sits below the head, its depth chosen so
        // its distance is `path`. With the loudspeaker 1.4 m away horizontally and reflectionMs 1,
        // path is 1.743 m and z ≈ -1.038 m. A path shorter than the horizontal distance clamps to
        // z = 0.
        imageAt = { loudspeakerAt.x(), loudspeakerAt.y(), -std::sqrt (std::max (0.0, path * path - horizontal * horizontal)) };
        // Scaled by path / direct because directSound applies 1/r falloff; at the placement the
        // image is `path` away, so the net factor is reflectionGain.
        imageCoefficient = settings.reflectionGain * path / directDistanceM;
    }

    // How early and how late against the nominal arrival any path can come, in frames.
    const double framesPerMetre = sampleRate / c;
    // The head's centre stays on a circle of radius |offsetM| through the origin, so its distance
    // to the loudspeaker changes by at most 2|offsetM|: 5 cm at 48 kHz is about 14 frames.
    double early = 2.0 * std::abs (offsetM) * framesPerMetre;
    double late = early + reflectionExtraM * framesPerMetre;
    if (table == nullptr)
    {
        const double ears = std::max (std::abs (settings.delayLeftMs - settings.directDelayMs),
                                      std::abs (settings.delayRightMs - settings.directDelayMs)) * 0.001 * sampleRate;
        const double wander = (std::abs (settings.capsuleOffsetUs) + capsule.maxDeviationUs()) * 1.0e-6 * sampleRate;
        // Without a head, paths shift by the ears' delay difference from the centre and by the
        // capsule's lag, both bounded here.
        early = ears + wander;
        late = ears + wander + settings.reflectionMs * 0.001 * sampleRate;
    }
    constexpr int H = FractionalDelay::halfTaps;
    // The extra H frames make room for the fractional-delay kernel, which starts H frames before
    // the whole-frame position.
    lead = (int) std::ceil (early) + H + 2;
    slotFrames = lead + directFrames + (int) std::ceil (late) + H + 3;
    delayTaps.assign ((size_t) FractionalDelay::length, 0.0f);
    kernel.assign ((size_t) ((table != nullptr ? table->taps : 1) + FractionalDelay::length - 1), 0.0f);

    // Three buffers per ear, reused by chirp index modulo slots.
    for (int i = 0; i < slots; ++i)
        for (int ear = 0; ear < 2; ++ear)
            slotSound[i][ear].assign ((size_t) slotFrames, 0.0f);
}

Eigen::Vector3d SimulatedRoom::headCentre (double motionSeconds) const
{
    // The chair turns with the head's horizontal heading; the head's centre rides on it.
    Eigen::Vector3d heading = headToRoom (settings.motion, motionSeconds) * Eigen::Vector3d::UnitX();
    heading.z() = 0.0;
    // A heading pointing straight up or down has no horizontal part; +X avoids normalising a zero
    // vector.
    if (heading.norm() < 1.0e-9)
        heading = Eigen::Vector3d::UnitX();
    return chairAxis + offsetM * heading.normalized();
}

SimulatedRoom::Geometry SimulatedRoom::geometryAt (int64_t k) const
{
    Geometry g;
    // The frame where chirp k would arrive from the placement distance.
    const int64_t nominal = k * periodFrames() + directOffset;
    g.motionSeconds = settings.motionStartSeconds + (double) nominal / sampleRate;
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    g.distanceM = directDistanceM;
    if (offsetM != 0.0)
    {
        // Where the head is when the sound reaches it: two steps of the fixed point suffice at
        // walking speeds.
        for (int i = 0; i < 2; ++i)
        {
            centre = headCentre (g.motionSeconds);
            g.distanceM = (loudspeakerAt - centre).norm();
            g.motionSeconds = settings.motionStartSeconds + ((double) nominal + (g.distanceM - directDistanceM) / speedOfSound * sampleRate) / sampleRate;
        }
    }
    const Eigen::Matrix3d toRoom = headToRoom (settings.motion, g.motionSeconds);
    // With an offset the direction comes from the moving centre rotated into the head frame;
    // otherwise only the head's rotation matters.
    g.seen = offsetM != 0.0 ? Eigen::Vector3d (toRoom.transpose() * (loudspeakerAt - centre) / g.distanceM)
                            : headframe::loudspeakerInHead (toRoom, settings.loudspeaker);
    if (imageCoefficient != 0.0)
    {
        const Eigen::Vector3d toImage = imageAt - centre;
        g.imageDistanceM = toImage.norm();
        g.imageSeen = toRoom.transpose() * toImage / g.imageDistanceM;
    }
    return g;
}

ChirpTruth SimulatedRoom::chirpTruth (int64_t k) const
{
    ChirpTruth truth;
    const auto g = geometryAt (k);
    // The extra distance in frames shifts the arrival: 1.45 m against 1.40 m at 48 kHz adds 0.05 /
    // 343 × 48000 ≈ 7.0 frames.
    truth.arrivalFrame = (double) (k * periodFrames() + directOffset) + (g.distanceM - directDistanceM) / speedOfSound * sampleRate;
    truth.frame = (int64_t) std::floor (truth.arrivalFrame);
    truth.distanceM = g.distanceM;
    truth.motionSeconds = g.motionSeconds;
    truth.direction = headframe::directionOf (g.seen);
    if (settings.hrirs != nullptr)
        truth.hrirIndex = settings.hrirs->nearest (g.seen);
    return truth;
}

double SimulatedRoom::capsuleLagUs (int64_t k) const
{
    // The lag is taken at the motion time of the chirp's nominal arrival.
    return capsule.rightLagUs (settings.motionStartSeconds + (double) (k * periodFrames() + directOffset) / sampleRate);
}

void SimulatedRoom::addPath (float* sound, int ear, const Path& path)
{
    constexpr int H = FractionalDelay::halfTaps, L = FractionalDelay::length;
    // E.g. delayFrames -2.3 gives whole -3 and fraction 0.7; `lead` covers the resulting negative
    // start.
    const double whole = std::floor (path.delayFrames);
    const double fraction = path.delayFrames - whole;
    const float one = 1.0f;
    const float* h = path.hrir != nullptr ? path.hrir : &one;
    int n = path.hrir != nullptr ? table->taps : 1;
    int at = lead + (int) whole;
    if (fraction > 0.0)
    {
        // The arrival between two samples: the HRIR through a fractional delay first.
        FractionalDelay::design (fraction, delayTaps.data());
        // Only the span used by this path is cleared; the kernel is sized for the longest one.
        std::fill (kernel.begin(), kernel.begin() + n + L - 1, 0.0f);
        for (int j = 0; j < n; ++j)
            if (h[j] != 0.0f)
                juce::FloatVectorOperations::addWithMultiply (kernel.data() + j, delayTaps.data(), h[j], L);
        h = kernel.data();
        n += L - 1;
        // The fractional-delay kernel is centred on its middle tap, so it starts H frames earlier.
        at -= H;
    }
    convolveInto (sound + at, colouredChirp[ear], h, n, (float) path.gain);
}

const float* SimulatedRoom::directSound (int64_t k, int ear)
{
    // renderDirect asks for the same chirp in several blocks and for both ears; it is rendered
    // once per slot, and chirps 4 and 7 share slot 1, evicting each other.
    const int slot = (int) (k % slots);
    if (slotChirp[slot] != k)
    {
        for (int e = 0; e < 2; ++e)
            std::fill (slotSound[slot][e].begin(), slotSound[slot][e].end(), 0.0f);
        const double framesPerMetre = sampleRate / speedOfSound;
        if (table != nullptr)
        {
            const auto g = geometryAt (k);
            const bool image = imageCoefficient != 0.0;
            // Render the pair blended for this chirp's direction into directPair before the paths
            // read it.
            SofaHrirSet::render (*table, settings.hrirs->blendAt (g.seen), directPair[0].data(), directPair[1].data());
            if (image)
                SofaHrirSet::render (*table, settings.hrirs->blendAt (g.imageSeen), imagePair[0].data(), imagePair[1].data());
            for (int e = 0; e < 2; ++e)
            {
                // Level falls as 1/r from the placement's.
                addPath (slotSound[slot][e].data(), e, { (g.distanceM - directDistanceM) * framesPerMetre,
                                                         directGain[e] * (directDistanceM / g.distanceM), directPair[e].data() });
                if (image)
                    addPath (slotSound[slot][e].data(), e, { (g.imageDistanceM - directDistanceM) * framesPerMetre,
                                                             directGain[e] * imageCoefficient * (directDistanceM / g.imageDistanceM), imagePair[e].data() });
            }
        }
        else
        {
            // Without a head only the right ear takes the capsule lag; each delay is relative to
            // the centre's delay, where the slot is anchored.
            const double lag = capsuleLagUs (k) * 1.0e-6 * sampleRate;
            for (int e = 0; e < 2; ++e)
            {
                const double delay = ((e == 0 ? settings.delayLeftMs : settings.delayRightMs) - settings.directDelayMs) * 0.001 * sampleRate
                                   + (e == 1 ? lag : 0.0);
                addPath (slotSound[slot][e].data(), e, { delay, directGain[e], nullptr });
                if (settings.reflectionMs > 0.0 && settings.reflectionGain != 0.0)
                    addPath (slotSound[slot][e].data(), e, { delay + settings.reflectionMs * 0.001 * sampleRate,
                                                             directGain[e] * settings.reflectionGain, nullptr });
            }
        }
        slotChirp[slot] = k;
    }
    return slotSound[slot][ear].data();
}

void SimulatedRoom::renderDirect (float* const* out, int numSamples)
{
    // Chirp k's buffer starts `lead` frames before its nominal arrival.
    const int64_t P = periodFrames(), L = slotFrames, d = directOffset - lead;
    const int64_t end = position + numSamples;
    // The whole block ends before chirp 0's buffer begins, so nothing overlaps.
    if (end - 1 - d < 0)
        return;

    // Candidate chirps, e.g. P 12000, d 150, L 2000, block 24000..24511: k runs from 1 to 2; chirp
    // 1's buffer ends at 14150 and is skipped, and chirp 2's covers 24150 onwards.
    for (int64_t k = std::max<int64_t> (0, (position - d - L) / P); k <= (end - 1 - d) / P; ++k)
    {
        const int64_t start = k * P + d;
        const int64_t a = std::max (position, start), b = std::min (end, start + L);
        if (a >= b)
            continue;
        for (int ear = 0; ear < 2; ++ear)
            if (out[ear] != nullptr)
                juce::FloatVectorOperations::add (out[ear] + (a - position), directSound (k, ear) + (a - start), (int) (b - a));
    }
}

void SimulatedRoom::setPosition (int64_t p)
{
    // Negative positions clamp to 0.
    position = std::max<int64_t> (0, p);
}

void SimulatedRoom::buildPeriods()
{
    using ormalix::audio::ChirpModel;

    // At least one frame, e.g. 0.25 s at 48 kHz gives 12000.
    const int P = std::max (1, (int) std::lround (settings.stimulusPeriod * sampleRate));

    // The chirp as the loudspeaker plays it, sampled at the device rate (or what the player
    // plays, scaled to a peak of 1, where it has the right length).
    std::vector<double> chirp ((size_t) P, 0.0);
    const auto& played = settings.playedPeriod;
    // The player's period is used only without a head and only at exactly P frames; it is
    // normalised to peak 1 and then distorted.
    if (played != nullptr && (int) played->size() == P && table == nullptr)
    {
        float top = 0.0f;
        for (auto v : *played)
            top = std::max (top, std::abs (v));
        const LoudspeakerDistortion distortion (settings.distortionPercent);
        for (int n = 0; n < P; ++n)
            chirp[(size_t) n] = distortion (top > 0.0f ? (*played)[(size_t) n] / top : 0.0);
    }
    else
    {
        const auto model = modelChirp (sampleRate, P, LoudspeakerDistortion (settings.distortionPercent));
        std::copy (model.begin(), model.end(), chirp.begin());
    }

    Eigen::FFT<double> fft;
    std::vector<std::complex<double>> chirpSpectrum;
    // Multiplying one period's spectra is circular convolution, which matches a stimulus that
    // repeats every P frames.
    fft.fwd (chirpSpectrum, chirp);

    const float reverb = juce::jlimit (0.0f, 1.0f, settings.reverb);
    const double rt60 = 0.2 + 1.8 * reverb;           // seconds
    const double tailGain = 0.02 + 3.0 * reverb * reverb; // diffuse tail against the direct sound
    std::mt19937 tailRandom (settings.seed * 7919u + 17u);
    std::normal_distribution<double> tailNoise (0.0, 1.0);

    for (int ear = 0; ear < 2; ++ear)
    {
        // With a head (or a hand that moves) the direct sound is rendered chirp by chirp; the room
        // keeps the rest.
        const bool head = perChirp;
        // With per-chirp rendering, the room here holds only reflections and tail at the head's
        // broadband gain.
        const double gain = head ? reflectionGain[ear] : settings.level * balanceGain (settings, ear);
        const double delayMs = table != nullptr ? settings.directDelayMs : ear == 0 ? settings.delayLeftMs : settings.delayRightMs;
        const int d0 = (int) std::lround (delayMs * 0.001 * sampleRate);

        // The room's response, folded onto one period because the stimulus repeats.
        std::vector<double> ir ((size_t) P, 0.0);
        // Indices wrap modulo P, including negatives; a tail longer than P folds over, e.g. rt60 2
        // s at 48 kHz is 96000 frames onto 12000.
        auto add = [&] (int at, double g) { ir[(size_t) (((at % P) + P) % P)] += g; };
        if (! head)
            add (d0, 1.0);
        add (d0 + (int) std::lround (0.0062 * sampleRate), 0.25 + 0.3 * reverb);
        add (d0 + (int) std::lround (0.0137 * sampleRate), 0.15 + 0.3 * reverb);

        const int tailStart = d0 + (int) std::lround (0.008 * sampleRate);
        const int tailLength = (int) std::lround (rt60 * sampleRate);
        // exp(-6.9 n / N) falls by 1000 (60 dB) after rt60; this factor keeps the tail's energy
        // near tailGain²/2 whatever rt60 is.
        const double perSample = tailGain * std::sqrt (6.9 / (rt60 * sampleRate));
        for (int n = 0; n < tailLength; ++n)
            add (tailStart + n, perSample * tailNoise (tailRandom) * std::exp (-6.9 * n / (rt60 * sampleRate)));

        std::vector<std::complex<double>> irSpectrum;
        fft.fwd (irSpectrum, ir);
        for (size_t k = 0; k < irSpectrum.size(); ++k)
            irSpectrum[k] *= chirpSpectrum[k];

        if (settings.colouring)
        {
            // The colouring taps, zero-padded to P, so their spectrum matches the room's bins.
            std::vector<double> colour ((size_t) P, 0.0);
            const auto taps = colouringFilter (ear);
            for (size_t i = 0; i < taps.size() && i < (size_t) P; ++i)
                colour[i] = taps[i];
            std::vector<std::complex<double>> colourSpectrum;
            fft.fwd (colourSpectrum, colour);
            for (size_t k = 0; k < irSpectrum.size(); ++k)
                irSpectrum[k] *= colourSpectrum[k];
        }

        std::vector<double> out;
        fft.inv (out, irSpectrum);

        // The direct sound's own peak is 1 before the gain; reflections add to it.
        auto& p = periods[ear];
        p.resize ((size_t) P);
        for (int n = 0; n < P; ++n)
            p[(size_t) n] = (float) (gain * out[(size_t) n]);
    }
}

void SimulatedRoom::render (float* left, float* right, int numSamples)
{
    const int P = (int) periods[0].size();
    float* out[2] = { left, right };
    // Overdrive: the signal is multiplied by 8 before the clamp to full scale.
    const float drive = settings.clipping ? 8.0f : 1.0f;

    for (int ear = 0; ear < 2; ++ear)
    {
        if (out[ear] == nullptr)
            continue;
        const auto& p = periods[ear];
        int64_t pos = position;
        for (int i = 0; i < numSamples; ++i, ++pos)
            out[ear][i] = settings.silence ? 0.0f : p[(size_t) (pos % P)];
    }

    if (perChirp && ! settings.silence)
        renderDirect (out, numSamples);

    for (int ear = 0; ear < 2; ++ear)
    {
        if (out[ear] == nullptr)
            continue;

        const int cycle = (int) hum.size();
        for (int i = 0; i < numSamples; ++i)
        {
            float v = out[ear][i];
            if (settings.noise > 0.0f)
                v += settings.noise * gaussian (random);
            // Hum is indexed by absolute position, so it stays continuous across blocks, while the
            // noise simply continues from `random`.
            if (cycle > 0)
                v += hum[(size_t) ((position + i) % cycle)];
            v *= drive;
            out[ear][i] = settings.clipping ? juce::jlimit (-1.0f, 1.0f, v) : v;
        }
    }

    // Advanced last because renderDirect and the hum index read the block's start position.
    position += numSamples;
}
} // namespace ormalix::sim
