#include "platform/files.h"

#include "platform/errors.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace markplate {

namespace {

[[noreturn]] void Raise(const std::string& path, const std::string& reason) {
    throw EInOutError(path + ": " + reason);
}

[[noreturn]] void RaiseSystem(const std::string& path, const char* doing, int error) {
    Raise(path, std::string(doing) + std::strerror(error));
}

std::string SizeText(size_t bytes) {
    if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// Closes the descriptor when the scope ends unless it was closed on purpose.
class Descriptor {
public:
    explicit Descriptor(int handle) : FHandle(handle) {}
    ~Descriptor() {
        if (FHandle >= 0)
            ::close(FHandle);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return FHandle; }
    // Closes now; the error of close() tells whether buffered data reached the file.
    int Close() {
        int handle = FHandle;
        FHandle = -1;
        return ::close(handle) == 0 || errno == EINTR ? 0 : errno;
    }

private:
    int FHandle;
};

// The file a write replaces: a symbolic link is followed so that the link stays and its file changes.
std::string ReplacedFile(const std::string& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            std::string target(resolved);
            std::free(resolved);
            return target;
        }
    }
    return path;
}

// A name nobody can guess: planted names (a link to another file, say) must neither redirect nor block
// the new file.
std::string RandomSuffix() {
    static std::atomic<unsigned> counter{0};
    uint64_t random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random))
        random = static_cast<uint64_t>(::getpid()) << 32 ^ static_cast<uint64_t>(::time(nullptr));
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random));
    return std::string(text) + "-" + std::to_string(counter++);
}

// A new file beside target; name receives its name. The file is made afresh, never through a link that
// happens to carry the name. The handle, or -1 with errno set.
int CreateSibling(const std::string& target, std::string& name) {
    const std::filesystem::path file(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = (file.parent_path() / ("." + file.filename().string() + ".tmp-" + RandomSuffix())).string();
        int handle = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (handle >= 0 || (errno != EEXIST && errno != EINTR))
            return handle;
    }
    errno = EEXIST;
    return -1;
}

// The whole buffer or the system's error number.
int WriteAll(int handle, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t count = ::write(handle, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return errno;
        done += static_cast<size_t>(count);
    }
    return 0;
}

// Makes the rename itself durable. The new file is complete either way, so a failure here is ignored.
void SyncFolderOf(const std::string& target) {
    std::filesystem::path folder = std::filesystem::path(target).parent_path();
    int handle = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0) {
        ::fsync(handle);
        ::close(handle);
    }
}

} // namespace

FileReplacement::FileReplacement(std::string path) : FPath(std::move(path)) {}

FileReplacement::~FileReplacement() {
    if (FHandle >= 0) {
        ::close(FHandle);
        ::unlink(FTemporary.c_str());
    }
}

int FileReplacement::Open() {
    FTarget = ReplacedFile(FPath);
    struct stat existing;
    const bool exists = ::stat(FTarget.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return EISDIR;
    // Renaming over a device or a FIFO would replace the node itself, not write into it.
    if (exists && !S_ISREG(existing.st_mode))
        return kNotRegularFile;
    FHandle = CreateSibling(FTarget, FTemporary);
    if (FHandle < 0)
        return errno;
    if (exists)
        ::fchmod(FHandle, existing.st_mode & 07777); // keep the permissions the file had
    return 0;
}

int FileReplacement::Commit() {
    int error = 0;
    // Some file systems report a full disk only when the data is flushed or the file closed.
    if (::fsync(FHandle) != 0 && errno != EINVAL && errno != EROFS)
        error = errno;
    const int handle = std::exchange(FHandle, -1);
    if (::close(handle) != 0 && errno != EINTR && error == 0)
        error = errno;
    if (error == 0 && ::rename(FTemporary.c_str(), FTarget.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(FTemporary.c_str());
        return error;
    }
    SyncFolderOf(FTarget);
    return 0;
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
    FileReplacement file(path);
    if (int error = file.Open()) {
        if (error == EISDIR)
            Raise(path, "is a directory");
        if (error == FileReplacement::kNotRegularFile)
            Raise(path, "not a regular file; only files are replaced");
        RaiseSystem(path, "cannot create: ", error);
    }
    int error = WriteAll(file.Handle(), bytes);
    if (error == 0)
        error = file.Commit();
    if (error != 0)
        RaiseSystem(path, "cannot write: ", error);
}

void WriteNewPrivateFile(const std::string& path, std::string_view bytes) {
    int handle;
    do {
        handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0)
        RaiseSystem(path, "cannot create: ", errno);
    Descriptor file(handle);
    int error = WriteAll(file.Get(), bytes);
    if (error == 0)
        error = file.Close();
    if (error != 0) {
        ::unlink(path.c_str());
        RaiseSystem(path, "cannot write: ", error);
    }
}

std::string ReadWholeFile(const std::string& path, size_t maxBytes) {
    // Not blocking: opening a FIFO would otherwise wait for a writer.
    int handle;
    do {
        handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0)
        RaiseSystem(path, "", errno);
    Descriptor file(handle);
    struct stat info;
    if (::fstat(file.Get(), &info) != 0)
        RaiseSystem(path, "cannot read: ", errno);
    if (S_ISDIR(info.st_mode))
        Raise(path, "is a directory");
    if (!S_ISREG(info.st_mode))
        Raise(path, "not a regular file");
    const auto tooLarge = [&] {
        Raise(path, "larger than " + SizeText(maxBytes) + ", the most that is read of one file");
    };
    if (static_cast<uintmax_t>(info.st_size) > maxBytes)
        tooLarge();

    std::string result;
    result.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(file.Get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            RaiseSystem(path, "cannot read: ", errno);
        if (count == 0)
            break;
        // The file may grow while it is read.
        if (static_cast<size_t>(count) > maxBytes - result.size())
            tooLarge();
        result.append(buffer, static_cast<size_t>(count));
    }
    return result;
}

} // namespace markplate
