// Entry point of the markplate executable: global options and dispatch to the registered commands.
#include "cli/command.h"
#include "objects/session.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <streambuf>
#include <unistd.h>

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

CommandRegistration::CommandRegistration(Command command) {
    Registry().push_back(std::move(command));
}

int Fail(const std::string& message) {
    std::cout.flush(); // what the command printed comes first on a terminal too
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

// Standard output of every command: buffered, written with write(2), and keeping the first error, which
// stdio forgets once it has dropped the bytes it could not write.
class StandardOutputBuffer : public std::streambuf {
public:
    StandardOutputBuffer() { setp(FBuffer, FBuffer + sizeof FBuffer); }
    // The first system error number of any write; 0 when all went out.
    int Error() const { return FError; }

protected:
    int_type overflow(int_type c) override {
        if (!WritePending())
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return WritePending() ? 0 : -1; }

private:
    bool WritePending() {
        const char* data = pbase();
        size_t left = static_cast<size_t>(pptr() - pbase());
        setp(FBuffer, FBuffer + sizeof FBuffer);
        while (left > 0 && FError == 0) {
            ssize_t count = ::write(STDOUT_FILENO, data, left);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0) {
                FError = errno;
            } else {
                data += count;
                left -= static_cast<size_t>(count);
            }
        }
        return FError == 0;
    }

    char FBuffer[65536];
    int FError = 0;
};

// Output that never reached its destination (a full disk, a closed pipe) fails the command, even when
// the command itself succeeded.
int CheckStandardOutput(const StandardOutputBuffer& output, int status) {
    std::cout.flush();
    if (output.Error() == 0)
        return status;
    return markplate::cli::Fail(std::string("cannot write to standard output: ") +
                                std::strerror(output.Error()));
}

int Run(const std::vector<std::string>& arguments) {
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
    } catch (const std::bad_alloc&) {
        return markplate::cli::Fail("out of memory");
    } catch (const std::exception& error) {
        return markplate::cli::Fail(error.what());
    }
}

} // namespace

int main(int argc, char** argv) {
    // Beyond a file size limit a write must fail with an error the command reports, leaving the old file,
    // instead of the signal ending the process half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    // The program's one setup of the object model, for every command.
    const markplate::Session objects;
    StandardOutputBuffer output;
    std::streambuf* previous = std::cout.rdbuf(&output);
    const int status = CheckStandardOutput(output, Run(std::vector<std::string>(argv + 1, argv + argc)));
    std::cout.rdbuf(previous);
    return status;
}
