#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ormalix::tool
{
// A subcommand's arguments read against the options it declares, so that every subcommand takes
// "--name VALUE" and its positional arguments alike and reports a fault in the same one line.
// Targets are written only with values that pass.
class OptionParser
{
public:
    OptionParser (std::string command, std::string usage);

    // The value as it stands.
    OptionParser& text (const std::string& name, std::optional<std::string>& target);
    // A finite number from low to high.
    OptionParser& number (const std::string& name, double& target, double low, double high);
    // A whole number that fits 32 bits.
    OptionParser& wholeNumber (const std::string& name, uint32_t& target);
    // A switch without a value: set when given.
    OptionParser& flag (const std::string& name, bool& target);
    // One of `words`.
    OptionParser& choice (const std::string& name, std::string& target, std::vector<std::string> words);
    // The next argument that is not an option. `missing` is the error when it is required and
    // absent; empty for an optional one.
    OptionParser& positional (std::optional<std::string>& target, std::string missing = {});

    // Empty when the subcommand goes on; otherwise its exit status: 0 after printing the usage
    // for --help, 2 after the error line.
    std::optional<int> parse (const std::vector<std::string>& args);

    bool given (const std::string& name) const { return seen.count (name) > 0; }

private:
    struct Option
    {
        std::string name;
        std::function<bool (const std::string&)> read;
        bool takesValue = true;
    };
    struct Positional
    {
        std::optional<std::string>* target;
        std::string missing;
    };

    std::string command, usage;
    std::vector<Option> options;
    std::vector<Positional> positionals;
    std::set<std::string> seen;
};
} // namespace ormalix::tool
