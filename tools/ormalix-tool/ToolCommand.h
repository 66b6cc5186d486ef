#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <vector>

namespace ormalix::tool
{
// A subcommand of ormalix-tool. Each lives in its own file and registers itself with a static
// ToolCommand::Registration, so adding one touches no other file.
struct ToolCommand
{
    std::string name;
    std::string summary;
    // Receives the arguments after the subcommand's name; returns the exit status
    // (0 success, 2 bad arguments or bad input).
    std::function<int (const std::vector<std::string>&)> run;

    struct Registration
    {
        explicit Registration (ToolCommand command);
    };

    static const std::vector<ToolCommand>& all();
};

// Prints "ormalix-tool <command>: <message>" to standard error and returns 2.
int fail (const std::string& command, const std::string& message);

bool wantsHelp (const std::vector<std::string>& args);

// A path from the command line, relative to the working directory unless it is absolute.
juce::File fileArgument (const std::string& path);

// The whole of `text` as a finite decimal number.
bool parseNumber (const std::string& text, double& value);
} // namespace ormalix::tool
