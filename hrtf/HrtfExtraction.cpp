#include "HrtfExtraction.h"

#include "ChirpTrain.h"
#include "Coverage.h"
#include "DirectionMerge.h"
#include "Equalisation.h"
#include "HeadTrajectory.h"
#include "HeadingCheck.h"
#include "HrirWindow.h"
#include "Median.h"
#include "OrientationLogReader.h"
#include "ReflectionFreeTime.h"
#include "audio/ChirpModel.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace ormalix::hrtf
{
namespace
{
constexpr double outputRate = 48000.0;
constexpr int minimumTaps = 256;
constexpr double binSeconds = 0.001;
// The stretch kept around each direct sound: enough before it for the noise, after it for the
// first reflections of a small room.
constexpr double beforeSeconds = 0.010, afterSeconds = 0.016;
constexpr double leadSeconds = 0.0005, fadeSeconds = 0.00025;
// The system response is held still in the hand; its chirps are averaged, so a modest SNR will do.
constexpr double systemMinSnrDb = 10.0;
// A heading error below this is within what the fit can tell.
constexpr double headingToleranceDeg = 2.0;

struct Recording
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::string error;
};

Recording openRecording (juce::AudioFormatManager& formats, const juce::File& file, const std::string& what)
{
    Recording r;
    if (! file.existsAsFile())
    {
        r.error = "the " + what + " " + file.getFullPathName().toStdString() + " does not exist";
        return r;
    }
    r.reader.reset (formats.createReaderFor (file));
    if (r.reader == nullptr)
        r.error = "the " + what + " " + file.getFullPathName().toStdString() + " is not a readable WAV file";
    else if (r.reader->numChannels != 2)
        r.error = "the " + what + " has " + std::to_string (r.reader->numChannels) + " channels; it needs 2 (left and right ear)";
    else if (! (r.reader->sampleRate > 0.0))
        r.error = "the " + what + " has no sample rate";
    if (! r.error.empty())
        r.reader.reset();
    return r;
}

struct FoundChirps
{
    std::vector<ChirpSound> sounds;
    std::vector<double> times;        // start of the direct sound in the recording, seconds
    double periodSeconds = 0.0;
    std::string error;
};

FoundChirps findChirps (juce::AudioFormatReader& reader, const std::function<bool (double)>& progress)
{
    FoundChirps found;
    const double rate = reader.sampleRate;
    const ChirpDeconvolver deconvolver (rate);
    const int binSize = std::max (1, (int) std::llround (binSeconds * rate));

    const auto envelope = deconvolver.envelope (reader, binSize, [&] (double f) { return ! progress || progress (0.85 * f); });
    if (envelope.empty())
    {
        found.error = "stopped";
        return found;
    }
    const auto train = findChirpTrain (envelope, (double) binSize / rate);
    if (! train.error.empty())
    {
        found.error = train.error;
        return found;
    }
    found.periodSeconds = train.periodSeconds;

    // A chirp whose strongest bin is a reflection (the direct sound shadowed by the head) sits
    // off the train: its neighbours say where its direct sound is.
    auto bins = train.bins;
    const double periodBins = train.periodSeconds * rate / binSize;
    for (size_t i = 0; i < bins.size(); ++i)
    {
        std::vector<double> predicted;
        for (size_t j = i >= 8 ? i - 8 : 0; j < std::min (bins.size(), i + 9); ++j)
            if (j != i)
            {
                const double slots = std::round ((double) (train.bins[i] - train.bins[j]) / periodBins);
                predicted.push_back ((double) train.bins[j] + slots * periodBins);
            }
        if (predicted.size() >= 4)
        {
            const double expected = medianOf (predicted);
            if (std::abs ((double) train.bins[i] - expected) > 2.0)
                bins[i] = (juce::int64) std::llround (expected);
        }
    }

    const int before = (int) std::llround (beforeSeconds * rate), after = (int) std::llround (afterSeconds * rate);
    const int searchBack = (int) std::llround (0.0015 * rate), margin = (int) std::llround (0.002 * rate);
    for (size_t i = 0; i < bins.size(); ++i)
    {
        const juce::int64 from = bins[i] * binSize - before;
        ChirpSound s;
        deconvolver.segment (reader, from, before + binSize + after, s.left, s.right);
        s.onset = earlierOnset (s.left, s.right, searchBack, before - margin, before + binSize + margin);
        found.times.push_back ((double) (from + s.onset - (deconvolver.filterLength() - 1)) / rate);
        found.sounds.push_back (std::move (s));
        if (progress && i % 64 == 0 && ! progress (0.85 + 0.15 * (double) i / (double) bins.size()))
        {
            found.error = "stopped";
            return found;
        }
    }
    return found;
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

double wrapDegrees (double d)
{
    d = std::fmod (d + 180.0, 360.0);
    return d < 0.0 ? d + 180.0 : d - 180.0;
}
} // namespace

int ExtractionResult::chirpsUsed() const
{
    return (int) std::count_if (chirps.begin(), chirps.end(), [] (const ChirpRecord& c) { return c.used; });
}

ExtractionResult extractHrtf (const ExtractionInputs& inputs, const Progress& progress)
{
    ExtractionResult result;
    // A failed extraction carries its reason alone, never a part of a result.
    auto fail = [] (const std::string& error) { ExtractionResult failed; failed.error = error; return failed; };
    auto report = [&progress] (double fraction, const char* stage) { return ! progress || progress (fraction, stage); };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto measurement = openRecording (formats, inputs.measurementWav, "measurement recording");
    if (measurement.reader == nullptr)
        return fail (measurement.error);
    auto system = openRecording (formats, inputs.systemResponseWav, "system-response recording");
    if (system.reader == nullptr)
        return fail (system.error);

    // The head's orientation over the recording.
    if (! report (0.0, "Reading the orientation log"))
        return fail ("stopped");
    const auto log = readOrientationLog (inputs.orientationLog);
    if (! log.ok)
        return fail (log.error);
    const auto build = HeadTrajectory::fromLog (log.samples, inputs.calibration);
    if (! build.trajectory.has_value())
        return fail (build.error);
    const auto& trajectory = *build.trajectory;
    result.warnings = build.warnings;

    const double rate = measurement.reader->sampleRate;
    const double recordingSeconds = (double) measurement.reader->lengthInSamples / rate;
    const double chirpSeconds = audio::ChirpModel::chirpLength / audio::ChirpModel::modelRate;
    if (trajectory.durationSeconds() < recordingSeconds - 1.0)
        return fail ("the orientation log covers " + std::to_string (std::lround (trajectory.durationSeconds())) + " s of the "
                     + std::to_string (std::lround (recordingSeconds)) + " s recording");

    // Every chirp's direct sound, in the measurement and in the system response.
    auto found = findChirps (*measurement.reader, [&] (double f) { return report (0.05 + 0.75 * f, "Finding the chirps"); });
    if (! found.error.empty())
        return fail (found.error == "stopped" ? found.error : found.error + " (measurement recording)");
    result.periodSeconds = found.periodSeconds;

    auto reference = findChirps (*system.reader, [&] (double f) { return report (0.80 + 0.08 * f, "Reading the system response"); });
    if (! reference.error.empty())
        return fail (reference.error == "stopped" ? reference.error : reference.error + " (system-response recording)");

    // One window for all: from just before the onset to before the first reflection.
    const int lead = (int) std::llround (leadSeconds * rate), fade = std::max (2, (int) std::llround (fadeSeconds * rate));
    std::vector<ChirpSound> sample;
    const size_t stride = std::max<size_t> (1, found.sounds.size() / 400);
    for (size_t i = 0; i < found.sounds.size(); i += stride)
        sample.push_back (found.sounds[i]);
    const int free = findReflectionFreeTime (sample, reflectionSearchAt (rate), rate).samples;
    const int length = lead + free;
    result.windowMs = 1000.0 * length / rate;
    const int taps = std::max (minimumTaps, length);

    if (! report (0.9, "Cutting the impulse responses"))
        return fail ("stopped");

    std::vector<std::vector<float>> systemLeft, systemRight;
    for (const auto& s : reference.sounds)
    {
        const auto cut = cutHrir (s, lead, length, fade, taps);
        if (cut.snrDb >= systemMinSnrDb)
        {
            systemLeft.push_back (cut.left);
            systemRight.push_back (cut.right);
        }
    }
    if (systemLeft.empty())
        return fail ("the system-response recording has no chirp clear enough of noise");
    const auto equalisation = Equalisation::fromSystemResponse (systemLeft, systemRight, lead, length, taps);

    struct Kept
    {
        size_t record;
        CutHrir cut;
        double itd;
    };
    std::vector<Kept> kept;
    for (size_t i = 0; i < found.sounds.size(); ++i)
    {
        ChirpRecord record;
        record.timeSeconds = found.times[i];
        const auto direction = trajectory.loudspeakerAt (record.timeSeconds);
        record.azimuthDeg = direction.azimuthDeg;
        record.elevationDeg = direction.elevationDeg;

        auto cut = cutHrir (found.sounds[i], lead, length, fade, taps);
        record.snrDb = cut.snrDb;
        const double speed = trajectory.turnSpeedAt (record.timeSeconds);

        if (record.timeSeconds - leadSeconds < 0.0 || record.timeSeconds + chirpSeconds > recordingSeconds)
            record.reason = "cut off by the start or end of the recording";
        else if (record.timeSeconds > trajectory.durationSeconds())
            record.reason = "after the end of the orientation log";
        else if (speed > inputs.maxTurnSpeedDegPerSec)
            record.reason = "head turned too fast";
        else if (cut.snrDb < inputs.minSnrDb)
            record.reason = "poor signal-to-noise ratio";
        else
        {
            record.used = true;
            equalisation.apply (cut.left, cut.right);
            const double itd = interauralTimeDifference (cut.left, cut.right, rate);
            kept.push_back ({ result.chirps.size(), std::move (cut), itd });
        }
        result.chirps.push_back (std::move (record));
    }
    found.sounds.clear();
    found.sounds.shrink_to_fit();

    if (kept.empty())
    {
        const auto count = [&] (const char* reason)
        { return std::to_string (std::count_if (result.chirps.begin(), result.chirps.end(), [reason] (const ChirpRecord& c) { return c.reason == reason; })); };
        return fail ("none of the " + std::to_string (result.chirps.size()) + " chirps could be used: "
                     + count ("poor signal-to-noise ratio") + " with a poor signal-to-noise ratio, "
                     + count ("head turned too fast") + " taken while the head turned too fast");
    }

    // The reference against the sound: where the tracker puts the acoustic front. A turn of the
    // reference about the room's vertical is not quite one about the nodding head's, so the fit is
    // repeated on the corrected directions until what is left is small.
    std::vector<double> itd;
    for (const auto& k : kept)
        itd.push_back (k.itd);
    auto frontWith = [&] (double turn)
    {
        std::vector<double> az, el;
        for (const auto& k : kept)
        {
            const auto d = trajectory.loudspeakerAt (result.chirps[k.record].timeSeconds, turn);
            az.push_back (d.azimuthDeg);
            el.push_back (d.elevationDeg);
        }
        return acousticFront (az, el, itd);
    };

    const auto first = frontWith (0.0);
    if (first.found && std::abs (first.azimuthDeg) > headingToleranceDeg)
    {
        // Which way a turn of the reference moves azimuths is read off the trajectory itself.
        const double t = result.chirps[kept.front().record].timeSeconds;
        const double plain = trajectory.loudspeakerAt (t).azimuthDeg;
        const double turned = trajectory.loudspeakerAt (t, first.azimuthDeg).azimuthDeg;
        const double sign = std::abs (wrapDegrees (turned - plain + first.azimuthDeg)) < std::abs (wrapDegrees (turned - plain - first.azimuthDeg))
                                ? 1.0 : -1.0;
        double error = first.azimuthDeg;
        for (int round = 0; round < 4; ++round)
        {
            const auto rest = frontWith (sign * error);
            if (! rest.found || std::abs (rest.azimuthDeg) < 0.1)
                break;
            error += rest.azimuthDeg;
        }

        for (auto& record : result.chirps)
        {
            const auto d = trajectory.loudspeakerAt (record.timeSeconds, sign * error);
            record.azimuthDeg = d.azimuthDeg;
            record.elevationDeg = d.elevationDeg;
        }
        result.headingCorrectionDeg = error;
        result.warnings.push_back ("the heading reference was " + std::to_string (std::lround (error))
                                   + " degrees off the loudspeaker; corrected");
    }

    std::vector<Hrir> hrirs;
    std::vector<double> snrs;
    hrirs.reserve (kept.size());
    for (auto& k : kept)
    {
        const auto& record = result.chirps[k.record];
        Hrir h;
        h.azimuthDeg = record.azimuthDeg;
        h.elevationDeg = record.elevationDeg;
        h.snrDb = record.snrDb;
        h.left = resampled (k.cut.left, rate, taps);
        h.right = resampled (k.cut.right, rate, taps);
        snrs.push_back (record.snrDb);
        hrirs.push_back (std::move (h));
    }
    kept.clear();

    if (! report (0.97, "Combining directions"))
        return fail ("stopped");
    result.set.sampleRate = outputRate;
    result.set.hrirs = combineNearbyDirections (std::move (hrirs));
    result.medianSnrDb = medianOf (snrs);

    std::vector<headframe::Direction> directions;
    directions.reserve (result.set.hrirs.size());
    for (const auto& h : result.set.hrirs)
        directions.push_back ({ h.azimuthDeg, h.elevationDeg });
    result.coveragePercent = coveragePercent (directions);
    result.ok = true;
    report (1.0, "Done");
    return result;
}
} // namespace ormalix::hrtf
