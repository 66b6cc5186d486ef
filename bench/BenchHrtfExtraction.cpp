// The whole extraction of a 15-minute measurement (a turning head, a chirp every 0.25 s) beside one
// plain decoding pass over the same WAV with the framework's reader, and `sox FILE.wav -n` run in
// the same process. The extraction also reports its peak resident memory.
#include "hrtf/HrtfExtraction.h"
#include "hrtf/HrtfFixtures.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

using namespace ormalix;
using namespace ormalix::test;

namespace
{
constexpr double measurementSeconds = 900.0;
constexpr double rate = 48000.0;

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

struct Measurement
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ormalix-bench-hrtf");
    juce::File wav = folder.getChildFile ("OrmalixMeasurement.wav");
    juce::File log = folder.getChildFile ("OrmalixMeasurement.csv");
    juce::File system = folder.getChildFile ("OrmalixCalibration.wav");

    Measurement()
    {
        folder.deleteRecursively();
        folder.createDirectory();
        const auto motion = turningHead (20.0, 30.0);
        log.replaceWithText (orientationLogText (motion, measurementSeconds + 1.0));

        ChirpTrainSpec bare;
        bare.chirps = 100;
        bare.ears = [] (int) { return simpleEars (60, 60, 1.0); };
        writeWav (system, renderChirpTrain (bare), rate);

        // Written ten seconds at a time, so that the fixture itself stays small.
        ChirpTrainSpec spec;
        const auto chirp = audio::ChirpModel::chirp48k();
        const auto total = (juce::int64) (measurementSeconds * rate);
        const int chunk = (int) (10.0 * rate);
        const int reflection = (int) (spec.reflectionDelay * rate);
        juce::WavAudioFormat format;
        std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (wav);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, 2, 16, {}, 0));
        stream.release();
        juce::AudioBuffer<float> buffer (2, chunk);
        juce::Random random (5);
        for (juce::int64 a = 0; a < total; a += chunk)
        {
            buffer.clear();
            // Every chirp that sounds in this chunk, the ones begun in the previous one too.
            const double from = (double) (a - 4000) / rate - spec.leadSilence;
            const juce::int64 firstChirp = std::max<juce::int64> (0, (juce::int64) std::floor (from / spec.periodSeconds));
            for (juce::int64 c = firstChirp; (spec.leadSilence + (double) c * spec.periodSeconds) * rate < (double) (a + chunk); ++c)
            {
                const double t = spec.leadSilence + (double) c * spec.periodSeconds;
                const auto s0 = (juce::int64) std::llround (t * rate);
                if ((double) s0 > (double) total - 0.5 * rate)
                    break;
                const auto ears = earsFacing (trueLoudspeaker (motion, t));
                for (int ch = 0; ch < 2; ++ch)
                {
                    const auto& ir = ch == 0 ? ears.left : ears.right;
                    for (size_t m = 0; m < ir.size(); ++m)
                        if (ir[m] != 0.0)
                            for (int pass = 0; pass < 2; ++pass)
                            {
                                const double g = ir[m] * (pass == 0 ? 1.0 : spec.reflectionGain);
                                const juce::int64 offset = s0 + (juce::int64) m + (pass == 0 ? 0 : reflection) - a;
                                for (size_t n = 0; n < chirp.size(); ++n)
                                    if (offset + (juce::int64) n >= 0 && offset + (juce::int64) n < chunk)
                                        buffer.addSample (ch, (int) (offset + (juce::int64) n), (float) (g * chirp[n]));
                            }
                }
            }
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < chunk; ++n)
                    buffer.addSample (ch, n, (random.nextFloat() - 0.5f) * 3.0e-4f);
            writer->writeFromAudioSampleBuffer (buffer, 0, (int) std::min<juce::int64> (chunk, total - a));
        }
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
    long peak = 0;
    for (auto _ : state)
    {
        resetPeakResident();
        const auto result = hrtf::extractHrtf ({ m.wav, m.log, m.system, std::nullopt });
        peak = peakResidentKiB();
        if (! result.ok)
            state.SkipWithError (result.error.c_str());
        state.counters["chirps"] = result.chirpsFound();
        state.counters["directions"] = (double) result.set.hrirs.size();
    }
    state.counters["peak_MiB"] = (double) peak / 1024.0;
}
BENCHMARK (BM_ExtractHrtf15Minutes)->Unit (benchmark::kSecond)->Iterations (2)->UseRealTime();

// The peer: one decoding pass over the same WAV with the framework's reader, in blocks.
void BM_DecodeMeasurementWav (benchmark::State& state)
{
    const auto& m = measurement();
    for (auto _ : state)
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (m.wav.createInputStream().release(), true));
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
    const auto command = "sox '" + m.wav.getFullPathName().toStdString() + "' -n";
    for (auto _ : state)
        if (std::system (command.c_str()) != 0)
            state.SkipWithError ("sox is not installed");
}
BENCHMARK (BM_SoxDecodeMeasurementWav)->Unit (benchmark::kSecond)->Iterations (2)->UseRealTime();
} // namespace
