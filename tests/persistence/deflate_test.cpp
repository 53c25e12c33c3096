// The encoder's choices (matches, blocks, codes) and the stream's behaviour at its ends, checked with a
// small independent bit-by-bit reader that records every block and token.
#include "persistence/deflate.h"
#include "persistence/mem_stream.h"
#include "persistence/read_budget.h"

#include "error_text.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace markplate;

namespace {

// A token is either a literal or a match, and Literal tells which: it stays -1 for a match, so
// tests check Literal >= 0. A literal leaves Length and Distance at 0.
struct Token {
    size_t Position; // of the first byte it produces
    int Literal = -1;
    int Length = 0;
    int Distance = 0;
};

// HLit, HDist and HCLen hold the real counts, with the format's offsets already added, and stay 0
// for stored and fixed blocks. The two length vectors are filled for fixed and dynamic blocks. A
// stored block leaves them and Tokens empty, because its bytes go straight to Trace::Output.
struct Block {
    bool Final = false;
    int Type = 0;
    int HLit = 0, HDist = 0, HCLen = 0;
    std::vector<int> LiteralLengths, DistanceLengths;
    std::vector<Token> Tokens;
};

// Output runs on across all blocks, so a Token's Position is an index into the whole decoded data,
// not into its block.
struct Trace {
    std::vector<Block> Blocks;
    std::string Output;
};

// Reads bits least significant first, one at a time.
class BitIn {
public:
    // Only a reference is kept, so the string must outlive the reader. A temporary passed to
    // TraceDeflate lives until that call's full expression ends, which is long enough.
    explicit BitIn(const std::string& Data) : FData(Data) {}
    int Bit() {
        // Running out of bits throws instead of supplying zeros, so an encoder that drops its last
        // bits fails the test.
        if (FBit / 8 >= FData.size())
            throw std::runtime_error("out of data");
        int b = (static_cast<uint8_t>(FData[FBit / 8]) >> (FBit % 8)) & 1;
        ++FBit;
        return b;
    }
    // The first bit read becomes the lowest: bits 1, 1, 0 give 3. With n = 0 nothing is consumed
    // and the result is 0, which the symbols without extra bits rely on.
    uint32_t Bits(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= uint32_t(Bit()) << i;
        return v;
    }
    // Rounds the bit position up to a byte boundary: 3 becomes 8, while 8 stays 8.
    void Align() { FBit = (FBit + 7) & ~size_t(7); }

private:
    const std::string& FData;
    size_t FBit = 0;
};

// A canonical code decoded bit by bit from its lengths.
class Code {
public:
    // FCount[l] becomes the number of symbols whose code is l bits long, and FSymbols lists the
    // symbols by length, then by value. That is the order in which canonical codes are handed out,
    // so the lengths alone define the code. Lengths must lie in 0 to 15; 0 means the symbol has no
    // code.
    explicit Code(const std::vector<int>& Lengths) : FCount(16, 0) {
        for (int l : Lengths)
            ++FCount[l];
        FCount[0] = 0;
        for (int l = 1; l < 16; ++l)
            for (size_t s = 0; s < Lengths.size(); ++s)
                if (Lengths[s] == l)
                    FSymbols.push_back(int(s));
    }
    // Code bits arrive most significant first, unlike the numbers read by Bits. At each length,
    // first is the lowest code of that length and index is where its symbols start in FSymbols.
    // With lengths {1, 2, 2} and bits 1, 0: at length 1 the code 1 is not below count 1, so index
    // becomes 1 and first becomes 2; at length 2 the code is 2, offset 0, giving FSymbols[1],
    // symbol 1.
    int Decode(BitIn& in) const {
        int code = 0, first = 0, index = 0;
        for (int l = 1; l < 16; ++l) {
            code |= in.Bit();
            int count = FCount[l];
            if (code - first < count)
                return FSymbols[size_t(index + code - first)];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        // Fifteen bits matched no code. A table whose lengths are all 0 ends here too, so a match
        // in a block without distance codes is caught.
        throw std::runtime_error("bad code");
    }

private:
    std::vector<int> FCount;
    std::vector<int> FSymbols;
};

// Indexed by the length symbol minus 257, together with kLengthExtra. Symbol 265 is index 8: base
// 11 plus one extra bit, so length 11 or 12. The last entry stands for 258 alone and has no extra
// bits.
const int kLengthBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const int kLengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                            2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Indexed by the distance symbol, together with kDistExtra. Symbol 4 is base 5 plus one extra bit,
// so 5 or 6; symbol 29 reaches 24577 + 8191 = 32768, the farthest distance the format can express.
const int kDistBase[] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                         33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const int kDistExtra[] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                          6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Decodes block after block until one has its final bit set; whatever follows that block is
// ignored. Matches copy from t.Output, so they can reach back into earlier blocks, stored ones
// included.
Trace TraceDeflate(const std::string& Data) {
    Trace t;
    BitIn in(Data);
    for (;;) {
        Block b;
        b.Final = in.Bit();
        b.Type = int(in.Bits(2));
        if (b.Type == 0) {
            // A stored block's length field starts on a byte boundary, so the bits left over after
            // the block header are skipped.
            in.Align();
            uint32_t len = in.Bits(16);
            // The complement of the length is read only to step past it; it is not compared with
            // len.
            in.Bits(16);
            for (uint32_t i = 0; i < len; ++i)
                t.Output.push_back(char(in.Bits(8)));
        } else {
            // These are the sizes of the fixed code, whose 30 distance symbols all have 5-bit
            // codes. A dynamic block replaces both vectors with the lengths from its own header.
            std::vector<int> lit(288, 0), dist(30, 5);
            if (b.Type == 1) {
                for (int i = 0; i < 288; ++i)
                    lit[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
            } else {
                // The header stores the three counts less their minimums, so the smallest possible
                // values are 257, 1 and 4.
                b.HLit = int(in.Bits(5)) + 257;
                b.HDist = int(in.Bits(5)) + 1;
                b.HCLen = int(in.Bits(4)) + 4;
                // The lengths of the code-length code arrive in this order. The header may stop
                // early, and the entries it leaves out keep length 0.
                const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
                std::vector<int> cl(19, 0);
                for (int i = 0; i < b.HCLen; ++i)
                    cl[order[i]] = int(in.Bits(3));
                Code clCode(cl);
                std::vector<int> lengths;
                // Literal and distance lengths form one sequence, so a repeat may run from the
                // first table into the second; they are split only afterwards, at HLit. Symbol 16
                // repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros and 18 writes
                // 11 to 138 zeros.
                while (int(lengths.size()) < b.HLit + b.HDist) {
                    int s = clCode.Decode(in);
                    if (s < 16)
                        lengths.push_back(s);
                    else if (s == 16)
                        lengths.insert(lengths.end(), 3 + in.Bits(2), lengths.back());
                    else if (s == 17)
                        lengths.insert(lengths.end(), 3 + in.Bits(3), 0);
                    else
                        lengths.insert(lengths.end(), 11 + in.Bits(7), 0);
                }
                lit.assign(lengths.begin(), lengths.begin() + b.HLit);
                dist.assign(lengths.begin() + b.HLit, lengths.end());
            }
            b.LiteralLengths = lit;
            b.DistanceLengths = dist;
            Code litCode(lit), distCode(dist);
            for (;;) {
                int s = litCode.Decode(in);
                if (s == 256)
                    break;
                // The position is taken before any output is appended, so it names the token's
                // first byte.
                Token tok{t.Output.size()};
                if (s < 256) {
                    tok.Literal = s;
                    t.Output.push_back(char(s));
                } else {
                    // The order of reads is fixed by the format: length symbol, its extra bits,
                    // distance symbol, its extra bits.
                    tok.Length = kLengthBase[s - 257] + int(in.Bits(kLengthExtra[s - 257]));
                    int d = distCode.Decode(in);
                    tok.Distance = kDistBase[d] + int(in.Bits(kDistExtra[d]));
                    // Copying byte by byte lets a match overlap the bytes it is producing. After
                    // "ab", length 4 at distance 2 yields "abab", although only two bytes existed
                    // when the copy began.
                    for (int i = 0; i < tok.Length; ++i)
                        t.Output.push_back(t.Output[t.Output.size() - size_t(tok.Distance)]);
                }
                b.Tokens.push_back(tok);
            }
        }
        t.Blocks.push_back(b);
        if (b.Final)
            return t;
    }
}

// Compresses Data written in pieces of the given sizes (cycled), with a flush after the data when asked.
std::string Compress(const std::string& Data, int Mode = 0, size_t Piece = 0, bool FlushAfter = false) {
    TMemStream out;
    {
        TDeflateStream deflate(&out, TDeflateStream::kCompress);
        deflate.SetMode(Mode);
        // A Piece of 0 writes the data in a single call. The step is kept at 1 or more.
        size_t step = Piece ? Piece : std::max<size_t>(Data.size(), 1);
        for (size_t at = 0; at < Data.size(); at += step)
            deflate.Write(Data.data() + at, int32_t(std::min(step, Data.size() - at)));
        if (FlushAfter)
            deflate.Flush();
        // Finish writes the final block, and the inner scope destroys the compressor before the
        // bytes are taken from out.
        deflate.Finish();
    }
    return out.ToBytes();
}

// The caller must know the size. The stream is left strict, so data shorter than Size raises an
// error, while data beyond Size goes unnoticed. A Size of 0 makes no Read call at all.
std::string Decompress(const std::string& Compressed, size_t Size) {
    TMemStream in(Compressed);
    TDeflateStream inflate(&in, TDeflateStream::kDecompress);
    std::string result(Size, '\0');
    if (Size)
        inflate.Read(result.data(), int32_t(Size));
    return result;
}

// The fixed seed gives the same bytes on each run of a build. MaxValue is inclusive and sets how
// repetitive the data is: 3 allows four values and so many short matches, 255 allows nearly none.
std::string RandomBytes(size_t Size, uint32_t Seed, int MaxValue = 255) {
    std::mt19937 rng(Seed);
    std::uniform_int_distribution<int> byte(0, MaxValue);
    std::string s(Size, '\0');
    for (char& c : s)
        c = char(byte(rng));
    return s;
}

std::vector<Token> AllTokens(const Trace& t) {
    std::vector<Token> all;
    for (const Block& b : t.Blocks)
        all.insert(all.end(), b.Tokens.begin(), b.Tokens.end());
    return all;
}

// The result points into Tokens, so the caller must keep that vector in a variable. A null result
// means that no token starts at Position, for instance because it lies inside a match.
const Token* TokenAt(const std::vector<Token>& Tokens, size_t Position) {
    for (const Token& t : Tokens)
        if (t.Position == Position)
            return &t;
    return nullptr;
}

} // namespace

// Even with no data the stream needs one block, with the smallest header counts: 257 literal
// lengths, because end-of-block is symbol 256, and one distance length, which is 0 because no
// distance is used.
TEST(DeflateStream, EmptyInputIsOneFinalDynamicBlockWithOnlyEndOfBlock) {
    std::string bytes = Compress("");
    Trace t = TraceDeflate(bytes);
    ASSERT_EQ(t.Blocks.size(), 1u);
    const Block& b = t.Blocks[0];
    EXPECT_TRUE(b.Final);
    EXPECT_EQ(b.Type, 2);
    EXPECT_EQ(b.HLit, 257);
    EXPECT_EQ(b.HDist, 1);
    EXPECT_EQ(b.DistanceLengths, std::vector<int>{0});
    for (int s = 0; s < 257; ++s)
        EXPECT_EQ(b.LiteralLengths[s], s == 256 ? 1 : 0) << s;
    EXPECT_TRUE(b.Tokens.empty());
    EXPECT_EQ(Decompress(bytes, 0), "");

    // zlib reads it as an empty stream too.
    z_stream z{};
    // Negative window bits tell zlib to expect raw deflate data without its own header and
    // checksum; 15 stands for the full 32768-byte window.
    ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
    unsigned char out[16];
    z.next_in = reinterpret_cast<Bytef*>(bytes.data());
    z.avail_in = uInt(bytes.size());
    z.next_out = out;
    z.avail_out = sizeof out;
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(z.total_out, 0u);
    inflateEnd(&z);
}

// The first match starts at the third byte and overlaps itself. After two literals 998 bytes
// remain: 3 * 258 + 224, which makes four matches and six tokens in all.
TEST(DeflateStream, RunOfEqualBytesIsTwoLiteralsThenMatchesAtDistanceTwo) {
    const std::string run(1000, 'a');
    Trace t = TraceDeflate(Compress(run, 0, 0, true));
    EXPECT_EQ(t.Output, run);
    ASSERT_EQ(t.Blocks.size(), 2u); // the flushed block, then the final empty one
    EXPECT_FALSE(t.Blocks[0].Final);
    EXPECT_TRUE(t.Blocks[1].Final);
    EXPECT_TRUE(t.Blocks[1].Tokens.empty());
    const std::vector<Token>& k = t.Blocks[0].Tokens;
    ASSERT_EQ(k.size(), 6u);
    EXPECT_EQ(k[0].Literal, 'a');
    EXPECT_EQ(k[1].Literal, 'a');
    const int lengths[] = {258, 258, 258, 224};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(k[2 + i].Length, lengths[i]);
        EXPECT_EQ(k[2 + i].Distance, 2);
    }
}

TEST(DeflateStream, EqualMatchesPreferTheNearerOne) {
    // "abc" at 0, 45 and 50: at 50 the matches at distance 5 and 50 are both 3 long.
    std::string data;
    for (int i = 0; i < 120; ++i)
        data.push_back(char(0x80 + i)); // no repeats in the filler
    // A different fourth byte after each "abc" ends the matches at exactly three bytes, so length
    // cannot decide between the candidates. Each replacement swaps four bytes for four, which
    // keeps the positions.
    data.replace(0, 4, "abcx");
    data.replace(45, 4, "abcy");
    data.replace(50, 4, "abcz");
    Trace t = TraceDeflate(Compress(data));
    EXPECT_EQ(t.Output, data);
    std::vector<Token> tokens = AllTokens(t);
    const Token* at50 = TokenAt(tokens, 50);
    ASSERT_NE(at50, nullptr);
    EXPECT_EQ(at50->Length, 3);
    EXPECT_EQ(at50->Distance, 5);
}

TEST(DeflateStream, MatchesReachBackExactly32768Bytes) {
    struct Case {
        size_t Gap;
        bool Found;
    };
    for (Case c : {Case{32768, true}, Case{32769, false}}) {
        // Filler bytes never take the marker values, so the marker can only match itself.
        std::string data = RandomBytes(c.Gap + 3 + 100, 7, 0xFC);
        data.replace(0, 3, "\xFD\xFE\xFF");
        data.replace(c.Gap, 3, "\xFD\xFE\xFF");
        Trace t = TraceDeflate(Compress(data));
        ASSERT_EQ(t.Output, data);
        std::vector<Token> tokens = AllTokens(t);
        // A token must start at the marker. Its first byte occurs earlier only at position 0,
        // which has nothing before it, so no match begun in the filler can run into the marker.
        const Token* marker = TokenAt(tokens, c.Gap);
        ASSERT_NE(marker, nullptr) << c.Gap;
        if (c.Found) {
            EXPECT_EQ(marker->Distance, 32768);
            EXPECT_GE(marker->Length, 3);
        } else {
            // One byte farther back and the earlier marker is out of reach, so the first marker
            // byte has to come out as a literal.
            EXPECT_EQ(marker->Literal, 0xFD);
        }
        for (const Token& k : tokens)
            EXPECT_LE(k.Distance, 32768);
    }
}

// Match choices and block breaks must not depend on how the caller cuts up its writes. The data
// mixes moderately repetitive bytes, a long run and very repetitive bytes, 245000 in all, far more
// than one window.
TEST(DeflateStream, PiecesCompressExactlyLikeOneWrite) {
    std::string data = RandomBytes(90000, 3, 15) + std::string(5000, 'z') + RandomBytes(150000, 4, 3);
    for (int mode : {0, 1, 2}) {
        std::string whole = Compress(data, mode);
        // The sizes range from single bytes through 258, the longest match, to 40000, which is
        // more than the 32768-byte window.
        for (size_t piece : {1u, 7u, 258u, 4096u, 40000u})
            EXPECT_EQ(Compress(data, mode, piece), whole) << "mode " << mode << " piece " << piece;
        EXPECT_EQ(Decompress(whole, data.size()), data);
    }
}

TEST(DeflateStream, BlocksBreakAtFlushesAndTokenOverflowOnly) {
    // Random bytes over 4 values give short matches and many tokens: more than one block without flushes.
    std::string data = RandomBytes(400000, 11, 3);
    Trace t = TraceDeflate(Compress(data));
    EXPECT_EQ(t.Output, data);
    ASSERT_GT(t.Blocks.size(), 1u);
    // The last block is left out because it ends with the data and may hold any number of tokens.
    for (size_t i = 0; i + 1 < t.Blocks.size(); ++i) {
        const Block& b = t.Blocks[i];
        EXPECT_FALSE(b.Final);
        EXPECT_EQ(b.Type, 2);
        // A match counts four tokens, a literal one; a block is written once more than 65526 are held.
        size_t tokens = 0;
        for (const Token& k : b.Tokens)
            tokens += k.Literal >= 0 ? 1 : 4;
        // The count passes 65526 with the last token added, and that token adds at most 4, so
        // 65530 is the most a block can hold.
        EXPECT_GT(tokens, 65526u);
        EXPECT_LE(tokens, 65530u);
    }
    EXPECT_TRUE(t.Blocks.back().Final);
}

TEST(DeflateStream, FixedAndStoredModesWriteTheirBlockTypes) {
    std::string data = RandomBytes(70000, 5, 40) + std::string(3000, 'q');
    Trace fixed = TraceDeflate(Compress(data, 1));
    EXPECT_EQ(fixed.Output, data);
    // The data's block is closed by the last flush; the final block follows it, empty.
    ASSERT_EQ(fixed.Blocks.size(), 2u);
    EXPECT_EQ(fixed.Blocks[0].Type, 1);
    EXPECT_FALSE(fixed.Blocks[0].Final);
    EXPECT_EQ(fixed.Blocks[1].Type, 1);
    EXPECT_TRUE(fixed.Blocks[1].Final);
    EXPECT_TRUE(fixed.Blocks[1].Tokens.empty());

    Trace stored = TraceDeflate(Compress(data, 2));
    EXPECT_EQ(stored.Output, data);
    // A stored block has a 16-bit length, so 73000 bytes split into 65535 and 7465. Here the
    // second block carries the final bit itself, with no empty block after it.
    ASSERT_EQ(stored.Blocks.size(), 2u); // 65535 bytes, then the rest
    EXPECT_EQ(stored.Blocks[0].Type, 0);
    EXPECT_FALSE(stored.Blocks[0].Final);
    EXPECT_TRUE(stored.Blocks[1].Final);
}

TEST(DeflateStream, ModeChangesCloseTheOpenBlockAndKeepTheData) {
    // Stored bytes may fill most of the window; switching to a matching mode must not match against
    // window bytes they replaced.
    std::string a = RandomBytes(40000, 21, 7), b = RandomBytes(60000, 22, 7), c = a + b;
    TMemStream out;
    {
        TDeflateStream deflate(&out, TDeflateStream::kCompress);
        deflate.Write(a.data(), int32_t(a.size()));
        deflate.SetMode(2);
        deflate.Write(b.data(), int32_t(b.size()));
        deflate.SetMode(0);
        // c repeats the bytes of a and b, which gives the matcher plenty of candidates right after
        // the stored section. A match against the wrong window bytes would show as a difference in
        // the traced output.
        deflate.Write(c.data(), int32_t(c.size()));
        deflate.SetMode(1);
        deflate.Write(a.data(), int32_t(a.size()));
        deflate.Finish();
    }
    std::string expected = a + b + c + a;
    Trace t = TraceDeflate(out.ToBytes());
    EXPECT_EQ(t.Output, expected);
    // Neighbouring blocks of the same type are merged into one entry, because a section may need
    // several blocks. What remains is the order of the modes: dynamic, stored, dynamic, fixed.
    std::vector<int> types;
    for (const Block& k : t.Blocks)
        if (types.empty() || types.back() != k.Type)
            types.push_back(k.Type);
    EXPECT_EQ(types, (std::vector<int>{2, 0, 2, 1}));
    EXPECT_EQ(Decompress(out.ToBytes(), expected.size()), expected);
}

TEST(DeflateStream, ReadingPastTheEnd) {
    const std::string data = "hello, hello, hello";
    const std::string bytes = Compress(data) + "trailing bytes after the stream";
    {
        TMemStream in(bytes);
        TDeflateStream inflate(&in, TDeflateStream::kDecompress);
        std::string out(data.size() + 10, '\0');
        // Streams are strict by default: asking for 29 bytes when only 19 exist is an error, even
        // though the source still holds the trailing bytes.
        try {
            inflate.Read(out.data(), int32_t(out.size()));
            FAIL() << "no error";
        } catch (const EInOutError& e) {
            EXPECT_STREQ(e.what(), "Read less than expected");
        }
    }
    {
        TMemStream in(bytes);
        TDeflateStream inflate(&in, TDeflateStream::kDecompress);
        inflate.SetStrict(false);
        std::string out(data.size() + 10, '\0');
        // Without strictness the same request returns the 19 bytes that exist, and later reads
        // return 0 with no error, because the stream ended properly.
        EXPECT_EQ(inflate.Read(out.data(), int32_t(out.size())), int32_t(data.size()));
        EXPECT_EQ(out.substr(0, data.size()), data);
        EXPECT_TRUE(inflate.EndOfStream());
        EXPECT_EQ(inflate.Read(out.data(), 1), 0);
    }
    {
        // Copying stops at the stream's end even though the source goes on.
        TMemStream in(bytes);
        TDeflateStream inflate(&in, TDeflateStream::kDecompress);
        TMemStream copy;
        copy.CopyFrom(inflate);
        EXPECT_EQ(copy.ToBytes(), data);
    }
}

TEST(DeflateStream, TruncatedInputHandsOverItsDecodedBytesThenRaisesReadLessThanExpected) {
    const std::string data = RandomBytes(3000, 9, 20) + std::string(500, 'x');
    for (int mode : {0, 1, 2}) {
        const std::string bytes = Compress(data, mode);
        // Cuts are tried at every length up to 64 bytes, where the block headers lie, and then
        // every 37 bytes to keep the test short. Cut 0 is an empty source.
        for (size_t cut = 0; cut < bytes.size(); cut += (cut < 64 ? 1 : 37)) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " cut " << cut);
            TMemStream in(bytes.substr(0, cut));
            TDeflateStream inflate(&in, TDeflateStream::kDecompress);
            inflate.SetStrict(false);
            std::string out(data.size(), '\0');
            int32_t got = 0;
            // The first read may either return a short count or raise at once when nothing could
            // be decoded; in that case got stays 0 and the comparisons below still hold.
            try {
                got = inflate.Read(out.data(), int32_t(out.size()));
            } catch (const EInOutError& e) {
                EXPECT_STREQ(e.what(), "Read less than expected");
            }
            // What came out is the data's beginning, never all of it; then the cut shows.
            ASSERT_LT(got, int32_t(data.size()));
            EXPECT_EQ(out.substr(0, size_t(got)), data.substr(0, size_t(got)));
            // The error must repeat on later reads: a cut stream must not turn into one that seems
            // to end normally with a count of 0, even in lenient mode.
            for (int again = 0; again < 2; ++again)
                EXPECT_EQ(ErrorText([&] { inflate.Read(out.data(), 1); }), "Read less than expected");
        }
        // Cut near the end, nearly everything is handed over.
        TMemStream in(bytes.substr(0, bytes.size() - 2));
        TDeflateStream inflate(&in, TDeflateStream::kDecompress);
        inflate.SetStrict(false);
        std::string out(data.size(), '\0');
        // The margin of 600 leaves room for the run of 500 'x' at the end, which a few long
        // matches can pack into the last bytes of the stream.
        EXPECT_GT(inflate.Read(out.data(), int32_t(out.size())), int32_t(data.size()) - 600) << mode;
    }
}

TEST(DeflateStream, DamagedBlocksRaiseErrorInCompressedData) {
    struct Case {
        const char* Name;
        std::string Bytes;
    };
    // The lengths are given explicitly because the strings contain zero bytes, at which a plain C
    // string would end.
    const Case cases[] = {
        {"block type 3", std::string("\x07\x00", 2)},
        {"stored length check", std::string("\x01\x05\x00\x05\x00hello", 9)},
        // Fixed block: literal 'a', then a match at distance 2 with only one byte of history.
        {"distance too far", std::string("\x4b\x04\x42\x00", 4)},
        // Fixed block with length symbol 286 (8 bits 11000110).
        {"length symbol 286", std::string("\x1b\x03", 2)},
        // Dynamic block whose code-length code is over-subscribed (three codes of length 1).
        {"over-subscribed code", std::string("\x05\x00\x92\x00\x00\x00\x00", 7)},
        // Dynamic block starting with a repeat of the previous length.
        {"repeat without a previous length", std::string("\x05\x00\x02\x24\x00\x00\x00", 7)},
    };
    for (const Case& c : cases) {
        TMemStream in(c.Bytes);
        TDeflateStream inflate(&in, TDeflateStream::kDecompress);
        char out[64];
        try {
            inflate.Read(out, sizeof out);
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const EDeflateError& e) {
            // The specific type is caught first; any other Exception lands in the next handler and
            // is reported by name. ADD_FAILURE, unlike FAIL, does not leave the test, so the
            // remaining cases still run.
            EXPECT_STREQ(e.what(), "Error in compressed data") << c.Name;
        } catch (const Exception& e) {
            ADD_FAILURE() << c.Name << ": " << e.what();
        }
    }
}

TEST(DeflateStream, BytesBeforeDamageComeOutFirstAndTheDamageIsNamed) {
    // Fixed block: literal 'a', then a match at distance 2 with only one byte of history.
    const std::string damaged("\x4b\x04\x42\x00", 4);
    {
        TMemStream in(damaged);
        TDeflateStream lenient(&in, TDeflateStream::kDecompress);
        lenient.SetStrict(false);
        char out[16] = {};
        // The lenient read returns the one good byte and holds the error back for the next call.
        // The strict read further down cannot return a short count, so it raises the same error at
        // once.
        ASSERT_EQ(lenient.Read(out, sizeof out), 1);
        EXPECT_EQ(out[0], 'a');
        EXPECT_EQ(ErrorText([&] { lenient.Read(out, 1); }), "Error in compressed data");
    }
    // A strict read that comes up short because of the damage names the damage, not the shortness.
    TMemStream in(damaged);
    TDeflateStream strict(&in, TDeflateStream::kDecompress);
    char out[16];
    EXPECT_EQ(ErrorText([&] { strict.Read(out, sizeof out); }), "Error in compressed data");
}

TEST(DeflateStream, OutputLimitStopsDataThatExpandsTooFar) {
    const std::string data(100000, 'z');
    const std::string bytes = Compress(data, 0);
    struct Case {
        int64_t Limit;
        int32_t FirstRead;
        const char* Error; // of a second read of everything that is left
    } cases[] = {
        {-1, 60000, "(no error)"},
        {100000, 60000, "(no error)"}, // the data ends right at the limit
        {60000, 60000, "Data expands too far (more than 60000 bytes)"},
        {50000, 40000, "Data expands too far (more than 50000 bytes)"},
    };
    // The limit counts bytes over all reads. With limit 50000 the first read takes 40000 and the
    // second asks for 60000, which crosses it; with limit 60000 the first read ends exactly at the
    // limit and the next one fails because more data follows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Limit);
        TMemStream in(bytes);
        TDeflateStream inflate(&in, TDeflateStream::kDecompress);
        inflate.SetStrict(false);
        inflate.SetOutputLimit(c.Limit);
        std::string out(data.size(), '\0');
        ASSERT_EQ(inflate.Read(out.data(), c.FirstRead), c.FirstRead);
        const int32_t rest = int32_t(data.size()) - c.FirstRead;
        EXPECT_EQ(ErrorText([&] { inflate.Read(out.data() + c.FirstRead, rest); }), c.Error);
    }
    TMemStream in(bytes);
    TDeflateStream inflate(&in, TDeflateStream::kDecompress);
    // Checks the type of the error on a strict stream whose very first read crosses the limit; any
    // other exception escapes and fails the test.
    inflate.SetOutputLimit(10);
    char out[20];
    try {
        inflate.Read(out, sizeof out);
        ADD_FAILURE() << "no error";
    } catch (const EReadLimit&) {
    }
}

TEST(DeflateStream, DirectionFollowsTheSource) {
    TMemStream mem;
    TDeflateStream reading(&mem, TDeflateStream::kDecompress);
    EXPECT_TRUE(reading.CanRead);
    EXPECT_FALSE(reading.CanWrite);
    try {
        reading.Write("x", 1);
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_STREQ(e.what(), "Stream not open for write");
    }
    // With no direction given, a source that can be both read and written makes the stream a
    // compressor, so reading needs kDecompress spelled out as above.
    TDeflateStream either(&mem);
    EXPECT_TRUE(either.CanWrite);
    EXPECT_FALSE(either.CanRead);
}
