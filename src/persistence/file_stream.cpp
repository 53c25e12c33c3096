/*
 * Wraps POSIX descriptors as seekable streams and offers two ways to use files through a buffer.
 * The constructor opens, locks and then empties a file, in that order; Read and Write repeat the
 * system call until the count is met or no more bytes move. Failed system calls become EInOutError
 * with the system's text. Offsets are int32_t, so Position and Size raise for values past
 * 2147483647 instead of wrapping. SaveFileAtomically lends a FileReplacement's descriptor to a
 * stream and takes it back before the stream is destroyed.
 */
#include "persistence/file_stream.h"

#include "platform/errors.h"
#include "platform/files.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace markplate {

namespace {

std::string SystemText(int Error) {
    return std::strerror(Error);
}

std::string Quoted(const std::string& FileName) {
    return "\"" + FileName + "\"";
}

// The advisory lock that stands for the share flags (see the header); 0 for none.
int LockFor(uint32_t Flags) {
    // Reading with shared reading (1 + 8 = 9) gives LOCK_SH. The writing flags of OpenBufferedFile
    // (15) give LOCK_EX, while its reading flags (25) share both ways and give 0, so such a reader
    // opens even while a writer holds the lock.
    bool othersRead = Flags & FileShareRead;
    bool othersWrite = Flags & FileShareWrite;
    if (othersRead && othersWrite)
        return 0;
    if ((Flags & FileWrite) || !othersRead)
        return LOCK_EX;
    return LOCK_SH;
}

[[noreturn]] void OpenError(const std::string& FileName, int Error) {
    throw EInOutError("Error opening " + Quoted(FileName) + " - " + SystemText(Error));
}

} // namespace

TFileStream::TFileStream(const std::string& FileName, uint32_t Flags) : FileName(FileName) {
    if (!(Flags & (FileRead | FileWrite)))
        throw EInOutError("Either read, write or full access must be specified in call to CreateFile");
    CanRead = Flags & FileRead;
    CanWrite = Flags & FileWrite;
    int access = CanRead && CanWrite ? O_RDWR : CanWrite ? O_WRONLY : O_RDONLY;
    // A created file is emptied only after the lock is held, so a file another writer holds stays intact.
    int openFlags = access | O_CLOEXEC | ((Flags & FileCreate) ? O_CREAT : 0);
    int fd;
    do {
        fd = ::open(FileName.c_str(), openFlags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        OpenError(FileName, errno);
    // A throwing constructor runs no destructor, so the descriptor is closed here. The error comes
    // in by value because close may overwrite errno.
    auto fail = [&](int error) {
        ::close(fd);
        OpenError(FileName, error);
    };
    struct stat info;
    if (::fstat(fd, &info) != 0)
        fail(errno);
    // open accepts a directory for reading, so it is turned away here rather than at the first
    // read.
    if (S_ISDIR(info.st_mode))
        fail(EISDIR);
    if (int lock = LockFor(Flags)) {
        int result;
        do {
            // LOCK_NB makes a conflicting lock fail at once instead of waiting for its holder.
            result = ::flock(fd, lock | LOCK_NB);
        } while (result != 0 && errno == EINTR);
        if (result != 0)
            fail(errno);
    }
    if ((Flags & FileCreate) && ::ftruncate(fd, 0) != 0)
        fail(errno);
    Handle = fd;
}

// Marks both directions usable whatever mode the descriptor was opened with, and takes no lock.
TFileStream::TFileStream(int Handle, const std::string& FileName) : Handle(Handle), FileName(FileName) {
    CanRead = true;
    CanWrite = true;
}

TFileStream::~TFileStream() {
    if (Handle >= 0)
        ::close(Handle);
}

int32_t TFileStream::Write(const void* Buffer, int32_t Count) {
    const auto* bytes = static_cast<const uint8_t*>(Buffer);
    int32_t total = 0;
    while (total < Count) {
        // One call may take fewer bytes than asked, so the rest is offered again from where it
        // stopped; EINTR means nothing was written yet.
        ssize_t written = ::write(Handle, bytes + total, static_cast<size_t>(Count - total));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw EInOutError("Error writing to stream - " + SystemText(errno));
        }
        if (written == 0)
            break;
        total += static_cast<int32_t>(written);
    }
    if (total < Count && Strict)
        throw EInOutError("Wrote less than expected");
    return total;
}

int32_t TFileStream::Read(void* Buffer, int32_t Count) {
    auto* bytes = static_cast<uint8_t*>(Buffer);
    int32_t total = 0;
    while (total < Count) {
        ssize_t got = ::read(Handle, bytes + total, static_cast<size_t>(Count - total));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw EInOutError("Error reading from stream - " + SystemText(errno));
        }
        // Zero marks the end of the file; bytes gathered before it still count, and a short total
        // raises only when Strict is set.
        if (got == 0)
            break;
        total += static_cast<int32_t>(got);
    }
    if (total < Count && Strict)
        throw EInOutError("Read less than expected");
    return total;
}

// A position past the end, say 120 in a 100-byte file, gives 0 instead of -20. Pipes raise,
// because Position needs lseek.
int32_t TFileStream::Available() {
    int32_t available = Size() - Position();
    return available > 0 ? available : 0;
}

void TFileStream::Flush() {
    // Pipes and terminals cannot be synchronised; there is nothing buffered to lose for them.
    if (::fsync(Handle) != 0 && errno != EINVAL && errno != EROFS)
        throw EInOutError("Error writing to stream - " + SystemText(errno));
}

int32_t TFileStream::Position() {
    off_t position = ::lseek(Handle, 0, SEEK_CUR);
    if (position < 0)
        throw EInOutError("IO-error: " + SystemText(errno));
    if (position > INT32_MAX)
        throw EInOutError("IO-error: " + SystemText(EOVERFLOW));
    return static_cast<int32_t>(position);
}

int32_t TFileStream::Size() {
    struct stat info;
    if (::fstat(Handle, &info) != 0)
        throw EInOutError("IO-error: " + SystemText(errno));
    if (info.st_size > INT32_MAX)
        throw EInOutError("IO-error: " + SystemText(EOVERFLOW));
    return static_cast<int32_t>(info.st_size);
}

void TFileStream::Seek(int32_t Position) {
    if (::lseek(Handle, Position, SEEK_SET) < 0)
        throw EInOutError("Error moving file pointer - " + SystemText(errno));
}

// Cuts at the current position, so callers seek first; a position past the end lengthens the file
// with zeros.
void TFileStream::Truncate() {
    off_t position = ::lseek(Handle, 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(Handle, position) != 0)
        throw EInOutError("Error truncating file " + Quoted(FileName) + " - " + SystemText(errno));
}

void TFileStream::Delete() {
    int handle = Handle;
    // Cleared before close, so the destructor cannot close the same number again after the system
    // has reused it.
    Handle = -1;
    // close() releases the descriptor even when it reports an error, so the handle is gone either way.
    if (handle >= 0 && ::close(handle) != 0)
        throw EInOutError("Error closing " + Quoted(FileName) + " - " + SystemText(errno));
    if (::unlink(FileName.c_str()) != 0)
        throw EInOutError("Error deleting " + Quoted(FileName) + " - " + SystemText(errno));
}

StreamChain<TBufferedStream> OpenBufferedFile(const std::string& FileName, bool ForWriting) {
    const uint32_t flags = ForWriting ? FileRead | FileWrite | FileCreate | FileShareRead
                                      : FileRead | FileShareRead | FileShareWrite;
    auto file = std::make_unique<TFileStream>(FileName, flags);
    StreamChain<TBufferedStream> chain(
        new TBufferedStream(ForWriting ? 0 : 65536, ForWriting ? 65536 : 0, file.get()));
    // Ownership is given up only once the chain exists: if creating the buffered stream throws,
    // the unique_ptr still closes the file.
    file.release();
    return chain;
}

void SaveFileAtomically(const std::string& FileName, const std::function<void(TBaseStream&)>& Writer) {
    FileReplacement replacement(FileName);
    if (int error = replacement.Open()) {
        if (error == FileReplacement::kNotRegularFile)
            throw EInOutError("Error opening " + Quoted(FileName) + " - not a regular file");
        OpenError(FileName, error);
    }
    // The stream writes through the replacement's handle; the replacement alone closes it (a write
    // buffer left after a failure is discarded with the new file).
    TFileStream* file = new TFileStream(replacement.Handle(), FileName);
    StreamChain<TBaseStream> chain(file);
    try {
        auto* buffered = new TBufferedStream(0, 65536, file);
        // The chain already owns the file stream; a reset alone would free it while the buffered
        // stream uses it.
        chain.release();
        chain.reset(buffered);
        Writer(*buffered);
        // Finishing inside the try lets a failed last write raise before Commit, while the old
        // file is still in place.
        buffered->Finish();
    } catch (...) {
        // Runs before the chain is unwound, so the file stream's destructor finds -1 and leaves
        // the descriptor to the replacement.
        file->Handle = -1;
        throw;
    }
    file->Handle = -1;
    chain.reset();
    if (int error = replacement.Commit())
        throw EInOutError("Error writing " + Quoted(FileName) + " - " + SystemText(error));
}

} // namespace markplate
