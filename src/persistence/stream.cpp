/*
 * Supplies what the concrete streams share: copying in pieces, little-endian values,
 * length-prefixed strings and the freeing of filter chains. Values and strings go through the
 * virtual Read and Write, so they work alike on a plain stream and on a chain of filters. Where a
 * short read is an expected outcome, a guard switches strictness off for just that read.
 */
#include "persistence/stream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>

namespace markplate {

namespace {

constexpr int32_t CopyPieceSize = 4096;
// Byte blocks are read in pieces so that a damaged length cannot make us allocate more than the stream
// holds.
constexpr int32_t StringPieceSize = 65536;

// Clears a stream's strictness for the lifetime of the guard and gives it back afterwards, also when
// an error passes through.
class LenientRead {
public:
    // Goes through the virtual SetStrict, so on a filter the streams below become lenient too.
    explicit LenientRead(TBaseStream& Stream) : stream(Stream), wasStrict(Stream.Strict) {
        if (wasStrict)
            stream.SetStrict(false);
    }
    ~LenientRead() {
        if (wasStrict)
            stream.SetStrict(true);
    }
    LenientRead(const LenientRead&) = delete;
    LenientRead& operator=(const LenientRead&) = delete;

private:
    TBaseStream& stream;
    bool wasStrict;
};

// Reverses the bytes on a big-endian machine and does nothing on a little-endian one; the same
// step serves both directions.
void SwapToLittleEndian(void* Value, int32_t Size) {
    if constexpr (std::endian::native == std::endian::big)
        std::reverse(static_cast<uint8_t*>(Value), static_cast<uint8_t*>(Value) + Size);
}

} // namespace

void TBaseStream::CopyFrom(TBaseStream& Source) {
    LenientRead lenient(Source);
    uint8_t buffer[CopyPieceSize];
    while (!Source.EndOfStream()) {
        int32_t got = Source.Read(buffer, CopyPieceSize);
        // Ends the loop when the source reports bytes but delivers none, which would otherwise
        // repeat forever.
        if (got <= 0)
            break;
        Write(buffer, got);
    }
}

// Strictness stays as it is here, unlike in CopyFrom: if Read raises on a short piece, that piece
// does not reach Dest.
int32_t TBaseStream::CopyTo(TBaseStream* Dest, int32_t Count) {
    uint8_t buffer[CopyPieceSize];
    int32_t moved = 0;
    while (moved < Count) {
        int32_t got = Read(buffer, std::min(CopyPieceSize, Count - moved));
        if (got <= 0)
            break;
        if (Dest)
            Dest->Write(buffer, got);
        moved += got;
    }
    return moved;
}

void TBaseStream::WriteBytes(const std::string& Text) {
    if (!Text.empty())
        Write(Text.data(), static_cast<int32_t>(Text.size()));
}

void TBaseStream::WriteLE(const void* Value, int32_t Size) {
    // Size must be at most 8, the widest value the callers pass.
    uint8_t bytes[8];
    std::memcpy(bytes, Value, Size);
    SwapToLittleEndian(bytes, Size);
    Write(bytes, Size);
}

void TBaseStream::ReadLE(void* Value, int32_t Size) {
    // The zeros stand in for bytes a short read leaves out: an int32 of which only the bytes 5 and
    // 1 arrive reads as 261.
    uint8_t bytes[8] = {};
    Read(bytes, Size);
    SwapToLittleEndian(bytes, Size);
    std::memcpy(Value, bytes, Size);
}

TFilterStream::TFilterStream(TBaseStream* Source) : Source(Source) {}

void TFilterStream::SetStrict(bool Value) {
    Strict = Value;
    // Reads go to the source, which would still raise on a short transfer if only the filter
    // became lenient.
    Source->SetStrict(Value);
}

// Works from the top down, since finishing a filter may still write to the stream below it. After
// the first error the remaining streams are deleted without Finish.
void FreeChain(TBaseStream* Stream) {
    std::exception_ptr firstError;
    while (Stream) {
        auto* filter = dynamic_cast<TFilterStream*>(Stream);
        // Fetched before the delete, which takes the link with it.
        TBaseStream* below = filter ? filter->Source : nullptr;
        if (!firstError) {
            try {
                Stream->Finish();
            } catch (...) {
                firstError = std::current_exception();
            }
        }
        delete Stream;
        Stream = below;
    }
    if (firstError)
        std::rethrow_exception(firstError);
}

// Finish is not called, so nothing it would raise can escape during unwinding.
void FreeChainDeleter::operator()(TBaseStream* Stream) const noexcept {
    while (Stream) {
        auto* filter = dynamic_cast<TFilterStream*>(Stream);
        TBaseStream* below = filter ? filter->Source : nullptr;
        delete Stream;
        Stream = below;
    }
}

void WriteLongString(const std::string& Text, TBaseStream& Stream) {
    Stream.WriteInt32(static_cast<int32_t>(Text.size()));
    Stream.WriteBytes(Text);
}

std::optional<int32_t> TryReadInt32(TBaseStream& Stream) {
    LenientRead lenient(Stream);
    uint8_t bytes[4] = {};
    // Bytes taken by a short read are not put back.
    if (Stream.Read(bytes, 4) != 4)
        return std::nullopt;
    SwapToLittleEndian(bytes, 4);
    int32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

// A Count of a billion on a lenient stream with 100 bytes left allocates one piece of 65536 and
// returns the 100 bytes. A negative Count gives an empty string.
std::string ReadByteBlock(TBaseStream& Stream, int32_t Count) {
    std::string bytes;
    while (static_cast<int32_t>(bytes.size()) < Count) {
        int32_t piece = std::min(StringPieceSize, Count - static_cast<int32_t>(bytes.size()));
        size_t start = bytes.size();
        bytes.resize(start + piece);
        int32_t got = Stream.Read(bytes.data() + start, piece);
        if (got < piece) {
            bytes.resize(start + std::max(got, 0));
            break;
        }
    }
    return bytes;
}

void ReadLongString(std::string& Text, TBaseStream& Stream) {
    // Only the length is read leniently; strictness is back before the text is read, so a strict
    // stream can still raise when the text is cut off.
    Text = ReadByteBlock(Stream, std::max(TryReadInt32(Stream).value_or(0), 0));
}

void WriteShortString(const std::string& Text, TBaseStream& Stream) {
    uint16_t length = static_cast<uint16_t>(std::min<size_t>(Text.size(), 65535));
    Stream.WriteUInt16(length);
    if (length > 0)
        Stream.Write(Text.data(), length);
}

void ReadShortString(std::string& Text, TBaseStream& Stream) {
    uint16_t length = 0;
    {
        // The inner block ends the guard before the text is read, as in ReadLongString.
        LenientRead lenient(Stream);
        uint8_t bytes[2] = {};
        if (Stream.Read(bytes, 2) == 2)
            length = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    }
    Text = ReadByteBlock(Stream, length);
}

} // namespace markplate
