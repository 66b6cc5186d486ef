/*
 * Wraps FFTW's single-precision complex transform. The constructor plans one forward and one
 * inverse transform of a single length under a process-wide lock, and forward and inverse then run
 * those plans on the caller's arrays through fftwf_execute_dft. buffer() allocates with
 * fftwf_malloc, so its alignment matches the scratch arrays the plans were made on, and zero-fills
 * the array. The plans are destroyed under the same lock.
 */
#include "ComplexFft.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>
#include <new>

namespace ormalix::hrtf
{
namespace
{
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

fftwf_complex* asFftw (const ComplexFft::Complex* p)
{
    // std::complex<float> and fftwf_complex have the same layout (real, then imaginary float), so
    // this only reinterprets the pointer; const_cast is there because FFTW's execute call takes
    // non-const input.
    return reinterpret_cast<fftwf_complex*> (const_cast<ComplexFft::Complex*> (p));
}
} // namespace

void ComplexFft::Free::operator() (Complex* p) const { fftwf_free (p); }

ComplexFft::ComplexFft (int length) : n (length)
{
    // Planned on scratch arrays of the same alignment as buffer() gives. FFTW_ESTIMATE: the same
    // plan, so the same numbers, on every run.
    const auto in = buffer(), out = buffer();
    std::lock_guard<std::mutex> lock (plannerLock());
    forwardPlan = fftwf_plan_dft_1d (n, asFftw (in.get()), asFftw (out.get()), FFTW_FORWARD, FFTW_ESTIMATE);
    inversePlan = fftwf_plan_dft_1d (n, asFftw (in.get()), asFftw (out.get()), FFTW_BACKWARD, FFTW_ESTIMATE);
    // FFTW returns null when it cannot make a plan; that is reported as an allocation failure.
    if (forwardPlan == nullptr || inversePlan == nullptr)
        throw std::bad_alloc();
}

ComplexFft::~ComplexFft()
{
    std::lock_guard<std::mutex> lock (plannerLock());
    if (forwardPlan != nullptr)
        fftwf_destroy_plan (static_cast<fftwf_plan> (forwardPlan));
    if (inversePlan != nullptr)
        fftwf_destroy_plan (static_cast<fftwf_plan> (inversePlan));
}

ComplexFft::Buffer ComplexFft::buffer() const
{
    auto* p = static_cast<Complex*> (fftwf_malloc (sizeof (Complex) * (size_t) n));
    if (p == nullptr)
        throw std::bad_alloc();
    std::fill (p, p + n, Complex (0.0f, 0.0f));
    return Buffer (p);
}

void ComplexFft::forward (const Complex* in, Complex* out) const
{
    fftwf_execute_dft (static_cast<fftwf_plan> (forwardPlan), asFftw (in), asFftw (out));
}

void ComplexFft::inverse (const Complex* in, Complex* out) const
{
    fftwf_execute_dft (static_cast<fftwf_plan> (inversePlan), asFftw (in), asFftw (out));
}
} // namespace ormalix::hrtf
