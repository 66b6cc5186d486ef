#include "hrtf/MinimumPhase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace ormalix;

// A response with its zeros inside the unit circle is its own minimum-phase version; one with the
// same zeros reflected outside has the same magnitude and comes back as the first. Checked at
// the short lengths the sphere uses and the long ones of the equalisation.
TEST (MinimumPhase, RebuildsTheMinimumPhaseResponseOfAMagnitude)
{
    constexpr double pi = 3.14159265358979323846;
    using Complex = std::complex<double>;
    // (1 - 0.6 z^-1) (1 + 0.3 z^-1), zeros at 0.6 and -0.3; reversed, at 1 / 0.6 and -1 / 0.3.
    const std::vector<double> minimum { 1.0, -0.3, -0.18 }, maximum { -0.18, -0.3, 1.0 };
    for (const int n : { 64, 512, 8192 })
    {
        auto spectrumOf = [n] (const std::vector<double>& h, int k)
        {
            Complex s = 0.0;
            for (size_t i = 0; i < h.size(); ++i)
                s += h[i] * std::polar (1.0, -2.0 * pi * k * (double) i / n);
            return s;
        };
        for (const auto* h : { &minimum, &maximum })
        {
            std::vector<double> magnitude ((size_t) n / 2 + 1);
            for (int k = 0; k <= n / 2; ++k)
                magnitude[(size_t) k] = std::abs (spectrumOf (*h, k));
            const auto got = hrtf::minimumPhaseSpectrum (magnitude, n);
            ASSERT_EQ (got.size(), (size_t) n);
            double worst = 0.0;
            for (int k = 0; k < n; ++k)
                worst = std::max (worst, std::abs (got[(size_t) k] - spectrumOf (minimum, k)));
            EXPECT_LT (worst, 1e-6) << "length " << n << (h == &maximum ? ", from the maximum-phase one" : "");
        }
    }
}
