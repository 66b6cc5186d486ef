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
    "from the front, elevation up, degrees) and the index of the HRIR rendered for it.\n\n"
    "  --hrtf FILE.sofa       HRIR set (default the KEMAR set libmysofa ships)\n"
    "  --minutes M            length of the measurement, up to 30 (default 15)\n"
    "  --motion M             measurement (turns, nods, tilts; default), still, or turn\n"
    "  --seed N               random seed (default 1)\n"
    "  --noise X              background noise at each ear, RMS of full scale (default 0.0002)\n"
    "  --reverb R             0 a dry room to 1 a very reverberant one (default 0)\n"
    "  --heading-offset DEG   the head's reference is turned DEG to the left of the loudspeaker\n"
    "                         (default 0)\n";

int simulateMeasurement (const std::vector<std::string>& args)
{
    const std::string cmd = "simulate-measurement";
    ormalix::sim::MeasurementSimulationOptions options;
    std::optional<std::string> out, hrtf;
    std::string motion = "measurement";
    ormalix::tool::OptionParser cli (cmd, usage);
    cli.text ("--hrtf", hrtf)
        .choice ("--motion", motion, { "measurement", "still", "turn" })
        .number ("--minutes", options.minutes, 0.01, 30.0)
        .wholeNumber ("--seed", options.seed)
        .number ("--noise", options.noise, 0.0, 1.0)
        .number ("--reverb", options.reverb, 0.0, 1.0)
        .number ("--heading-offset", options.headingOffsetDeg, -180.0, 180.0)
        .positional (out, "expected the output folder, OUTDIR (try --help)");
    if (const auto status = cli.parse (args))
        return *status;

    if (hrtf)
        options.hrtf = ormalix::tool::fileArgument (*hrtf);

    // A level head facing north, still or turning about the vertical.
    const Eigen::Quaterniond level (headframe::trackerToHead());
    if (motion == "still")
        options.motion = ormalix::sim::motions::still (level);
    else if (motion == "turn")
        options.motion = ormalix::sim::motions::turn (Eigen::Vector3d::UnitZ(), 20.0, level);

    const auto result = ormalix::sim::simulateMeasurement (ormalix::tool::fileArgument (*out), options);
    if (! result.ok)
        return ormalix::tool::fail (cmd, result.error);

    std::cout << result.folder.getFullPathName() << ": " << result.chirps << " chirps in "
              << juce::String (options.minutes * 60.0, 1) << " s\n";
    return 0;
}

const ormalix::tool::ToolCommand::Registration registration {
    { "simulate-measurement", "simulate a whole measurement through a SOFA head, with a truth file", simulateMeasurement }
};
} // namespace
