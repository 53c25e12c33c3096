/*
 * Moves single bits between callers and a byte stream. Written values are packed in FWriter, whose
 * completed bytes go to the source before the call returns while up to 7 bits wait for more; reads
 * draw on FReader, which calls back into FillFromSource when its buffer runs empty. The two
 * directions keep separate bit positions. The source must outlive this stream, because finishing
 * it sends the last partial byte.
 */
#include "persistence/bit_stream.h"

#include "platform/errors.h"

#include <algorithm>

namespace markplate {

TBitStream::TBitStream(TBaseStream* Source)
    : TFilterStream(Source),
      FReader([this](uint8_t* Buffer, size_t Max) { return FillFromSource(Buffer, Max); }) {
    CanRead = Source->CanRead;
    CanWrite = Source->CanWrite;
}

TBitStream::~TBitStream() {
    if (!FFinished) {
        try {
            TBitStream::Finish();
        } catch (...) {
            // Destructors cannot raise; Finish reports the error to callers that need it.
        }
    }
}

void TBitStream::Finish() {
    if (FFinished)
        return;
    // Set before sending, so that a send that raises is not tried again by the destructor.
    FFinished = true;
    if (CanWrite) {
        FWriter.AlignToByte();
        SendBytes();
    }
}

size_t TBitStream::FillFromSource(uint8_t* Buffer, size_t Max) {
    // Asking a strict source for more than it holds would raise its own error; the caller decides
    // what running dry means.
    int32_t available = Source->Available();
    if (available <= 0)
        return 0;
    int32_t want = static_cast<int32_t>(std::min<size_t>(Max, static_cast<size_t>(available)));
    int32_t got = Source->Read(Buffer, want);
    return got > 0 ? static_cast<size_t>(got) : 0;
}

void TBitStream::SendBytes() {
    if (FWriter.Size() == 0)
        return;
    int32_t size = static_cast<int32_t>(FWriter.Size());
    int32_t written = Source->Write(FWriter.Data(), size);
    // Cleared before the check, so that bytes from a short write are not sent a second time.
    FWriter.Clear();
    if (written != size)
        throw EInOutError("Error writing to stream - " + ClassName());
}

void TBitStream::WriteBits(uint32_t Value, int Count) {
    FWriter.Put(Value, Count);
    FWriter.MoveWholeBytes();
    SendBytes();
}

// Takes up to 8 bits a round: a Count of 12 fills one byte, then puts the last 4 bits in the low
// half of the next and zeros above them.
int32_t TBitStream::ReadBits(void* Buffer, int32_t Count) {
    auto* out = static_cast<uint8_t*>(Buffer);
    int32_t done = 0;
    while (done < Count) {
        int want = std::min(8, Count - done);
        if (!FReader.TryEnsure(want)) {
            // Deliver the bits that are left, then report the shortfall.
            int rest = FReader.BitCount;
            // Fewer than the wanted bits remain, so at most 7, and they fit in the one byte at
            // out.
            if (rest > 0) {
                *out = static_cast<uint8_t>(FReader.Peek(rest));
                FReader.Drop(rest);
                done += rest;
            }
            if (Strict)
                throw EInOutError("Read less than expected");
            return done;
        }
        *out++ = static_cast<uint8_t>(FReader.Peek(want));
        FReader.Drop(want);
        done += want;
    }
    return done;
}

int TBitStream::ReadBit() {
    uint8_t bit = 0;
    return ReadBits(&bit, 1) == 1 ? bit : -1;
}

void TBitStream::AlignFlush() {
    if (CanWrite) {
        FWriter.AlignToByte();
        SendBytes();
    }
    FReader.AlignToByte();
}

int32_t TBitStream::Write(const void* Buffer, int32_t Count) {
    const auto* bytes = static_cast<const uint8_t*>(Buffer);
    // Earlier bits may still be waiting: after 3 of them, the low 5 bits of the first byte
    // complete the current byte and its top 3 wait in turn.
    for (int32_t i = 0; i < Count; ++i)
        FWriter.Put(bytes[i], 8);
    FWriter.MoveWholeBytes();
    SendBytes();
    return Count;
}

int32_t TBitStream::Read(void* Buffer, int32_t Count) {
    // In pieces so that the bit count stays inside 32 bits.
    constexpr int32_t kPiece = 1 << 24;
    auto* out = static_cast<uint8_t*>(Buffer);
    int32_t done = 0;
    while (done < Count) {
        int32_t piece = std::min(kPiece, Count - done);
        int32_t bits = ReadBits(out + done, piece * 8);
        // A tail of fewer than 8 bits does not count as a byte.
        done += bits / 8;
        if (bits < piece * 8)
            break;
    }
    return done;
}

int32_t TBitStream::Available() {
    // A partly read byte counts as one: 10 bytes in the source, 5 in the buffer and 3 bits left
    // give 16.
    int64_t total =
        int64_t(Source->Available()) + int64_t(FReader.BufferedBytes()) + ((FReader.BitCount & 7) ? 1 : 0);
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

} // namespace markplate
