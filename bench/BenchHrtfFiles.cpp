// The HRTF's outputs: the SOFA file written beside libmysofa loading the same file (the peer a
// renderer runs), the live coverage figure grown by one direction beside recounting the whole
// list every tick, and the report's pictures.
#include <benchmark/benchmark.h>

#include "hrtf/Coverage.h"
#include "hrtf/HrtfReport.h"
#include "hrtf/SofaWriter.h"
#include "hrtf/KemarSet.h"

#include <random>

namespace
{
using namespace ormalix;

// The KEMAR set is built once, at the first call, so no benchmark times its construction.
const hrtf::HrirSet& kemar()
{
    static const auto set = test::kemarSet();
    return set;
}

struct TempSofa
{
    // Each TempSofa owns a fresh temporary .sofa file, which is deleted when it goes out of scope.
    juce::File file = juce::File::createTempFile (".sofa");
    ~TempSofa() { file.deleteFile(); }
};

void BM_SofaWrite_Kemar (benchmark::State& state)
{
    TempSofa out;
    for (auto _ : state)
    {
        // Deleted first, so each iteration writes a new file rather than one over the last.
        out.file.deleteFile();
        if (hrtf::writeSofa (kemar(), out.file).isNotEmpty())
            state.SkipWithError ("write failed");
    }
}

void BM_SofaLoad_Libmysofa (benchmark::State& state)
{
    TempSofa out;
    // Written once, outside the loop, so only libmysofa's load is timed.
    hrtf::writeSofa (kemar(), out.file);
    for (auto _ : state)
    {
        int err = 0;
        auto* sofa = mysofa_load (out.file.getFullPathName().toRawUTF8(), &err);
        benchmark::DoNotOptimize (sofa);
        mysofa_free (sofa);
    }
}

// A 15-minute measurement gives a direction every 0.3 s: 3000 of them.
std::vector<headframe::Direction> measuredDirections()
{
    // The fixed seed gives the same 3000 directions in every run.
    std::mt19937 random (3);
    // Azimuth covers the full circle, while elevation runs only from 40 degrees below the horizon
    // to straight up.
    std::uniform_real_distribution<double> az (-180.0, 180.0), el (-40.0, 90.0);
    std::vector<headframe::Direction> d (3000);
    for (auto& x : d)
        x = { az (random), el (random) };
    return d;
}

void BM_CoverageAdd_OneDirection (benchmark::State& state)
{
    const auto directions = measuredDirections();
    hrtf::Coverage coverage;
    size_t i = 0;
    for (auto _ : state)
    {
        // The index wraps at 3000, so longer runs add the same directions again.
        coverage.add (directions[i++ % directions.size()]);
        // Reading the percentage every time makes the timed cost one add plus one read of the
        // figure.
        benchmark::DoNotOptimize (coverage.percent());
    }
}

void BM_CoveragePercent_WholeList (benchmark::State& state)
{
    const auto directions = measuredDirections();
    for (auto _ : state)
        benchmark::DoNotOptimize (hrtf::coveragePercent (directions));
}

void BM_ReportPictures_Kemar (benchmark::State& state)
{
    for (auto _ : state)
    {
        // All three report pictures are drawn per iteration from the same set; DoNotOptimize keeps
        // each result from being discarded.
        benchmark::DoNotOptimize (hrtf::drawCoverageMap (kemar()));
        benchmark::DoNotOptimize (hrtf::drawHorizontalPlane (kemar()));
        benchmark::DoNotOptimize (hrtf::drawInterauralTimeDifference (kemar()));
    }
}
} // namespace

// Each benchmark reports in the unit that suits its scale: milliseconds for files and pictures,
// microseconds for one coverage add.
BENCHMARK (BM_SofaWrite_Kemar)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SofaLoad_Libmysofa)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CoverageAdd_OneDirection)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_CoveragePercent_WholeList)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReportPictures_Kemar)->Unit (benchmark::kMillisecond);
