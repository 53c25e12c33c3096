// Runs the markplate executable and captures its exit status and output.
#pragma once

#include <string>
#include <vector>

namespace markplate::testing {

struct CommandResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs markplate with the arguments (no shell involved); `input` is fed to standard input.
CommandResult RunMarkplate(const std::vector<std::string>& arguments, const std::string& input = {});

} // namespace markplate::testing
