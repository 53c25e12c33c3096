// Whole-file reading and atomic writing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace markplate {

// The most ReadWholeFile takes by default. Diagrams, palettes and their JSON descriptions of real
// drawings stay far below it; anything larger is refused before it can exhaust memory.
constexpr size_t kMaxWholeFileBytes = size_t{256} << 20;

// Replaces the file with the bytes in one step: the bytes go to a new file beside it, which is flushed to
// the disk and then renamed over the target (a symbolic link is followed, so the file it names is
// replaced). On any failure, including one that only the last flush reports, the old file stays as it
// was, nothing is left beside it, and EInOutError is raised as "PATH: reason". Only regular files are
// replaced.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

// The whole file's bytes. Raises EInOutError "PATH: reason" when it cannot be read, when it is a
// directory ("is a directory"), anything else that is not a regular file (FIFOs and devices are refused
// without waiting for data), or larger than maxBytes.
std::string ReadWholeFile(const std::string& path, size_t maxBytes = kMaxWholeFileBytes);

} // namespace markplate
