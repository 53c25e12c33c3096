// Subcommands of the markplate executable. Each command lives in its own file and registers itself
// with a static CommandRegistration, so that adding a command touches no other file.
#pragma once

#include <string>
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

} // namespace markplate::cli
