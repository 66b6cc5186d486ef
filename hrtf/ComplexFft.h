#pragma once

#include <complex>
#include <memory>

namespace ormalix::hrtf
{
// A complex FFT of one length on FFTW, planned once and run on any buffers from buffer().
// Planning goes through one lock (FFTW's planner is not thread-safe); running a plan on new
// arrays is, so one ComplexFft may serve several threads as long as each has its own buffers.
class ComplexFft
{
public:
    using Complex = std::complex<float>;

    explicit ComplexFft (int length);
    ~ComplexFft();
    ComplexFft (const ComplexFft&) = delete;
    ComplexFft& operator= (const ComplexFft&) = delete;

    int length() const { return n; }

    // Aligned as the plans expect; freed with the pointer.
    struct Free { void operator() (Complex* p) const; };
    using Buffer = std::unique_ptr<Complex[], Free>;
    Buffer buffer() const;

    // Unnormalised both ways: inverse (forward (x)) is n x. `in` and `out` are different buffers.
    void forward (const Complex* in, Complex* out) const;
    void inverse (const Complex* in, Complex* out) const;

private:
    int n = 0;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
};
} // namespace ormalix::hrtf
