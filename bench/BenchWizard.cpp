// What the user waits for on the message thread: a step-4 click with no head tracker connected
// (the serial search of /dev) and the end of a 15-minute measurement (its log written out). And
// the 50 ms tick during a measurement, with the live coverage figure, beside the same tick
// without a measurement (no figure, no dots) and the figure's own work.
#include <benchmark/benchmark.h>

#include "audio/AudioGlobals.h"
#include "headtracker/TrackerGlobals.h"
#include "support/TempHome.h"
#include "support/WizardScreen.h"
#include "wizard/FileNaming.h"
#include "wizard/MainComponent.h"
#include "wizard/OrientationLog.h"
#include "wizard/WizardTexts.h"

#include <random>

namespace
{
void BM_Step4ClickWithoutTracker (benchmark::State& state)
{
    ormalix::test::TempHome home;
    MainComponent wizard;
    const ormalix::test::WizardScreen screen (wizard);
    for (auto _ : state)
        wizard.buttonClicked (&screen.stepButton4);
    state.counters["tracker_found"] = wizard.getBridge().connected ? 1 : 0;
}

void BM_LogOfA15MinuteMeasurement (benchmark::State& state)
{
    ormalix::test::TempHome home;
    imuData.setRandom();
    numImuData = 90001;   // 15 minutes at 100 lines a second, the newest left out
    for (auto _ : state)
    {
        const auto log = writeOrientationLog (documentsFolder());
        state.PauseTiming();
        log.deleteFile();
        state.ResumeTiming();
    }
    numImuData = 0;
}

// The head turning on: a small random step of the bridge's orientation before every tick.
struct TurningHead
{
    std::mt19937 rng { 5 };
    std::normal_distribution<float> step { 0.0f, 0.02f };
    Eigen::Quaternionf q { 1.0f, 0.0f, 0.0f, 0.0f };

    Eigen::Quaternionf next()
    {
        q = (q * Eigen::Quaternionf (1.0f, step (rng), step (rng), step (rng))).normalized();
        return q;
    }
};

void step4Tick (benchmark::State& state, bool measuring)
{
    ormalix::test::TempHome home;
    MainComponent wizard;   // its measurement's time starts now
    const ormalix::test::WizardScreen screen (wizard);
    wizard.buttonClicked (&screen.stepButton4);
    screen.measurementButton.setToggleState (measuring, juce::dontSendNotification);
    TurningHead head;
    for (auto _ : state)
    {
        wizard.getBridge().relativeQuat = head.next();
        wizard.timerCallback();
    }
    screen.measurementButton.setToggleState (false, juce::dontSendNotification);
    state.counters["coverage_percent"] = wizard.getLiveCoveragePercent();
}

void BM_Step4TickMeasuringWithCoverage (benchmark::State& state) { step4Tick (state, true); }
void BM_Step4TickNotMeasuring (benchmark::State& state) { step4Tick (state, false); }

// The figure's part of the tick on its own.
void BM_Step4LiveCoverageAlone (benchmark::State& state)
{
    ormalix::hrtf::Coverage coverage;
    juce::Label figure;
    TurningHead head;
    for (auto _ : state)
    {
        coverage.add (headframe::loudspeakerDirection (head.next()));
        figure.setText (WizardTexts::coverageFigure (coverage.percent()), juce::dontSendNotification);
    }
    state.counters["coverage_percent"] = coverage.percent();
}
} // namespace

BENCHMARK (BM_Step4ClickWithoutTracker)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (BM_LogOfA15MinuteMeasurement)->Unit (benchmark::kMillisecond)->Iterations (10);
// 18000 ticks: a whole 15-minute measurement.
BENCHMARK (BM_Step4TickMeasuringWithCoverage)->Unit (benchmark::kMicrosecond)->Iterations (18000);
BENCHMARK (BM_Step4TickNotMeasuring)->Unit (benchmark::kMicrosecond)->Iterations (18000);
BENCHMARK (BM_Step4LiveCoverageAlone)->Unit (benchmark::kMicrosecond)->Iterations (18000);
