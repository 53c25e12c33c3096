// Bit-level reading and writing with bits packed least significant first (the deflate bit order).
#pragma once

#include "persistence/stream.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace markplate {

// Collects bits into bytes in memory; the owner hands the finished bytes on in pieces.
class TBitWriter {
public:
    TBitWriter() : FBytes(4096) {}

    // Appends the Count (at most 32) low bits of Value.
    void Put(uint32_t Value, int Count) {
        FAcc |= uint64_t(Value & LowMask(Count)) << FCount;
        FCount += Count;
        if (FCount >= 32) {
            if (FSize + 4 > FBytes.size())
                Grow(4);
            uint32_t word = static_cast<uint32_t>(FAcc);
            if constexpr (std::endian::native == std::endian::big)
                word = __builtin_bswap32(word);
            std::memcpy(FBytes.data() + FSize, &word, 4);
            FSize += 4;
            FAcc >>= 32;
            FCount -= 32;
        }
    }
    // Moves every completed byte into the finished bytes; a partial byte stays.
    void MoveWholeBytes() {
        while (FCount >= 8) {
            PutByte(static_cast<uint8_t>(FAcc));
            FAcc >>= 8;
            FCount -= 8;
        }
    }
    // Completes a partial byte with zero bits and moves it out too.
    void AlignToByte() {
        MoveWholeBytes();
        if (FCount > 0) {
            PutByte(static_cast<uint8_t>(FAcc));
            FAcc = 0;
            FCount = 0;
        }
    }
    // Appends whole bytes; the bit position must be at a byte boundary (after AlignToByte).
    void PutBytes(const uint8_t* Data, size_t Count) {
        if (FSize + Count > FBytes.size())
            Grow(Count);
        std::memcpy(FBytes.data() + FSize, Data, Count);
        FSize += Count;
    }
    // A copy of the bit state for long runs of writes: kept in registers, with room reserved up front
    // (at most MaxBytes bytes may be written through it), then handed back with EndRun.
    struct Run {
        uint64_t Acc;
        int Count;
        uint8_t* Out;
        void Put(uint32_t Value, int Bits) {
            Acc |= uint64_t(Value) << Count;
            Count += Bits;
            if (Count >= 32) {
                uint32_t word = static_cast<uint32_t>(Acc);
                if constexpr (std::endian::native == std::endian::big)
                    word = __builtin_bswap32(word);
                std::memcpy(Out, &word, 4);
                Out += 4;
                Acc >>= 32;
                Count -= 32;
            }
        }
    };
    Run BeginRun(size_t MaxBytes) {
        if (FSize + MaxBytes + 4 > FBytes.size())
            Grow(MaxBytes + 4);
        return Run{FAcc, FCount, FBytes.data() + FSize};
    }
    void EndRun(const Run& R) {
        FAcc = R.Acc;
        FCount = R.Count;
        FSize = static_cast<size_t>(R.Out - FBytes.data());
    }

    // Bits collected that do not fill a byte yet (after MoveWholeBytes).
    int PendingBits() const { return FCount; }

    // The finished bytes, until Clear.
    const uint8_t* Data() const { return FBytes.data(); }
    size_t Size() const { return FSize; }
    void Clear() { FSize = 0; }

    static uint32_t LowMask(int Count) { return Count >= 32 ? 0xFFFFFFFFu : (1u << Count) - 1; }

private:
    void PutByte(uint8_t Byte) {
        if (FSize + 1 > FBytes.size())
            Grow(1);
        FBytes[FSize++] = Byte;
    }
    void Grow(size_t Extra) { FBytes.resize(std::max(FBytes.size() * 2, FSize + Extra)); }

    uint64_t FAcc = 0;
    int FCount = 0;
    std::vector<uint8_t> FBytes; // its size is the capacity; FSize bytes are used
    size_t FSize = 0;
};

// Reads bits from a byte source through an input buffer. The members are public so that the decoder's
// inner loop can keep them in registers; everything else goes through the methods.
class TBitReader {
public:
    // Fills Buffer with up to Max bytes; returns 0 when the source has nothing more.
    using FillFunction = std::function<size_t(uint8_t* Buffer, size_t Max)>;
    static constexpr size_t kBufferSize = 65536;
    // Room after the buffered bytes so that an 8-byte load near the end stays inside the allocation.
    static constexpr size_t kPadding = 8;

    explicit TBitReader(FillFunction Fill)
        : FFill(std::move(Fill)), FBuffer(new uint8_t[kBufferSize + kPadding]) {}

    uint8_t* Buffer() const { return FBuffer.get(); }
    // Reads source bytes straight into Buffer, past the input buffer (which must be empty).
    size_t FillDirect(uint8_t* Buffer, size_t Max) { return FFill(Buffer, Max); }

    // Loads more input into the buffer; false when the source is used up.
    bool Refill() {
        if (Pos < End)
            return true;
        Pos = End = 0;
        End = FFill(FBuffer.get(), kBufferSize);
        return End > 0;
    }

    // Makes at least Count (at most 57) bits available; false if the source ends first.
    bool TryEnsure(int Count) {
        while (BitCount < Count) {
            if (Pos == End && !Refill())
                return false;
            Acc |= uint64_t(FBuffer[Pos++]) << BitCount;
            BitCount += 8;
        }
        return true;
    }
    uint32_t Peek(int Count) const { return static_cast<uint32_t>(Acc) & TBitWriter::LowMask(Count); }
    void Drop(int Count) {
        Acc >>= Count;
        BitCount -= Count;
    }
    // Drops the rest of a partly read byte.
    void AlignToByte() { Drop(BitCount & 7); }
    // Input bytes held and not yet consumed (whole bytes in the accumulator and the buffer).
    size_t BufferedBytes() const { return (End - Pos) + static_cast<size_t>(BitCount >> 3); }

    uint64_t Acc = 0;
    int BitCount = 0;
    size_t Pos = 0;
    size_t End = 0;

private:
    FillFunction FFill;
    std::unique_ptr<uint8_t[]> FBuffer;
};

// A filter stream that writes and reads single bits. Writes collect into whole bytes that go on to the
// source; reads take the source's bytes through a buffer, so a reader never pays a call per byte.
class TBitStream : public TFilterStream {
public:
    explicit TBitStream(TBaseStream* Source);
    ~TBitStream() override;
    std::string ClassName() const override { return "TBitStream"; }

    // Appends the Count (0..32) low bits of Value, least significant first.
    void WriteBits(uint32_t Value, int Count);
    // Reads Count bits into consecutive bytes of Buffer, 8 per byte, least significant first. Returns the
    // number of bits delivered, fewer only when the source ends (an error when strict).
    int32_t ReadBits(void* Buffer, int32_t Count);
    // One bit; -1 at the end of a source that is not strict.
    int ReadBit();
    // Writing: completes a partial byte with zero bits and sends it. Both directions: the bit state is
    // reset, so reading continues at the next whole byte.
    void AlignFlush();

    // Whole bytes through the bit state, so they stay in order with the bits around them.
    int32_t Write(const void* Buffer, int32_t Count) override;
    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Available() override;
    void Flush() override { AlignFlush(); }
    void Finish() override;

protected:
    // Hands the completed bytes to the source; a source that takes fewer is an error.
    void SendBytes();
    // Reads up to Max bytes from the source without asking it for more than it holds.
    size_t FillFromSource(uint8_t* Buffer, size_t Max);

    TBitWriter FWriter;
    TBitReader FReader;
    bool FFinished = false;
};

} // namespace markplate
