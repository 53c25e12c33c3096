// Adapters between the system's streams and Qt's QIODevice, for Qt components that read or write a
// stream (image files, the clipboard) and for handing Qt devices to the system's readers and writers.
#pragma once

#include "persistence/stream.h"

#include <QIODevice>

namespace markplate {

// One of the system's streams as a sequential QIODevice, opened for the directions the stream allows.
// The wrapped stream (not owned) loses its strictness: short transfers show in the counts Qt sees.
// Stream errors while Qt reads or writes become a failed transfer (-1) with the error's text in
// errorString(); seeking raises "Seeking not supported".
class TToolkitStream : public QIODevice {
public:
    explicit TToolkitStream(TBaseStream* Stream, QObject* Parent = nullptr);
    bool isSequential() const override { return true; }
    bool seek(qint64 Position) override;
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* Data, qint64 MaxSize) override;
    qint64 writeData(const char* Data, qint64 MaxSize) override;

    TBaseStream* Stream;
};

// Origins of TSeekableToolkitStream::SeekFrom.
constexpr int SeekFromBeginning = 0;
constexpr int SeekFromCurrent = 1;
constexpr int SeekFromEnd = 2;

// A seekable stream as a random-access QIODevice.
class TSeekableToolkitStream : public TToolkitStream {
public:
    explicit TSeekableToolkitStream(TSeekableStream* Stream, QObject* Parent = nullptr);
    bool isSequential() const override { return false; }
    qint64 size() const override;
    // A position the stream refuses makes this return false with the reason in errorString().
    bool seek(qint64 Position) override;
    qint64 bytesAvailable() const override;

    // Moves relative to the beginning (0), the current position (1) or the end (2) and returns the new
    // position; other origins raise "Unknown seek origin", a refused position the stream's error.
    qint64 SeekFrom(qint64 Offset, int Origin);
    // Truncates (keeping the position when it still lies inside) or extends the stream with zero bytes
    // (keeping the position).
    void SetSize(qint64 NewSize);

private:
    TSeekableStream* Seekable() const { return static_cast<TSeekableStream*>(Stream); }
};

// A QIODevice (not owned) as one of the system's seekable streams, readable and writable. Truncating
// works on files and buffers; other devices raise "Truncating not supported".
class TToolkitFilterStream : public TSeekableStream {
public:
    explicit TToolkitFilterStream(QIODevice* Device);
    std::string ClassName() const override { return "TToolkitFilterStream"; }

    int32_t Write(const void* Buffer, int32_t Count) override;
    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Available() override;
    int32_t Position() override;
    int32_t Size() override;
    void Seek(int32_t Position) override;
    void Truncate() override;

private:
    QIODevice* Device;
};

} // namespace markplate
