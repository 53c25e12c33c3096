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

    // Delivers up to Count bytes; fewer when the last block has ended, or when the data is damaged or
    // cut short after some bytes could still be decoded: every byte decoded before the damage is
    // delivered first. A call that can deliver nothing raises the error: "Error in compressed data" for
    // damaged data, "Read less than expected" for input that ends too early; the decoder then stays
    // broken and raises the same again. Reading past the output limit raises EReadLimit.
    size_t Read(uint8_t* Buffer, size_t Count);
    // Raises the error that broke the decoder; does nothing while it is sound.
    void RaiseIfBroken() const;
    // The most bytes the data may expand to; negative means no limit (the default).
    void SetOutputLimit(int64_t Limit) { FOutputLimit = Limit; }
    // Decodes ahead when nothing is waiting, so that the end of the data shows before a read hits it.
    // False when that fails (the next Read raises the error).
    bool FillAhead();
    // Decoded bytes not yet delivered.
    size_t Pending() const { return FOutPos - FDeliverPos; }
    // The last block has been decoded completely.
    bool Ended() const { return FState == kEnd; }
    // Damaged or cut-short data was met; the bytes decoded before it may still be pending.
    bool Broken() const { return FState == kBroken; }

private:
    enum State { kHeader, kStored, kCodes, kEnd, kBroken };
    static constexpr size_t kHistory = 32768;
    static constexpr size_t kChunk = 65536;
    static constexpr size_t kLimit = kHistory + kChunk;
    // A match may start just below the limit; 8-byte copies may run a little further.
    static constexpr size_t kBufferSize = kLimit + 258 + 16;

    // Delivers a long stored run straight to the caller (no trip through the window); Copied counts the
    // bytes delivered, also when the input ends part way.
    void CopyStoredDirect(uint8_t* Buffer, size_t Count, size_t& Copied);
    size_t ReadWithinLimit(uint8_t* Buffer, size_t Count);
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
    int64_t FOutputLimit = -1;
    int64_t FDelivered = 0;
};

} // namespace markplate
