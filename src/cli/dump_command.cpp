// markplate dump: a diagram or palette file as JSON on standard output.
#include "cli/command.h"
#include "cli/diagram_json.h"
#include "cli/options.h"

#include "platform/errors.h"
#include "platform/files.h"

#include <iostream>
#include <new>

namespace markplate::cli {
namespace {

int RunDump(const std::vector<std::string>& arguments) {
    const CommandLine line("dump", arguments, {});
    if (line.Positional().size() != 1)
        return Fail("dump needs exactly one file; see 'markplate --help'");
    const std::string& file = line.Positional()[0];
    // The reading errors name the file themselves.
    const std::string bytes = ReadWholeFile(file);
    std::string text;
    try {
        text = DiagramFileToJson(bytes).dump(1);
    } catch (const Exception& error) {
        return Fail(file + ": " + error.what());
    } catch (const std::bad_alloc&) {
        return Fail(file + ": out of memory while reading it");
    }
    std::cout << text << "\n";
    return 0;
}

const CommandRegistration
    registration({"dump", "dump FILE", "print a diagram (.zrd) or template palette (.zrt) as JSON", RunDump});

} // namespace
} // namespace markplate::cli
