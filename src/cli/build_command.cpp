// markplate build: writes the diagram or palette file that a JSON description (as dump prints) gives.
#include "cli/command.h"
#include "cli/diagram_json.h"
#include "cli/options.h"

#include "platform/errors.h"
#include "platform/files.h"

#include <new>

namespace markplate::cli {
namespace {

// Reads the JSON, converts it to the complete file bytes in memory and only then writes the
// output, so a failed conversion leaves an existing output file untouched.
int RunBuild(const std::vector<std::string>& arguments) {
    const CommandLine line("build", arguments, {{"-o", "--output", true}});
    if (line.Positional().size() > 1)
        return Fail("build takes one JSON file; see 'markplate --help'");
    // A missing -o and an empty file name both become the empty string and get the same usage
    // error.
    const std::string output = line.Value("-o").value_or("");
    if (line.Positional().empty() || output.empty())
        return Fail("build needs a JSON file and -o FILE; see 'markplate --help'");
    const std::string& input = line.Positional()[0];

    // The reading and writing errors name their files themselves.
    const std::string text = ReadWholeFile(input);
    std::string bytes;
    try {
        nlohmann::json json;
        try {
            // The inner try separates text that is not JSON from valid JSON that the converter
            // rejects below.
            json = ParseJsonForm(text);
        } catch (const nlohmann::json::exception& error) {
            return Fail(input + ": not JSON: " + error.what());
        }
        bytes = JsonToDiagramFile(json);
    } catch (const Exception& error) {
        return Fail(input + ": " + error.what());
    } catch (const std::bad_alloc&) {
        return Fail(input + ": out of memory while reading it");
    }
    // Stays outside the try block, since a write error caught there would be reported under the
    // input file's name.
    WriteFileAtomically(output, bytes);
    return 0;
}

const CommandRegistration
    registration({"build", "build JSON -o FILE",
                  "write the diagram or palette file described by JSON (as dump prints it)", RunBuild});

} // namespace
} // namespace markplate::cli
