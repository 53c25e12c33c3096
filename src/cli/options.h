// The command line of one command: its options, each given at most once, and its other arguments.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace markplate::cli {

struct OptionDefinition {
    std::string Name;  // "-o" or "--antialias"; the key under which the option is found
    std::string Alias; // another spelling ("--output"), or empty
    bool TakesValue = false;
};

// Splits a command's arguments. An option's value follows it ("-o FILE") or, for a long option, is joined
// to it ("--type=integer"); "--" ends the options. An argument that looks like an option but is none
// ("-x", "--frob") is an error, while "-" and negative numbers ("-1", "-.5") are ordinary arguments.
// Raises markplate::Exception "COMMAND: ..." for an unknown option, a missing value or an option given
// more than once.
class CommandLine {
public:
    CommandLine(const std::string& command, const std::vector<std::string>& arguments,
                const std::vector<OptionDefinition>& options);

    bool Has(const std::string& name) const { return FValues.count(name) != 0; }
    // The value of an option that takes one, when it was given.
    std::optional<std::string> Value(const std::string& name) const;
    const std::vector<std::string>& Positional() const { return FPositional; }

private:
    std::map<std::string, std::string> FValues; // by OptionDefinition::Name; empty for a flag
    std::vector<std::string> FPositional;
};

} // namespace markplate::cli
