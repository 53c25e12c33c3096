/*
 * Compresses bytes into deflate blocks that go out through a bit writer. Write copies input into a
 * circular window; once enough is waiting, either a stored block is written or Encode looks for
 * matches in earlier bytes. Fixed mode puts its codes out at once, while dynamic mode collects
 * tokens until WriteDynamicBlock can build codes from their frequencies. Consume turns pending
 * bytes into history and enters them in the chains that FindMatch follows. A block can stay open
 * between writes, so Flush is needed to close it, and Finish to end the stream with a final block.
 */
#include "persistence/deflate_encoder.h"

#include "persistence/deflate_tables.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace markplate {

using namespace deflate;

namespace {

struct LengthCodeTable {
    uint8_t Code[kMaxMatch + 1]; // index into kLengthBase for each match length
    constexpr LengthCodeTable() : Code{} {
        // Code 27 starts at 227 and its 5 extra bits would reach 258, but deflate gives 258 its
        // own code without extra bits. The bound below kMaxMatch keeps the loop off that entry,
        // and it is set separately.
        for (int c = 0; c < 28; ++c)
            for (int e = 0; e < (1 << kLengthExtra[c]); ++e)
                if (kLengthBase[c] + e < kMaxMatch)
                    Code[kLengthBase[c] + e] = static_cast<uint8_t>(c);
        Code[kMaxMatch] = 28;
    }
};
constexpr LengthCodeTable kLengthCodes;

// Two small tables replace one entry per distance. Above 256 each code covers whole blocks of 128
// distances, so the low 7 bits of distance - 1 cannot change the code: distance 300 gives 299 >> 7
// = 2, and that slot holds code 16, which covers 257 to 384.
struct DistanceCodeTable {
    uint8_t Small[256]; // distances 1..256
    uint8_t Large[256]; // (distance - 1) >> 7 for distances above 256
    constexpr DistanceCodeTable() : Small{}, Large{} {
        for (int c = 0; c < 30; ++c)
            for (int e = 0; e < (1 << kDistanceExtra[c]); ++e) {
                int d = kDistanceBase[c] + e;
                if (d <= 256)
                    Small[d - 1] = static_cast<uint8_t>(c);
                else
                    Large[(d - 1) >> 7] = static_cast<uint8_t>(c);
            }
    }
};
constexpr DistanceCodeTable kDistanceCodes;

inline int DistanceCode(uint32_t Distance) {
    return Distance <= 256 ? kDistanceCodes.Small[Distance - 1] : kDistanceCodes.Large[(Distance - 1) >> 7];
}

struct FixedCodes {
    THuffmanCode Literal[kLiteralLengthSymbols];
    THuffmanCode Distance[kDistanceSymbols];
    FixedCodes() {
        auto lit = FixedLiteralLengths();
        auto dist = FixedDistanceLengths();
        uint16_t codes[kLiteralLengthSymbols];
        AssignCanonicalCodes(lit.data(), kLiteralLengthSymbols, codes);
        for (int i = 0; i < kLiteralLengthSymbols; ++i)
            Literal[i] = {codes[i], lit[i]};
        // The literal codes have been copied out by now, so the same scratch array serves for the
        // distances.
        AssignCanonicalCodes(dist.data(), kDistanceSymbols, codes);
        for (int i = 0; i < kDistanceSymbols; ++i)
            Distance[i] = {codes[i], dist[i]};
    }
};

const FixedCodes& Fixed() {
    // Built on the first call and shared by all encoders; the language makes this initialization
    // thread-safe.
    static const FixedCodes codes;
    return codes;
}

// Goes through memcpy because At may be unaligned. The value depends on the byte order of the
// machine, so it is fit for equality tests but not as a table index.
inline uint16_t Load16(const uint8_t* At) {
    uint16_t v;
    std::memcpy(&v, At, 2);
    return v;
}

// Must form the same number as the pair computed in Consume, first byte high, or lookups would
// miss what was entered there.
inline uint32_t PairIndex(const uint8_t* At) {
    return uint32_t(At[0]) << 8 | At[1];
}

// Length of the common run of A and B, at least From, below Limit (both within the mirrored window).
inline uint32_t CommonLength(const uint8_t* A, const uint8_t* B, uint32_t From, uint32_t Limit) {
    uint32_t n = From;
    // Compares 8 bytes per step and may read up to 7 bytes past Limit. Those bytes can agree by
    // chance, which is why the result is cut back to Limit.
    while (n < Limit) {
        uint64_t x, y;
        std::memcpy(&x, A + n, 8);
        std::memcpy(&y, B + n, 8);
        uint64_t diff = x ^ y;
        // The first differing byte in memory is the lowest one of diff on a little-endian machine
        // and the highest on a big-endian one. If bytes 0 to 2 agree, little-endian diff has at
        // least 24 trailing zero bits, and 24 to 31 shifted by 3 gives 3.
        if (diff != 0) {
            if constexpr (std::endian::native == std::endian::little)
                n += static_cast<uint32_t>(std::countr_zero(diff)) >> 3;
            else
                n += static_cast<uint32_t>(std::countl_zero(diff)) >> 3;
            return std::min(n, Limit);
        }
        n += 8;
    }
    return Limit;
}

} // namespace

// The window starts zeroed, so the 8-byte comparisons that run past the written data still read
// defined values. Both position tables start with kNoPosition in all entries, which ends a chain.
TDeflateEncoder::TDeflateEncoder(TBitWriter& Output)
    : FOut(Output), FWindow(new uint8_t[kWindowSize + kMirror]()), FNewest(new uint32_t[65536]),
      FPrevious(new uint32_t[kMaxDistance]) {
    static_assert(kNoPosition == 0xFFFFFFFFu, "filled bytewise");
    std::memset(FNewest.get(), 0xFF, 65536 * sizeof(uint32_t));
    std::memset(FPrevious.get(), 0xFF, kMaxDistance * sizeof(uint32_t));
}

TDeflateEncoder::~TDeflateEncoder() = default;

// Count must not reach past the end of the window; Write splits its input there. Bytes that land
// in the first kMirror positions are repeated behind the window, so that a comparison starting
// near the end can read straight on without wrapping.
void TDeflateEncoder::CopyIntoWindow(const uint8_t* Data, uint32_t Count) {
    std::memcpy(FWindow.get() + FWritePos, Data, Count);
    if (FWritePos < kMirror) {
        uint32_t n = std::min(Count, kMirror - FWritePos);
        std::memcpy(FWindow.get() + kWindowSize + FWritePos, Data, n);
    }
    FWritePos = (FWritePos + Count) & kWindowMask;
    FPending += Count;
}

void TDeflateEncoder::Write(const uint8_t* Data, size_t Count) {
    while (Count > 0 || FFlushRequested) {
        // A stored block holds its length in 16 bits, hence 65535. When the limit is reached n
        // becomes 0, and the encoding step below makes room before the next round.
        const uint32_t limit = FMode == kStored ? 65535 : 32767;
        size_t room = FPending < limit ? limit - FPending : 0;
        uint32_t n = static_cast<uint32_t>(std::min({Count, room, size_t(kWindowSize - FWritePos)}));
        if (n > 0) {
            CopyIntoWindow(Data, n);
            Data += n;
            Count -= n;
        }
        if (FMode == kStored) {
            // A flush request gets through even with nothing pending, which is how an empty final
            // block comes about. The block writers clear the request, and that ends the loop.
            if (FPending >= 65535 || FFlushRequested)
                WriteStoredBlock();
        } else if (FPending > 257 || FFlushRequested) {
            Encode();
        }
    }
}

void TDeflateEncoder::Flush() {
    // One pass may not be enough: a dynamic block that fills up clears the request while bytes are
    // still pending, and a fixed block opened before Finish has already sent a final bit of 0, so
    // another, empty block must carry the 1.
    while (FPending > 0 || FBlockOpen || FFinalBlock) {
        FFlushRequested = true;
        Write(nullptr, 0);
    }
}

// FFinalBlock has to be set before the flush, since the block writers read it when they choose the
// final bit. Flush itself does not pad the last byte, so that is done here.
void TDeflateEncoder::Finish() {
    FFinalBlock = true;
    Flush();
    FOut.AlignToByte();
}

void TDeflateEncoder::SetMode(int NewMode) {
    if (NewMode < kDynamic || NewMode > kStored)
        NewMode = kDynamic;
    // Bytes taken in one mode are encoded in it: stored mode lets them fill more of the window than the
    // matching modes keep free for their history.
    if (NewMode != FMode && (FBlockOpen || FPending > 0))
        Flush();
    FMode = NewMode;
}

// Moves Count pending bytes into the history. Each pair is entered under the stream position of
// its second byte; newest holds the latest position for a pair, and previous links each position
// to the one before it with the same pair. The links are stored modulo kMaxDistance, so old ones
// get overwritten.
void TDeflateEncoder::Consume(uint32_t Count) {
    const uint8_t* w = FWindow.get();
    uint32_t* newest = FNewest.get();
    uint32_t* previous = FPrevious.get();
    uint32_t p = FReadPos;
    uint32_t position = FStreamPos;
    uint32_t i = 0;
    if (Count > 0 && FFirstByte) {
        // The first byte has no byte before it to make a pair with.
        FFirstByte = false;
        ++position;
        p = (p + 1) & kWindowMask;
        ++i;
    }
    for (; i < Count; ++i) {
        uint32_t pair = uint32_t(w[(p - 1) & kWindowMask]) << 8 | w[p];
        previous[position & (kMaxDistance - 1)] = newest[pair];
        newest[pair] = position;
        ++position;
        p = (p + 1) & kWindowMask;
    }
    FStreamPos = position;
    FReadPos = p;
    FPending -= Count;
}

// Returns the length of the longest match among at most kCandidates earlier positions, or 0 if
// none reaches kMinMatch. On equal lengths the nearer one wins, as a later candidate has to be
// strictly longer. At least two bytes must be pending, because the pair at the read position is
// the key.
inline uint32_t TDeflateEncoder::FindMatch(uint32_t& Distance) const {
    const uint8_t* w = FWindow.get();
    const uint32_t q = FReadPos;
    const uint8_t* here = w + q;
    const uint32_t limit = std::min<uint32_t>(kMaxMatch, FPending);
    uint32_t s = FNewest[PairIndex(here)];
    uint32_t best = 2;
    Distance = 0;
    for (int i = 0; i < kCandidates && s != kNoPosition && best < limit; ++i) {
        // The pair started at the byte before s.
        const uint32_t d = FStreamPos - s + 1;
        // Positions further down the chain are older still, so the search can stop. The check also
        // guarantees that the link of s, read below, has not yet been overwritten by a position
        // kMaxDistance later.
        if (d - 1 >= uint32_t(kMaxDistance))
            break;
        const uint8_t* c = w + ((q - d) & kWindowMask);
        // Only a candidate that agrees up to and including byte best can be longer; the two bytes
        // ending there, then the pair itself, are checked first.
        if (Load16(c + best - 1) == Load16(here + best - 1) && Load16(c) == Load16(here)) {
            uint32_t length = CommonLength(c, here, 2, limit);
            if (length > best) {
                best = length;
                Distance = d;
            }
        }
        s = FPrevious[s & (kMaxDistance - 1)];
    }
    return best >= kMinMatch ? best : 0;
}

void TDeflateEncoder::Encode() {
    if (FMode == kFixed)
        EncodeSymbols<true>();
    else
        EncodeSymbols<false>();
}

// Continues the open block or starts one, and leaves it open unless a flush is requested or the
// token limit is passed. A fixed block sends its header on opening, so the final bit is settled
// then; a dynamic one cannot send anything before its symbols are known.
template <bool IsFixed> void TDeflateEncoder::EncodeSymbols() {
    const FixedCodes& fixed = Fixed();
    if (!FBlockOpen) {
        FBlockOpen = true;
        if constexpr (IsFixed) {
            FOut.Put(FFinalBlock ? 1 : 0, 1);
            FFinalBlock = false;
            FOut.Put(1, 2);
        } else {
            FTokens.clear();
            FTokens.reserve(kTokenLimit + 16);
        }
    }
    auto literal = [&](uint8_t byte) {
        if constexpr (IsFixed) {
            const THuffmanCode& c = fixed.Literal[byte];
            FOut.Put(c.Code, c.Length);
        } else {
            FTokens.push_back(byte);
        }
        Consume(1);
    };
    // Without a flush at least 258 bytes must be waiting, so that a match is not cut short just
    // because more input is still to come. During a flush the search goes on down to 3 bytes, the
    // shortest match.
    while (FBlockOpen && (FPending > 257 || (FFlushRequested && FPending > 2))) {
        uint32_t distance;
        uint32_t length = FindMatch(distance);
        if (length == 0) {
            literal(FWindow[FReadPos]);
        } else {
            int lc = kLengthCodes.Code[length];
            int dc = DistanceCode(distance);
            uint32_t lengthExtra = length - kLengthBase[lc];
            uint32_t distanceExtra = distance - kDistanceBase[dc];
            if constexpr (IsFixed) {
                const THuffmanCode& l = fixed.Literal[257 + lc];
                FOut.Put(l.Code, l.Length);
                FOut.Put(lengthExtra, kLengthExtra[lc]);
                const THuffmanCode& d = fixed.Distance[dc];
                FOut.Put(d.Code, d.Length);
                FOut.Put(distanceExtra, kDistanceExtra[dc]);
            } else {
                // A literal is one token, a match four: length symbol, length extra, distance
                // code, distance extra. The extras keep their bit count in the upper 16 bits.
                // Length 14 at distance 300 gives 266, 1 | 1 << 16, 16 and 43 | 7 << 16.
                FTokens.push_back(257 + lc);
                FTokens.push_back(lengthExtra | uint32_t(kLengthExtra[lc]) << 16);
                FTokens.push_back(static_cast<uint32_t>(dc));
                FTokens.push_back(distanceExtra | uint32_t(kDistanceExtra[dc]) << 16);
            }
            Consume(length);
        }
        if constexpr (!IsFixed) {
            // Writing the block closes it and clears any flush request, so the loop ends and the
            // flush step below is skipped; the caller starts the next block.
            if (FTokens.size() > kTokenLimit)
                WriteDynamicBlock();
        }
    }
    if (FBlockOpen && FFlushRequested) {
        // The one or two bytes left are too few for a match.
        while (FPending > 0)
            literal(FWindow[FReadPos]);
        if constexpr (IsFixed) {
            const THuffmanCode& c = fixed.Literal[kEndOfBlock];
            FOut.Put(c.Code, c.Length);
            FBlockOpen = false;
            FFlushRequested = false;
        } else {
            WriteDynamicBlock();
        }
    }
}

namespace {

// The code lengths of a dynamic block as code-length symbols: 0 to 15 stand for themselves, 16 repeats
// the previous length 3 to 6 times, 17 and 18 give runs of 3 to 10 and 11 to 138 zeros.
struct CodeLengthRun {
    uint8_t Symbol;
    uint8_t Extra;
    uint8_t ExtraBits;
};

// Frequencies of the literal/length and distance symbols in a block's tokens (see FTokens).
void CountSymbols(const std::vector<uint32_t>& Tokens, uint32_t* LiteralFrequencies,
                  uint32_t* DistanceFrequencies) {
    for (size_t i = 0; i < Tokens.size(); ++i) {
        uint32_t symbol = Tokens[i];
        ++LiteralFrequencies[symbol];
        if (symbol > kEndOfBlock) {
            // The distance code is the third of a match's four tokens. Skipping the rest keeps
            // extra bits from being counted as symbols.
            ++DistanceFrequencies[Tokens[i + 2]];
            i += 3;
        }
    }
}

// The number of leading lengths up to the last one that is not 0, at least Minimum.
int UsedLengths(const uint8_t* Lengths, int Count, int Minimum) {
    while (Count > Minimum && Lengths[Count - 1] == 0)
        --Count;
    return Count;
}

// Run-length codes Lengths (both lists as one sequence, so runs may cross from one into the other) and
// counts how often each code-length symbol is used.
std::vector<CodeLengthRun> RunLengthCode(const uint8_t* Lengths, int Total, uint32_t* SymbolFrequencies) {
    std::vector<CodeLengthRun> runs;
    runs.reserve(size_t(Total));
    auto emit = [&](int symbol, int extra, int bits) {
        runs.push_back({uint8_t(symbol), uint8_t(extra), uint8_t(bits)});
        ++SymbolFrequencies[symbol];
    };
    for (int i = 0; i < Total;) {
        const int v = Lengths[i];
        int n = 1;
        while (i + n < Total && Lengths[i + n] == v)
            ++n;
        i += n;
        // A length other than 0 is sent once before it is repeated.
        if (v != 0) {
            emit(v, 0, 0);
            --n;
        }
        // Nine lengths of 5 become 5, then 16 with extra 3 for six repeats, then two single 5s.
        // For 150 zeros, 18 with extra 127 covers 138 and 18 with extra 1 the other 12.
        while (n > 2) {
            if (v != 0) {
                int r = std::min(n, 6);
                emit(16, r - 3, 2);
                n -= r;
            } else if (n > 10) {
                int r = std::min(n, 138);
                emit(18, r - 11, 7);
                n -= r;
            } else {
                emit(17, n - 3, 3);
                n = 0;
            }
        }
        // Fewer than three left: one at a time.
        while (n-- > 0)
            emit(v, 0, 0);
    }
    return runs;
}

} // namespace

void TDeflateEncoder::WriteDynamicBlock() {
    // Bytes may still be pending when the token limit closed the block. The final mark then stays
    // set for a later block.
    const bool final = FFinalBlock && FPending == 0;
    if (final)
        FFinalBlock = false;
    FOut.Put(final ? 1 : 0, 1);
    FOut.Put(2, 2);

    // Added before counting, so that the end-of-block symbol gets a code and goes out with the
    // other tokens. It also keeps the literal count at 257 or more, which the header field relies
    // on.
    FTokens.push_back(kEndOfBlock);
    uint32_t litFreq[kLiteralLengthSymbols] = {};
    uint32_t distFreq[kDistanceSymbols] = {};
    CountSymbols(FTokens, litFreq, distFreq);
    uint8_t litLen[kLiteralLengthSymbols];
    uint8_t distLen[kDistanceSymbols];
    BuildCodeLengths(litFreq, kLiteralLengthSymbols, 15, litLen);
    BuildCodeLengths(distFreq, kDistanceSymbols, 15, distLen);
    const int hlit = UsedLengths(litLen, kLiteralLengthSymbols, 0);
    const int hdist = UsedLengths(distLen, kDistanceSymbols, 1);

    WriteCodeLengths(litLen, hlit, distLen, hdist);
    WriteTokens(litLen, distLen);
    FTokens.clear();
    FBlockOpen = false;
    FFlushRequested = false;
}

void TDeflateEncoder::WriteCodeLengths(const uint8_t* LiteralLengths, int LiteralCount,
                                       const uint8_t* DistanceLengths, int DistanceCount) {
    uint8_t sequence[kLiteralLengthSymbols + kDistanceSymbols];
    // Only the used lengths are joined, with no gap between the lists, because the decoder reads
    // them as one sequence split by the two counts in the header.
    std::memcpy(sequence, LiteralLengths, size_t(LiteralCount));
    std::memcpy(sequence + LiteralCount, DistanceLengths, size_t(DistanceCount));
    uint32_t clFreq[kCodeLengthSymbols] = {};
    const std::vector<CodeLengthRun> runs = RunLengthCode(sequence, LiteralCount + DistanceCount, clFreq);

    uint8_t clLen[kCodeLengthSymbols];
    BuildCodeLengths(clFreq, kCodeLengthSymbols, 7, clLen);
    int hclen = kCodeLengthSymbols;
    // Trailing zeros are dropped in the order of transmission, not of symbol number. Four is the
    // least the header can express, as it sends the count minus 4.
    while (hclen > 4 && clLen[kCodeLengthOrder[hclen - 1]] == 0)
        --hclen;
    FOut.Put(uint32_t(LiteralCount - 257), 5);
    FOut.Put(uint32_t(DistanceCount - 1), 5);
    FOut.Put(uint32_t(hclen - 4), 4);
    for (int i = 0; i < hclen; ++i)
        FOut.Put(clLen[kCodeLengthOrder[i]], 3);

    uint16_t clCodes[kCodeLengthSymbols];
    AssignCanonicalCodes(clLen, kCodeLengthSymbols, clCodes);
    for (const CodeLengthRun& r : runs) {
        FOut.Put(clCodes[r.Symbol], clLen[r.Symbol]);
        if (r.ExtraBits)
            FOut.Put(r.Extra, r.ExtraBits);
    }
}

void TDeflateEncoder::WriteTokens(const uint8_t* LiteralLengths, const uint8_t* DistanceLengths) {
    uint16_t litCodes[kLiteralLengthSymbols];
    uint16_t distCodes[kDistanceSymbols];
    // The decoder rebuilds its codes from the lengths in the header, so these must be assigned
    // from the same lengths.
    AssignCanonicalCodes(LiteralLengths, kLiteralLengthSymbols, litCodes);
    AssignCanonicalCodes(DistanceLengths, kDistanceSymbols, distCodes);
    // A token takes at most 15 + 13 bits (a match's four tokens at most 48).
    TBitWriter::Run run = FOut.BeginRun(FTokens.size() * 4 + 16);
    const uint32_t* token = FTokens.data();
    const uint32_t* const end = token + FTokens.size();
    while (token < end) {
        uint32_t symbol = *token++;
        run.Put(litCodes[symbol], LiteralLengths[symbol]);
        if (symbol > kEndOfBlock) {
            uint32_t lengthExtra = token[0];
            uint32_t dc = token[1];
            uint32_t distanceExtra = token[2];
            token += 3;
            run.Put(lengthExtra & 0xFFFF, int(lengthExtra >> 16));
            run.Put(distCodes[dc], DistanceLengths[dc]);
            run.Put(distanceExtra & 0xFFFF, int(distanceExtra >> 16));
        }
    }
    FOut.EndRun(run);
}

// Takes everything pending, which Write keeps within the 16-bit length field, so the final bit can
// be used up at once. The length may be 0.
void TDeflateEncoder::WriteStoredBlock() {
    FOut.Put(FFinalBlock ? 1 : 0, 1);
    FFinalBlock = false;
    FOut.Put(0, 2);
    FOut.AlignToByte();
    const uint32_t length = FPending;
    FOut.Put(length, 16);
    FOut.Put(~length & 0xFFFF, 16);
    FOut.AlignToByte();
    // The pending bytes may wrap around the window end and then go out in two parts.
    uint32_t first = std::min(length, kWindowSize - FReadPos);
    FOut.PutBytes(FWindow.get() + FReadPos, first);
    FOut.PutBytes(FWindow.get(), length - first);
    // Comes after the copy because it advances FReadPos. It also enters the stored bytes in the
    // chains, so blocks written after a mode change can match them.
    Consume(length);
    FFlushRequested = false;
}

} // namespace markplate
