// The simulators: a whole 15-minute simulate-measurement beside the 900 s it simulates, and the
// simulated card's render of one 2048-frame block through the KEMAR head beside the room alone
// and the block's real-time budget (2048 / 48000 s = 42.7 ms).
#include <benchmark/benchmark.h>

#include "tools/sim/HeadMotion.h"
#include "tools/sim/MeasurementSimulation.h"
#include "tools/sim/SimulatedRoom.h"

#include <chrono>

namespace
{
constexpr int blockFrames = 2048;
// Computed in double, 1000 * 2048 / 48000 = 42.67 ms, and reported as a counter beside each
// block's time.
constexpr double blockBudgetMs = 1000.0 * blockFrames / 48000.0;

void BM_SimulateMeasurement_15Minutes (benchmark::State& state)
{
    // A fixed folder in the temporary directory, deleted before every run so each simulation
    // starts empty, and once more after the last.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ormalix-bench-measurement");
    for (auto _ : state)
    {
        folder.deleteRecursively();
        // Manual timing covers only the simulation call; the deletion before it stays out of the
        // figure.
        const auto start = std::chrono::steady_clock::now();
        const auto result = ormalix::sim::simulateMeasurement (folder, {});
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        if (! result.ok)
            state.SkipWithError (result.error.c_str());
    }
    folder.deleteRecursively();
    // A reference counter only, set to the length of time that is simulated, for reading beside
    // the measured seconds.
    state.counters["simulated_s"] = 900.0;
}

ormalix::sim::SimulatedRoomSettings headRoom()
{
    ormalix::sim::SimulatedRoomSettings s;
    juce::String error;
    // HRIRs from the default SOFA file; with colouring on, the measurement motion and a
    // loudspeaker placed ahead of that motion at 0, this is the head case.
    s.hrirs = ormalix::sim::SofaHrirSet::load (ormalix::sim::SofaHrirSet::defaultFile(), error);
    s.colouring = true;
    s.motion = ormalix::sim::motions::measurement();
    s.loudspeaker = ormalix::sim::loudspeakerAhead (s.motion, 0.0);
    return s;
}

void renderBlocks (benchmark::State& state, const ormalix::sim::SimulatedRoomSettings& settings)
{
    // Built once, outside the loop, so construction and the HRIR setup are not part of any block's
    // time.
    ormalix::sim::SimulatedRoom room (settings, 48000.0);
    std::vector<float> left (blockFrames), right (blockFrames);
    for (auto _ : state)
    {
        room.render (left.data(), right.data(), blockFrames);
        benchmark::DoNotOptimize (left.data());
    }
    // The real-time budget goes into the report so that each block's time can be read against it.
    state.counters["budget_ms"] = blockBudgetMs;
}

void BM_CardRenderBlock_KemarHead (benchmark::State& state) { renderBlocks (state, headRoom()); }

// Peer: the same room without a head.
void BM_CardRenderBlock_RoomOnly (benchmark::State& state) { renderBlocks (state, {}); }
} // namespace

// Each repetition is a single whole simulation timed by SetIterationTime, three in all, reported
// in seconds.
BENCHMARK (BM_SimulateMeasurement_15Minutes)->UseManualTime()->Iterations (1)->Repetitions (3)->Unit (benchmark::kSecond);
// Five repetitions with only their aggregates reported, so the figures are mean, median and spread
// rather than five separate rows.
BENCHMARK (BM_CardRenderBlock_KemarHead)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_CardRenderBlock_RoomOnly)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
