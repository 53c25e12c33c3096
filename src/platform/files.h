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
// the disk and then renamed over the target (a symbolic link given as the path is followed, so the file it
// names is replaced). The new file has a name nobody can guess and is never made through a link. On any
// failure, including one that only the last flush reports, the old file stays as it was, nothing is left
// beside it, and EInOutError is raised as "PATH: reason". Only regular files are replaced.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

// The same replacement for a writer that produces its file piece by piece. Open() makes the new file
// beside the file that path names (a symbolic link is followed), the caller writes to Handle(), and
// Commit() flushes the new file to the disk, closes it and renames it over the target. Until Commit()
// succeeds the target is untouched; a replacement given up or failed removes its new file. Failures are
// returned as error numbers so that each caller words them in its own form.
class FileReplacement {
public:
    // Open() refuses a target that exists and is neither a regular file nor a folder (EISDIR).
    static constexpr int kNotRegularFile = -1;

    explicit FileReplacement(std::string path);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // 0, kNotRegularFile, or the system's error number.
    int Open();
    int Handle() const { return FHandle; }
    // 0 or the system's error number of the first step that failed.
    int Commit();

private:
    std::string FPath;
    std::string FTarget;
    std::string FTemporary;
    int FHandle = -1;
};

// Writes the bytes into a new file that only the user can read and write (mode 0600). A name that
// exists already, a symbolic link included, is refused rather than followed. Raises EInOutError
// "PATH: reason"; a failed write leaves no file behind.
void WriteNewPrivateFile(const std::string& path, std::string_view bytes);

// The whole file's bytes. Raises EInOutError "PATH: reason" when it cannot be read, when it is a
// directory ("is a directory"), anything else that is not a regular file (FIFOs and devices are refused
// without waiting for data), or larger than maxBytes.
std::string ReadWholeFile(const std::string& path, size_t maxBytes = kMaxWholeFileBytes);

} // namespace markplate
