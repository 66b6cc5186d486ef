#include "SimulatedRoom.h"

#include "HeadMotion.h"

#include "audio/ChirpModel.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <unsupported/Eigen/FFT>

#include <algorithm>
#include <cmath>
#include <complex>

namespace ormalix::sim
{
SimulatedRoom::SimulatedRoom (const SimulatedRoomSettings& s, double rate)
    : settings (s), sampleRate (rate > 0.0 ? rate : 48000.0), random (s.seed)
{
    if (settings.hrirs != nullptr)
    {
        table = settings.hrirs->atRate (sampleRate);
        buildHead();
    }
    buildPeriods();
}

namespace
{
// Full linear convolution, accumulated into `out` (at least a.size() + taps - 1 long).
void convolveInto (float* out, const std::vector<float>& a, const float* h, int taps, float gain)
{
    for (int j = 0; j < taps; ++j)
        if (h[j] != 0.0f)
            juce::FloatVectorOperations::addWithMultiply (out + j, a.data(), gain * h[j], (int) a.size());
}

std::vector<float> modelChirp (double rate, int limit)
{
    using ormalix::audio::ChirpModel;
    const int n = std::min (limit, (int) std::floor (ChirpModel::chirpLength / ChirpModel::modelRate * rate));
    std::vector<float> chirp ((size_t) std::max (0, n));
    for (int i = 0; i < n; ++i)
        chirp[(size_t) i] = (float) ChirpModel::chirpAt (i / rate);
    return chirp;
}

double balanceGain (const SimulatedRoomSettings& s, int ear)
{
    if (ear == 1 && s.balanceDb > 0.0f)
        return std::pow (10.0, -s.balanceDb / 20.0);
    if (ear == 0 && s.balanceDb < 0.0f)
        return std::pow (10.0, s.balanceDb / 20.0);
    return 1.0;
}
} // namespace

std::vector<float> SimulatedRoom::colouringFilter (int ear)
{
    // A small loudspeaker's tilt and ripple, then each microphone's own slightly different one:
    // short, minimum phase, so an equalisation can undo it.
    const std::vector<float> speaker { 0.62f, 0.31f, -0.18f, -0.07f, 0.05f, 0.02f };
    const std::vector<float> mic = ear == 0 ? std::vector<float> { 1.0f, -0.22f, 0.08f }
                                            : std::vector<float> { 0.93f, -0.17f, 0.10f, -0.03f };
    std::vector<float> chain (speaker.size() + mic.size() - 1, 0.0f);
    convolveInto (chain.data(), speaker, mic.data(), (int) mic.size(), 1.0f);
    return chain;
}

void SimulatedRoom::buildHead()
{
    const int taps = table->taps;
    const auto chirp = modelChirp (sampleRate, ormalix::audio::ChirpModel::chirpLength * 4);
    for (int ear = 0; ear < 2; ++ear)
    {
        const auto colour = colouringFilter (ear);
        colouredChirp[ear].assign (chirp.size() + colour.size() - 1, 0.0f);
        if (settings.colouring)
            convolveInto (colouredChirp[ear].data(), chirp, colour.data(), (int) colour.size(), 1.0f);
        else
            std::copy (chirp.begin(), chirp.end(), colouredChirp[ear].begin());
    }
    // The ears' colouring filters differ in length: every buffer holds the longer ear's sound.
    directFrames = (int) std::max (colouredChirp[0].size(), colouredChirp[1].size()) + taps - 1;
    directOffset = std::lround (settings.directDelayMs * 0.001 * sampleRate);

    // The level is the direct sound's peak at the louder ear with the head facing the loudspeaker.
    const int front = settings.hrirs->nearest (Eigen::Vector3d::UnitX());
    std::vector<float> probe ((size_t) directFrames);
    double peak = 0.0;
    for (int ear = 0; ear < 2; ++ear)
    {
        std::fill (probe.begin(), probe.end(), 0.0f);
        convolveInto (probe.data(), colouredChirp[ear], table->ear (front, ear), taps, 1.0f);
        for (auto v : probe)
            peak = std::max (peak, (double) std::abs (v));
    }
    for (int ear = 0; ear < 2; ++ear)
    {
        directGain[ear] = peak > 0.0 ? settings.level * balanceGain (settings, ear) / peak : 0.0;
        // Reflections reach the ears through the head too: as through a flat head of the same
        // broadband gain as facing the loudspeaker, so that direct and reflected sound keep the
        // proportion a room without a head has.
        double energy = 0.0;
        for (int n = 0; n < taps; ++n)
            energy += (double) table->ear (front, ear)[n] * table->ear (front, ear)[n];
        reflectionGain[ear] = directGain[ear] * std::sqrt (energy);
    }

    for (int i = 0; i < slots; ++i)
        for (int ear = 0; ear < 2; ++ear)
            slotSound[i][ear].assign ((size_t) directFrames, 0.0f);
}

ChirpTruth SimulatedRoom::chirpTruth (int64_t k) const
{
    ChirpTruth truth;
    truth.frame = k * periodFrames() + directOffset;
    truth.motionSeconds = settings.motionStartSeconds + (double) truth.frame / sampleRate;
    const Eigen::Vector3d seen = headframe::loudspeakerInHead (headToRoom (settings.motion, truth.motionSeconds), settings.loudspeaker);
    truth.direction = headframe::directionOf (seen);
    if (settings.hrirs != nullptr)
        truth.hrirIndex = settings.hrirs->nearest (seen);
    return truth;
}

const float* SimulatedRoom::directSound (int64_t k, int ear)
{
    const int slot = (int) (k % slots);
    if (slotChirp[slot] != k)
    {
        const int index = chirpTruth (k).hrirIndex;
        for (int e = 0; e < 2; ++e)
        {
            auto& sound = slotSound[slot][e];
            std::fill (sound.begin(), sound.end(), 0.0f);
            convolveInto (sound.data(), colouredChirp[e], table->ear (index, e), table->taps, (float) directGain[e]);
        }
        slotChirp[slot] = k;
    }
    return slotSound[slot][ear].data();
}

void SimulatedRoom::renderDirect (float* const* out, int numSamples)
{
    const int64_t P = periodFrames(), L = directFrames, d = directOffset;
    const int64_t end = position + numSamples;
    if (end - 1 - d < 0)
        return;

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
    position = std::max<int64_t> (0, p);
}

void SimulatedRoom::buildPeriods()
{
    using ormalix::audio::ChirpModel;

    const int P = std::max (1, (int) std::lround (settings.stimulusPeriod * sampleRate));

    // The chirp as the loudspeaker plays it, sampled at the device rate (or what the player
    // plays, scaled to a peak of 1, where it has the right length).
    std::vector<double> chirp ((size_t) P, 0.0);
    const auto& played = settings.playedPeriod;
    if (played != nullptr && (int) played->size() == P && table == nullptr)
    {
        float top = 0.0f;
        for (auto v : *played)
            top = std::max (top, std::abs (v));
        for (int n = 0; n < P; ++n)
            chirp[(size_t) n] = top > 0.0f ? (*played)[(size_t) n] / top : 0.0;
    }
    else
    {
        const auto model = modelChirp (sampleRate, P);
        std::copy (model.begin(), model.end(), chirp.begin());
    }

    Eigen::FFT<double> fft;
    std::vector<std::complex<double>> chirpSpectrum;
    fft.fwd (chirpSpectrum, chirp);

    const float reverb = juce::jlimit (0.0f, 1.0f, settings.reverb);
    const double rt60 = 0.2 + 1.8 * reverb;           // seconds
    const double tailGain = 0.02 + 3.0 * reverb * reverb; // diffuse tail against the direct sound
    std::mt19937 tailRandom (settings.seed * 7919u + 17u);
    std::normal_distribution<double> tailNoise (0.0, 1.0);

    for (int ear = 0; ear < 2; ++ear)
    {
        // With a head the direct sound is rendered chirp by chirp; the room keeps the rest.
        const bool head = table != nullptr;
        const double gain = head ? reflectionGain[ear] : settings.level * balanceGain (settings, ear);
        const double delayMs = head ? settings.directDelayMs : ear == 0 ? settings.delayLeftMs : settings.delayRightMs;
        const int d0 = (int) std::lround (delayMs * 0.001 * sampleRate);

        // The room's response, folded onto one period because the stimulus repeats.
        std::vector<double> ir ((size_t) P, 0.0);
        auto add = [&] (int at, double g) { ir[(size_t) (((at % P) + P) % P)] += g; };
        if (! head)
            add (d0, 1.0);
        add (d0 + (int) std::lround (0.0062 * sampleRate), 0.25 + 0.3 * reverb);
        add (d0 + (int) std::lround (0.0137 * sampleRate), 0.15 + 0.3 * reverb);

        const int tailStart = d0 + (int) std::lround (0.008 * sampleRate);
        const int tailLength = (int) std::lround (rt60 * sampleRate);
        const double perSample = tailGain * std::sqrt (6.9 / (rt60 * sampleRate));
        for (int n = 0; n < tailLength; ++n)
            add (tailStart + n, perSample * tailNoise (tailRandom) * std::exp (-6.9 * n / (rt60 * sampleRate)));

        std::vector<std::complex<double>> irSpectrum;
        fft.fwd (irSpectrum, ir);
        for (size_t k = 0; k < irSpectrum.size(); ++k)
            irSpectrum[k] *= chirpSpectrum[k];

        if (settings.colouring)
        {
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

    if (table != nullptr && ! settings.silence)
        renderDirect (out, numSamples);

    for (int ear = 0; ear < 2; ++ear)
    {
        if (out[ear] == nullptr)
            continue;

        for (int i = 0; i < numSamples; ++i)
        {
            float v = out[ear][i];
            if (settings.noise > 0.0f)
                v += settings.noise * gaussian (random);
            v *= drive;
            out[ear][i] = settings.clipping ? juce::jlimit (-1.0f, 1.0f, v) : v;
        }
    }

    position += numSamples;
}
} // namespace ormalix::sim
