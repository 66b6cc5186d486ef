/*
 * Writes the chirp stimulus WAV. Each option writes straight into a field of StimulusOptions, so
 * any option not given keeps the struct's own value. writeStimulusFile signals failure by
 * returning false and filling error, which fail then prints.
 */
#include "OptionParser.h"
#include "ToolCommand.h"

#include "tools/sim/StimulusFile.h"

namespace
{
const char* const usage =
    "usage: ormalix-tool make-stimulus [options] OUT.wav\n\n"
    "Writes the stimulus for the loudspeaker's music player: the program's chirp repeated at a\n"
    "fixed period after a few seconds of silence, 48000 Hz, 16-bit, the same on both channels,\n"
    "peak about -3 dBFS.\n\n"
    "  --period S     seconds from one chirp to the next, 0.1 to 1 (default 0.25)\n"
    "  --minutes M    length of the whole file, 1 to 60 (default 20: a 15-minute measurement\n"
    "                 and the time to sit down and start it)\n"
    "  --lead S       seconds of silence before the first chirp, 0 to 60 (default 5)\n";

int makeStimulus (const std::vector<std::string>& args)
{
    const std::string cmd = "make-stimulus";
    ormalix::sim::StimulusOptions options;
    std::optional<std::string> out;
    ormalix::tool::OptionParser cli (cmd, usage);
    // The parser checks each range before a value reaches options, so writeStimulusFile only sees
    // values within them. For example, --period 2 is refused with "bad value".
    cli.number ("--period", options.period, 0.1, 1.0)
        .number ("--minutes", options.minutes, 1.0, 60.0)
        .number ("--lead", options.leadSeconds, 0.0, 60.0)
        .positional (out, "expected the output file, OUT.wav (try --help)");
    if (const auto status = cli.parse (args))
        return *status;

    juce::String error;
    // out is always set here: its positional carries a missing message, so parse has already
    // returned status 2 when it is absent.
    if (! ormalix::sim::writeStimulusFile (ormalix::tool::fileArgument (*out), options, error))
        return ormalix::tool::fail (cmd, error.toStdString());
    return 0;
}

const ormalix::tool::ToolCommand::Registration registration {
    { "make-stimulus", "write the chirp stimulus WAV for the loudspeaker's music player", makeStimulus }
};
} // namespace
