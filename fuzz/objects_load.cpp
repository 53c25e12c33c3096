// Loads arbitrary bytes as a diagram file and as a template palette. Loading either succeeds or raises
// the system's own error; whatever loads saves and reloads to the same bytes.
#include "model/diagram.h"
#include "objects/diagram_file.h"
#include "objects/template_sheet.h"
#include "persistence/mem_stream.h"
#include "platform/errors.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace markplate;

void Check(bool condition) {
    if (!condition)
        std::abort();
}

void FuzzDiagram(const std::string& bytes) {
    TDiagramContainer doc;
    try {
        TMemStream input(bytes);
        LoadDiagramFromStream(doc, input);
    } catch (const Exception&) {
        return;
    }
    TMemStream first;
    SaveDiagramToStream(doc, first);
    TDiagramContainer copy;
    TMemStream again(first.ToBytes());
    LoadDiagramFromStream(copy, again);
    TMemStream second;
    SaveDiagramToStream(copy, second);
    Check(first.ToBytes() == second.ToBytes());
}

void FuzzPalette(const std::string& bytes) {
    TTemplateSheet sheet;
    try {
        TMemStream input(bytes);
        sheet.LoadFromStreamVersion(input, kDiagramVersion);
    } catch (const Exception&) {
        return;
    }
    TMemStream first;
    sheet.SaveToStream(first);
    TTemplateSheet copy;
    TMemStream again(first.ToBytes());
    copy.LoadFromStreamVersion(again, kDiagramVersion);
    TMemStream second;
    copy.SaveToStream(second);
    Check(first.ToBytes() == second.ToBytes());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    FuzzDiagram(bytes);
    // The same body behind the other magic, so that every input reaches both readers' records.
    if (bytes.size() >= 4)
        bytes[3] = bytes[3] == 'd' ? 't' : 'd';
    FuzzPalette(bytes);
    return 0;
}
