// Runs the markplate executable and captures its exit status and output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace markplate::testing {

struct CommandResult {
    int status = -1;
    std::string out;
    std::string err;
};

// How the program runs beyond its arguments.
struct RunSetup {
    std::string input;          // fed to standard input
    std::string outputFile;     // standard output goes to this file (such as /dev/full) instead of `out`
    uint64_t fileSizeLimit = 0; // bytes a file may grow to, as `prlimit --fsize` sets it; 0: no limit
    uint64_t memoryLimit = 0;   // bytes of address space, as `prlimit --as` sets it; 0: no limit
};

// Runs markplate with the arguments (no shell involved); `input` is fed to standard input.
CommandResult RunMarkplate(const std::vector<std::string>& arguments, const std::string& input = {});
CommandResult RunMarkplate(const std::vector<std::string>& arguments, const RunSetup& setup);

} // namespace markplate::testing
