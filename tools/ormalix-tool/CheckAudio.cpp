/*
 * Registers the check-audio command: it takes one WAV path, runs the recording check on it and
 * prints the formatted report, or fails with the check's error.
 */
#include "OptionParser.h"
#include "ToolCommand.h"

#include "audio/RecordingCheck.h"

#include <iostream>

namespace
{
const char* const usage =
    "usage: ormalix-tool check-audio FILE.wav\n\n"
    "Runs the five cycles of the audio quality check on the first five consecutive\n"
    "analysis blocks (48000 frames each) of a stereo WAV file, at the file's own rate.\n"
    "Prints each cycle's levels, peak search, impulse-response peaks, cycle value d,\n"
    "meanSnrDb and SNR meter values, and ends with the verdict.\n";

int checkAudio (const std::vector<std::string>& args)
{
    const std::string name = "check-audio";
    std::optional<std::string> input;
    ormalix::tool::OptionParser cli (name, usage);
    cli.positional (input, "expected one argument, the WAV file (try --help)");
    // When `parse` yields a status, the command ends with it as the exit code and the check never
    // runs.
    if (const auto status = cli.parse (args))
        return *status;

    juce::String error;
    const auto report = ormalix::audio::checkRecording (ormalix::tool::fileArgument (*input), error);
    // An empty report means the check failed; `error` then holds the reason printed by `fail`.
    if (! report.has_value())
        return ormalix::tool::fail (name, error.toStdString());

    std::cout << ormalix::audio::formatReport (*report) << std::endl;
    return 0;
}

const ormalix::tool::ToolCommand::Registration reg { { "check-audio", "run the audio quality check on a stereo WAV recording", checkAudio } };
} // namespace
