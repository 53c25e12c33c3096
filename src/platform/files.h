// Whole-file reading and atomic writing.
#pragma once

#include <string>
#include <string_view>

namespace markplate {

// Replaces the file with the bytes in one step: the bytes go to a temporary file beside it, which is
// then renamed over the target. On any failure the old file stays as it was and EInOutError is raised
// naming the file and the system's reason.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

// The whole file's bytes; EInOutError with the file name and reason when it cannot be read.
std::string ReadWholeFile(const std::string& path);

} // namespace markplate
