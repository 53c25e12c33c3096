// The JSON form of diagram (.zrd) and palette (.zrt) files: every field of every record under its name,
// texts in UTF-8, pixel and metafile bytes in base64.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace markplate::cli {

// The file's bytes as JSON. Files older than the current version are upgraded through the object model
// first, so the JSON always describes the current record layout (with "version" telling the file's).
nlohmann::json DiagramFileToJson(const std::string& fileBytes);
// Parses a JSON text as JSON form, refusing one of more values than any drawing needs before they
// exhaust memory. Raises nlohmann::json::exception when the text is not JSON.
nlohmann::json ParseJsonForm(const std::string& text);
// The inverse of DiagramFileToJson: the bytes of the file the JSON describes, always at the current version.
// Raises markplate::Exception naming the field when the JSON does not describe a file.
std::string JsonToDiagramFile(const nlohmann::json& description);

} // namespace markplate::cli
