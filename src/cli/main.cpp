// Entry point of the markplate executable: global options and dispatch to the registered commands.
#include "cli/command.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>

namespace markplate::cli {

namespace {
std::vector<Command>& Registry() {
    static std::vector<Command> commands;
    return commands;
}
} // namespace

const std::vector<Command>& Commands() {
    auto& commands = Registry();
    std::sort(commands.begin(), commands.end(),
              [](const Command& a, const Command& b) { return a.name < b.name; });
    return commands;
}

CommandRegistration::CommandRegistration(Command command) { Registry().push_back(std::move(command)); }

int Fail(const std::string& message) {
    std::cerr << "markplate: " << message << std::endl;
    return 1;
}

} // namespace markplate::cli

namespace {

void PrintHelp() {
    std::cout << "Usage: markplate COMMAND [ARGUMENTS]\n"
                 "Puts text and vector graphics onto raster images.\n\n"
                 "Commands:\n";
    for (const auto& command : markplate::cli::Commands())
        std::cout << "  markplate " << command.synopsis << "\n      " << command.summary << "\n";
    std::cout << "\nOptions:\n"
                 "  -h, --help     show this help and exit\n"
                 "  -V, --version  show the version and exit\n";
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty() || arguments[0] == "-h" || arguments[0] == "--help" || arguments[0] == "help") {
        PrintHelp();
        return arguments.empty() ? 1 : 0;
    }
    if (arguments[0] == "-V" || arguments[0] == "--version") {
        std::cout << "markplate " << MARKPLATE_VERSION << "\n";
        return 0;
    }
    const auto& commands = markplate::cli::Commands();
    auto found = std::find_if(commands.begin(), commands.end(),
                              [&](const auto& command) { return command.name == arguments[0]; });
    if (found == commands.end())
        return markplate::cli::Fail("unknown command '" + arguments[0] + "'; see 'markplate --help'");
    try {
        return found->run(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
    } catch (const std::exception& error) {
        return markplate::cli::Fail(error.what());
    }
}
