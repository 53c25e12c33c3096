// Files as streams, over POSIX file descriptors.
//
// Share flags become flock() advisory locks, the closest Linux offers: a file opened without letting
// others write (or read) takes an exclusive lock when it is opened for writing or denies reading, and a
// shared lock when it is only read while others may still read. Opening fails while a conflicting
// lock is held. Processes that do not lock are not kept out.
#pragma once

#include "persistence/buffered_stream.h"
#include "persistence/stream.h"

#include <cstdint>
#include <functional>
#include <string>

namespace markplate {

// Flag bits of TFileStream's constructor.
constexpr uint32_t FileRead = 1;
constexpr uint32_t FileWrite = 2;
// Always make a new, empty file; without it the file must exist.
constexpr uint32_t FileCreate = 4;
constexpr uint32_t FileShareRead = 8;
constexpr uint32_t FileShareWrite = 16;

class TFileStream : public TSeekableStream {
public:
    int Handle = -1;
    // File names are the system's own byte strings.
    std::string FileName;

    TFileStream(const std::string& FileName, uint32_t Flags);
    // Over an open descriptor, which the stream closes; readable and writable. FileName only names the
    // file in error texts.
    explicit TFileStream(int Handle, const std::string& FileName = std::string());
    ~TFileStream() override;
    std::string ClassName() const override { return "TFileStream"; }

    int32_t Write(const void* Buffer, int32_t Count) override;
    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Available() override;
    // Flushes the system's file buffers to the disk.
    void Flush() override;
    int32_t Position() override;
    int32_t Size() override;
    void Seek(int32_t Position) override;
    void Truncate() override;
    // Closes the handle and deletes the file. The stream stays closed; its owner frees it.
    virtual void Delete();
};

// For writing: a new file (flags read, write, create, others may read) under a buffered stream with a
// 65536-byte write buffer. For reading: the file (flags read, others may read and write) under a buffered
// stream with a 65536-byte read buffer. Free the pair with FreeChain (which writes the buffered bytes).
StreamChain<TBufferedStream> OpenBufferedFile(const std::string& FileName, bool ForWriting);

// Writes a file through a buffered stream into a new file beside it, flushed to the disk, which then
// replaces FileName in one step: on any error the old file is left as it was and nothing half-written
// remains.
void SaveFileAtomically(const std::string& FileName, const std::function<void(TBaseStream&)>& Writer);

} // namespace markplate
