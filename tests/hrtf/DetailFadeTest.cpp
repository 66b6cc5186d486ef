// Far from the measured directions only the spectrum's broad shape is kept: a notch that moves
// with elevation is not carried on into a cap, while a broad tilt is.
#include "hrtf/DetailFade.h"
#include "hrtf/FullSphere.h"
#include "hrtf/MinimumPhase.h"
#include "hrtf/SphereGrid.h"

#include <gtest/gtest.h>
#include <unsupported/Eigen/FFT>

#include <cmath>
#include <complex>

using namespace ormalix;
using headframe::Direction;

namespace
{
constexpr double pi = 3.14159265358979323846, rate = 48000.0;
constexpr int fftSize = 512, taps = 256;

// A broad tilt that grows with elevation everywhere, and a pinna-like notch whose frequency
// rises with elevation, at full depth up to the measured band's edge at 45 degrees and fading
// to nothing at the top.
double levelDb (double hz, double elevationDeg)
{
    double db = 6.0 * std::sin (elevationDeg * pi / 180.0) * hz / (rate / 2);
    if (hz > 0.0)
    {
        const double depth = elevationDeg <= 45.0 ? 1.0 : std::pow (std::cos ((elevationDeg - 45.0) / 45.0 * pi / 2.0), 2.0);
        const double octaves = std::log2 (hz / (7500.0 * std::pow (2.0, elevationDeg / 75.0)));
        db -= 15.0 * depth * std::exp (-octaves * octaves / (2.0 * 0.2 * 0.2));
    }
    return db;
}

std::vector<float> responseAt (double elevationDeg)
{
    std::vector<double> magnitude (fftSize / 2 + 1);
    for (size_t k = 0; k < magnitude.size(); ++k)
        magnitude[k] = std::pow (10.0, levelDb (k * rate / fftSize, elevationDeg) / 20.0);
    std::vector<std::complex<double>> impulse;
    Eigen::FFT<double> fft;
    fft.inv (impulse, hrtf::minimumPhaseSpectrum (magnitude, fftSize));
    std::vector<float> x (taps);
    for (int i = 0; i < taps; ++i)
        x[(size_t) i] = (float) impulse[(size_t) i].real();
    return x;
}

// Mean absolute error of `x` against levelDb from `fromHz` to `toHz`.
double errorDb (const std::vector<float>& x, double elevationDeg, double fromHz, double toHz)
{
    std::vector<double> padded (fftSize, 0.0);
    std::copy (x.begin(), x.end(), padded.begin());
    Eigen::FFT<double> fft;
    std::vector<std::complex<double>> s;
    fft.fwd (s, padded);
    double error = 0.0;
    int count = 0;
    for (int k = (int) std::ceil (fromHz * fftSize / rate); k <= (int) (toHz * fftSize / rate); ++k, ++count)
        error += std::abs (20.0 * std::log10 (std::abs (s[(size_t) k]) + 1e-12) - levelDb (k * rate / fftSize, elevationDeg));
    return error / count;
}
} // namespace

// The band from -45 to +45 degrees measured; the cap above scored against the truth. Each bin
// continued on its own deepens the notch it saw arriving at the edge; faded, the cap keeps the
// tilt and loses most of that notch, while near the band nothing changes.
TEST (DetailFade, CapKeepsTheBroadShapeAndNotTheEdgesNotch)
{
    hrtf::HrirSet measured;
    measured.sampleRate = rate;
    for (const auto& d : hrtf::sphereGrid (4.0))
        if (std::abs (d.elevationDeg) <= 45.0)
        {
            const auto x = responseAt (d.elevationDeg);
            measured.hrirs.push_back ({ d.azimuthDeg, d.elevationDeg, x, x, 30.0 });
        }
    const std::vector<Direction> targets { { 0.0, 40.0 }, { 120.0, 70.0 }, { -60.0, 80.0 }, { 0.0, 90.0 } };
    hrtf::FullSphereOptions plain;
    plain.detailFade.octaves = 0.0;
    const auto before = hrtf::fitAtDirections (measured, targets, plain).set.hrirs;
    const auto after = hrtf::fitAtDirections (measured, targets).set.hrirs;
    for (size_t i = 0; i < targets.size(); ++i)
    {
        const double el = targets[i].elevationDeg;
        const double was = errorDb (before[i].left, el, 300.0, 16000.0), is = errorDb (after[i].left, el, 300.0, 16000.0);
        SCOPED_TRACE ("elevation " + std::to_string (el) + ": " + std::to_string (was) + " dB before, " + std::to_string (is) + " after");
        if (el <= 45.0)
        {
            EXPECT_NEAR (is, was, 1e-6);
            EXPECT_LT (is, 0.3);
        }
        else
        {
            EXPECT_GT (was, 3.0);   // the fault: the notch carried on and deepened
            EXPECT_LT (is, 0.4 * was);
            // Below the notch's reach the tilt goes on as the truth's does.
            EXPECT_LT (errorDb (after[i].left, el, 300.0, 4000.0), 0.3);
        }
    }
}

// The stage alone: rows near a measurement are left whole, a flat spectrum far away stays flat,
// a narrow dip far away is filled in.
TEST (DetailFade, SmoothsOnlyFarRowsAndOnlyNarrowDetail)
{
    const int bins = 129;
    hrtf::RowMajorMatrix rows = hrtf::RowMajorMatrix::Constant (3, 2 * bins, 1.0);
    for (int r : { 0, 2 })
        rows.row (r).segment (bins + 80, 3).setConstant (-2.0);   // a dip in the right ear's spectrum
    const hrtf::RowMajorMatrix given = rows;
    hrtf::fadeSpectralDetail (rows, Eigen::RowVectorXd::Constant (2 * bins, 1.0), bins, { 5.0, 60.0, 60.0 }, {});
    EXPECT_EQ (rows.row (0), given.row (0));
    EXPECT_LT ((rows.row (1) - given.row (1)).cwiseAbs().maxCoeff(), 1e-12);
    EXPECT_GT (rows (2, bins + 81), 0.7);
    EXPECT_NEAR (rows (2, 81), 1.0, 1e-12);   // the left ear has no dip to lose
}
