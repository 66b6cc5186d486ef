/*
 * Holds the helpers shared by all subcommands and the entry point that dispatches to them. Each
 * subcommand file adds a ToolCommand to the registry while its statics are initialised. main
 * matches argv[1] against the registered names and passes the remaining arguments to that
 * command's run function. Both main and fail use exit status 2 for errors.
 */
#include "ToolCommand.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>

namespace ormalix::tool
{
static std::vector<ToolCommand>& registry()
{
    // The registry is a function-local static, so it is built on first use. Registrations from any
    // file therefore find it ready, whatever order the files' statics are initialised in.
    static std::vector<ToolCommand> commands;
    return commands;
}

ToolCommand::Registration::Registration (ToolCommand command) { registry().push_back (std::move (command)); }

const std::vector<ToolCommand>& ToolCommand::all() { return registry(); }

int fail (const std::string& command, const std::string& message)
{
    std::cerr << "ormalix-tool " << command << ": " << message << "\n";
    // Every subcommand returns this 2 from its error paths, and main passes it on as the process
    // exit status.
    return 2;
}

juce::File fileArgument (const std::string& path)
{
    // Relative paths are resolved against the working directory at the time of the call.
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (path));
}

bool parseNumber (const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod (text.c_str(), &end);
    // strtod stops at the first character it cannot use, so *end == 0 means the whole text was a
    // number. "12" passes, while "12abc" and "nan" fail. The empty check is needed because strtod
    // on "" also leaves end on the terminator.
    return ! text.empty() && end != nullptr && *end == 0 && std::isfinite (value);
}

bool wantsHelp (const std::vector<std::string>& args)
{
    // The flag is matched at any position, so "cmd FILE --help" prints help too.
    return std::any_of (args.begin(), args.end(), [] (const std::string& a) { return a == "--help" || a == "-h"; });
}
} // namespace ormalix::tool

static void printUsage()
{
    std::cout << "usage: ormalix-tool <command> [options]\n\ncommands:\n";
    // auto makes a copy of the registry, so sorting it for display leaves the shared list in
    // registration order.
    auto commands = ormalix::tool::ToolCommand::all();
    std::sort (commands.begin(), commands.end(), [] (auto& a, auto& b) { return a.name < b.name; });
    for (auto& c : commands)
        std::cout << "  " << c.name << std::string (c.name.size() < 20 ? 20 - c.name.size() : 1, ' ') << c.summary << "\n";
    std::cout << "\nRun 'ormalix-tool <command> --help' for a command's options.\n";
}

int main (int argc, char** argv)
{
    if (argc < 2 || std::string (argv[1]) == "--help" || std::string (argv[1]) == "-h")
    {
        printUsage();
        // Running with no command at all is an error (2), while asking for help explicitly
        // succeeds (0).
        return argc < 2 ? 2 : 0;
    }

    const std::string name = argv[1];
    for (auto& c : ormalix::tool::ToolCommand::all())
    {
        if (c.name == name)
        {
            // JUCE is initialised only once a command has matched, and it stays initialised until
            // that command's run returns.
            juce::ScopedJuceInitialiser_GUI juce;
            return c.run (std::vector<std::string> (argv + 2, argv + argc));
        }
    }

    std::cerr << "ormalix-tool: unknown command '" << name << "' (try --help)\n";
    return 2;
}
