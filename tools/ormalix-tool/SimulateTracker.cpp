/*
 * Builds the simulate-tracker subcommand, which parses its options into a TrackerSimulatorOptions
 * and then takes one of two paths. With --to-file it draws a fixed number of lines from a
 * TrackerSignal and writes them to a file in one go. Otherwise it starts a TrackerSimulator on a
 * pseudo-terminal, prints the device path and any link path, and waits for a signal or for
 * --seconds to pass before stopping it. The static registration at the end adds the command to the
 * tool's list.
 */
#include "OptionParser.h"
#include "ToolCommand.h"

#include "tools/sim/TrackerSimulator.h"

#include <juce_core/juce_core.h>

#include <csignal>
#include <cmath>
#include <iostream>

namespace
{
const char* const usage =
    "usage: ormalix-tool simulate-tracker [options]\n\n"
    "Streams the head tracker's lines at 100 Hz on a pseudo-terminal and prints its device path.\n"
    "Runs until interrupted (Ctrl-C) or for --seconds.\n\n"
    "  --link-folder DIR  also place a symbolic link to the device in DIR\n"
    "  --link-name NAME   name of that link (default tty.HeadTrackerSim)\n"
    "  --seconds S        stop after S seconds (default: run until interrupted)\n"
    "  --motion M         all (turn through every direction, default), still, or turn\n"
    "  --turn-rate D      degrees per second about the vertical for --motion turn (default 30)\n"
    "  --noise X          sensor noise as a multiple of a typical tracker's (default 0)\n"
    "  --spikes P         chance per line of one field far off (0 to 1)\n"
    "  --garbled P        chance per line of damaged bytes\n"
    "  --overlong P       chance per line of a line with too many fields\n"
    "  --split P          chance per line of going out in two writes\n"
    "  --seed N           random seed (default 1)\n"
    "  --to-file FILE     write --seconds of the stream to FILE at once, without a terminal\n";

// Set only by the signal handler and polled by the wait loop; a volatile sig_atomic_t is the kind
// of object a handler may write.
volatile std::sig_atomic_t interrupted = 0;
extern "C" void onSignal (int) { interrupted = 1; }

// Returns the exit status, 0 on success or the 2 that fail gives.
int simulateTracker (const std::vector<std::string>& args)
{
    const std::string cmd = "simulate-tracker";
    ormalix::sim::TrackerSimulatorOptions options;
    // The default motion is set before parsing, so "all" needs no branch below.
    options.motion = ormalix::sim::motions::allDirections();
    std::optional<std::string> linkFolder, linkName, toFile;
    std::string motion = "all";
    // A seconds value of 0 means run until interrupted.
    double seconds = 0.0, turnRate = 30.0;
    ormalix::tool::OptionParser cli (cmd, usage);
    cli.text ("--link-folder", linkFolder)
        .text ("--link-name", linkName)
        .choice ("--motion", motion, { "all", "still", "turn" })
        .text ("--to-file", toFile)
        .number ("--seconds", seconds, 0.0, 1.0e7)
        .number ("--turn-rate", turnRate, -1000.0, 1000.0)
        .number ("--noise", options.noise, 0.0, 1000.0)
        .number ("--spikes", options.spikeProbability, 0.0, 1.0)
        .number ("--garbled", options.garbledProbability, 0.0, 1.0)
        .number ("--overlong", options.overlongProbability, 0.0, 1.0)
        .number ("--split", options.splitProbability, 0.0, 1.0)
        .wholeNumber ("--seed", options.seed);
    // A returned status, for help or a bad option, ends the command with that status.
    if (const auto status = cli.parse (args))
        return *status;

    if (motion == "still")
        options.motion = ormalix::sim::motions::still();
    else if (motion == "turn")
        options.motion = ormalix::sim::motions::turn (Eigen::Vector3d::UnitZ(), turnRate);

    if (toFile)
    {
        // Without this check the default of 0 seconds would write an empty file.
        if (seconds <= 0.0)
            return ormalix::tool::fail (cmd, "--to-file needs --seconds");
        // Written beside the target and renamed into place, so a failed run leaves no half file.
        juce::TemporaryFile temp (ormalix::tool::fileArgument (*toFile));
        {
            juce::FileOutputStream out (temp.getFile());
            if (! out.openedOk())
                return ormalix::tool::fail (cmd, "cannot write '" + *toFile + "'");
            ormalix::sim::TrackerSignal signal (options);
            // The count is rounded to the nearest line: 2.5 s at 100 Hz gives 250 lines.
            const auto lines = (long long) std::llround (seconds * options.rateHz);
            for (long long k = 0; k < lines; ++k)
            {
                const auto line = signal.nextLine();
                out.write (line.data(), line.size());
            }
            out.flush();
            // Checking the status after the flush catches write errors that the unchecked write
            // calls let through.
            if (out.getStatus().failed())
                return ormalix::tool::fail (cmd, "cannot write '" + *toFile + "'");
        }
        if (! temp.overwriteTargetFileWithTemporary())
            return ormalix::tool::fail (cmd, "cannot write '" + *toFile + "'");
        return 0;
    }

    ormalix::sim::TrackerSimulator simulator (options);
    const juce::File folder = linkFolder ? ormalix::tool::fileArgument (*linkFolder) : juce::File();
    if (! simulator.start (folder, linkName.value_or ("tty.HeadTrackerSim")))
        return ormalix::tool::fail (cmd, "cannot open a pseudo-terminal");
    // A link was asked for but not placed, so the simulator is stopped rather than left running
    // when the command fails.
    if (folder != juce::File() && simulator.getLinkPath().isEmpty())
    {
        simulator.stop();
        return ormalix::tool::fail (cmd, "cannot place a link in '" + *linkFolder + "'");
    }

    // std::endl flushes, so a script reading the output gets the path before the wait begins.
    std::cout << simulator.getDevicePath() << std::endl;
    if (simulator.getLinkPath().isNotEmpty())
        std::cout << simulator.getLinkPath() << std::endl;

    // The handlers are installed only after the paths are printed; an earlier Ctrl-C takes the
    // default action.
    std::signal (SIGINT, onSignal);
    std::signal (SIGTERM, onSignal);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // The loop checks every 20 ms, so with --seconds 3 it ends at most about 20 ms after 3000 ms.
    // With seconds <= 0 only a signal ends it.
    while (interrupted == 0 && (seconds <= 0.0 || juce::Time::getMillisecondCounterHiRes() - start < seconds * 1000.0))
        juce::Thread::sleep (20);

    simulator.stop();
    return 0;
}

// This static object runs at startup and enters the command under its name.
const ormalix::tool::ToolCommand::Registration registration {
    { "simulate-tracker", "stream simulated head-tracker lines on a pseudo-terminal", simulateTracker }
};
} // namespace
