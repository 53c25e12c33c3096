/*
 * Gathers small reads and writes into transfers of a whole buffer. Reads are served from
 * ReadBuffer between ReadPos and ReadFill, and a refill happens once those meet; writes collect in
 * the first WriteFill bytes of WriteBuffer until it overflows or is flushed. A direction without a
 * buffer passes straight through. The source must outlive this stream, since the destructor still
 * writes to it and may give its strictness back.
 */
#include "persistence/buffered_stream.h"

#include "platform/errors.h"

#include <algorithm>
#include <cstring>

namespace markplate {

namespace {

constexpr int32_t DefaultBufferSize = 65536;

int32_t CheckedBufferSize(int32_t Size) {
    if (Size == -1)
        return DefaultBufferSize;
    if (Size == 0)
        return 0;
    if (Size < 2)
        throw EStreamCreate("Invalid buffer size");
    return Size;
}

} // namespace

TBufferedStream::TBufferedStream(int32_t ReadBufferSize, int32_t WriteBufferSize, TBaseStream* Source)
    : TFilterStream(Source) {
    // Both sizes are checked before the source is touched, so a refused size leaves its strictness
    // as it was. The parameters hide the members of the same names, hence the this-> below.
    int32_t readSize = CheckedBufferSize(ReadBufferSize);
    int32_t writeSize = CheckedBufferSize(WriteBufferSize);
    CanRead = Source->CanRead;
    CanWrite = Source->CanWrite;
    // Taken before the source is made lenient further down, otherwise the strictness would be
    // lost.
    Strict = Source->Strict;
    if (CanRead && readSize > 0) {
        this->ReadBufferSize = readSize;
        ReadBuffer.resize(readSize);
        // Refills ask for a whole buffer and may get less at the end; strictness is judged here instead.
        if (Source->Strict) {
            Source->SetStrict(false);
            RestoreStrict = true;
        }
    }
    if (CanWrite && writeSize > 0) {
        this->WriteBufferSize = writeSize;
        WriteBuffer.resize(writeSize);
    }
}

TBufferedStream::~TBufferedStream() {
    try {
        FlushWriteBuffer();
    } catch (...) {
        // Destructors cannot raise; FreeChain finishes the stream first where errors matter.
    }
    if (RestoreStrict)
        Source->SetStrict(true);
}

void TBufferedStream::SetStrict(bool Value) {
    // The source of a read buffer must stay lenient, or a refill near the end would fail.
    if (ReadBufferSize > 0)
        Strict = Value;
    else
        TFilterStream::SetStrict(Value);
}

// Repeats because the source may deliver a request in several parts; a result of zero or less ends
// the loop.
int32_t TBufferedStream::ReadFromSource(uint8_t* Buffer, int32_t Count) {
    int32_t total = 0;
    while (total < Count) {
        int32_t got = Source->Read(Buffer + total, Count - total);
        if (got <= 0)
            break;
        total += got;
    }
    return total;
}

int32_t TBufferedStream::Read(void* Buffer, int32_t Count) {
    if (ReadBufferSize == 0)
        return Source->Read(Buffer, Count);
    if (Count <= 0)
        return 0;
    auto* target = static_cast<uint8_t*>(Buffer);
    int32_t unread = ReadFill - ReadPos;
    if (unread >= Count) {
        std::memcpy(target, ReadBuffer.data() + ReadPos, Count);
        ReadPos += Count;
        return Count;
    }
    // Hand out what is left first, so the bytes stay in order. With a 65536-byte buffer, 100
    // unread bytes and a Count of 300, these 100 go out, the buffer is refilled, and 200 more are
    // taken from its start, leaving ReadPos at 200.
    std::memcpy(target, ReadBuffer.data() + ReadPos, unread);
    int32_t delivered = unread;
    ReadPos = 0;
    ReadFill = 0;
    int32_t rest = Count - unread;
    // A rest that would fill the buffer goes directly to the target, which saves a copy and leaves
    // the buffer empty.
    if (rest >= ReadBufferSize) {
        delivered += ReadFromSource(target + delivered, rest);
    } else {
        ReadFill = ReadFromSource(ReadBuffer.data(), ReadBufferSize);
        int32_t taken = std::min(rest, ReadFill);
        std::memcpy(target + delivered, ReadBuffer.data(), taken);
        ReadPos = taken;
        delivered += taken;
    }
    // The bytes that did arrive are already in the target and consumed when this raises.
    if (delivered < Count && Strict)
        throw EInOutError("Read less than expected");
    return delivered;
}

int32_t TBufferedStream::Write(const void* Buffer, int32_t Count) {
    if (WriteBufferSize == 0)
        return Source->Write(Buffer, Count);
    if (Count <= 0)
        return 0;
    const auto* source = static_cast<const uint8_t*>(Buffer);
    // An exact fit stays in the buffer; it is sent by the next write or flush.
    if (Count <= WriteBufferSize - WriteFill) {
        std::memcpy(WriteBuffer.data() + WriteFill, source, Count);
        WriteFill += Count;
        return Count;
    }
    // Fill the buffer to the brim and send it whole. With a size of 8, 6 bytes held and a Count of
    // 5, 2 bytes top it up, 8 are sent and 3 start the next fill.
    int32_t topUp = WriteBufferSize - WriteFill;
    std::memcpy(WriteBuffer.data() + WriteFill, source, topUp);
    // Emptied before the source is called, so a failed transfer is not repeated by a later flush
    // or the destructor.
    WriteFill = 0;
    int32_t rest = Count - topUp;
    int32_t accepted = Source->Write(WriteBuffer.data(), WriteBufferSize);
    if (accepted < WriteBufferSize)
        return -WriteBufferSize - rest;
    // The buffer has just gone out, so writing the rest directly keeps the order.
    if (rest >= WriteBufferSize)
        return topUp + Source->Write(source + topUp, rest);
    std::memcpy(WriteBuffer.data(), source + topUp, rest);
    WriteFill = rest;
    return Count;
}

int32_t TBufferedStream::Available() {
    return Source->Available() + (ReadFill - ReadPos);
}

bool TBufferedStream::EndOfStream() {
    return ReadFill == ReadPos && Source->EndOfStream();
}

void TBufferedStream::FlushWriteBuffer() {
    if (WriteFill == 0)
        return;
    int32_t fill = WriteFill;
    // Reset first, so that the destructor does not send the same bytes again after an error.
    WriteFill = 0;
    // A lenient source may take less; losing the rest silently would report a failed save as success.
    if (Source->Write(WriteBuffer.data(), fill) < fill)
        throw EInOutError("Wrote less than expected");
}

void TBufferedStream::Flush() {
    FlushWriteBuffer();
}

void TBufferedStream::Finish() {
    FlushWriteBuffer();
}

} // namespace markplate
