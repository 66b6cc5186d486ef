/*
 * Registers export-virtual-surround: it reads a SOFA set and a target rate, builds the 14-channel
 * impulse responses and writes them as a 32-bit float WAV. It refuses any output path that exists.
 * Options and the target are checked before the HRTF work, so a bad call fails before anything is
 * computed.
 */
#include "OptionParser.h"
#include "ToolCommand.h"

#include "listen/Preview.h"
#include "listen/VirtualSurround.h"

#include <iostream>
#include <optional>

namespace
{
const std::string cmd = "export-virtual-surround";

const char* const usage =
    "usage: ormalix-tool export-virtual-surround --hrtf FILE.sofa -o OUT.wav [--rate 44100|48000]\n\n"
    "Writes the 14-channel impulse-response WAV (32-bit float) that headphone virtual-surround\n"
    "convolvers read: FL-left, FL-right, SL-left, SL-right, BL-left, BL-right, FC-left, FR-right,\n"
    "FR-left, SR-right, SR-left, BR-right, BR-left, FC-right; loudspeakers at front +-30, side\n"
    "+-90, back +-135 degrees and centre 0, all at elevation 0.\n\n"
    "options:\n"
    "  --hrtf FILE.sofa      the set (any SimpleFreeFieldHRIR file, any rate)\n"
    "  -o OUT.wav            the file to write (never an existing one)\n"
    "  --rate HZ             44100 or 48000 (default), the rate the convolver runs at\n";

int exportCommand (const std::vector<std::string>& args)
{
    using namespace ormalix::listen;
    using ormalix::tool::fileArgument;
    std::optional<std::string> hrtf, output;
    std::string rate = "48000";
    ormalix::tool::OptionParser cli (cmd, usage);
    // `choice` accepts only the two listed rates, so the comparison with "44100" below is enough
    // to pick the rate.
    cli.text ("--hrtf", hrtf).text ("-o", output).choice ("--rate", rate, { "44100", "48000" });
    if (const auto status = cli.parse (args))
        return *status;
    if (! hrtf || ! output)
        return ormalix::tool::fail (cmd, "expected --hrtf FILE.sofa and -o OUT.wav (try --help)");

    const auto target = fileArgument (*output);
    // The existence check comes before the responses are built, so a taken name fails at once.
    if (target.exists())
        return ormalix::tool::fail (cmd, "'" + target.getFullPathName().toStdString() + "' exists already; it is never overwritten");

    const double rateHz = rate == "44100" ? 44100.0 : 48000.0;
    juce::String error;
    const auto responses = VirtualSurround::make (fileArgument (*hrtf), rateHz, error);
    // `make` signals failure with an empty buffer and puts the reason in `error`.
    if (responses.getNumSamples() == 0)
        return ormalix::tool::fail (cmd, error.toStdString());
    // `writeFloatWav` returns an empty string on success and a message otherwise.
    if (const auto failed = writeFloatWav (responses, rateHz, target); failed.isNotEmpty())
        return ormalix::tool::fail (cmd, failed.toStdString());

    // On success stdout carries only the written path.
    std::cout << target.getFullPathName() << "\n";
    return 0;
}

const ormalix::tool::ToolCommand::Registration registration {
    { cmd, "write the 14-channel WAV of a headphone virtual-surround convolver", exportCommand }
};
} // namespace
