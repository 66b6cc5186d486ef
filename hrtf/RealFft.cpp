/*
 * Implements RealFft on FFTW. One instance per length is planned under a global planner lock and
 * cached for the program's life. Buffers come from fftw_malloc, zero-filled. spectrumOf and
 * signalOf reuse one thread_local scratch pair, which is reallocated when the length changes.
 * forward and inverse run the cached plans on caller-given arrays through FFTW's new-array execute
 * functions.
 */
#include "RealFft.h"

#include <fftw3.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <new>

namespace ormalix::hrtf
{
namespace
{
// FFTW's planner is not thread-safe.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

fftw_complex* asFftw (RealFft::Complex* p) { return reinterpret_cast<fftw_complex*> (p); }

// One thread's aligned buffers, for the length last used.
struct Scratch
{
    int n = 0;
    RealFft::Samples time;
    RealFft::Spectrum bins;
};

Scratch& scratchFor (const RealFft& fft)
{
    thread_local Scratch scratch;
    // Alternating lengths on one thread reallocate each time. The buffers' contents are
    // overwritten by the next call on this thread.
    if (scratch.n != fft.length())
    {
        scratch.time = fft.samples();
        scratch.bins = fft.spectrum();
        scratch.n = fft.length();
    }
    return scratch;
}

template <typename T>
T* allocated (size_t count)
{
    auto* p = static_cast<T*> (fftw_malloc (sizeof (T) * count));
    if (p == nullptr)
        throw std::bad_alloc();
    // Zero-filled so that new buffers never hold stale values; a null allocation throws bad_alloc
    // instead.
    std::fill (p, p + count, T {});
    return p;
}
} // namespace

const RealFft& RealFft::ofLength (int length)
{
    // Never freed: a plan may be in use by a thread still running at exit.
    static std::mutex lock;
    // Entries are never erased, and map nodes do not move on insertion, so returned references
    // stay valid.
    static auto* plans = new std::map<int, std::unique_ptr<RealFft>>();
    std::lock_guard<std::mutex> guard (lock);
    // operator[] inserts an empty pointer for a new length. It is filled under the same lock, so
    // each length is planned only once.
    auto& plan = (*plans)[length];
    if (plan == nullptr)
        plan = std::make_unique<RealFft> (length);
    return *plan;
}

void RealFft::Free::operator() (void* p) const { fftw_free (p); }

RealFft::RealFft (int length) : n (length)
{
    // FFTW_ESTIMATE: the same plan, so the same numbers, on every run.
    auto in = samples();
    auto out = spectrum();
    std::lock_guard<std::mutex> lock (plannerLock());
    forwardPlan = fftw_plan_dft_r2c_1d (n, in.get(), asFftw (out.get()), FFTW_ESTIMATE);
    inversePlan = fftw_plan_dft_c2r_1d (n, asFftw (out.get()), in.get(), FFTW_ESTIMATE);
    if (forwardPlan == nullptr || inversePlan == nullptr)
        throw std::bad_alloc();
}

RealFft::~RealFft()
{
    std::lock_guard<std::mutex> lock (plannerLock());
    if (forwardPlan != nullptr)
        fftw_destroy_plan (static_cast<fftw_plan> (forwardPlan));
    if (inversePlan != nullptr)
        fftw_destroy_plan (static_cast<fftw_plan> (inversePlan));
}

RealFft::Samples RealFft::samples() const { return Samples (allocated<double> ((size_t) n)); }

RealFft::Spectrum RealFft::spectrum() const { return Spectrum (allocated<Complex> ((size_t) bins())); }

void RealFft::forward (const double* in, Complex* out) const
{
    // FFTW's execute function takes a non-const input pointer, hence the cast.
    fftw_execute_dft_r2c (static_cast<fftw_plan> (forwardPlan), const_cast<double*> (in), asFftw (out));
}

void RealFft::inverse (Complex* in, double* out) const
{
    // FFTW's complex-to-real transform may overwrite `in`.
    fftw_execute_dft_c2r (static_cast<fftw_plan> (inversePlan), asFftw (in), out);
}

std::vector<RealFft::Complex> RealFft::spectrumOf (const float* x, size_t count) const
{
    auto& s = scratchFor (*this);
    // Extra samples are cut and missing ones zeroed: with n 8 and 5 samples, the last three are
    // zeros.
    const auto used = std::min (count, (size_t) n);
    std::copy_n (x, used, s.time.get());
    std::fill (s.time.get() + used, s.time.get() + n, 0.0);
    forward (s.time.get(), s.bins.get());
    return std::vector<Complex> (s.bins.get(), s.bins.get() + bins());
}

std::vector<double> RealFft::signalOf (const Complex* spectrum) const
{
    auto& s = scratchFor (*this);
    std::copy_n (spectrum, bins(), s.bins.get());
    inverse (s.bins.get(), s.time.get());
    std::vector<double> x (s.time.get(), s.time.get() + n);
    for (auto& v : x)
        v /= n;
    return x;
}
} // namespace ormalix::hrtf
