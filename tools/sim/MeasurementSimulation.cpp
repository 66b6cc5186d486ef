#include "MeasurementSimulation.h"
#include "SphereHead.h"

#include "HeadMotion.h"
#include "SimulatedRoom.h"
#include "SimulatedSoundCard.h"

#include "audio/AudioRecorder.h"
#include "audio/ChirpModel.h"
#include "headtracker/DecoderStages.h"
#include "headtracker/IMU.h"
#include "headtracker/MagnetometerCalibration.h"
#include "headtracker/TrackerGlobals.h"
#include "wizard/FileNaming.h"
#include "wizard/OrientationLog.h"
#include "wizard/Settings.h"

#include <chrono>
#include <cmath>
#include <thread>
#include <tuple>

namespace ormalix::sim
{
namespace
{
constexpr int blockFrames = 2048;
constexpr double rate = 48000.0;
constexpr double bridgeTickSeconds = 0.01;
// A line of about 60 characters at 115200 baud.
constexpr double lineTransferSeconds = 0.005;

// The calibration that a step 2 on this tracker finds: the distortion undone.
MagnetometerCalibration knownCalibration (const MagnetometerDistortion& d)
{
    MagnetometerCalibration c;
    for (int i = 0; i < 3; ++i)
    {
        c.offset[(size_t) i] = (float) -d.centre[i];
        c.radii[(size_t) i] = (float) d.radii[i];
        for (int r = 0; r < 3; ++r)
            c.transform[(size_t) (3 * i + r)] = (float) d.axes (r, i);
    }
    return c;
}

// Hands the card's blocks to the recorder as the device thread would, but never faster than
// the recorder's disk thread drains its buffer: a full buffer would drop a block.
class BlockFeeder
{
public:
    BlockFeeder (AudioRecorder& r) : recorder (r) {}

    void begin (const juce::File& f) { file = f; pushed = 0; }

    void deliver (SimulatedRoom& room)
    {
        room.render (left.data(), right.data(), blockFrames);
        if (recorder.isRecording())
        {
            // The buffer holds at most the frames not yet in the file, plus the quarter of it that
            // the disk thread may have written but not yet released.
            // A disk that makes no progress for seconds (or a file that vanished) is not waited
            // for without end: the block goes in, and a lost block fails the simulation.
            const int64_t space = AudioRecorder::fifoFrames - 1 - AudioRecorder::fifoFrames / 4 - 256;
            int64_t lastOnDisk = -1;
            auto progressAt = std::chrono::steady_clock::now();
            for (;;)
            {
                const int64_t onDisk = std::max<int64_t> (0, (file.getSize() - 104) / 4);
                if (pushed - onDisk + blockFrames <= space)
                    break;
                const auto now = std::chrono::steady_clock::now();
                if (onDisk != lastOnDisk)
                    std::tie (lastOnDisk, progressAt) = std::make_tuple (onDisk, now);
                else if (now - progressAt > std::chrono::seconds (5))
                    break;
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
            pushed += blockFrames;
        }
        const float* in[2] = { left.data(), right.data() };
        recorder.audioDeviceIOCallbackWithContext (in, 2, nullptr, 0, blockFrames, {});
    }

private:
    AudioRecorder& recorder;
    juce::File file;
    int64_t pushed = 0;
    std::vector<float> left = std::vector<float> (blockFrames), right = std::vector<float> (blockFrames);
};

bool writeTruth (const juce::File& file, const SimulatedRoom& room, int64_t firstFrame, int64_t frames, int& count)
{
    juce::String text = "time_s,azimuth_deg,elevation_deg,hrir_index\n";
    using ormalix::audio::ChirpModel;
    const int chirpFrames = (int) std::floor (ChirpModel::chirpLength / ChirpModel::modelRate * rate);
    count = 0;
    for (int64_t k = std::max<int64_t> (0, firstFrame / room.periodFrames() - 1);; ++k)
    {
        const auto t = room.chirpTruth (k);
        if (t.frame + chirpFrames > firstFrame + frames)
            break;
        if (t.frame < firstFrame)
            continue;
        char line[128];
        std::snprintf (line, sizeof (line), "%.6f,%.4f,%.4f,%d\n", (t.arrivalFrame - (double) firstFrame) / rate,
                       t.direction.azimuthDeg, t.direction.elevationDeg, t.hrirIndex);
        text << line;
        ++count;
    }
    return file.replaceWithText (text, false, false, "\n");
}
// The setup's true values, named as the extraction's summary names what it finds.
bool writeSetupTruth (const juce::File& file, const MeasurementSimulationOptions& o, double logStartMs, const SimulatedRoom& response, int64_t responseFrames)
{
    using ormalix::audio::ChirpModel;
    const int chirpFrames = (int) std::floor (ChirpModel::chirpLength / ChirpModel::modelRate * rate);
    // The microphones' offset as the response holds it: the mean over its whole chirps, and the
    // wander's RMS about that mean.
    double sum = 0.0, squares = 0.0;
    int count = 0;
    for (int64_t k = 0; k * response.periodFrames() + chirpFrames + 200 < responseFrames; ++k, ++count)
    {
        const double lag = response.capsuleLagUs (k);
        sum += lag;
        squares += lag * lag;
    }
    const double mean = count > 0 ? sum / count : o.capsuleOffsetUs;
    const double jitter = count > 0 ? std::sqrt (std::max (0.0, squares / count - mean * mean)) : 0.0;

    const bool reflection = o.reflectionMs > 0.0 && o.reflectionGain != 0.0;
    constexpr double roomFirstReflectionMs = 6.2;
    auto* tilt = new juce::DynamicObject();
    tilt->setProperty ("pitch", o.trackerPitchDeg);
    tilt->setProperty ("roll", o.trackerRollDeg);
    auto* t = new juce::DynamicObject();
    t->setProperty ("head_offset_cm", o.headOffsetCm);
    t->setProperty ("tracker_tilt_deg", juce::var (tilt));
    t->setProperty ("capsule_offset_us", mean);
    t->setProperty ("capsule_jitter_us", jitter);
    // Where the log's first line was sampled: the offset asked for, and how the bridge's ticks
    // and the lines' transfer fell about the click.
    t->setProperty ("log_offset_ms", logStartMs);
    t->setProperty ("log_drift_ppm", o.logDriftPpm);
    t->setProperty ("reflection_ms", reflection ? o.reflectionMs : 0.0);
    t->setProperty ("reflection_gain", reflection ? o.reflectionGain : 0.0);
    t->setProperty ("reflection_free_ms", reflection ? std::min (o.reflectionMs, roomFirstReflectionMs) : roomFirstReflectionMs);
    t->setProperty ("distortion_percent", o.distortionPercent);
    t->setProperty ("hum_level", o.humLevel);
    t->setProperty ("hum_hz", o.humHz);
    t->setProperty ("heading_offset_deg", o.headingOffsetDeg);
    return file.replaceWithText (juce::JSON::toString (juce::var (t)) + "\n", false, false, "\n");
}
} // namespace

std::shared_ptr<const SofaHrirSet> simulatedHead (const MeasurementSimulationOptions& options, juce::String& error)
{
    return options.head == SimulatedHead::sphere ? SphereHead().asSet (rate, options.sphereStepDeg) : SofaHrirSet::load (options.hrtf, error);
}

MeasurementSimulationResult simulateMeasurement (const juce::File& folder, const MeasurementSimulationOptions& options)
{
    MeasurementSimulationResult result;
    auto fail = [&] (const juce::String& why)
    {
        result.ok = false;
        result.error = why.toStdString();
        return result;
    };

    if (folder.existsAsFile() || (folder.isDirectory() && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") > 0))
        return fail ("'" + folder.getFullPathName() + "' exists and is not an empty folder");
    if (! (options.minutes > 0.0) || options.minutes > 30.0)
        return fail ("the measurement must last more than 0 and at most 30 minutes (the sample log's capacity)");
    if (std::abs (options.logOffsetMs) > 1000.0 * options.leadSeconds - 100.0)
        return fail ("the log can start at most " + juce::String (1000.0 * options.leadSeconds - 100.0, 0) + " ms before or after the recording");

    juce::String error;
    if (options.head == SimulatedHead::sphere && ! (options.sphereStepDeg >= 1.0 && options.sphereStepDeg <= 15.0))
        return fail ("the sphere head's grid step must be 1 to 15 degrees");
    const auto hrirs = simulatedHead (options, error);
    if (hrirs == nullptr)
        return fail (error);

    const auto temporary = folder.getSiblingFile ("." + folder.getFileName() + ".partial");
    temporary.deleteRecursively();
    if (! temporary.createDirectory())
        return fail ("cannot create a folder beside '" + folder.getFullPathName() + "'");
    struct Cleanup
    {
        juce::File f;
        ~Cleanup() { f.deleteRecursively(); }
    } cleanup { temporary };

    const int64_t startBlock = (int64_t) std::ceil (options.leadSeconds * rate / blockFrames);
    const int64_t measurementBlocks = (int64_t) std::ceil (options.minutes * 60.0 * rate / blockFrames);
    const double startSeconds = (double) (startBlock * blockFrames) / rate;
    result.startMotionSeconds = startSeconds;
    // The head's own motion; the tracker on the forehead may sit tilted against it.
    const Motion motion = options.motion ? options.motion : motions::measurement (options.minutes, startSeconds);

    SimulatedRoomSettings roomSettings;
    roomSettings.noise = (float) options.noise;
    roomSettings.reverb = (float) options.reverb;
    roomSettings.stimulusPeriod = options.stimulusPeriod;
    roomSettings.seed = options.seed;
    roomSettings.colouring = true;
    roomSettings.hrirs = hrirs;
    roomSettings.motion = motion;
    roomSettings.loudspeaker = loudspeakerAhead (motion, startSeconds, options.headingOffsetDeg);
    roomSettings.headOffsetCm = options.headOffsetCm;
    roomSettings.placementSeconds = startSeconds;
    roomSettings.reflectionMs = options.reflectionMs;
    roomSettings.reflectionGain = options.reflectionGain;
    roomSettings.distortionPercent = options.distortionPercent;
    roomSettings.humLevel = options.humLevel;
    roomSettings.humHz = options.humHz;
    SimulatedRoom room (roomSettings, rate);

    // The card only tells the recorder its rate; its blocks come from the same room, by hand.
    SimulatedSoundCard card;
    auto type = card.createDeviceType();
    type->scanForDevices();
    std::unique_ptr<juce::AudioIODevice> device (type->createDevice ({}, "USB Advanced Audio Device"));
    if (device == nullptr || device->open (3, 0, rate, blockFrames).isNotEmpty())
        return fail ("the simulated sound card did not open");

    AudioRecorder recorder;
    recorder.audioDeviceAboutToStart (device.get());
    BlockFeeder feeder (recorder);

    // The tracker's side (its lines, the bridge's ticks, the log's switching on) runs
    // logOffsetMs late against the card's, so that the log's first sample lies that much later
    // in the recording; the host clock that stamps the log runs logDriftPpm fast.
    const double logShift = options.logOffsetMs * 0.001;
    const double hostRate = 1.0 + options.logDriftPpm * 1.0e-6;
    TrackerSimulatorOptions trackerOptions;
    trackerOptions.motion = [tracker = tiltedTracker (motion, options.trackerPitchDeg, options.trackerRollDeg), logShift] (double t)
    { return tracker (t + logShift); };
    trackerOptions.noise = options.trackerNoise;
    trackerOptions.seed = options.seed;
    TrackerSignal tracker (trackerOptions);
    IMU imu;
    installCalibration (knownCalibration (trackerOptions.distortion));
    {
        const std::lock_guard<std::mutex> g (mtx);
        numImuData = 0;
    }
    m_storeImuData.store (false, std::memory_order_release);

    // The bridge's 10 ms timer reads whatever lines have arrived and decodes them; the decoder
    // stamps each stored sample with the host clock, which here runs with the simulation.
    std::string pendingLine = tracker.nextLine();
    int64_t tick = 0;
    bool logging = false;
    // The card's time the log's first line was sampled at: the log's own time starts there.
    double firstLoggedSeconds = -1.0;
    const double logOnSeconds = startSeconds + logShift;
    auto runTrackerUntil = [&] (double seconds)
    {
        for (;; ++tick)
        {
            const double now = (double) tick * bridgeTickSeconds + 0.003 + logShift;
            if (now > seconds)
                break;
            if (! logging && now > logOnSeconds)
            {
                // The click on "HRTF Measurement" switches the log on.
                m_storeImuData.store (true, std::memory_order_release);
                logging = true;
            }
            std::string text;
            while ((double) (tracker.getLineIndex() - 1) / trackerOptions.rateHz + lineTransferSeconds + logShift <= now)
            {
                if (logging && firstLoggedSeconds < 0.0)
                    firstLoggedSeconds = (double) (tracker.getLineIndex() - 1) / trackerOptions.rateHz + logShift;
                text += pendingLine;
                pendingLine = tracker.nextLine();
            }
            if (text.empty())
                continue;
            const std::lock_guard<std::mutex> g (mtx);
            const unsigned before = numImuData;
            imu.getQuaternion (juce::String (text));
            const float host = decoder::logHostTime (options.hostStartMs + now * 1000.0 * hostRate);
            for (unsigned c = before; c < numImuData; ++c)
                imuData (0, c) = host;
        }
    };

    for (int64_t b = 0; b < startBlock + measurementBlocks; ++b)
    {
        if (b == startBlock)
        {
            // The click on "HRTF Measurement": settings written, recording started (the log
            // goes on with the tracker's next tick).
            if (! saveSettings (temporary))
                return fail ("cannot write the settings file in '" + temporary.getFullPathName() + "'");
            result.measurementWav = nextFreeFile (temporary, "OrmalixMeasurement", ".wav");
            recorder.startRecording (result.measurementWav);
            if (! recorder.isRecording())
                return fail ("cannot record into '" + result.measurementWav.getFullPathName() + "'");
            feeder.begin (result.measurementWav);
        }
        runTrackerUntil ((double) ((b + 1) * blockFrames) / rate);
        feeder.deliver (room);
    }

    recorder.stop();
    m_storeImuData.store (false, std::memory_order_release);
    result.orientationLog = writeOrientationLog (temporary);
    if (result.orientationLog == juce::File())
        return fail ("cannot write the head-orientation log in '" + temporary.getFullPathName() + "'");

    // The system response: the microphones in the hand where the head was, the same chain.
    auto responseSettings = roomSettings;
    responseSettings.hrirs = nullptr;
    responseSettings.delayLeftMs = responseSettings.delayRightMs = roomSettings.directDelayMs;
    responseSettings.seed = options.seed + 1;
    responseSettings.capsuleOffsetUs = options.capsuleOffsetUs;
    responseSettings.capsuleJitterUs = options.capsuleJitterUs;
    SimulatedRoom responseRoom (responseSettings, rate);
    result.systemResponseWav = nextFreeFile (temporary, "OrmalixCalibration", ".wav");
    recorder.startRecording (result.systemResponseWav);
    if (! recorder.isRecording())
        return fail ("cannot record into '" + result.systemResponseWav.getFullPathName() + "'");
    feeder.begin (result.systemResponseWav);
    const auto blocksBefore = recorder.recordedBlocks.load();
    const auto responseBlocks = (int64_t) std::ceil (options.systemResponseSeconds * rate / blockFrames);
    for (int64_t b = 0; b < responseBlocks; ++b)
        feeder.deliver (responseRoom);
    recorder.stop();

    const int64_t measurementFrames = measurementBlocks * blockFrames;
    if (result.measurementWav.getSize() != 104 + measurementFrames * 4
        || result.systemResponseWav.getSize() != 104 + responseBlocks * blockFrames * 4)
        return fail ("a recording lost blocks or could not be completed in '" + temporary.getFullPathName() + "' ("
                     + juce::String (result.measurementWav.getSize()) + " and " + juce::String (result.systemResponseWav.getSize())
                     + " bytes, expected " + juce::String (104 + measurementFrames * 4) + " and "
                     + juce::String (104 + responseBlocks * blockFrames * 4) + ", blocks " + juce::String ((int) (recorder.recordedBlocks.load() - blocksBefore)) + ")");

    result.truth = temporary.getChildFile ("truth.csv");
    if (! writeTruth (result.truth, room, startBlock * blockFrames, measurementFrames, result.chirps))
        return fail ("cannot write '" + result.truth.getFullPathName() + "'");
    result.truthSetup = temporary.getChildFile ("truth.json");
    const double logStartMs = 1000.0 * (firstLoggedSeconds - startSeconds);
    if (! writeSetupTruth (result.truthSetup, options, logStartMs, responseRoom, responseBlocks * blockFrames))
        return fail ("cannot write '" + result.truthSetup.getFullPathName() + "'");

    // Everything is there: the folder takes its place.
    folder.deleteRecursively();   // empty, or not there at all
    if (! temporary.moveFileTo (folder))
        return fail ("cannot rename the finished folder to '" + folder.getFullPathName() + "'");

    auto moved = [&] (const juce::File& f) { return folder.getChildFile (f.getFileName()); };
    result.measurementWav = moved (result.measurementWav);
    result.orientationLog = moved (result.orientationLog);
    result.systemResponseWav = moved (result.systemResponseWav);
    result.settings = folder.getChildFile (settingsFileToWrite);
    result.truth = moved (result.truth);
    result.truthSetup = moved (result.truthSetup);
    result.folder = folder;
    result.ok = true;
    return result;
}
} // namespace ormalix::sim
