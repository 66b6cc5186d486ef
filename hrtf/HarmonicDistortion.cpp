#include "HarmonicDistortion.h"

#include "audio/ChirpModel.h"

#include <juce_core/juce_core.h>
#include <unsupported/Eigen/FFT>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>

namespace ormalix::hrtf
{
namespace
{
using audio::ChirpModel;
constexpr double pi = 3.14159265358979323846;

// Each response is taken from a little before its onset for at most 2.25 ms, and no longer than
// the gap to the next lower harmonic (L ln (k / (k - 1)): 2.7 ms from the 3rd to the 2nd, 1.5 ms
// from the 5th to the 4th), so that no window reaches into its neighbour. The linear response and
// the noise are taken with the same window for each harmonic.
constexpr double leadSeconds = 0.00025, lengthSeconds = 0.00225, fadeSeconds = 0.000125;
constexpr int fftSize = 256;
constexpr int noisiestHarmonic = 8;
// The stretch after an onset whose skirt is taken off: the response and its first reflections.
constexpr double skirtSourceSeconds = 0.012;

std::vector<double> taperOf (int length, int fade)
{
    std::vector<double> taper ((size_t) length, 1.0);
    fade = std::min (fade, length / 2);
    for (int k = 0; k < fade; ++k)
        taper[(size_t) k] = taper[(size_t) (length - 1 - k)] = 0.5 - 0.5 * std::cos (pi * (k + 0.5) / fade);
    return taper;
}

// A response flat up to the band's edges carries the sweep's own skirt (see sweepKernel) into the
// harmonics' windows and the noise's: about 1 % for a head without a pinna's losses at the band's
// edges. It is predicted from what follows a chirp's onset (its reflections within `longest`
// samples included) through the kernel ahead of its peak, and taken off those windows.
class SkirtAhead
{
public:
    SkirtAhead (const SweepKernel& kernel, int ahead, int longest) : longest (longest)
    {
        // At u ahead: the sum over j of stretch[j] kernel[peak - u - j], a convolution of the two
        // reversed; the transform long enough that nothing wraps.
        size = (int) juce::nextPowerOfTwo (std::max (kernel.peak + 1, ahead) + longest);
        std::vector<std::complex<double>> reversed ((size_t) size);
        for (int d = 0; d <= kernel.peak && d < (int) kernel.samples.size(); ++d)
            reversed[(size_t) d] = kernel.samples[(size_t) (kernel.peak - d)];
        fft.fwd (kernelSpectrum, reversed);
        stretch.resize ((size_t) size);
    }

    // Both ears at once, as the real and imaginary parts of one transform.
    void predict (const ChirpSound& s, int first)
    {
        span = std::min ({ longest, (int) s.left.size() - first, (int) s.right.size() - first });
        std::fill (stretch.begin(), stretch.end(), std::complex<double> {});
        for (int j = 0; j < span; ++j)
            stretch[(size_t) (span - 1 - j)] = { s.left[(size_t) (first + j)], s.right[(size_t) (first + j)] };
        fft.fwd (spectrum, stretch);
        for (size_t k = 0; k < spectrum.size(); ++k)
            spectrum[k] *= kernelSpectrum[k];
        fft.inv (skirt, spectrum);
    }

    // The skirt `u` samples (1 or more) ahead of `first` at one ear.
    double at (int ear, int u) const
    {
        const auto& v = skirt[(size_t) (u + span - 1)];
        return ear == 0 ? v.real() : v.imag();
    }

private:
    int longest = 0, size = 0, span = 0;
    Eigen::FFT<double> fft;
    std::vector<std::complex<double>> kernelSpectrum, stretch, spectrum, skirt;
};
} // namespace

SweepKernel sweepKernel (double rate)
{
    SweepKernel kernel;
    const int sweepLength = (int) std::floor (ChirpModel::chirpLength / ChirpModel::modelRate * rate);
    const int filterLength = ChirpModel::resampledLength (rate);
    if (sweepLength <= 0 || filterLength <= 0)
        return kernel;
    const auto filter = ChirpModel::resampleInverseFilter (ChirpModel::inverseFilter48k(), rate);

    // The recording holds the sweep as played, in continuous time, at the card's rate.
    const int size = (int) juce::nextPowerOfTwo (sweepLength + filterLength);
    std::vector<double> sweep ((size_t) size, 0.0), inverse ((size_t) size, 0.0);
    for (int i = 0; i < sweepLength; ++i)
        sweep[(size_t) i] = ChirpModel::chirpAt (i / rate);
    std::copy (filter.begin(), filter.begin() + filterLength, inverse.begin());

    Eigen::FFT<double> fft;
    std::vector<std::complex<double>> a, b;
    fft.fwd (a, sweep);
    fft.fwd (b, inverse);
    const double binHz = rate / size;
    double gain = 0.0;
    int counted = 0;
    for (size_t k = 0; k < a.size(); ++k)
    {
        a[k] *= b[k];
        if (k * binHz >= 1000.0 && k * binHz <= 10000.0)
        {
            gain += std::abs (a[k]);
            ++counted;
        }
    }
    if (! (gain > 0.0))
        return kernel;
    for (auto& v : a)
        v *= counted / gain;
    fft.inv (kernel.samples, a);
    kernel.samples.resize ((size_t) (sweepLength + filterLength - 1));
    kernel.peak = (int) (std::max_element (kernel.samples.begin(), kernel.samples.end(), [] (double x, double y) { return std::abs (x) < std::abs (y); })
                         - kernel.samples.begin());
    return kernel;
}

double stretchBeforeOnsetSeconds()
{
    return ChirpModel::harmonicAdvanceSeconds (noisiestHarmonic) + leadSeconds + lengthSeconds + 0.0005;
}

int harmonicsBeforeOnset (double rate)
{
    return (int) std::lround ((ChirpModel::harmonicAdvanceSeconds (noisiestHarmonic) + leadSeconds) * rate);
}

HarmonicDistortion estimateHarmonicDistortion (const std::vector<ChirpSound>& sounds, double rate)
{
    HarmonicDistortion result;
    if (! (rate > 0.0))
        return result;
    constexpr int K = HarmonicDistortion::highestHarmonic;
    const int lead = (int) std::lround (leadSeconds * rate), fade = std::max (1, (int) std::lround (fadeSeconds * rate));
    auto advance = [&] (int k) { return (int) std::lround (ChirpModel::harmonicAdvanceSeconds (k) * rate); };

    // Per harmonic k: its window's length and taper; the linear response's window starts at -lead,
    // harmonic k's at -advance (k) - lead, the noise's before all harmonics.
    std::array<std::vector<double>, K + 1> tapers;
    for (int k = 2; k <= K; ++k)
        tapers[(size_t) k] = taperOf (std::min ({ fftSize, (int) std::lround (lengthSeconds * rate), advance (k) - advance (k - 1) }), fade);
    const int noiseStart = -harmonicsBeforeOnset (rate) - (int) tapers[2].size();
    const int linearEnd = -lead + (int) tapers[2].size();

    // Harmonic k covers k times the sweep's band, up to the sweep's top and short of Nyquist.
    const double binHz = rate / fftSize;
    const int high = (int) std::floor (std::min (ChirpModel::endHz(), 0.45 * rate) / binHz);
    auto lowBin = [&] (int k) { return (int) std::ceil (1.1 * k * ChirpModel::startHz() / binHz); };

    // Per chirp, both ears, for each harmonic k: the power in its band of the linear response,
    // the harmonic's response and the noise, each through harmonic k's window.
    enum Part { linearPart, harmonicPart, noisePart };
    struct ChirpPowers
    {
        std::array<std::array<double, 3>, K + 1> bands {};
    };
    std::vector<ChirpPowers> chirps;
    chirps.reserve (sounds.size());

    SkirtAhead skirt (sweepKernel (rate), lead - noiseStart, (int) std::lround (skirtSourceSeconds * rate));

    Eigen::FFT<double> fft;
    std::vector<double> frame ((size_t) fftSize);
    std::vector<std::complex<double>> spectrum;
    for (const auto& s : sounds)
    {
        const int n = (int) std::min (s.left.size(), s.right.size());
        if (s.onset + noiseStart < 0 || s.onset + linearEnd > n)
            continue;
        const int first = s.onset - lead;
        skirt.predict (s, first);
        ChirpPowers c;
        for (int k = 2; k <= K; ++k)
        {
            const auto& taper = tapers[(size_t) k];
            const int starts[3] = { -lead, -advance (k) - lead, noiseStart };
            for (int part = linearPart; part <= noisePart; ++part)
                for (int e = 0; e < 2; ++e)
                {
                    const auto* ear = e == 0 ? &s.left : &s.right;
                    std::fill (frame.begin(), frame.end(), 0.0);
                    const int from = s.onset + starts[part];
                    for (int j = 0; j < (int) taper.size(); ++j)
                        frame[(size_t) j] = taper[(size_t) j] * ((*ear)[(size_t) (from + j)] - (part == linearPart ? 0.0 : skirt.at (e, first - from - j)));
                    fft.fwd (spectrum, frame);
                    for (int b = lowBin (k); b <= high; ++b)
                        c.bands[(size_t) k][(size_t) part] += std::norm (spectrum[(size_t) b]);
                }
        }
        chirps.push_back (c);
    }
    if (chirps.empty())
        return result;

    // A chirp whose onset was taken at the wrong place holds the direct sound in a harmonic's
    // window: it stands far above the others and is left out.
    std::vector<double> ratios;
    for (const auto& c : chirps)
    {
        double harmonics = 0.0;
        for (int k = 2; k <= K; ++k)
            harmonics += c.bands[(size_t) k][harmonicPart];
        const double linear = c.bands[2][linearPart];
        ratios.push_back (linear > 0.0 ? harmonics / linear : 1.0);
    }
    auto sorted = ratios;
    std::nth_element (sorted.begin(), sorted.begin() + (long) sorted.size() / 2, sorted.end());
    const double outlier = 10.0 * sorted[sorted.size() / 2];

    std::array<std::array<double, 3>, K + 1> total {};
    for (size_t i = 0; i < chirps.size(); ++i)
    {
        if (ratios[i] > outlier)
            continue;
        for (int k = 2; k <= K; ++k)
            for (int part = linearPart; part <= noisePart; ++part)
                total[(size_t) k][(size_t) part] += chirps[i].bands[(size_t) k][(size_t) part];
        ++result.chirpsUsed;
    }

    double sum = 0.0;
    for (int k = 2; k <= K; ++k)
    {
        const auto& t = total[(size_t) k];
        const double harmonic = t[harmonicPart] - t[noisePart], linear = t[linearPart] - t[noisePart];
        const double ratio = linear > 0.0 ? std::max (0.0, harmonic / linear) : 0.0;
        result.harmonicPercent[(size_t) k] = 100.0 * std::sqrt (ratio);
        sum += ratio;
    }
    result.percent = 100.0 * std::sqrt (sum);
    result.measured = true;
    return result;
}

std::string highDistortionWarning (double percent)
{
    char text[32];
    std::snprintf (text, sizeof text, "%.0f", percent);
    return std::string ("The loudspeaker distorts the sound (") + text
           + " % harmonic distortion): turn the loudspeaker down until it sounds clean, and keep it at that volume.";
}
} // namespace ormalix::hrtf
