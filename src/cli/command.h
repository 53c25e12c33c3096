// Subcommands of the markplate executable. Each command lives in its own file and registers itself
// with a static CommandRegistration, so that adding a command touches no other file.
#pragma once

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace markplate::cli {

struct Command {
    std::string name;
    std::string synopsis; // the usage line shown by --help, without the program name
    std::string summary;  // one line: what the command does
    int (*run)(const std::vector<std::string>& arguments);
};

const std::vector<Command>& Commands();

struct CommandRegistration {
    explicit CommandRegistration(Command command);
};

// Prints "markplate: MESSAGE" on stderr and returns the failure exit status.
int Fail(const std::string& message);

// The whole text as a number, without blanks or a '+' sign; nothing for other text or a value that is not
// finite.
template <class T> std::optional<T> ParseNumber(std::string_view text) {
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(value))
            return std::nullopt;
    return value;
}

} // namespace markplate::cli
