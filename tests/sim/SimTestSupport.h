#pragma once

#include "audio/ChirpModel.h"
#include "headtracker/HeadFrame.h"
#include "support/OrmalixTool.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>
#include <mysofa.h>
#include <unsupported/Eigen/FFT>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace ormalix::test
{
// One chirp of a simulated measurement's truth.csv.
struct TruthChirp
{
    double timeSeconds = 0.0;        // where its direct sound reaches the head's centre
    headframe::Direction direction;  // of the loudspeaker, relative to the head
    int hrirIndex = -1;
};

// The rows of truth.csv after its header line, which goes to `header` when one is given.
inline std::vector<TruthChirp> readTruth (const juce::File& file, juce::String* header = nullptr)
{
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString().trimEnd());
    if (header != nullptr)
        *header = lines[0];
    std::vector<TruthChirp> rows;
    for (int i = 1; i < lines.size(); ++i)
    {
        const auto f = juce::StringArray::fromTokens (lines[i], ",", "");
        rows.push_back ({ f[0].getDoubleValue(), { f[1].getDoubleValue(), f[2].getDoubleValue() }, f[3].getIntValue() });
    }
    return rows;
}

// A simulated measurement's truth.json: the setup's true values, by the names the extraction's
// summary uses for what it finds.
struct SetupTruth
{
    bool ok = false;
    double headOffsetCm = 0.0, trackerPitchDeg = 0.0, trackerRollDeg = 0.0;
    double capsuleOffsetUs = 0.0, capsuleJitterUs = 0.0;
    double logOffsetMs = 0.0, logDriftPpm = 0.0;
    double reflectionMs = 0.0, reflectionGain = 0.0, reflectionFreeMs = 0.0;
    double distortionPercent = 0.0, humLevel = 0.0, headingOffsetDeg = 0.0;
};

inline SetupTruth readSetupTruth (const juce::File& file)
{
    SetupTruth t;
    const auto json = juce::JSON::parse (file.loadFileAsString());
    if (! json.isObject())
        return t;
    auto number = [&] (const char* key, double& to)
    {
        const auto v = json.getProperty (key, {});
        if (! (v.isDouble() || v.isInt() || v.isInt64()))
            return false;
        to = (double) v;
        return true;
    };
    const auto tilt = json.getProperty ("tracker_tilt_deg", {});
    t.trackerPitchDeg = (double) tilt.getProperty ("pitch", 0.0);
    t.trackerRollDeg = (double) tilt.getProperty ("roll", 0.0);
    t.ok = tilt.isObject() && number ("head_offset_cm", t.headOffsetCm) && number ("capsule_offset_us", t.capsuleOffsetUs)
        && number ("capsule_jitter_us", t.capsuleJitterUs) && number ("log_offset_ms", t.logOffsetMs)
        && number ("log_drift_ppm", t.logDriftPpm) && number ("reflection_ms", t.reflectionMs)
        && number ("reflection_gain", t.reflectionGain) && number ("reflection_free_ms", t.reflectionFreeMs)
        && number ("distortion_percent", t.distortionPercent) && number ("hum_level", t.humLevel)
        && number ("heading_offset_deg", t.headingOffsetDeg);
    return t;
}

// Both channels of a WAV file as the framework reads them.
inline bool readWav (const juce::File& file, juce::AudioBuffer<float>& out, double& rate)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr)
        return false;
    out.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    rate = reader->sampleRate;
    return reader->read (&out, 0, (int) reader->lengthInSamples, 0, true, true);
}

// The KEMAR set straight from libmysofa, as the truth the simulation is scored against.
struct KemarTruth
{
    std::vector<double> azimuth, elevation;
    std::vector<std::vector<float>> ear[2];
    double rate = 0.0;

    static const KemarTruth& get()
    {
        static const KemarTruth truth = []
        {
            KemarTruth t;
            int err = 0;
            auto* h = mysofa_load ("/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa", &err);
            if (h == nullptr)
                return t;
            mysofa_tospherical (h);
            t.rate = h->DataSamplingRate.values[0];
            for (unsigned i = 0; i < h->M; ++i)
            {
                t.azimuth.push_back (h->SourcePosition.values[3 * i]);
                t.elevation.push_back (h->SourcePosition.values[3 * i + 1]);
                for (int e = 0; e < 2; ++e)
                {
                    const float* p = h->DataIR.values + ((size_t) i * 2 + (size_t) e) * h->N;
                    t.ear[e].emplace_back (p, p + h->N);
                }
            }
            mysofa_free (h);
            return t;
        }();
        return truth;
    }

    // Nearest measured direction by the angle between unit vectors.
    int nearest (double az, double el) const
    {
        const double r = juce::MathConstants<double>::pi / 180.0;
        int best = -1;
        double bestCos = -2.0;
        for (size_t i = 0; i < azimuth.size(); ++i)
        {
            const double c = std::sin (el * r) * std::sin (elevation[i] * r)
                           + std::cos (el * r) * std::cos (elevation[i] * r) * std::cos ((az - azimuth[i]) * r);
            if (c > bestCos)
            {
                bestCos = c;
                best = (int) i;
            }
        }
        return best;
    }
};

// The loudspeaker's chirp sampled at `rate`, as the simulated room plays it.
inline std::vector<double> chirpAtRate (double rate)
{
    using audio::ChirpModel;
    std::vector<double> x ((size_t) std::floor (ChirpModel::chirpLength / ChirpModel::modelRate * rate));
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = ChirpModel::chirpAt ((double) n / rate);
    return x;
}

// A regularised deconvolution by the chirp: the response band-limited to where the chirp has
// energy. Applied to a known response `h` instead (fromResponse), it gives what the
// deconvolution of h's recording must equal.
class ChirpDeconvolver
{
public:
    static constexpr int size = 8192;

    explicit ChirpDeconvolver (double rate)
    {
        auto x = chirpAtRate (rate);
        x.resize (size, 0.0);
        fft.fwd (X, x);
        double top = 0.0;
        for (auto& v : X)
            top = std::max (top, std::norm (v));
        epsilon = 1.0e-3 * top;
    }

    std::vector<double> fromRecording (std::vector<double> y)
    {
        y.resize (size, 0.0);
        std::vector<std::complex<double>> Y;
        fft.fwd (Y, y);
        for (size_t k = 0; k < Y.size(); ++k)
            Y[k] = Y[k] * std::conj (X[k]) / (std::norm (X[k]) + epsilon);
        std::vector<double> h;
        fft.inv (h, Y);
        return h;
    }

    std::vector<double> fromResponse (std::vector<double> h)
    {
        h.resize (size, 0.0);
        std::vector<std::complex<double>> H;
        fft.fwd (H, h);
        for (size_t k = 0; k < H.size(); ++k)
            H[k] *= std::norm (X[k]) / (std::norm (X[k]) + epsilon);
        std::vector<double> out;
        fft.inv (out, H);
        return out;
    }

private:
    Eigen::FFT<double> fft;
    std::vector<std::complex<double>> X;
    double epsilon = 0.0;
};

inline std::vector<double> convolve (const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> out (a.size() + b.size() - 1, 0.0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j)
            out[i + j] += a[i] * b[j];
    return out;
}
} // namespace ormalix::test
