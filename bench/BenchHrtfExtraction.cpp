// The whole extraction of a simulated 15-minute KEMAR measurement beside one plain decoding pass
// over the same WAV with the framework's reader, and `sox FILE.wav -n` run in the same process;
// the extraction from the archive (as the tool and step 6 take it) beside
// `unzip -p ARCHIVE OrmalixMeasurement.wav | sox -t wav - -n` (the goal: at most 1.5 times it);
// and the wizard's step-6 computation beside the extraction tool on the same files. The
// extraction with the full-sphere fit beside the same without it (the goal: at most 1.5 times),
// and the fit alone on the measured directions of one extraction.
// The extractions also report their peak resident memory (the limit is 400 MB).
#include "archive/StoreZipThread.h"
#include "hrtf/FullSphere.h"
#include "hrtf/HrtfExtraction.h"
#include "hrtf/SofaWriter.h"
#include "hrtf/MeasurementFiles.h"
#include "tools/sim/MeasurementSimulation.h"
#include "wizard/HrtfComputation.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <fstream>

using namespace ormalix;

namespace
{
long peakResidentKiB()
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind ("VmHWM:", 0) == 0)
            return std::strtol (line.c_str() + 6, nullptr, 10);
    return -1;
}

// Starts the peak over from what is resident now.
void resetPeakResident()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}

// A simulated 15-minute KEMAR measurement (the real-measurement motion, the default noise and
// reverb), made once per run.
struct Measurement
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ormalix-bench-hrtf");
    sim::MeasurementSimulationResult files;
    juce::File archive = folder.getChildFile ("OrmalixMeasurement.zip");
    juce::String archiveError;

    Measurement()
    {
        folder.deleteRecursively();
        files = sim::simulateMeasurement (folder, {});
        std::atomic<double> packed { 0.0 };
        archiveError = files.ok ? buildArchive ({ files.measurementWav, files.orientationLog, files.systemResponseWav, archive }, packed)
                                : juce::String (files.error);
    }

    ~Measurement() { folder.deleteRecursively(); }
};

const Measurement& measurement()
{
    static const Measurement m;
    return m;
}

void BM_ExtractHrtf15Minutes (benchmark::State& state)
{
    const auto& m = measurement();
    if (! m.files.ok)
    {
        state.SkipWithError (m.files.error.c_str());
        return;
    }
    long peak = 0;
    for (auto _ : state)
    {
        resetPeakResident();
        const auto result = hrtf::extractHrtf ({ m.files.measurementWav, m.files.orientationLog, m.files.systemResponseWav, std::nullopt });
        peak = peakResidentKiB();
        if (! result.ok)
            state.SkipWithError (result.error.c_str());
        state.counters["chirps"] = result.chirpsFound();
        state.counters["used"] = result.chirpsUsed();
        state.counters["directions"] = (double) result.set.hrirs.size();
    }
    state.counters["peak_MiB"] = (double) peak / 1024.0;
}
BENCHMARK (BM_ExtractHrtf15Minutes)->Unit (benchmark::kSecond)->Iterations (2)->UseRealTime()->MeasureProcessCPUTime();

// The same, the full sphere left out.
void BM_ExtractHrtf15MinutesWithoutSphere (benchmark::State& state)
{
    const auto& m = measurement();
    if (! m.files.ok)
    {
        state.SkipWithError (m.files.error.c_str());
        return;
    }
    for (auto _ : state)
    {
        hrtf::ExtractionInputs inputs { m.files.measurementWav, m.files.orientationLog, m.files.systemResponseWav, std::nullopt };
        inputs.fitSphere = false;
        if (const auto result = hrtf::extractHrtf (inputs); ! result.ok)
            state.SkipWithError (result.error.c_str());
    }
}
BENCHMARK (BM_ExtractHrtf15MinutesWithoutSphere)->Unit (benchmark::kSecond)->Iterations (2)->UseRealTime()->MeasureProcessCPUTime();

// The fit alone: the measured directions of the 15 minutes to the full-sphere grid; and writing
// it (the delays put back) as a SOFA file.
void BM_FitFullSphere15Minutes (benchmark::State& state)
{
    const auto& m = measurement();
    hrtf::ExtractionInputs inputs { m.files.measurementWav, m.files.orientationLog, m.files.systemResponseWav, std::nullopt };
    inputs.fitSphere = false;
    const auto extraction = m.files.ok ? hrtf::extractHrtf (inputs) : hrtf::ExtractionResult {};
    if (! extraction.ok)
    {
        state.SkipWithError ("no extraction");
        return;
    }
    const auto file = m.folder.getChildFile ("sphere.sofa");
    for (auto _ : state)
    {
        const auto sphere = hrtf::fitFullSphere (extraction.set);
        state.counters["measured"] = (double) extraction.set.hrirs.size();
        state.counters["grid"] = (double) sphere.set.hrirs.size();
        state.counters["order"] = sphere.order;
        state.PauseTiming();
        file.deleteFile();
        const auto started = juce::Time::getMillisecondCounterHiRes();
        if (hrtf::writeSphereSofa (sphere, file, 48000.0, false).isNotEmpty())
            state.SkipWithError ("cannot write");
        state.counters["write_s"] = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        state.ResumeTiming();
    }
}
BENCHMARK (BM_FitFullSphere15Minutes)->Unit (benchmark::kSecond)->Iterations (3)->UseRealTime()->MeasureProcessCPUTime();

// From the archive as the tool takes it: unpacked, checked, extracted.
void BM_ExtractHrtfFromArchive15Minutes (benchmark::State& state)
{
    const auto& m = measurement();
    if (m.archiveError.isNotEmpty())
    {
        state.SkipWithError (m.archiveError.toRawUTF8());
        return;
    }
    long peak = 0;
    for (auto _ : state)
    {
        resetPeakResident();
        const auto files = hrtf::MeasurementFiles::fromArchive (m.archive);
        if (! files.ok())
        {
            state.SkipWithError (files.error().toRawUTF8());
            break;
        }
        const auto result = hrtf::extractHrtf (files.inputs());
        peak = peakResidentKiB();
        if (! result.ok)
            state.SkipWithError (result.error.c_str());
        state.counters["used"] = result.chirpsUsed();
    }
    state.counters["peak_MiB"] = (double) peak / 1024.0;
}
BENCHMARK (BM_ExtractHrtfFromArchive15Minutes)->Unit (benchmark::kSecond)->Iterations (2)->UseRealTime()->MeasureProcessCPUTime();

// Its peer: the recording unpacked and decoded by sox, in a pipe.
void BM_UnzipSoxMeasurementWav (benchmark::State& state)
{
    const auto& m = measurement();
    const auto command = "unzip -p '" + m.archive.getFullPathName().toStdString() + "' OrmalixMeasurement.wav | sox -t wav - -n";
    for (auto _ : state)
        if (std::system (command.c_str()) != 0)
            state.SkipWithError ("unzip or sox is not installed");
}
BENCHMARK (BM_UnzipSoxMeasurementWav)->Unit (benchmark::kSecond)->Iterations (2)->UseRealTime();

// The peer: one decoding pass over the same WAV with the framework's reader, in blocks.
void BM_DecodeMeasurementWav (benchmark::State& state)
{
    const auto& m = measurement();
    for (auto _ : state)
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (m.files.measurementWav.createInputStream().release(), true));
        if (reader == nullptr)
        {
            state.SkipWithError ("the simulated measurement is not there");
            break;
        }
        juce::AudioBuffer<float> block (2, 1 << 16);
        double sum = 0.0;
        for (juce::int64 start = 0; start < reader->lengthInSamples; start += block.getNumSamples())
        {
            reader->read (&block, 0, block.getNumSamples(), start, true, true);
            sum += block.getSample (0, 0);
        }
        benchmark::DoNotOptimize (sum);
    }
}
BENCHMARK (BM_DecodeMeasurementWav)->Unit (benchmark::kSecond)->Iterations (2)->UseRealTime();

// The other peer: sox decoding the same file to nothing.
void BM_SoxDecodeMeasurementWav (benchmark::State& state)
{
    const auto& m = measurement();
    const auto command = "sox '" + m.files.measurementWav.getFullPathName().toStdString() + "' -n";
    for (auto _ : state)
        if (std::system (command.c_str()) != 0)
            state.SkipWithError ("sox is not installed");
}
BENCHMARK (BM_SoxDecodeMeasurementWav)->Unit (benchmark::kSecond)->Iterations (2)->UseRealTime();

// Step 6's computation as the wizard runs it (extraction, SOFA file, coverage map) beside the
// extraction tool on the same files, started as a user would start it.
void BM_Step6HrtfComputation15Minutes (benchmark::State& state)
{
    const auto& m = measurement();
    const auto out = juce::File::createTempFile ("ormalix-bench-step6");
    out.createDirectory();
    for (auto _ : state)
    {
        const auto outcome = HrtfComputation::compute ({ m.files.measurementWav, m.files.orientationLog, m.files.systemResponseWav, std::nullopt },
                                                       out, [] (double, const juce::String&) { return true; });
        if (! outcome.ok)
            state.SkipWithError (outcome.error.toRawUTF8());
        state.PauseTiming();
        out.deleteRecursively();
        out.createDirectory();
        state.ResumeTiming();
    }
    out.deleteRecursively();
}
BENCHMARK (BM_Step6HrtfComputation15Minutes)->Unit (benchmark::kSecond)->Iterations (2)->UseRealTime();

void BM_ExtractHrtfTool15Minutes (benchmark::State& state)
{
    const auto& m = measurement();
    const auto out = juce::File::createTempFile ("ormalix-bench-tool");
    out.createDirectory();
    const auto quoted = [] (const juce::File& f) { return "'" + f.getFullPathName().toStdString() + "'"; };
    const auto command = std::string (ORMALIX_BINARY_DIR) + "/ormalix-tool extract-hrtf --measurement " + quoted (m.files.measurementWav)
                         + " --log " + quoted (m.files.orientationLog) + " --system-response " + quoted (m.files.systemResponseWav)
                         + " -o " + quoted (out.getChildFile ("hrtf.sofa")) + " > /dev/null 2>&1";
    for (auto _ : state)
    {
        if (std::system (command.c_str()) != 0)
            state.SkipWithError ("ormalix-tool extract-hrtf failed (is the ormalix-tool target built?)");
        state.PauseTiming();
        out.getChildFile ("hrtf.sofa").deleteFile();
        state.ResumeTiming();
    }
    out.deleteRecursively();
}
BENCHMARK (BM_ExtractHrtfTool15Minutes)->Unit (benchmark::kSecond)->Iterations (2)->UseRealTime();
} // namespace
