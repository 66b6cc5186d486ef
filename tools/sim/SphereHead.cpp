#include "SphereHead.h"

#include "hrtf/SphereGrid.h"

#include <juce_core/juce_core.h>
#include <unsupported/Eigen/FFT>

#include <algorithm>
#include <cmath>
#include <complex>

namespace ormalix::sim
{
namespace
{
using Complex = std::complex<double>;
constexpr double pi = juce::MathConstants<double>::pi;

// Before the plane wave can reach the nearer ear: room for the band limit's ringing.
constexpr double leadSeconds = 0.0003;

// A second-order section's response at `omega` radians per sample.
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    Complex at (double omega) const
    {
        const Complex z1 = std::polar (1.0, -omega), z2 = z1 * z1;
        return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
    }
};

// The cookbook's peaking and high-shelf sections (one of the common formulations of them).
Biquad peaking (double hz, double q, double gainDb, double rate)
{
    const double A = std::pow (10.0, gainDb / 40.0), w = 2.0 * pi * hz / rate, alpha = std::sin (w) / (2.0 * q);
    const double a0 = 1.0 + alpha / A;
    return { (1.0 + alpha * A) / a0, -2.0 * std::cos (w) / a0, (1.0 - alpha * A) / a0, -2.0 * std::cos (w) / a0, (1.0 - alpha / A) / a0 };
}

Biquad highShelf (double hz, double gainDb, double rate)
{
    const double A = std::pow (10.0, gainDb / 40.0), w = 2.0 * pi * hz / rate, c = std::cos (w);
    const double alpha = std::sin (w) / 2.0 * std::sqrt (2.0);   // shelf slope 1
    const double r = 2.0 * std::sqrt (A) * alpha;
    const double a0 = (A + 1.0) - (A - 1.0) * c + r;
    return { A * ((A + 1.0) + (A - 1.0) * c + r) / a0, -2.0 * A * ((A - 1.0) + (A + 1.0) * c) / a0,
             A * ((A + 1.0) + (A - 1.0) * c - r) / a0, 2.0 * ((A - 1.0) - (A + 1.0) * c) / a0,
             ((A + 1.0) - (A - 1.0) * c - r) / a0 };
}

// Per frequency bin, the series' coefficients i / x^2 (2m+1) (-i)^m / h_m'(x) at x = ka, so that
// the pressure at angle g is their sum weighted by P_m (cos g). h_m is the outgoing spherical
// Hankel function j_m + i y_m, by upward recurrence (stable, since y_m dominates it).
std::vector<std::vector<Complex>> seriesCoefficients (int bins, double binHz, double radiusMetres, double speed)
{
    std::vector<std::vector<Complex>> coefficients ((size_t) bins);
    for (int k = 1; k < bins; ++k)
    {
        const double x = 2.0 * pi * k * binHz * radiusMetres / speed;
        const int terms = (int) std::ceil (x + 4.0 * std::cbrt (x) + 10.0);
        const Complex e = std::polar (1.0, x);
        Complex previous = e / x;                  // h_{-1}
        Complex current = Complex (0.0, -1.0) * e / x;   // h_0
        Complex minusIPower = 1.0;                 // (-i)^m
        auto& c = coefficients[(size_t) k];
        for (int m = 0; m < terms; ++m)
        {
            const Complex derivative = previous - (m + 1.0) / x * current;
            c.push_back (Complex (0.0, 1.0) / (x * x) * (2.0 * m + 1.0) * minusIPower / derivative);
            const Complex next = (2.0 * m + 1.0) / x * current - previous;
            previous = current;
            current = next;
            minusIPower *= Complex (0.0, -1.0);
        }
    }
    return coefficients;
}
} // namespace

SphereHead::SphereHead (SphereHeadModel model) : settings (model) {}

int SphereHead::defaultTaps (double rate)
{
    return (int) std::ceil (512.0 * rate / 44100.0);
}

double SphereHead::centreDelaySeconds() const
{
    return leadSeconds + settings.radiusCm * 0.01 / settings.speedOfSound;
}

Eigen::Vector3d SphereHead::earVector (int ear) const
{
    return headframe::vectorOf ({ ear == 0 ? settings.earAzimuthDeg : -settings.earAzimuthDeg, settings.earElevationDeg });
}

double SphereHead::notchHz (double elevationDeg)
{
    return 7500.0 * std::pow (2.0, std::clamp (elevationDeg, -75.0, 75.0) / 75.0);
}

std::shared_ptr<const SofaHrirSet> SphereHead::asSet (double rate, double stepDeg) const
{
    const auto directions = hrtf::sphereGrid (stepDeg);
    HrirTable table;
    table.sampleRate = rate;
    table.taps = defaultTaps (rate);
    for (auto& pair : hrirs (directions, rate, table.taps))
    {
        table.left.insert (table.left.end(), pair.left.begin(), pair.left.end());
        table.right.insert (table.right.end(), pair.right.begin(), pair.right.end());
    }
    return SofaHrirSet::fromTable (directions, std::move (table));
}

HrirPair SphereHead::hrir (const headframe::Direction& direction, double rate, int taps) const
{
    return hrirs ({ direction }, rate, taps).front();
}

std::vector<HrirPair> SphereHead::hrirs (const std::vector<headframe::Direction>& directions, double rate, int taps) const
{
    if (taps <= 0)
        taps = defaultTaps (rate);
    const int size = (int) juce::nextPowerOfTwo (std::max (1024, 2 * taps));
    const int bins = size / 2 + 1;
    const double binHz = rate / size;
    const auto coefficients = seriesCoefficients (bins, binHz, settings.radiusCm * 0.01, settings.speedOfSound);
    size_t terms = 0;
    for (const auto& c : coefficients)
        terms = std::max (terms, c.size());

    // Above 18 kHz the response is faded out towards Nyquist (a raised cosine), so that the band
    // limit rings briefly; the delay puts the plane wave at the centre centreDelaySeconds in.
    const double fadeFrom = std::min (18000.0, 0.8 * rate / 2.0), fadeTo = rate / 2.0;
    std::vector<Complex> common ((size_t) bins);
    for (int k = 0; k < bins; ++k)
    {
        const double hz = k * binHz;
        const double fade = hz <= fadeFrom ? 1.0 : hz >= fadeTo ? 0.0 : 0.5 + 0.5 * std::cos (pi * (hz - fadeFrom) / (fadeTo - fadeFrom));
        common[(size_t) k] = fade * std::polar (1.0, -2.0 * pi * hz * centreDelaySeconds());
    }

    Eigen::FFT<double> fft;
    std::vector<HrirPair> out;
    out.reserve (directions.size());
    std::vector<double> legendre (terms);
    std::vector<Complex> spectrum ((size_t) size);
    std::vector<double> impulse;
    for (const auto& d : directions)
    {
        const Eigen::Vector3d source = headframe::vectorOf (d);

        // Pinna cues, the same at both ears: the notch rises with elevation and fades above 45
        // degrees; sources behind lose a few dB at high frequencies.
        const double elevation = d.elevationDeg;
        const double fadeAbove = elevation <= 45.0 ? 1.0 : std::pow (std::cos ((elevation - 45.0) / 45.0 * pi / 2.0), 2.0);
        const auto notch = peaking (std::min (notchHz (elevation), 0.45 * rate), 3.0, -settings.notchDepthDb * fadeAbove, rate);
        const auto shelf = highShelf (std::min (4000.0, 0.4 * rate), settings.backShelfDb * (1.0 - source.x()) / 2.0, rate);

        HrirPair pair;
        for (int ear = 0; ear < 2; ++ear)
        {
            const double cosAngle = std::clamp (earVector (ear).dot (source), -1.0, 1.0);
            legendre[0] = 1.0;
            if (terms > 1)
                legendre[1] = cosAngle;
            for (size_t m = 1; m + 1 < terms; ++m)
                legendre[m + 1] = ((2.0 * (double) m + 1.0) * cosAngle * legendre[m] - (double) m * legendre[m - 1]) / ((double) m + 1.0);

            for (int k = 0; k < bins; ++k)
            {
                Complex pressure = 1.0;   // at 0 Hz the sphere is not there
                if (k > 0)
                {
                    pressure = 0.0;
                    const auto& c = coefficients[(size_t) k];
                    for (size_t m = 0; m < c.size(); ++m)
                        pressure += c[m] * legendre[m];
                }
                // The series is in the e^{-iwt} convention: its conjugate is the transfer function.
                const double omega = 2.0 * pi * k / size;
                spectrum[(size_t) k] = std::conj (pressure) * common[(size_t) k] * notch.at (omega) * shelf.at (omega);
            }
            for (int k = 1; k < size / 2; ++k)
                spectrum[(size_t) (size - k)] = std::conj (spectrum[(size_t) k]);
            spectrum[(size_t) (size / 2)] = spectrum[(size_t) (size / 2)].real();
            fft.inv (impulse, spectrum);
            auto& h = ear == 0 ? pair.left : pair.right;
            h.resize ((size_t) taps);
            for (int n = 0; n < taps; ++n)
                h[(size_t) n] = (float) impulse[(size_t) n];
        }
        out.push_back (std::move (pair));
    }
    return out;
}
} // namespace ormalix::sim
