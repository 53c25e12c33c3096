#include "persistence/deflate_decoder.h"

#include "persistence/deflate_tables.h"
#include "persistence/read_budget.h"
#include "platform/errors.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

namespace markplate {

using namespace deflate;
using Entry = THuffmanDecoder::Entry;
using Meaning = THuffmanDecoder::SymbolMeaning;

namespace {

[[noreturn]] void DataError() {
    throw EDeflateError("Error in compressed data");
}
[[noreturn]] void ShortInput() {
    throw EInOutError("Read less than expected");
}

struct Meanings {
    Meaning Literal[kLiteralLengthSymbols];
    Meaning Distance[kDistanceSymbols];
    Meaning CodeLength[kCodeLengthSymbols];
    Meanings() {
        for (int i = 0; i < 256; ++i)
            Literal[i] = {THuffmanDecoder::kValue, uint16_t(i), 0};
        Literal[kEndOfBlock] = {THuffmanDecoder::kEnd, 0, 0};
        for (int i = 0; i < 29; ++i)
            Literal[257 + i] = {THuffmanDecoder::kBase, kLengthBase[i], kLengthExtra[i]};
        Literal[286] = Literal[287] = {THuffmanDecoder::kInvalid, 0, 0};
        for (int i = 0; i < 30; ++i)
            Distance[i] = {THuffmanDecoder::kBase, kDistanceBase[i], kDistanceExtra[i]};
        Distance[30] = Distance[31] = {THuffmanDecoder::kInvalid, 0, 0};
        for (int i = 0; i < kCodeLengthSymbols; ++i)
            CodeLength[i] = {THuffmanDecoder::kValue, uint16_t(i), 0};
    }
};
const Meanings& SymbolMeanings() {
    static const Meanings m;
    return m;
}

constexpr int kLiteralRootBits = 10;
constexpr int kDistanceRootBits = 8;

struct FixedDecoders {
    THuffmanDecoder Literal;
    THuffmanDecoder Distance;
    FixedDecoders() {
        auto lit = FixedLiteralLengths();
        auto dist = FixedDistanceLengths();
        Literal.Build(lit.data(), kLiteralLengthSymbols, SymbolMeanings().Literal, kLiteralRootBits);
        Distance.Build(dist.data(), kDistanceSymbols, SymbolMeanings().Distance, kDistanceRootBits);
    }
};
const FixedDecoders& Fixed() {
    static const FixedDecoders decoders;
    return decoders;
}

// Copies a match of Length bytes from Distance back; overlapping copies repeat the pattern. There are at
// least 8 spare bytes after the match's end.
inline void CopyMatch(uint8_t* To, size_t Distance, size_t Length) {
    const uint8_t* from = To - Distance;
    if (Distance >= 8) {
        for (size_t n = 0; n < Length; n += 8)
            std::memcpy(To + n, from + n, 8);
    } else if (Distance == 1) {
        std::memset(To, *from, Length);
    } else {
        for (size_t n = 0; n < Length; ++n)
            To[n] = from[n];
    }
}

} // namespace

TDeflateDecoder::TDeflateDecoder(TBitReader& Input) : FIn(Input), FOut(new uint8_t[kBufferSize]) {}

size_t TDeflateDecoder::Read(uint8_t* Buffer, size_t Count) {
    if (FOutputLimit < 0)
        return ReadWithinLimit(Buffer, Count);
    const size_t allowed = static_cast<size_t>(std::max<int64_t>(FOutputLimit - FDelivered, 0));
    const size_t done = ReadWithinLimit(Buffer, std::min(Count, allowed));
    FDelivered += static_cast<int64_t>(done);
    const bool more = FDeliverPos < FOutPos || (FState != kEnd && FState != kBroken);
    if (done < Count && done == allowed && more)
        throw EReadLimit("Data expands too far (more than " + std::to_string(FOutputLimit) + " bytes)");
    return done;
}

void TDeflateDecoder::RaiseIfBroken() const {
    if (FState != kBroken)
        return;
    if (FBrokenIsData)
        throw EDeflateError(FBrokenMessage);
    throw EInOutError(FBrokenMessage);
}

size_t TDeflateDecoder::ReadWithinLimit(uint8_t* Buffer, size_t Count) {
    size_t done = 0;
    // Start in Buffer of bytes delivered straight from stored blocks, not yet kept as history.
    size_t directFrom = SIZE_MAX;
    auto keepDirect = [&] {
        if (directFrom != SIZE_MAX) {
            KeepHistory(Buffer + directFrom, done - directFrom);
            directFrom = SIZE_MAX;
        }
    };
    while (done < Count) {
        if (FDeliverPos < FOutPos) {
            size_t n = std::min(Count - done, FOutPos - FDeliverPos);
            std::memcpy(Buffer + done, FOut.get() + FDeliverPos, n);
            FDeliverPos += n;
            done += n;
            continue;
        }
        // What was decoded before damage goes out first; the error comes with the next call.
        if (FState == kBroken) {
            if (done > 0)
                break;
            RaiseIfBroken();
        }
        if (FState == kEnd)
            break;
        try {
            if (Count - done >= kDirectMinimum) {
                if (FState == kStored) {
                    if (directFrom == SIZE_MAX)
                        directFrom = done;
                    Guarded([&] { CopyStoredDirect(Buffer + done, Count - done, done); });
                    continue;
                }
                // Read the next header alone, so that a stored block after a stored block goes direct
                // too.
                if (FState == kHeader && directFrom != SIZE_MAX) {
                    if (FLastBlock)
                        FState = kEnd;
                    else
                        Guarded([&] { ReadHeader(); });
                    continue;
                }
            }
            keepDirect();
            ProduceGuarded();
        } catch (const Exception&) {
            // The decoder is broken now; the loop hands over what was decoded before it broke.
            if (done == 0 && FDeliverPos == FOutPos)
                throw;
        }
    }
    if (FState != kBroken)
        keepDirect();
    return done;
}

void TDeflateDecoder::CopyStoredDirect(uint8_t* Buffer, size_t Count, size_t& Copied) {
    const size_t want = std::min(Count, size_t(FStoredLeft));
    size_t n = 0;
    // Counts what went out, also when the input ends part way.
    auto account = [&] {
        Copied += n;
        FStoredLeft -= static_cast<uint32_t>(n);
    };
    while (n < want && FIn.BitCount >= 8) {
        Buffer[n++] = static_cast<uint8_t>(FIn.Peek(8));
        FIn.Drop(8);
    }
    if (FIn.BitCount == 0)
        FIn.Acc = 0; // see CopyStored
    while (n < want) {
        if (FIn.Pos < FIn.End) {
            size_t k = std::min(want - n, FIn.End - FIn.Pos);
            std::memcpy(Buffer + n, FIn.Buffer() + FIn.Pos, k);
            FIn.Pos += k;
            n += k;
            continue;
        }
        size_t k = FIn.FillDirect(Buffer + n, want - n);
        if (k == 0) {
            account();
            ShortInput();
        }
        n += k;
    }
    account();
    if (FStoredLeft == 0)
        FState = kHeader;
}

void TDeflateDecoder::KeepHistory(const uint8_t* Data, size_t Count) {
    uint8_t* out = FOut.get();
    if (Count >= kHistory) {
        std::memcpy(out, Data + Count - kHistory, kHistory);
        FOutPos = FDeliverPos = kHistory;
        return;
    }
    if (FOutPos + Count > kLimit) {
        std::memmove(out, out + FOutPos - kHistory, kHistory);
        FOutPos = kHistory;
    }
    std::memcpy(out + FOutPos, Data, Count);
    FOutPos += Count;
    FDeliverPos = FOutPos;
}

bool TDeflateDecoder::FillAhead() {
    if (FState != kBroken && FState != kEnd && FDeliverPos == FOutPos) {
        try {
            ProduceGuarded();
        } catch (const Exception&) {
            return false;
        }
    }
    return FState != kBroken;
}

template <class Step> void TDeflateDecoder::Guarded(Step&& S) {
    try {
        S();
    } catch (const Exception& e) {
        FState = kBroken;
        FBrokenIsData = dynamic_cast<const EDeflateError*>(&e) != nullptr;
        FBrokenMessage = e.what();
        throw;
    }
}

void TDeflateDecoder::ProduceGuarded() {
    Guarded([this] { Produce(); });
}

uint32_t TDeflateDecoder::Bits(int Count) {
    if (!FIn.TryEnsure(Count))
        ShortInput();
    uint32_t v = FIn.Peek(Count);
    FIn.Drop(Count);
    return v;
}

void TDeflateDecoder::Produce() {
    // Everything has been delivered: keep only the history matches can reach.
    if (FOutPos >= kLimit) {
        std::memmove(FOut.get(), FOut.get() + FOutPos - kHistory, kHistory);
        FOutPos = FDeliverPos = kHistory;
    }
    while (FOutPos < kLimit) {
        switch (FState) {
        case kHeader:
            if (FLastBlock) {
                FState = kEnd;
                return;
            }
            ReadHeader();
            break;
        case kStored:
            CopyStored();
            break;
        case kCodes:
            DecodeCodes();
            break;
        case kEnd:
        case kBroken:
            return;
        }
    }
}

void TDeflateDecoder::ReadHeader() {
    uint32_t header = Bits(3);
    FLastBlock = (header & 1) != 0;
    switch (header >> 1) {
    case 0: {
        FIn.AlignToByte();
        uint32_t length = Bits(16);
        uint32_t check = Bits(16);
        if ((length ^ 0xFFFF) != check)
            DataError();
        FStoredLeft = length;
        FState = kStored;
        break;
    }
    case 1:
        FLiterals = &Fixed().Literal;
        FDistances = &Fixed().Distance;
        FState = kCodes;
        break;
    case 2:
        ReadDynamicCodes();
        FLiterals = &FLiteralDecoder;
        FDistances = &FDistanceDecoder;
        FState = kCodes;
        break;
    default:
        DataError();
    }
}

void TDeflateDecoder::ReadDynamicCodes() {
    const int hlit = int(Bits(5)) + 257;
    const int hdist = int(Bits(5)) + 1;
    const int hclen = int(Bits(4)) + 4;
    uint8_t clLengths[kCodeLengthSymbols] = {};
    for (int i = 0; i < hclen; ++i)
        clLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(Bits(3));
    THuffmanDecoder clDecoder;
    clDecoder.Build(clLengths, kCodeLengthSymbols, SymbolMeanings().CodeLength, 7);

    uint8_t lengths[kLiteralLengthSymbols + kDistanceSymbols] = {};
    const int total = hlit + hdist;
    for (int i = 0; i < total;) {
        Entry e = ReadHuffmanSymbol(FIn, clDecoder);
        int symbol = e.Value;
        if (symbol < 16) {
            lengths[i++] = static_cast<uint8_t>(symbol);
            continue;
        }
        int repeat;
        uint8_t value = 0;
        if (symbol == 16) {
            if (i == 0)
                DataError();
            value = lengths[i - 1];
            repeat = 3 + int(Bits(2));
        } else if (symbol == 17) {
            repeat = 3 + int(Bits(3));
        } else {
            repeat = 11 + int(Bits(7));
        }
        if (i + repeat > total)
            DataError();
        std::memset(lengths + i, value, size_t(repeat));
        i += repeat;
    }
    FLiteralDecoder.Build(lengths, hlit, SymbolMeanings().Literal, kLiteralRootBits);
    FDistanceDecoder.Build(lengths + hlit, hdist, SymbolMeanings().Distance, kDistanceRootBits);
}

void TDeflateDecoder::CopyStored() {
    uint8_t* out = FOut.get();
    while (FStoredLeft > 0 && FOutPos < kLimit) {
        // Whole bytes already in the bit accumulator come first.
        if (FIn.BitCount >= 8) {
            out[FOutPos++] = static_cast<uint8_t>(FIn.Peek(8));
            FIn.Drop(8);
            --FStoredLeft;
            continue;
        }
        // Bits of the next byte that a fast refill left above the count go stale once bytes are taken
        // straight from the buffer.
        FIn.Acc = 0;
        if (FIn.Pos == FIn.End && !FIn.Refill())
            ShortInput();
        size_t n = std::min({size_t(FStoredLeft), kLimit - FOutPos, FIn.End - FIn.Pos});
        std::memcpy(out + FOutPos, FIn.Buffer() + FIn.Pos, n);
        FIn.Pos += n;
        FOutPos += n;
        FStoredLeft -= static_cast<uint32_t>(n);
    }
    if (FStoredLeft == 0)
        FState = kHeader;
}

/*
   Decodes literal, length and distance codes of a compressed block into FOut until the output reaches
   kLimit, the block ends, or the data is in error. Most of the time of decompression is spent here.

   Entry assumptions:

        FState == kCodes, FLiterals and FDistances hold the block's codes
        FOutPos <= kLimit
        FOut[0, FOutPos) is output of this stream: all of it since the start, or, once the buffer has
            been slid, at least its last kHistory bytes
        FIn.BitCount <= 63; the bits of FIn.Acc above BitCount are 0 or the input's next bits

   On return, FState is kCodes (the output reached kLimit) or kHeader (the block ended); a data error
   raises after saving the reader's position. FOutPos and FIn are brought up to date on every path.

   Notes:

    - The fast path refills once per symbol. The 8 bytes loaded at Pos are ORed in above BitCount, Pos
      moves past the whole bytes that fitted and BitCount becomes 56 + (BitCount mod 8): at least 56 bits
      are available. One length/distance pair needs at most 48 of them (a 15-bit length code, 5 extra
      bits, a 15-bit distance code, 13 extra bits; a two-level lookup splits a code but does not lengthen
      it), so a pair is decoded from one refill without checking the bit count, and at least 8 bits
      remain. The loaded bits above the count are the input's next bits, so the next load ORs the same
      values over them; whoever takes bytes from the buffer without the accumulator clears it (CopyStored).

    - The fast path runs only while 8 bytes of input remain in the buffer (the load reads 8), so it never
      reads past End. The careful path below decodes the rest symbol by symbol, refilling as it goes.

    - Before each symbol op < kLimit, and one symbol writes at most kMaxMatch bytes; CopyMatch writes in
      8-byte steps and may run 7 bytes past the match. kBufferSize = kLimit + kMaxMatch + 16 holds both.

    - A distance is at most kHistory (32768). Since FOut holds, before op, either the whole output or at
      least kHistory bytes of it, the one check distance <= op makes every match start inside output
      already written: no separate window, no wrap-around.
 */
void TDeflateDecoder::DecodeCodes() {
    const Entry* lit = FLiterals->Table();
    const Entry* dist = FDistances->Table();
    const int litRoot = FLiterals->RootBits();
    const int distRoot = FDistances->RootBits();
    const uint64_t litMask = (uint64_t(1) << litRoot) - 1;
    const uint64_t distMask = (uint64_t(1) << distRoot) - 1;
    uint8_t* const out = FOut.get();
    size_t op = FOutPos;

    for (;;) {
        if (op >= kLimit)
            break;
        // Fast path: plenty of input in the buffer for a whole length and distance.
        if (FIn.End - FIn.Pos >= 8) {
            uint64_t acc = FIn.Acc;
            int bits = FIn.BitCount;
            size_t pos = FIn.Pos;
            const size_t end = FIn.End;
            const uint8_t* in = FIn.Buffer();
            bool endOfBlock = false;
            while (op < kLimit && end - pos >= 8) {
                uint64_t word;
                std::memcpy(&word, in + pos, 8);
                if constexpr (std::endian::native == std::endian::big)
                    word = __builtin_bswap64(word);
                assert(bits >= 0 && bits <= 63);
                acc |= word << bits;
                pos += size_t(63 - bits) >> 3;
                bits |= 56;
                assert(bits >= 56 && pos <= end);

                Entry e = lit[acc & litMask];
                if (e.Kind == THuffmanDecoder::kSubtable) {
                    acc >>= litRoot;
                    bits -= litRoot;
                    e = lit[e.Value + (acc & ((uint64_t(1) << e.Extra) - 1))];
                }
                acc >>= e.Bits;
                bits -= e.Bits;
                if (e.Kind == THuffmanDecoder::kValue) {
                    out[op++] = static_cast<uint8_t>(e.Value);
                    continue;
                }
                if (e.Kind != THuffmanDecoder::kBase) {
                    if (e.Kind == THuffmanDecoder::kEnd) {
                        endOfBlock = true;
                        break;
                    }
                    FIn.Acc = acc, FIn.BitCount = bits, FIn.Pos = pos, FOutPos = op;
                    DataError();
                }
                size_t length = e.Value + (acc & ((uint64_t(1) << e.Extra) - 1));
                acc >>= e.Extra;
                bits -= e.Extra;
                Entry d = dist[acc & distMask];
                if (d.Kind == THuffmanDecoder::kSubtable) {
                    acc >>= distRoot;
                    bits -= distRoot;
                    d = dist[d.Value + (acc & ((uint64_t(1) << d.Extra) - 1))];
                }
                acc >>= d.Bits;
                bits -= d.Bits;
                size_t distance = d.Value + (acc & ((uint64_t(1) << d.Extra) - 1));
                acc >>= d.Extra;
                bits -= d.Extra;
                // The whole pair came from one refill.
                assert(bits >= 56 - 48);
                if (d.Kind != THuffmanDecoder::kBase || distance > op) {
                    FIn.Acc = acc, FIn.BitCount = bits, FIn.Pos = pos, FOutPos = op;
                    DataError();
                }
                assert(length >= 3 && length <= size_t(kMaxMatch));
                assert(distance >= 1 && distance <= kHistory);
                assert(op < kLimit && op + length + 7 < kBufferSize);
                CopyMatch(out + op, distance, length);
                op += length;
            }
            FIn.Acc = acc;
            FIn.BitCount = bits;
            FIn.Pos = pos;
            if (endOfBlock) {
                FState = kHeader;
                break;
            }
            continue;
        }

        // Careful path near the end of the buffered input: one symbol at a time.
        FOutPos = op;
        Entry e = ReadHuffmanSymbol(FIn, *FLiterals);
        if (e.Kind == THuffmanDecoder::kValue) {
            out[op++] = static_cast<uint8_t>(e.Value);
            continue;
        }
        if (e.Kind == THuffmanDecoder::kEnd) {
            FState = kHeader;
            break;
        }
        size_t length = e.Value + Bits(e.Extra);
        Entry d = ReadHuffmanSymbol(FIn, *FDistances);
        size_t distance = d.Value + Bits(d.Extra);
        if (d.Kind != THuffmanDecoder::kBase || distance > op)
            DataError();
        assert(length >= 3 && length <= size_t(kMaxMatch) && op + length + 7 < kBufferSize);
        CopyMatch(out + op, distance, length);
        op += length;
    }
    FOutPos = op;
}

} // namespace markplate
