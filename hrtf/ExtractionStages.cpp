#include "ExtractionStages.h"

#include "ArrivingFile.h"
#include "ChirpTrain.h"
#include "Coverage.h"
#include "DirectionMerge.h"
#include "FullSphere.h"
#include "HarmonicDistortion.h"
#include "HeadingCheck.h"
#include "LogClock.h"
#include "LowFrequencyExtension.h"
#include "Median.h"
#include "OrientationLogReader.h"
#include "Parallel.h"
#include "ReflectionFreeTime.h"
#include "SystemResponse.h"
#include "audio/ChirpModel.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace ormalix::hrtf
{
namespace
{
constexpr double outputRate = 48000.0;
constexpr int minimumTaps = 256;
constexpr double binSeconds = 0.001;
// The stretch kept around each direct sound: before it the harmonics' responses and then the
// noise (the onset is sought up to 2 ms early), after it the first reflections of a small room.
const double beforeSeconds = stretchBeforeOnsetSeconds() + 0.0025;
constexpr double afterSeconds = 0.016;
constexpr double leadSeconds = 0.0005, fadeSeconds = 0.00025;
// The system response is held still in the hand; its chirps are averaged, so a modest SNR will do.
constexpr double systemMinSnrDb = 10.0;

// A reader of a recording; of a WAV still being unpacked, one that waits for what it reads.
std::unique_ptr<juce::AudioFormatReader> readerFor (const juce::File& file, const std::shared_ptr<ArrivingFile>& arriving)
{
    if (arriving != nullptr)
    {
        auto stream = ArrivingFile::open (arriving);
        return std::unique_ptr<juce::AudioFormatReader> (stream != nullptr ? juce::WavAudioFormat().createReaderFor (stream.release(), true)
                                                                           : nullptr);
    }
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}

std::unique_ptr<juce::AudioFormatReader> openRecording (ExtractionState& state, const juce::File& file, const std::string& what,
                                                        const std::shared_ptr<ArrivingFile>& arriving = nullptr)
{
    const auto name = "the " + what + " " + file.getFullPathName().toStdString();
    if (! file.existsAsFile())
    {
        state.fail (name + " does not exist");
        return {};
    }
    auto reader = readerFor (file, arriving);
    if (reader == nullptr)
        state.fail (name + " is not a readable WAV file");
    else if (reader->numChannels != 2)
        state.fail ("the " + what + " has " + std::to_string (reader->numChannels) + " channels; it needs 2 (left and right ear)");
    else if (! (reader->sampleRate > 0.0))
        state.fail ("the " + what + " has no sample rate");
    else
        return reader;
    return {};
}

// Every chirp's direct sound in one recording, its progress mapped onto [from, from + span).
bool findChirps (ExtractionState& state, juce::AudioFormatReader& reader, const juce::File& file,
                 const std::shared_ptr<ArrivingFile>& arriving, double from, double span,
                 const char* stage, const char* what, FoundChirps& found)
{
    auto progress = [&] (double f) { return state.report (from + span * f, stage); };
    const double rate = reader.sampleRate;
    const ChirpDeconvolver deconvolver (rate);
    const int binSize = std::max (1, (int) std::llround (binSeconds * rate));

    // A second reader of the same file lets the deconvolution's later half run beside the first.
    auto second = readerFor (file, arriving);
    if (second != nullptr && (second->lengthInSamples != reader.lengthInSamples || second->numChannels != reader.numChannels))
        second.reset();
    const auto envelope = deconvolver.envelope (reader, binSize, [&] (double f) { return progress (0.85 * f); }, second.get());
    second.reset();
    // A recording still being unpacked has been read to its end: whether all of it was there.
    if (! envelope.empty() && arriving != nullptr && ! arriving->waitUntilFinished())
    {
        std::string error ("cannot unpack ");
        error.append (file.getFileName().toStdString()).append (" (the ").append (what).append (") from the archive");
        return state.fail (error);
    }
    if (envelope.empty())
        return false;   // stopped
    const auto train = findChirpTrain (envelope, (double) binSize / rate);
    if (! train.error.empty())
        return state.fail (train.error + " (" + what + ")");
    found.periodSeconds = train.periodSeconds;

    const auto bins = alignToTrain (train.bins, train.periodSeconds * rate / binSize);
    const int before = (int) std::llround (beforeSeconds * rate), after = (int) std::llround (afterSeconds * rate);
    const int searchBack = (int) std::llround (0.0015 * rate), margin = (int) std::llround (0.002 * rate);
    for (size_t i = 0; i < bins.size(); ++i)
    {
        const juce::int64 start = bins[i] * binSize - before;
        ChirpSound s;
        deconvolver.segment (reader, start, before + binSize + after, s.left, s.right);
        s.onset = earlierOnset (s.left, s.right, searchBack, before - margin, before + binSize + margin);
        found.timesSeconds.push_back ((double) (start + s.onset - (deconvolver.filterLength() - 1)) / rate);
        found.sounds.push_back (std::move (s));
        if (i % 64 == 0 && ! progress (0.85 + 0.15 * (double) i / (double) bins.size()))
            return false;
    }
    return true;
}

std::vector<float> resampled (const std::vector<float>& x, double fromRate, int taps)
{
    if (fromRate == outputRate)
        return x;
    std::vector<float> in (x);
    in.resize (in.size() + 8, 0.0f);
    std::vector<float> out ((size_t) taps, 0.0f);
    juce::LagrangeInterpolator interpolator;
    const int produce = std::min (taps, (int) std::floor ((double) x.size() * outputRate / fromRate));
    interpolator.process (fromRate / outputRate, in.data(), out.data(), produce, (int) in.size(), 0);
    return out;
}
} // namespace

std::vector<juce::int64> alignToTrain (const std::vector<juce::int64>& train, double periodBins)
{
    auto bins = train;
    for (size_t i = 0; i < bins.size(); ++i)
    {
        std::vector<double> predicted;
        for (size_t j = i >= 8 ? i - 8 : 0; j < std::min (bins.size(), i + 9); ++j)
            if (j != i)
            {
                const double slots = std::round ((double) (train[i] - train[j]) / periodBins);
                predicted.push_back ((double) train[j] + slots * periodBins);
            }
        if (predicted.size() >= 4)
        {
            const double expected = medianOf (predicted);
            if (std::abs ((double) train[i] - expected) > 2.0)
                bins[i] = (juce::int64) std::llround (expected);
        }
    }
    return bins;
}

LeftOutReason chirpVerdict (const ChirpCircumstances& c, const ExtractionInputs& limits)
{
    if (c.timeSeconds - c.leadSeconds < 0.0 || c.timeSeconds + c.chirpSeconds > c.recordingSeconds)
        return LeftOutReason::cutByRecordingEnds;
    if (c.timeSeconds > c.logSeconds)
        return LeftOutReason::afterLogEnd;
    if (c.turnSpeedDegPerSec > limits.maxTurnSpeedDegPerSec)
        return LeftOutReason::turnedTooFast;
    if (c.snrDb < limits.minSnrDb)
        return LeftOutReason::poorSnr;
    return LeftOutReason::none;
}

std::string noChirpUsedError (const std::vector<ChirpRecord>& chirps)
{
    const auto count = [&] (LeftOutReason reason)
    { return std::to_string (std::count_if (chirps.begin(), chirps.end(), [reason] (const ChirpRecord& c) { return c.reason == reason; })); };
    return "none of the " + std::to_string (chirps.size()) + " chirps could be used: "
           + count (LeftOutReason::poorSnr) + " with a poor signal-to-noise ratio, "
           + count (LeftOutReason::turnedTooFast) + " taken while the head turned too fast";
}

bool openRecordings (ExtractionState& state)
{
    state.measurement = openRecording (state, state.inputs.measurementWav, "measurement recording", state.inputs.measurementArriving);
    if (state.measurement == nullptr)
        return false;
    state.systemResponse = openRecording (state, state.inputs.systemResponseWav, "system-response recording");
    return state.systemResponse != nullptr;
}

bool readHeadTrajectory (ExtractionState& state)
{
    if (! state.report (0.0, "Reading the orientation log"))
        return false;
    const auto log = readOrientationLog (state.inputs.orientationLog);
    if (! log.ok)
        return state.fail (log.error);
    if (log.cutLine > 0)
        state.warn ("The orientation log's last line (line " + std::to_string (log.cutLine)
                    + ") was cut off, as by an interrupted copy; the log was used up to the line before it.");
    auto build = HeadTrajectory::fromLog (log.samples, state.inputs.calibration);
    if (! build.trajectory.has_value())
        return state.fail (build.error);
    state.trajectory = std::move (build.trajectory);
    for (auto& w : build.warnings)
        state.warn (w);

    const double logSeconds = state.trajectory->durationSeconds(), recordingSeconds = state.recordingSeconds();
    if (logSeconds < recordingSeconds - 1.0)
        return state.fail ("the orientation log covers " + std::to_string (std::lround (logSeconds)) + " s of the "
                           + std::to_string (std::lround (recordingSeconds)) + " s recording");
    return true;
}

bool findMeasurementChirps (ExtractionState& state)
{
    if (! findChirps (state, *state.measurement, state.inputs.measurementWav, state.inputs.measurementArriving, 0.05, 0.75, "Finding the chirps", "measurement recording", state.measured))
        return false;
    state.result.periodSeconds = state.measured.periodSeconds;
    // On the head the far ear hears its direct sound, and its reflections, later than the near
    // one: each ear's window runs from its own onset. (In the hand the two are as one.)
    for (auto& s : state.measured.sounds)
        findEarOnsets (s, state.rate());
    return true;
}

bool findSystemResponseChirps (ExtractionState& state)
{
    return findChirps (state, *state.systemResponse, state.inputs.systemResponseWav, nullptr, 0.80, 0.08, "Reading the system response", "system-response recording",
                       state.reference);
}

bool chooseWindow (ExtractionState& state)
{
    const double rate = state.rate();
    const auto& sounds = state.measured.sounds;
    std::vector<ChirpSound> sample;
    const size_t stride = std::max<size_t> (1, sounds.size() / 400);
    // A chirp cut by the recording's ends is no response at all: one such in the sample can pass
    // for a reflection or distortion.
    const double chirpSeconds = audio::ChirpModel::chirpLength / audio::ChirpModel::modelRate;
    for (size_t i = 0; i < sounds.size(); i += stride)
        if (const double t = state.measured.timesSeconds[i]; t - leadSeconds >= 0.0 && t + chirpSeconds <= state.recordingSeconds())
            sample.push_back (sounds[i]);
    // A reflection in either recording ends the window: the equalisation is cut by it too.
    const auto search = reflectionSearchAt (rate);
    const auto inMeasurement = findReflectionFreeTime (sample, search, rate);
    const auto inSystemResponse = findReflectionFreeTime (state.reference.sounds, search, rate);
    const int free = std::min (inMeasurement.samples, inSystemResponse.samples);
    const int arrival = std::min (inMeasurement.arrival, inSystemResponse.arrival);
    if ((inMeasurement.found || inSystemResponse.found) && arrival < shortReflectionFreeSeconds * rate)
        state.warn (shortReflectionWarning (1000.0 * arrival / rate));

    const auto distortion = estimateHarmonicDistortion (sample, rate);
    if (distortion.measured)
    {
        state.result.setup.distortionPercent = distortion.percent;
        if (distortion.percent > highDistortionPercent)
            state.warn (highDistortionWarning (distortion.percent));
    }

    auto& w = state.window;
    w.lead = (int) std::llround (leadSeconds * rate);
    w.fade = std::max (2, (int) std::llround (fadeSeconds * rate));
    w.length = w.lead + free;
    // Room for the later ear's own window (see cutHrir).
    w.taps = std::max (minimumTaps, w.length + (int) std::ceil (earOnsetSpreadSeconds * rate));
    state.result.windowMs = 1000.0 * w.length / rate;
    state.result.setup.reflectionFreeMs = 1000.0 * arrival / rate;
    return true;
}

bool equaliseBySystemResponse (ExtractionState& state)
{
    if (! state.report (0.9, "Cutting the impulse responses"))
        return false;
    const auto& w = state.window;
    const auto system = measureSystemResponse (state.reference.sounds, w.lead, w.length, w.fade, w.taps, state.rate(), systemMinSnrDb);
    if (system.chirps == 0)
        return state.fail ("the system-response recording has no chirp clear enough of noise");
    state.result.setup.capsuleOffsetUs = system.capsuleOffsetUs;
    state.equalisation = Equalisation::fromSystemResponse (system.left, system.right, w.length, w.taps);
    return true;
}

bool hearChirps (ExtractionState& state)
{
    const auto& w = state.window;
    const double chirpSeconds = audio::ChirpModel::chirpLength / audio::ChirpModel::modelRate;
    const auto& sounds = state.measured.sounds;
    // Each chirp on its own, side by side; kept in the recording's order.
    std::vector<std::optional<KeptChirp>> kept (sounds.size());
    inParallel (sounds.size(), [&] (size_t i)
    {
        const double t = state.measured.timesSeconds[i];
        auto cut = cutHrir (sounds[i], w.lead, w.length, w.fade, w.taps, harmonicsBeforeOnset (state.rate()));
        if (cut.snrDb < state.inputs.minSnrDb || t - leadSeconds < 0.0 || t + chirpSeconds > state.recordingSeconds())
            return;
        state.equalisation->apply (cut.left, cut.right);
        const double itd = interauralTimeDifference (cut.left, cut.right, state.rate());
        kept[i] = KeptChirp { i, std::move (cut), itd };
    });
    for (auto& k : kept)
        if (k)
        {
            state.timings.onsetSeconds.push_back (state.measured.timesSeconds[k->record]);
            state.timings.itdSeconds.push_back (k->itdSeconds);
            state.heard.push_back (std::move (*k));
        }
    return true;
}

// A heading error from this size up is said to the user.
constexpr double noticeableHeadingDeg = 2.0;

std::string headingWarning (double headingDeg)
{
    return "At the start you faced " + std::to_string (std::lround (std::abs (headingDeg))) + " degrees to the "
           + (headingDeg > 0.0 ? "left" : "right")
           + " of the loudspeaker, not straight at it; every direction has been corrected for it.";
}

bool findSetupFromSound (ExtractionState& state)
{
    const auto& trajectory = *state.trajectory;
    const auto& timings = state.timings;
    auto& a = state.alignment;
    auto& result = state.result;
    const double period = state.measured.periodSeconds;

    // The log's start roughly (a late log whole seconds off), the tracker's tilt, the heading and
    // the head's place; then the log's clock closely with all of them in place, and the heading
    // once more, since under a steady turn it had taken up what of the clock was left.
    findLogOffset (trajectory, timings, a);
    tiltFromGravity (trajectory, a);
    auto refusal = fitHeadingAndRoll (trajectory, timings, a);
    // The head's path moves each direction a little: the heading once more with it.
    if (refusal.empty() && fitHeadOffset (trajectory, timings, period, a))
        refusal = fitHeadingAndRoll (trajectory, timings, a);
    const auto clock = fitLogClock (trajectory, timings, a);
    if (clock.offsetKnown())
        result.setup.logOffsetMs = a.logOffsetMs = clock.offsetMs;
    if (clock.driftKnown())
        result.setup.logDriftPpm = a.logDriftPpm = clock.driftPpm;
    if ((clock.offsetKnown() || clock.driftKnown()) && refusal.empty())
        refusal = fitHeadingAndRoll (trajectory, timings, a);
    result.setup.logClockUnknown = clock.unknownWhy();

    if (! refusal.empty())
    {
        result.headingRefused = true;
        result.headingRefusal = refusal;
        state.warn ("the heading was not checked against the sound (" + refusal
                    + "); the directions rest on the tracker alone and may be turned about the vertical");
        // Without the sound's front the head's path could not be fitted; the log's clock needs no
        // front and stays.
        const auto timed = a;
        a = HeadAlignment {};
        a.logOffsetMs = timed.logOffsetMs;
        a.logDriftPpm = timed.logDriftPpm;
        tiltFromGravity (trajectory, a);
        result.setup.trackerTiltDeg = TrackerTiltDeg { a.trackerPitchDeg, a.trackerRollDeg };
        return true;
    }

    // Every heading the sound finds is applied: even a small one holds what of the log's lateness
    // the sound could not time, which a turning chair makes a turn. Only one a person would
    // notice is said.
    result.headingCorrectionDeg = a.headingDeg;
    if (std::abs (a.headingDeg) >= noticeableHeadingDeg)
        state.warn (headingWarning (a.headingDeg));
    result.setup.trackerTiltDeg = TrackerTiltDeg { a.trackerPitchDeg, a.trackerRollDeg };
    result.setup.headOffsetCm = a.headOffsetCm;
    return true;
}

bool cutChirps (ExtractionState& state)
{
    const auto& trajectory = *state.trajectory;
    const auto& w = state.window;
    const auto& a = state.alignment;
    auto& chirps = state.result.chirps;
    ChirpCircumstances c;
    c.leadSeconds = leadSeconds;
    c.chirpSeconds = audio::ChirpModel::chirpLength / audio::ChirpModel::modelRate;
    c.recordingSeconds = state.recordingSeconds();
    c.logSeconds = trajectory.durationSeconds();

    size_t next = 0;
    for (size_t i = 0; i < state.measured.sounds.size(); ++i)
    {
        ChirpRecord record;
        record.timeSeconds = state.measured.timesSeconds[i];
        const double logSeconds = a.logSecondsAt (record.timeSeconds);
        const auto seen = a.loudspeakerAt (trajectory, record.timeSeconds);
        const auto direction = headframe::directionOf (seen.direction);
        record.azimuthDeg = direction.azimuthDeg;
        record.elevationDeg = direction.elevationDeg;

        const bool heard = next < state.heard.size() && state.heard[next].record == i;
        record.snrDb = heard ? state.heard[next].cut.snrDb : cutHrir (state.measured.sounds[i], w.lead, w.length, w.fade, w.taps, harmonicsBeforeOnset (state.rate())).snrDb;
        // The log reaches as far as its own clock says: a chirp whose log time lies past its last
        // line or before its first is outside it.
        c.timeSeconds = record.timeSeconds;
        c.logSeconds = logSeconds >= 0.0 ? trajectory.durationSeconds() - logSeconds + record.timeSeconds : -1.0;
        c.turnSpeedDegPerSec = trajectory.turnSpeedAt (logSeconds);
        c.snrDb = record.snrDb;
        record.reason = chirpVerdict (c, state.inputs);
        if (record.reason == LeftOutReason::none && heard)
        {
            record.used = true;
            // The level as from the loudspeaker's distance at the start (the direct sound goes as 1/r).
            auto& cut = state.heard[next].cut;
            const float gain = (float) (seen.distanceM / a.loudspeakerDistanceM);
            for (auto* ear : { &cut.left, &cut.right })
                for (auto& x : *ear)
                    x *= gain;
            state.kept.push_back ({ chirps.size(), std::move (cut), state.heard[next].itdSeconds });
        }
        else if (record.reason == LeftOutReason::none)
        {
            record.reason = LeftOutReason::poorSnr;
        }
        next += heard ? 1 : 0;
        chirps.push_back (std::move (record));
    }
    state.heard.clear();
    state.heard.shrink_to_fit();
    state.measured.sounds.clear();
    state.measured.sounds.shrink_to_fit();

    if (state.kept.empty())
        return state.fail (noChirpUsedError (chirps));
    return true;
}

bool resampleHrirs (ExtractionState& state)
{
    state.hrirs.reserve (state.kept.size());
    for (auto& k : state.kept)
    {
        const auto& record = state.result.chirps[k.record];
        Hrir h;
        h.azimuthDeg = record.azimuthDeg;
        h.elevationDeg = record.elevationDeg;
        h.snrDb = record.snrDb;
        h.left = resampled (k.cut.left, state.rate(), state.window.taps);
        h.right = resampled (k.cut.right, state.rate(), state.window.taps);
        state.hrirs.push_back (std::move (h));
    }
    state.kept.clear();
    state.kept.shrink_to_fit();
    return true;
}

bool combineDirections (ExtractionState& state)
{
    if (! state.report (0.97, "Combining directions"))
        return false;
    auto& result = state.result;
    std::vector<double> snrs;
    for (const auto& h : state.hrirs)
        snrs.push_back (h.snrDb);
    result.medianSnrDb = medianOf (snrs);
    result.set.sampleRate = outputRate;
    result.set.hrirs = combineNearbyDirections (std::move (state.hrirs));
    state.hrirs.clear();

    std::vector<headframe::Direction> directions;
    directions.reserve (result.set.hrirs.size());
    for (const auto& h : result.set.hrirs)
        directions.push_back ({ h.azimuthDeg, h.elevationDeg });
    result.coveragePercent = coveragePercent (directions);
    result.sphereCoveragePercent = sphereCoveragePercent (directions);
    return true;
}

bool extendLowFrequencyBand (ExtractionState& state)
{
    const double freeSeconds = (double) (state.window.length - state.window.lead) / state.rate();
    extendLowFrequencies (state.result.set.hrirs, state.result.set.sampleRate, lowFrequencyCrossoverHz (freeSeconds));
    return true;
}
} // namespace ormalix::hrtf

namespace ormalix::hrtf
{
bool fitWholeSphere (ExtractionState& state)
{
    if (! state.inputs.fitSphere)
        return true;
    if (! state.report (0.98, "Fitting the whole sphere"))
        return false;
    state.result.sphere = fitFullSphere (state.result.set);
    return true;
}
} // namespace ormalix::hrtf
