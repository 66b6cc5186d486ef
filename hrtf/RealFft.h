#pragma once

#include <complex>
#include <memory>
#include <vector>

namespace ormalix::hrtf
{
// A real-to-complex FFT of one length on FFTW in double precision, for the offline chain's many
// short transforms of real signals. One instance per length, planned once and shared by every
// thread (running a plan on new arrays is thread-safe); each caller brings its own buffers.
class RealFft
{
public:
    using Complex = std::complex<double>;

    // Planned on the first call for `length` (even), kept for the program's life.
    static const RealFft& ofLength (int length);

    explicit RealFft (int length);
    ~RealFft();
    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    int length() const { return n; }
    int bins() const { return n / 2 + 1; }

    // Aligned as the plans expect, zeroed: `length` samples or `bins` bins.
    struct Free { void operator() (void* p) const; };
    using Samples = std::unique_ptr<double[], Free>;
    using Spectrum = std::unique_ptr<Complex[], Free>;
    Samples samples() const;
    Spectrum spectrum() const;

    // Unnormalised both ways: inverse (forward (x)) is n x. `inverse` overwrites its input.
    void forward (const double* in, Complex* out) const;
    void inverse (Complex* in, double* out) const;

    // The same through this thread's own buffers: bins 0 to n / 2 of `count` samples (padded with
    // zeros or cut to n), and back, normalised (signalOf (spectrumOf (x)) is x padded).
    std::vector<Complex> spectrumOf (const float* x, size_t count) const;
    std::vector<double> signalOf (const Complex* bins) const;

private:
    int n = 0;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
};
} // namespace ormalix::hrtf
