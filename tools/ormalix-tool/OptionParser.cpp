/*
 * Implements the subcommands' shared argument reader. Each declaring method pushes an Option whose
 * read closure checks a string and writes the caller's variable by reference, and it returns *this
 * so declarations can be chained. parse walks the arguments once: it matches exact option names,
 * takes the following argument as an option's value, fills positionals in declaration order, and
 * records each name in seen to refuse repeats. The closures hold references, so the target
 * variables must outlive parse; every subcommand here declares them as locals of the same
 * function.
 */
#include "OptionParser.h"

#include "ToolCommand.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace ormalix::tool
{
OptionParser::OptionParser (std::string commandName, std::string usageText)
    : command (std::move (commandName)), usage (std::move (usageText))
{
}

OptionParser& OptionParser::text (const std::string& name, std::optional<std::string>& target)
{
    options.push_back ({ name, [&target] (const std::string& value)
                         {
                             target = value;
                             return true;
                         } });
    return *this;
}

OptionParser& OptionParser::number (const std::string& name, double& target, double low, double high)
{
    // Both bounds are inclusive: with 8000 to 192000, the value 8000 passes and 7999.5 is refused.
    options.push_back ({ name, [&target, low, high] (const std::string& value)
                         {
                             double v = 0.0;
                             if (! parseNumber (value, v) || v < low || v > high)
                                 return false;
                             target = v;
                             return true;
                         } });
    return *this;
}

OptionParser& OptionParser::wholeNumber (const std::string& name, uint32_t& target)
{
    options.push_back ({ name, [&target] (const std::string& value)
                         {
                             double v = 0.0;
                             // The upper bound is 2^32 - 1. The floor check refuses "2.5", while
                             // "1e3" passes as 1000 because strtod reads exponents.
                             if (! parseNumber (value, v) || v < 0.0 || v > 4294967295.0 || v != std::floor (v))
                                 return false;
                             target = (uint32_t) v;
                             return true;
                         } });
    return *this;
}

OptionParser& OptionParser::flag (const std::string& name, bool& target)
{
    // The false that follows sets takesValue, so parse does not take the next argument as this
    // option's value.
    options.push_back ({ name, [&target] (const std::string&)
                         {
                             target = true;
                             return true;
                         },
                         false });
    return *this;
}

OptionParser& OptionParser::choice (const std::string& name, std::string& target, std::vector<std::string> words)
{
    // The word list is moved into the closure, so it lives as long as the option.
    options.push_back ({ name, [&target, words = std::move (words)] (const std::string& value)
                         {
                             if (std::find (words.begin(), words.end(), value) == words.end())
                                 return false;
                             target = value;
                             return true;
                         } });
    return *this;
}

OptionParser& OptionParser::positional (std::optional<std::string>& target, std::string missing)
{
    positionals.push_back ({ &target, std::move (missing) });
    return *this;
}

std::optional<int> OptionParser::parse (const std::vector<std::string>& args)
{
    if (wantsHelp (args))
    {
        std::cout << usage;
        return 0;
    }

    size_t nextPositional = 0;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // A lone "-" is a name, as it is to most tools.
        if (a.size() < 2 || a[0] != '-')
        {
            if (nextPositional >= positionals.size())
                return fail (command, "unexpected argument '" + a + "'");
            *positionals[nextPositional++].target = a;
            continue;
        }

        // Names must match exactly, so a form such as "--rate=48000" is reported as an unknown
        // option.
        const auto option = std::find_if (options.begin(), options.end(), [&a] (const Option& o) { return o.name == a; });
        if (option == options.end())
            return fail (command, "unknown option '" + a + "' (try --help)");
        if (! option->takesValue)
        {
            if (! seen.insert (a).second)
                return fail (command, a + " given twice");
            option->read ({});
            continue;
        }
        // A missing value is reported before a repeat, so a repeated option at the very end reads
        // "needs a value".
        if (i + 1 >= args.size())
            return fail (command, a + " needs a value");
        // The name is recorded before its value is read. A bad value ends parsing anyway, so
        // given() is only consulted after a parse that succeeded.
        if (! seen.insert (a).second)
            return fail (command, a + " given twice");
        // The pre-increment takes the value out of the loop, so "-200" after "--log-offset-ms" is
        // never treated as an option or a positional.
        const auto& value = args[++i];
        if (! option->read (value))
            return fail (command, "bad value '" + value + "' for " + a);
    }

    // Every unfilled positional is checked, not only the next one, so a required positional
    // declared after an optional one is still reported when missing.
    for (size_t p = nextPositional; p < positionals.size(); ++p)
        if (! positionals[p].missing.empty())
            return fail (command, positionals[p].missing);
    return std::nullopt;
}
} // namespace ormalix::tool
