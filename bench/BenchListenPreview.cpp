// The 12-second listening preview through the KEMAR set (goal: at most 0.5 s), opening the set
// included, beside its peer: the same sound through one fixed HRIR pair by direct convolution,
// the cost of a short FIR without any movement or cross-fade.
#include <benchmark/benchmark.h>

#include "listen/BinauralRenderer.h"
#include "listen/HrirLookup.h"
#include "listen/Preview.h"
#include "listen/PreviewPath.h"

namespace
{
using namespace ormalix::listen;

// Built on the first call and kept, so only the first timed iteration of whichever benchmark runs
// first pays for making the sound.
const std::vector<float>& sound()
{
    static const auto s = Preview::defaultSound();
    return s;
}

void BM_Preview_Kemar12s (benchmark::State& state)
{
    for (auto _ : state)
    {
        juce::String error;
        // std::nullopt renders without a comparison set; an empty result means rendering failed,
        // and error carries the reason into the report.
        auto out = Preview::render (kemarSofaFile(), sound(), std::nullopt, error);
        if (out.getNumSamples() == 0)
            state.SkipWithError (error.toRawUTF8());
        Preview::normalisePeak (out);
        // Passing the output's data to DoNotOptimize keeps render and normalisation from being
        // optimised away.
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
}

void BM_Preview_KemarWithComparison25s (benchmark::State& state)
{
    for (auto _ : state)
    {
        juce::String error;
        // The KEMAR set is passed again as its own comparison, so this run covers the longer
        // preview its name gives.
        auto out = Preview::render (kemarSofaFile(), sound(), kemarSofaFile(), error);
        Preview::normalisePeak (out);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
}

void BM_Peer_DirectFirFixedDirection12s (benchmark::State& state)
{
    juce::String error;
    // Opening the set and taking the single filter for direction (90, 0) happen once, outside the
    // timed loop.
    const auto set = HrirLookup::open (kemarSofaFile(), Preview::rateHz, error);
    std::vector<float> left ((size_t) set->taps()), right ((size_t) set->taps());
    set->filterFor (90.0, 0.0, left.data(), right.data());
    const auto& x = sound();
    std::vector<float> outLeft (x.size()), outRight (x.size());
    for (auto _ : state)
    {
        for (size_t n = 0; n < x.size(); ++n)
        {
            float l = 0.0f, r = 0.0f;
            // k0 keeps the sum within the filter's length: with 200 taps, n = 2 gives k0 = 0 and k
            // from 0 to 2, while n = 500 gives k0 = 301, so left[n - k] runs from 199 down to 0.
            const size_t k0 = n + 1 > left.size() ? n + 1 - left.size() : 0;
            for (size_t k = k0; k <= n; ++k)
            {
                l += left[n - k] * x[k];
                r += right[n - k] * x[k];
            }
            outLeft[n] = l;
            outRight[n] = r;
        }
        benchmark::DoNotOptimize (outLeft.data());
        benchmark::DoNotOptimize (outRight.data());
    }
}
} // namespace

BENCHMARK (BM_Preview_Kemar12s)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (BM_Preview_KemarWithComparison25s)->Unit (benchmark::kMillisecond)->MinTime (2.0);
// Two iterations only, since direct convolution costs one multiply-add per tap for every output
// sample and channel.
BENCHMARK (BM_Peer_DirectFirFixedDirection12s)->Unit (benchmark::kMillisecond)->Iterations (2);
