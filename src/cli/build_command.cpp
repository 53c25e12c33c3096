// markplate build: writes the diagram or palette file that a JSON description (as dump prints) gives.
#include "cli/command.h"
#include "cli/diagram_json.h"

#include "platform/errors.h"
#include "platform/files.h"

namespace markplate::cli {
namespace {

int RunBuild(const std::vector<std::string>& arguments) {
    std::string input;
    std::string output;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "-o") {
            if (i + 1 == arguments.size())
                return Fail("-o needs a file name");
            output = arguments[++i];
        } else if (input.empty()) {
            input = arguments[i];
        } else {
            return Fail("build takes one JSON file; see 'markplate --help'");
        }
    }
    if (input.empty() || output.empty())
        return Fail("build needs a JSON file and -o FILE; see 'markplate --help'");
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(ReadWholeFile(input));
    } catch (const nlohmann::json::parse_error& error) {
        return Fail(input + ": not JSON: " + error.what());
    } catch (const Exception& error) {
        return Fail(error.what());
    }
    try {
        WriteFileAtomically(output, JsonToDiagramFile(json));
    } catch (const Exception& error) {
        return Fail(input + ": " + error.what());
    }
    return 0;
}

const CommandRegistration
    registration({"build", "build JSON -o FILE",
                  "write the diagram or palette file described by JSON (as dump prints it)", RunBuild});

} // namespace
} // namespace markplate::cli
