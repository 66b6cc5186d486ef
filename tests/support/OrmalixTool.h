#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace ormalix::test
{
struct ToolRun
{
    int exitCode = -1;
    juce::String output;
};

// The real ormalix-tool, as a user runs it; `output` holds the streams asked for.
inline ToolRun runOrmalixTool (const juce::StringArray& args,
                               int streams = juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr)
{
    juce::StringArray command { juce::String (ORMALIX_BINARY_DIR) + "/ormalix-tool" };
    command.addArray (args);
    ToolRun run;
    juce::ChildProcess p;
    if (! p.start (command, streams))
        return run;
    run.output = p.readAllProcessOutput();
    p.waitForProcessToFinish (120000);
    run.exitCode = (int) p.getExitCode();
    return run;
}

// How every subcommand refuses bad input: status 2 and one line, "ormalix-tool <command>: why".
inline testing::AssertionResult refusedInOneLine (const ToolRun& run, const juce::String& command)
{
    if (run.exitCode != 2)
        return testing::AssertionFailure() << "exit status " << run.exitCode << ", output: " << run.output;
    if (run.output.trimEnd().containsChar ('\n'))
        return testing::AssertionFailure() << "more than one line: " << run.output;
    if (! run.output.startsWith ("ormalix-tool " + command + ": "))
        return testing::AssertionFailure() << "not a line of " << command << ": " << run.output;
    return testing::AssertionSuccess();
}
} // namespace ormalix::test
