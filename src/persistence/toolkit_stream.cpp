/*
 * Translates calls in both directions between the 32-bit streams, which report errors by
 * exceptions, and QIODevice, which counts in 64 bits and reports errors by return values. Qt's
 * public read and write calls arrive in readData and writeData, which forward to the wrapped
 * stream; the filter stream does the reverse and turns Qt's failure results into exceptions. The
 * seekable adapter has two positions, QIODevice's own and the wrapped stream's, and each method
 * that moves one must bring the other along.
 */
#include "persistence/toolkit_stream.h"

#include "platform/errors.h"

#include <QBuffer>
#include <QFileDevice>
#include <algorithm>
#include <climits>
#include <exception>
#include <vector>

namespace markplate {

namespace {

QIODevice::OpenMode ModeFor(const TBaseStream& Stream) {
    // With Qt's own buffer a small read would fetch ahead and leave the wrapped stream further on
    // than the caller has read.
    QIODevice::OpenMode mode = QIODevice::Unbuffered;
    if (Stream.CanRead)
        mode |= QIODevice::ReadOnly;
    if (Stream.CanWrite)
        mode |= QIODevice::WriteOnly;
    return mode;
}

// Requests above the 32-bit range shrink to a shorter transfer instead of wrapping: 3000000000
// becomes 2147483647, and a negative value becomes 0.
int32_t Clamped(qint64 Size) {
    return static_cast<int32_t>(std::clamp<qint64>(Size, 0, INT32_MAX));
}

// A position or size for the wrapped stream, which counts in 32 bits.
int32_t StreamPosition(qint64 Position) {
    if (Position < 0 || Position > INT32_MAX)
        throw EInOutError("Error moving stream pointer");
    return static_cast<int32_t>(Position);
}

} // namespace

TToolkitStream::TToolkitStream(TBaseStream* Stream, QObject* Parent) : QIODevice(Parent), Stream(Stream) {
    // A strict stream would raise on a short transfer instead of returning the count. The setting
    // changes on the caller's own stream and is not put back here.
    Stream->SetStrict(false);
    QIODevice::open(ModeFor(*Stream));
}

bool TToolkitStream::seek(qint64) {
    throw EStreamError("Seeking not supported");
}

// When the wrapped stream cannot tell, only what QIODevice itself holds is counted, so no
// exception passes into the Qt code that asked.
qint64 TToolkitStream::bytesAvailable() const {
    try {
        return Stream->Available() + QIODevice::bytesAvailable();
    } catch (const std::exception&) {
        return QIODevice::bytesAvailable();
    }
}

// May return fewer bytes than asked, either because the stream had less or because the request was
// clamped.
qint64 TToolkitStream::readData(char* Data, qint64 MaxSize) {
    try {
        return Stream->Read(Data, Clamped(MaxSize));
    } catch (const std::exception& error) {
        setErrorString(QString::fromLocal8Bit(error.what()));
        return -1;
    }
}

qint64 TToolkitStream::writeData(const char* Data, qint64 MaxSize) {
    try {
        return Stream->Write(Data, Clamped(MaxSize));
    } catch (const std::exception& error) {
        setErrorString(QString::fromLocal8Bit(error.what()));
        return -1;
    }
}

TSeekableToolkitStream::TSeekableToolkitStream(TSeekableStream* Stream, QObject* Parent)
    : TToolkitStream(Stream, Parent) {
    // Start where the stream stands.
    QIODevice::seek(Stream->Position());
}

// A stream that cannot tell its size counts as empty.
qint64 TSeekableToolkitStream::size() const {
    try {
        return Seekable()->Size();
    } catch (const std::exception&) {
        return 0;
    }
}

// Never negative, even when the position lies past the end: size 10 and position 12 give 0.
qint64 TSeekableToolkitStream::bytesAvailable() const {
    return std::max<qint64>(size() - pos(), 0);
}

bool TSeekableToolkitStream::seek(qint64 Position) {
    try {
        Seekable()->Seek(StreamPosition(Position));
    } catch (const std::exception& error) {
        setErrorString(QString::fromLocal8Bit(error.what()));
        return false;
    }
    // Reached only once the wrapped stream has moved. This call updates QIODevice's own position,
    // and the two must agree because the next transfer starts where the wrapped stream stands.
    return QIODevice::seek(Position);
}

// The target is computed in 64 bits and checked before it is narrowed: with size 100, an offset of
// -10 from the end gives 90, while -101 gives -1 and raises. Unlike seek, errors leave here as
// exceptions.
qint64 TSeekableToolkitStream::SeekFrom(qint64 Offset, int Origin) {
    qint64 target;
    switch (Origin) {
    case SeekFromBeginning:
        target = Offset;
        break;
    case SeekFromCurrent:
        target = Seekable()->Position() + Offset;
        break;
    case SeekFromEnd:
        target = Seekable()->Size() + Offset;
        break;
    default:
        throw EStreamError("Unknown seek origin");
    }
    Seekable()->Seek(StreamPosition(target));
    QIODevice::seek(target);
    return target;
}

void TSeekableToolkitStream::SetSize(qint64 NewSize) {
    // The range check comes first, so a size that does not fit raises before the stream is
    // touched.
    const int32_t size = StreamPosition(NewSize);
    int32_t position = Seekable()->Position();
    int32_t oldSize = Seekable()->Size();
    if (size < oldSize) {
        // Truncate cuts at the current position, so the stream has to stand at the new end first.
        Seekable()->Seek(size);
        Seekable()->Truncate();
        // A position beyond the new end is not restored; the stream then stays at the new end.
        if (position <= size)
            Seekable()->Seek(position);
    } else if (size > oldSize) {
        Seekable()->Seek(oldSize);
        // Zeros go out in blocks of at most 65536 bytes, so a large extension needs little memory.
        // Growing by 100000 writes 65536 and then 34464 bytes.
        std::vector<char> zeros(std::min<int32_t>(size - oldSize, 65536), 0);
        for (int32_t left = size - oldSize; left > 0;) {
            int32_t piece = std::min<int32_t>(left, static_cast<int32_t>(zeros.size()));
            // The constructor turned strictness off, so a short write shows only in the returned
            // count.
            if (Seekable()->Write(zeros.data(), piece) != piece)
                throw EInOutError("Wrote less than expected");
            left -= piece;
        }
        Seekable()->Seek(position);
    }
    // The moves above went straight to the wrapped stream, so QIODevice's position is brought back
    // in line.
    QIODevice::seek(Seekable()->Position());
}

TToolkitFilterStream::TToolkitFilterStream(QIODevice* Device) : Device(Device) {
    CanRead = true;
    CanWrite = true;
}

int32_t TToolkitFilterStream::Write(const void* Buffer, int32_t Count) {
    if (Count <= 0)
        return 0;
    // A negative result is a device error and raises in either mode; a short count raises only
    // when the stream is strict and is otherwise returned to the caller.
    qint64 written = Device->write(static_cast<const char*>(Buffer), Count);
    if (written < 0)
        throw EInOutError("Error writing to stream - " + Device->errorString().toStdString());
    if (written < Count && Strict)
        throw EInOutError("Wrote less than expected");
    return static_cast<int32_t>(written);
}

int32_t TToolkitFilterStream::Read(void* Buffer, int32_t Count) {
    if (Count <= 0)
        return 0;
    qint64 got = Device->read(static_cast<char*>(Buffer), Count);
    if (got < 0)
        throw EInOutError("Error reading from stream - " + Device->errorString().toStdString());
    if (got < Count && Strict)
        throw EInOutError("Read less than expected");
    return static_cast<int32_t>(got);
}

int32_t TToolkitFilterStream::Available() {
    // Clamping also turns a position past the end into 0 bytes available.
    return Clamped(Device->size() - Device->pos());
}

int32_t TToolkitFilterStream::Position() {
    return Clamped(Device->pos());
}

int32_t TToolkitFilterStream::Size() {
    return Clamped(Device->size());
}

void TToolkitFilterStream::Seek(int32_t Position) {
    if (Position < 0 || !Device->seek(Position))
        throw EInOutError("Error moving stream pointer");
}

// Cuts at the device's current position. QIODevice has no call for changing its size, so the
// concrete device type decides how it is done.
void TToolkitFilterStream::Truncate() {
    qint64 position = Device->pos();
    if (auto* file = qobject_cast<QFileDevice*>(Device)) {
        if (!file->resize(position))
            throw EInOutError("Error truncating file \"" + file->fileName().toStdString() + "\" - " +
                              file->errorString().toStdString());
        return;
    }
    if (auto* buffer = qobject_cast<QBuffer*>(Device)) {
        // The byte array behind the buffer is shortened directly; a position at or past its end
        // leaves it unchanged.
        buffer->buffer().truncate(position);
        return;
    }
    throw EStreamError("Truncating not supported");
}

} // namespace markplate
