#pragma once

#include <cstdio>
#include <string>

namespace ormalix::test
{
// What a shell command prints on its standard output (a peer tool reading our files, say).
inline std::string runCommand (const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen (command.c_str(), "r"))
    {
        char buffer[512];
        while (fgets (buffer, sizeof (buffer), pipe) != nullptr)
            out += buffer;
        pclose (pipe);
    }
    return out;
}
} // namespace ormalix::test
