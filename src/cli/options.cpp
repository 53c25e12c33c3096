#include "cli/options.h"

#include "platform/errors.h"

#include <cctype>

namespace markplate::cli {

namespace {

// "-x" and "--word" are options; "-", "-1" and "-.5" are values that happen to start with a minus.
bool LooksLikeOption(const std::string& Argument) {
    return Argument.size() > 1 && Argument[0] == '-' &&
           (Argument[1] == '-' || std::isalpha(static_cast<unsigned char>(Argument[1])));
}

} // namespace

CommandLine::CommandLine(const std::string& Command, const std::vector<std::string>& Arguments,
                         const std::vector<OptionSpec>& Options) {
    auto fail = [&](const std::string& Message) { throw Exception(Command + ": " + Message); };
    bool optionsEnded = false;
    for (size_t i = 0; i < Arguments.size(); ++i) {
        const std::string& argument = Arguments[i];
        if (optionsEnded || !LooksLikeOption(argument)) {
            FPositional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const size_t equals = argument.starts_with("--") ? argument.find('=') : std::string::npos;
        const std::string spelling = argument.substr(0, equals);
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& option : Options)
            if (spelling == option.Name || (!option.Alias.empty() && spelling == option.Alias))
                spec = &option;
        if (!spec)
            fail("unknown option '" + spelling + "'; see 'markplate --help'");
        if (Has(spec->Name))
            fail("the option " + spelling + " is given more than once");
        std::string value;
        if (!spec->TakesValue) {
            if (equals != std::string::npos)
                fail("the option " + spelling + " takes no value");
        } else if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < Arguments.size()) {
            value = Arguments[++i];
        } else {
            fail("the option " + spelling + " needs a value");
        }
        FValues[spec->Name] = value;
    }
}

std::optional<std::string> CommandLine::Value(const std::string& Name) const {
    auto found = FValues.find(Name);
    if (found == FValues.end())
        return std::nullopt;
    return found->second;
}

} // namespace markplate::cli
