// The compressing half of the deflate stream: greedy matching through a table of byte pairs, and
// dynamic, fixed or stored blocks written into a bit writer.
#pragma once

#include "persistence/bit_stream.h"
#include "persistence/huffman.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace markplate {

class TDeflateEncoder {
public:
    enum Mode { kDynamic = 0, kFixed = 1, kStored = 2 };

    explicit TDeflateEncoder(TBitWriter& Output);
    ~TDeflateEncoder();
    TDeflateEncoder(const TDeflateEncoder&) = delete;
    TDeflateEncoder& operator=(const TDeflateEncoder&) = delete;

    // Takes Count bytes; blocks are written as the pending bytes pile up.
    void Write(const uint8_t* Data, size_t Count);
    // Encodes everything pending and closes the open block; the next write starts a new one.
    void Flush();
    // Flushes with the last block marked final and completes the last byte.
    void Finish();
    // Changes the block type for the data that follows, closing the open block first.
    void SetMode(int NewMode);
    int GetMode() const { return FMode; }
    // Bytes taken but not yet encoded.
    uint32_t Pending() const { return FPending; }

private:
    static constexpr uint32_t kWindowSize = 65536;
    static constexpr uint32_t kWindowMask = kWindowSize - 1;
    // The window's first bytes repeat after its end, so matches can be compared without wrapping.
    static constexpr uint32_t kMirror = 258 + 8;
    static constexpr int kCandidates = 64;
    static constexpr size_t kTokenLimit = 65526;

    void Encode();
    template <bool Fixed> void EncodeSymbols();
    [[gnu::always_inline]] uint32_t FindMatch(uint32_t& Distance) const;
    void Consume(uint32_t Count);
    // A dynamic block of the collected tokens: its header, the code lengths, then the tokens.
    void WriteDynamicBlock();
    // HLIT, HDIST and HCLEN, the code-length code, then the run-length coded lengths of both codes.
    void WriteCodeLengths(const uint8_t* LiteralLengths, int LiteralCount, const uint8_t* DistanceLengths,
                          int DistanceCount);
    // Every collected token in the block's codes, ending with the end-of-block symbol.
    void WriteTokens(const uint8_t* LiteralLengths, const uint8_t* DistanceLengths);
    void WriteStoredBlock();
    void CopyIntoWindow(const uint8_t* Data, uint32_t Count);

    TBitWriter& FOut;
    std::unique_ptr<uint8_t[]> FWindow;
    uint32_t FWritePos = 0;
    uint32_t FReadPos = 0;
    uint32_t FPending = 0;
    bool FFinalBlock = false;
    bool FFlushRequested = false;
    bool FBlockOpen = false;
    int FMode = kDynamic;

    // The pair table: for each ordered pair of byte values the 64 most recent stream positions where it
    // ended, newest first. Kept as the newest position per pair plus, per position, the pair's position
    // before it: walking that chain visits exactly the positions a 64-slot bucket would hold, in the
    // same order, in a few hundred kilobytes that stay in the cache. Positions more than a window back
    // are never followed, so the ring of 32768 links is enough.
    static constexpr uint32_t kNoPosition = 0xFFFFFFFFu;
    std::unique_ptr<uint32_t[]> FNewest;   // 65536 pairs
    std::unique_ptr<uint32_t[]> FPrevious; // 32768 positions, by position modulo 32768
    uint32_t FStreamPos = 0;
    bool FFirstByte = true;

    // Dynamic blocks: symbols and extra bits in order; after a length symbol come its extra bits, the
    // distance symbol and the distance's extra bits. Each token is a value and a bit count.
    std::vector<uint32_t> FTokens;
};

} // namespace markplate
