/*
 * Designs the fractional-delay taps as a sinc centred at halfTaps + fraction, times a Kaiser
 * window of beta 8.6 normalised by I0(beta).
 */
#include "FractionalDelay.h"

#include <cmath>

namespace ormalix::sim
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// The modified Bessel function of order 0 by its series; converges quickly for the window's beta.
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k)
    {
        // Each term is the previous one times (x / 2k)^2, which gives (x/2)^(2k) / (k!)^2 without
        // factorials.
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < 1.0e-14 * sum)
            break;
    }
    return sum;
}
} // namespace

void FractionalDelay::design (double fraction, float* taps)
{
    constexpr double beta = 8.6;
    const double norm = besselI0 (beta);
    // A fraction of 0.25 centres the sinc at 24.25, so the peak lies between taps 24 and 25.
    const double centre = halfTaps + fraction;
    for (int j = 0; j < length; ++j)
    {
        const double x = j - centre;
        const double sinc = std::abs (x) < 1.0e-12 ? 1.0 : std::sin (pi * x) / (pi * x);
        const double u = x / (halfTaps + 1.0);
        // The window reaches zero at halfTaps + 1 from the centre, so the taps at its ends stay
        // small.
        const double window = std::abs (u) < 1.0 ? besselI0 (beta * std::sqrt (1.0 - u * u)) / norm : 0.0;
        taps[j] = (float) (sinc * window);
    }
}
} // namespace ormalix::sim
