#include "ToolCommand.h"

#include "tools/sim/StimulusFile.h"

#include <cmath>
#include <iostream>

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
    if (ormalix::tool::wantsHelp (args))
    {
        std::cout << usage;
        return 0;
    }

    ormalix::sim::StimulusOptions options;
    std::string out;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        if (a.rfind ("--", 0) != 0)
        {
            if (! out.empty())
                return ormalix::tool::fail (cmd, "unexpected argument '" + a + "'");
            out = a;
            continue;
        }
        if (i + 1 >= args.size())
            return ormalix::tool::fail (cmd, a + " needs a value");
        const auto& value = args[++i];
        double* target = nullptr;
        double low = 0.0, high = 0.0;
        if (a == "--period") { target = &options.period; low = 0.1; high = 1.0; }
        else if (a == "--minutes") { target = &options.minutes; low = 1.0; high = 60.0; }
        else if (a == "--lead") { target = &options.leadSeconds; low = 0.0; high = 60.0; }
        else return ormalix::tool::fail (cmd, "unknown option '" + a + "' (try --help)");
        if (! ormalix::tool::parseNumber (value, *target) || *target < low || *target > high)
            return ormalix::tool::fail (cmd, "bad value '" + value + "' for " + a);
    }

    if (out.empty())
        return ormalix::tool::fail (cmd, "expected the output file, OUT.wav (try --help)");

    juce::String error;
    if (! ormalix::sim::writeStimulusFile (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (out)), options, error))
        return ormalix::tool::fail (cmd, error.toStdString());
    return 0;
}

const ormalix::tool::ToolCommand::Registration registration {
    { "make-stimulus", "write the chirp stimulus WAV for the loudspeaker's music player", makeStimulus }
};
} // namespace
