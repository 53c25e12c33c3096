/*
 * Turns a command's raw arguments into a map of options and a list of positional arguments, in one
 * pass from left to right. Each argument is first sorted by its shape, then looked up among the
 * definitions the command passed in. The first mistake throws, so a constructed object always
 * holds a consistent command line.
 */
#include "cli/options.h"

#include "platform/errors.h"

#include <cctype>

namespace markplate::cli {

namespace {

// "-x" and "--word" are options; "-", "-1" and "-.5" are values that happen to start with a minus.
bool LooksLikeOption(const std::string& argument) {
    // The cast keeps isalpha defined for bytes above 127. "--" passes this test too, and the
    // constructor handles it.
    return argument.size() > 1 && argument[0] == '-' &&
           (argument[1] == '-' || std::isalpha(static_cast<unsigned char>(argument[1])));
}

} // namespace

CommandLine::CommandLine(const std::string& command, const std::vector<std::string>& arguments,
                         const std::vector<OptionDefinition>& options) {
    // Always throws, so the code after a call can rely on the check, as the uses of known do.
    auto fail = [&](const std::string& message) { throw Exception(command + ": " + message); };
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || !LooksLikeOption(argument)) {
            FPositional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // Only the first "=" splits, so "--type=a=b" gives the value "a=b".
        const size_t equals = argument.starts_with("--") ? argument.find('=') : std::string::npos;
        const std::string spelling = argument.substr(0, equals);
        const OptionDefinition* known = nullptr;
        for (const OptionDefinition& option : options)
            if (spelling == option.Name || (!option.Alias.empty() && spelling == option.Alias))
                known = &option;
        if (!known)
            fail("unknown option '" + spelling + "'; see 'markplate --help'");
        // Looked up by Name, so "-o a --output b" counts as a repeat.
        if (Has(known->Name))
            fail("the option " + spelling + " is given more than once");
        std::string value;
        if (!known->TakesValue) {
            if (equals != std::string::npos)
                fail("the option " + spelling + " takes no value");
        } else if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // The next argument is taken whatever it looks like, and the increment keeps the loop
            // from reading it again.
            value = arguments[++i];
        } else {
            fail("the option " + spelling + " needs a value");
        }
        FValues[known->Name] = value;
    }
}

std::optional<std::string> CommandLine::Value(const std::string& name) const {
    auto found = FValues.find(name);
    if (found == FValues.end())
        return std::nullopt;
    return found->second;
}

} // namespace markplate::cli
