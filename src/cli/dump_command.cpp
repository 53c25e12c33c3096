// markplate dump: a diagram or palette file as JSON on standard output.
#include "cli/command.h"
#include "cli/diagram_json.h"

#include "platform/errors.h"
#include "platform/files.h"

#include <iostream>

namespace markplate::cli {
namespace {

int RunDump(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1)
        return Fail("dump needs exactly one file; see 'markplate --help'");
    try {
        const nlohmann::json json = DiagramFileToJson(ReadWholeFile(arguments[0]));
        std::cout << json.dump(1) << "\n";
    } catch (const Exception& error) {
        return Fail(arguments[0] + ": " + error.what());
    }
    return 0;
}

const CommandRegistration
    registration({"dump", "dump FILE", "print a diagram (.zrd) or template palette (.zrt) as JSON", RunDump});

} // namespace
} // namespace markplate::cli
