/*
 * Runs a whole simulated measurement into an output folder. Most options write straight into
 * fields of MeasurementSimulationOptions, so any option not given keeps that struct's own value.
 * Five values need work after parsing: the head choice, the SOFA path, the tilt pair, the
 * reflection gain and the motion. The parser enforces every numeric range before this point.
 * ormalix::sim::simulateMeasurement does the work and reports back through a result carrying ok,
 * error, folder and chirps.
 */
#include "OptionParser.h"
#include "ToolCommand.h"

#include "tools/sim/HeadMotion.h"
#include "tools/sim/MeasurementSimulation.h"

#include <iostream>

namespace
{
const char* const usage =
    "usage: ormalix-tool simulate-measurement [options] OUTDIR\n\n"
    "Simulates a whole measurement in accelerated time through the program's own recorder, decoder\n"
    "and file writers, with a dummy head's HRIRs from a SOFA file, and writes into OUTDIR (which\n"
    "must not exist or be empty) what the program writes: OrmalixMeasurement.wav, its log\n"
    "OrmalixMeasurement.csv, the system response OrmalixCalibration.wav, HeadTrackerSettings.csv,\n"
    "and truth.csv: per chirp the time in the measurement WAV where its direct sound reaches the\n"
    "head's centre, the loudspeaker's direction relative to the head (azimuth counter-clockwise\n"
    "from the front, elevation up, degrees) and the index of the nearest measured direction (the\n"
    "head is rendered there as a blend of the measured directions around it).\n\n"
    "  --hrtf FILE.sofa       HRIR set (default the KEMAR set libmysofa ships)\n"
    "  --head sphere          instead, a rigid sphere with ears and simple pinna cues, rendered on\n"
    "                         a grid of 2 degrees over the whole sphere (the index in truth.csv is\n"
    "                         into that grid, as make-head --sphere writes it)\n"
    "  --minutes M            length of the measurement, up to 30 (default 15)\n"
    "  --motion M             measurement (turns, nods, tilts; default), still, or turn\n"
    "  --seed N               random seed (default 1)\n"
    "  --noise X              background noise at each ear, RMS of full scale (default 0.0002)\n"
    "  --reverb R             0 a dry room to 1 a very reverberant one (default 0)\n"
    "  --heading-offset DEG   the head's reference is turned DEG to the left of the loudspeaker\n"
    "                         (default 0)\n\n"
    "A real home (each default is the careful setup); truth.json holds the true values:\n"
    "  --head-offset-cm CM    the head's centre CM ahead of the chair's turning axis\n"
    "  --tracker-tilt P,R     the tracker pitched P (forward axis up) and rolled R (left side up)\n"
    "                         degrees on the forehead against the head\n"
    "  --log-offset-ms MS     the log's first sample MS later in the recording (negative: earlier)\n"
    "  --log-drift-ppm PPM    the host clock of the log runs PPM fast against the card's\n"
    "  --capsule-offset-us US system response: the right microphone US later than the left\n"
    "  --capsule-jitter-us US and wandering from chirp to chirp by US RMS\n"
    "  --reflection-ms MS     one early reflection from below (a desk) MS after the direct sound\n"
    "  --reflection-gain G    its amplitude against the direct sound (default 0.5 with --reflection-ms)\n"
    "  --distortion PERCENT   the loudspeaker's 2nd and 3rd harmonics, THD at the played level\n"
    "  --hum LEVEL            mains hum with its 2nd and 3rd harmonics, RMS of full scale\n"
    "  --hum-hz HZ            the mains frequency (default 50)\n";

int simulateMeasurement (const std::vector<std::string>& args)
{
    const std::string cmd = "simulate-measurement";
    ormalix::sim::MeasurementSimulationOptions options;
    std::optional<std::string> out, hrtf;
    // The words "measurement" and "sofa" are only parser defaults. options.motion and options.head
    // are changed only for the other words, so the defaults leave the struct's own choices in
    // place.
    std::string motion = "measurement", head = "sofa";
    std::optional<std::string> tilt;
    // -1 serves as "not given", because the parser's range of 0 to 1 can never produce it.
    double reflectionGain = -1.0;
    ormalix::tool::OptionParser cli (cmd, usage);
    cli.text ("--hrtf", hrtf)
        .choice ("--head", head, { "sofa", "sphere" })
        .choice ("--motion", motion, { "measurement", "still", "turn" })
        .number ("--minutes", options.minutes, 0.01, 30.0)
        .wholeNumber ("--seed", options.seed)
        .number ("--noise", options.noise, 0.0, 1.0)
        .number ("--reverb", options.reverb, 0.0, 1.0)
        .number ("--heading-offset", options.headingOffsetDeg, -180.0, 180.0)
        .number ("--head-offset-cm", options.headOffsetCm, -40.0, 40.0)
        .text ("--tracker-tilt", tilt)
        .number ("--log-offset-ms", options.logOffsetMs, -1500.0, 1500.0)
        .number ("--log-drift-ppm", options.logDriftPpm, -2000.0, 2000.0)
        .number ("--capsule-offset-us", options.capsuleOffsetUs, -1000.0, 1000.0)
        .number ("--capsule-jitter-us", options.capsuleJitterUs, 0.0, 200.0)
        .number ("--reflection-ms", options.reflectionMs, 0.0, 50.0)
        .number ("--reflection-gain", reflectionGain, 0.0, 1.0)
        .number ("--distortion", options.distortionPercent, 0.0, 30.0)
        .number ("--hum", options.humLevel, 0.0, 0.5)
        .number ("--hum-hz", options.humHz, 40.0, 70.0)
        .positional (out, "expected the output folder, OUTDIR (try --help)");
    if (const auto status = cli.parse (args))
        return *status;

    // The parser checks each option on its own, so this conflict between two options is checked
    // here.
    if (head == "sphere" && hrtf)
        return ormalix::tool::fail (cmd, "--head sphere and --hrtf exclude each other");
    if (head == "sphere")
        options.head = ormalix::sim::SimulatedHead::sphere;
    if (hrtf)
        options.hrtf = ormalix::tool::fileArgument (*hrtf);
    if (tilt)
    {
        const auto parts = juce::StringArray::fromTokens (juce::String (*tilt), ",", "");
        // Only signs, digits and dots are allowed before getDoubleValue runs, so "10,-5" gives
        // pitch 10 and roll -5, while "1e1" or "ten" are refused.
        auto degrees = [] (const juce::String& t) { return t.trim().containsOnly ("+-.0123456789") && t.trim().isNotEmpty() ? std::optional<double> (t.getDoubleValue()) : std::nullopt; };
        // Anything but exactly two parts gives no value, so "10" or "10,5,0" end in the error
        // below.
        const auto pitch = parts.size() == 2 ? degrees (parts[0]) : std::nullopt;
        const auto roll = parts.size() == 2 ? degrees (parts[1]) : std::nullopt;
        // The limits are inclusive: 45 passes and 45.1 fails.
        if (! pitch || ! roll || std::abs (*pitch) > 45.0 || std::abs (*roll) > 45.0)
            return ormalix::tool::fail (cmd, "--tracker-tilt expects PITCH,ROLL in degrees, each within -45 to 45 (got '" + *tilt + "')");
        options.trackerPitchDeg = *pitch;
        options.trackerRollDeg = *roll;
    }
    // With neither flag, the struct's gain stands. "--reflection-ms 3" alone gives 0.5.
    // "--reflection-gain 0.2" gives 0.2 whether or not --reflection-ms is given.
    if (reflectionGain >= 0.0)
        options.reflectionGain = reflectionGain;
    else if (options.reflectionMs > 0.0)
        options.reflectionGain = 0.5;

    // A level head facing north, still or turning about the vertical.
    const Eigen::Quaterniond level (headframe::trackerToHead());
    // "measurement" matches neither branch, so options.motion keeps the struct's own motion.
    if (motion == "still")
        options.motion = ormalix::sim::motions::still (level);
    else if (motion == "turn")
        options.motion = ormalix::sim::motions::turn (Eigen::Vector3d::UnitZ(), 20.0, level);

    // out is always set here: its positional carries a missing message, so parse has already
    // returned status 2 when it is absent.
    const auto result = ormalix::sim::simulateMeasurement (ormalix::tool::fileArgument (*out), options);
    if (! result.ok)
        return ormalix::tool::fail (cmd, result.error);

    // The length is printed in seconds with one decimal place. For example, --minutes 0.5 prints
    // "30.0 s".
    std::cout << result.folder.getFullPathName() << ": " << result.chirps << " chirps in "
              << juce::String (options.minutes * 60.0, 1) << " s\n";
    return 0;
}

const ormalix::tool::ToolCommand::Registration registration {
    { "simulate-measurement", "simulate a whole measurement through a SOFA head, with a truth file", simulateMeasurement }
};
} // namespace
