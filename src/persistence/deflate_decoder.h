// The decompressing half of the deflate stream: reads any RFC 1951 block sequence from a bit reader and
// keeps the decoded bytes, with the history that matches refer to, in an output window.
#pragma once

#include "persistence/bit_stream.h"
#include "persistence/huffman.h"

#include <cstdint>
#include <memory>
#include <string>

namespace markplate {

class TDeflateDecoder {
public:
    explicit TDeflateDecoder(TBitReader& Input);
    TDeflateDecoder(const TDeflateDecoder&) = delete;
    TDeflateDecoder& operator=(const TDeflateDecoder&) = delete;

    // Delivers up to Count bytes; fewer only when the last block has ended. Damaged data raises
    // "Error in compressed data", input that ends too early "Read less than expected"; after either, the
    // decoder stays broken and raises the same again.
    size_t Read(uint8_t* Buffer, size_t Count);
    // Decodes ahead when nothing is waiting, so that the end of the data shows before a read hits it.
    // False when that fails (the next Read raises the error).
    bool FillAhead();
    // Decoded bytes not yet delivered.
    size_t Pending() const { return FOutPos - FDeliverPos; }
    // The last block has been decoded completely.
    bool Ended() const { return FState == kEnd; }

private:
    enum State { kHeader, kStored, kCodes, kEnd, kBroken };
    static constexpr size_t kHistory = 32768;
    static constexpr size_t kChunk = 65536;
    static constexpr size_t kLimit = kHistory + kChunk;
    // A match may start just below the limit; 8-byte copies may run a little further.
    static constexpr size_t kBufferSize = kLimit + 258 + 16;

    // Delivers a long stored run straight to the caller (no trip through the window) and keeps
    // only its end as history.
    size_t CopyStoredDirect(uint8_t* Buffer, size_t Count);
    void KeepHistory(const uint8_t* Data, size_t Count);
    static constexpr size_t kDirectMinimum = 4096;
    template <class Step> void Guarded(Step&& S);
    void Produce();
    // Produce, remembering an error so that every later call raises it again.
    void ProduceGuarded();
    void ReadHeader();
    void ReadDynamicCodes();
    void CopyStored();
    void DecodeCodes();
    uint32_t Bits(int Count);

    TBitReader& FIn;
    std::unique_ptr<uint8_t[]> FOut;
    size_t FOutPos = 0;
    size_t FDeliverPos = 0;
    State FState = kHeader;
    bool FLastBlock = false;
    uint32_t FStoredLeft = 0;
    THuffmanDecoder FLiteralDecoder;
    THuffmanDecoder FDistanceDecoder;
    const THuffmanDecoder* FLiterals = nullptr;
    const THuffmanDecoder* FDistances = nullptr;
    std::string FBrokenMessage;
    bool FBrokenIsData = false;
};

} // namespace markplate
