#include "FullSphere.h"

#include "FractionalDelay.h"
#include "MinimumPhase.h"
#include "Parallel.h"
#include "RealFft.h"
#include "SphereGrid.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <optional>

namespace ormalix::hrtf
{
namespace
{
// Below the response's peak by this much a bin's level is held: a notch's exact depth is noise.
constexpr double magnitudeFloor = 1.0e-4;

// The delays are what the ITD is heard from: measured where it is, flat to half this and faded
// out by it. Taken over the whole band, the pinnae's high-frequency timing pulls them off the
// low band's by some 15 us.
constexpr double delayBandHz = 3000.0;

// At least twice the taps, so that the minimum-phase rebuild does not alias; the smallest such
// even length of factors 2, 3 and 5 (FFTW's fast ones) rather than the next power of two, since
// the fit's matrix work grows with the count of bins.
int fftLengthFor (int taps)
{
    for (int n = std::max (2, 2 * taps);; n += 2)
    {
        int rest = n;
        for (int factor : { 2, 3, 5 })
            while (rest % factor == 0)
                rest /= factor;
        if (rest == 1)
            return n;
    }
}

using Spectrum = std::vector<std::complex<double>>;

// Bins 0 to n / 2 of `x` padded (or cut) to n.
Spectrum spectrumOf (const std::vector<float>& x, int n)
{
    return RealFft::ofLength (n).spectrumOf (x.data(), x.size());
}

// The first `taps` samples of the signal whose bins 0 to n / 2 are `spectrum`.
std::vector<float> signalOf (const std::complex<double>* spectrum, int n, int taps)
{
    const auto x = RealFft::ofLength (n).signalOf (spectrum);
    return std::vector<float> (x.begin(), x.begin() + std::min (taps, n));
}

std::vector<double> magnitudeOf (const Spectrum& spectrum)
{
    std::vector<double> magnitude (spectrum.size());
    for (size_t k = 0; k < magnitude.size(); ++k)
        magnitude[k] = std::sqrt (std::norm (spectrum[k]));
    return magnitude;
}

std::vector<float> minimumPhaseResponse (const std::vector<double>& magnitude, int n, int taps)
{
    Spectrum spectrum ((size_t) n / 2 + 1);
    minimumPhaseHalfSpectrum (magnitude.data(), n, spectrum.data());
    return signalOf (spectrum.data(), n, taps);
}

// The first `taps` samples of the minimum-phase response of a log magnitude on bins 0 to n / 2,
// through this thread's own buffers.
std::vector<float> minimumPhaseResponseOfLog (const double* logMagnitude, int n, int taps)
{
    const auto& fft = RealFft::ofLength (n);
    thread_local RealFft::Spectrum spectrum;
    thread_local RealFft::Samples signal;
    thread_local int length = 0;
    if (length != n)
    {
        spectrum = fft.spectrum();
        signal = fft.samples();
        length = n;
    }
    minimumPhaseHalfSpectrumOfLog (logMagnitude, n, spectrum.get());
    fft.inverse (spectrum.get(), signal.get());
    std::vector<float> x ((size_t) std::min (taps, n));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (signal[i] / n);
    return x;
}

// Below `hz` only, a raised cosine over the octave up to it; `taps` samples of it.
std::vector<float> lowPassed (Spectrum spectrum, int n, int taps, double rate, double hz)
{
    for (int k = 0; k <= n / 2; ++k)
    {
        const double f = k * rate / n;
        const double w = f <= hz / 2 ? 1.0 : f >= hz ? 0.0 : 0.5 + 0.5 * std::cos (3.14159265358979323846 * (f - hz / 2) / (hz / 2));
        spectrum[(size_t) k] *= w;
    }
    return signalOf (spectrum.data(), n, taps);
}

// One ear's delay behind its minimum-phase version, from its spectrum at n (its magnitude given).
double excessDelayOf (const Spectrum& spectrum, const std::vector<double>& magnitude, int n, int taps, double rate)
{
    const auto minimum = minimumPhaseResponse (magnitude, n, taps);
    return lagInSamples (lowPassed (spectrumOf (minimum, n), n, taps, rate, delayBandHz),
                         lowPassed (spectrum, n, taps, rate, delayBandHz), taps / 2);
}

// How a rigid sphere delays the sound at one ear (0 left, on +y), in units of its radius over
// the speed of sound: the straight path's shortening on the lit side, around the sphere in its
// shadow.
double sphereDelayShape (const headframe::Direction& d, int ear)
{
    const double cosine = headframe::vectorOf (d).y() * (ear == 0 ? 1.0 : -1.0);
    const double angle = std::acos (std::clamp (cosine, -1.0, 1.0));
    return cosine > 0.0 ? -cosine : angle - 0.5 * 3.14159265358979323846;
}

std::vector<double> logOf (std::vector<double> magnitude)
{
    const double floor = std::max (1.0e-12, magnitudeFloor * *std::max_element (magnitude.begin(), magnitude.end()));
    for (auto& m : magnitude)
        m = std::log (std::max (m, floor));
    return magnitude;
}
} // namespace

HrirSet SphereHrirSet::delayed() const
{
    HrirSet out;
    out.sampleRate = set.sampleRate;
    out.hrirs = set.hrirs;
    for (size_t i = 0; i < out.hrirs.size() && i < delaySamples.size(); ++i)
    {
        out.hrirs[i].left = shiftedBy (out.hrirs[i].left, delaySamples[i][0]);
        out.hrirs[i].right = shiftedBy (out.hrirs[i].right, delaySamples[i][1]);
    }
    return out;
}

std::array<double, 2> excessDelaySamples (const Hrir& hrir, double rate)
{
    const int taps = (int) hrir.left.size(), n = fftLengthFor (taps);
    std::array<double, 2> delays {};
    for (int ear = 0; ear < 2; ++ear)
    {
        const auto spectrum = spectrumOf (ear == 0 ? hrir.left : hrir.right, n);
        delays[(size_t) ear] = excessDelayOf (spectrum, magnitudeOf (spectrum), n, taps, rate);
    }
    return delays;
}

FullSphereSet fitFullSphere (const HrirSet& measured, const FullSphereOptions& options)
{
    return fitAtDirections (measured, sphereGrid (options.gridStepDeg), options);
}

FullSphereSet fitAtDirections (const HrirSet& measured, const std::vector<headframe::Direction>& grid,
                               const FullSphereOptions& options)
{
    FullSphereSet out;
    out.set.sampleRate = measured.sampleRate;
    if (measured.hrirs.empty())
        return out;

    int taps = 0;
    for (const auto& h : measured.hrirs)
        taps = std::max ({ taps, (int) h.left.size(), (int) h.right.size() });
    const int n = fftLengthFor (taps), bins = n / 2 + 1;
    const auto m = (Eigen::Index) measured.hrirs.size();

    std::vector<headframe::Direction> directions;
    for (const auto& h : measured.hrirs)
        directions.push_back ({ h.azimuthDeg, h.elevationDeg });
    Eigen::MatrixXd logMagnitudes (m, 2 * bins), delays (m, 2);
    auto measureSpectra = [&]
    {
        inParallel ((size_t) m, [&] (size_t index)
        {
            const auto i = (Eigen::Index) index;
            const auto& h = measured.hrirs[index];
            for (int ear = 0; ear < 2; ++ear)
            {
                // Padded to the longest response, as the set is fitted at one length.
                auto x = ear == 0 ? h.left : h.right;
                x.resize ((size_t) taps, 0.0f);
                const auto spectrum = spectrumOf (x, n);
                const auto magnitude = magnitudeOf (spectrum);
                const auto lm = logOf (magnitude);
                for (int k = 0; k < bins; ++k)
                    logMagnitudes (i, ear * bins + k) = lm[(size_t) k];
                delays (i, ear) = excessDelayOf (spectrum, magnitude, n, taps, measured.sampleRate);
            }
        });
    };

    // The fits' factorisations and the distances need the directions only: worked out beside the
    // measured spectra, so that their serial parts leave no core idle.
    std::optional<SphereFit> magnitudeFit, delayFit;
    std::vector<double> distances;
    inParallel (3, [&] (size_t task)
    {
        if (task == 0)
            measureSpectra();
        else if (task == 1)
        {
            magnitudeFit.emplace (directions, std::vector<double> {}, SphereFitOptions { supportedOrder (directions.size(), options.maxOrder), options.regularisation });
            delayFit.emplace (directions, std::vector<double> {}, SphereFitOptions { std::min (options.delayOrder, magnitudeFit->order()), options.delayRegularisation });
        }
        else
            distances = measuredDistanceDeg (grid, directions);
    }, 1);

    // A grid direction with a measured one in its own cell stands for it: 0.
    out.measuredDistanceDeg = distances;
    for (auto& d : out.measuredDistanceDeg)
        d = d < 0.5 * options.gridStepDeg ? 0.0 : d;
    out.order = magnitudeFit->order();
    RowMajorMatrix fittedMagnitudes = magnitudeFit->evaluate (logMagnitudes, grid);
    fadeSpectralDetail (fittedMagnitudes, logMagnitudes.colwise().mean(), bins, distances, options.detailFade);
    // A rigid sphere's delays first (their cusp behind each ear is more than a low order can
    // follow), the rest fitted smooth.
    Eigen::Matrix<double, Eigen::Dynamic, 2> sphereModel (m, 2);
    Eigen::MatrixXd residual = delays;
    std::array<Eigen::Vector2d, 2> model;
    for (int ear = 0; ear < 2; ++ear)
    {
        for (Eigen::Index i = 0; i < m; ++i)
            sphereModel.row (i) << 1.0, sphereDelayShape (directions[(size_t) i], ear);
        model[(size_t) ear] = sphereModel.colPivHouseholderQr().solve (delays.col (ear));
        residual.col (ear) -= sphereModel * model[(size_t) ear];
    }
    Eigen::MatrixXd fittedDelays = delayFit->evaluate (residual, grid);
    for (size_t g = 0; g < grid.size(); ++g)
        for (int ear = 0; ear < 2; ++ear)
            fittedDelays ((Eigen::Index) g, ear) += model[(size_t) ear] (0) + model[(size_t) ear] (1) * sphereDelayShape (grid[g], ear);

    out.set.hrirs.resize (grid.size());
    out.delaySamples.resize (grid.size());
    inParallel (grid.size(), [&] (size_t g)
    {
        auto& h = out.set.hrirs[g];
        h.azimuthDeg = grid[g].azimuthDeg;
        h.elevationDeg = grid[g].elevationDeg;
        h.left = minimumPhaseResponseOfLog (fittedMagnitudes.row ((Eigen::Index) g).data(), n, taps);
        h.right = minimumPhaseResponseOfLog (fittedMagnitudes.row ((Eigen::Index) g).data() + bins, n, taps);
        out.delaySamples[g] = { std::max (0.0, fittedDelays ((Eigen::Index) g, 0)),
                                std::max (0.0, fittedDelays ((Eigen::Index) g, 1)) };
    });
    return out;
}
} // namespace ormalix::hrtf
