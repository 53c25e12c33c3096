// Interoperability with zlib as an independent RFC 1951 implementation (raw deflate, no framing): what
// we compress zlib reads back, and what zlib compresses at any level we read back.
#include "persistence/deflate.h"
#include "persistence/mem_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

using namespace markplate;

namespace {

struct Sample {
    std::string Name;
    std::string Data;
};

// Builds text from a small set of words, so it is full of repeats at varying distances. The final
// resize may cut the last word to give the exact size.
std::string Text(size_t Size, uint32_t Seed) {
    static const char* words[] = {"the",    "diagram", "layer",  "of",    "and",       "connector", "page",
                                  "a",      "text",    "object", "shape", "rectangle", "to",        "with",
                                  "stream", "curve",   "in",     "line",  "arrow",     "group"};
    std::mt19937 rng(Seed);
    std::string s;
    while (s.size() < Size) {
        s += words[rng() % 20];
        s += (rng() % 11 == 0) ? ".\n" : " ";
    }
    s.resize(Size);
    return s;
}

std::string Binary(size_t Records) {
    // Records of little-endian integers and doubles, like a saved object list.
    std::string s;
    for (size_t i = 0; i < Records; ++i) {
        // Each record is 12 bytes of integers and 8 of a double, appended separately so that no
        // padding gets in; 5000 records make 100000 bytes.
        int32_t v[3] = {int32_t(i * 2520), int32_t(i % 7), -int32_t(i * 889)};
        double d = double(i) * 0.125;
        s.append(reinterpret_cast<const char*>(v), sizeof v);
        s.append(reinterpret_cast<const char*>(&d), sizeof d);
    }
    return s;
}

std::string Random(size_t Size, uint32_t Seed) {
    std::mt19937 rng(Seed);
    std::string s(Size, '\0');
    for (char& c : s)
        c = char(rng());
    return s;
}

// Runs of up to 5000 equal bytes are far longer than deflate's longest match of 258, so each long
// run needs several matches that overlap their own source.
std::string Runs(size_t Size, uint32_t Seed) {
    std::mt19937 rng(Seed);
    std::string s;
    while (s.size() < Size)
        s.append(1 + rng() % 5000, char(rng() % 4));
    s.resize(Size);
    return s;
}

const std::vector<Sample>& Corpus() {
    // Built once on first use and shared by both tests. The run of 259 is one literal followed by
    // a single match of the maximum length, 258.
    static const std::vector<Sample> corpus = [] {
        std::vector<Sample> c = {
            {"empty", ""},
            {"one byte", "x"},
            {"three bytes", "abc"},
            {"text", Text(100000, 1)},
            {"binary", Binary(5000)},
            {"random", Random(70000, 2)},
            {"runs", Runs(200000, 3)},
            {"run of 259", std::string(259, 'r')},
        };
        // The character of the data changes several times within 310000 bytes, so codes that suit
        // one part fit the next one badly.
        c.push_back({"large mixed", Text(90000, 4) + Random(80000, 5) + Runs(60000, 6) + Binary(4000)});
        return c;
    }();
    return corpus;
}

std::string ZlibInflate(const std::string& Compressed, size_t ExpectedSize) {
    z_stream z{};
    // Negative window bits select raw deflate with a 32 KB window, so zlib expects no header and
    // no checksum.
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    // The spare byte gives the empty sample a valid buffer and lets output that is one byte too
    // long show up in the compared size.
    std::string out(ExpectedSize + 1, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Compressed.data()));
    z.avail_in = uInt(Compressed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    int result = inflate(&z, Z_FINISH);
    EXPECT_EQ(result, Z_STREAM_END) << (z.msg ? z.msg : "");
    EXPECT_EQ(z.avail_in, 0u); // the stream ends exactly at the last byte
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

// zlib's raw deflate at a level, written in pieces with a sync flush after each piece when Piece > 0.
std::string ZlibDeflate(const std::string& Data, int Level, int Strategy = Z_DEFAULT_STRATEGY,
                        size_t Piece = 0) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, Level, Z_DEFLATED, -15, 8, Strategy), Z_OK);
    // deflateBound covers a single finishing call. Each sync flush adds an empty stored block, and
    // the extra room is for those.
    std::string out(deflateBound(&z, uLong(Data.size())) + 64 + Data.size() / 8, '\0');
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    size_t step = Piece ? Piece : std::max<size_t>(Data.size(), 1);
    size_t at = 0;
    // The body runs at least once, so empty data also gets its Z_FINISH and becomes a valid
    // stream.
    do {
        size_t n = std::min(step, Data.size() - at);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data() + at));
        z.avail_in = uInt(n);
        // Advanced before the flush mode is chosen, so that the last piece is recognised and sent
        // with Z_FINISH.
        at += n;
        int flush = at >= Data.size() ? Z_FINISH : (Piece ? Z_SYNC_FLUSH : Z_NO_FLUSH);
        int result = deflate(&z, flush);
        EXPECT_TRUE(result == Z_OK || result == Z_STREAM_END);
    } while (at < Data.size());
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Piece 0 means one write of everything. For empty data the loop does not run at all, and Finish
// alone has to produce a complete stream.
std::string OurDeflate(const std::string& Data, int Mode, size_t Piece, bool FlushBetween) {
    TMemStream out;
    TDeflateStream deflate(&out, TDeflateStream::kCompress);
    deflate.SetMode(Mode);
    size_t step = Piece ? Piece : std::max<size_t>(Data.size(), 1);
    for (size_t at = 0; at < Data.size(); at += step) {
        deflate.Write(Data.data() + at, int32_t(std::min(step, Data.size() - at)));
        if (FlushBetween)
            deflate.Flush();
    }
    // Must come before the bytes are taken: it writes out what is still pending and ends the
    // deflate stream.
    deflate.Finish();
    return out.ToBytes();
}

// Reads everything back in pieces of varying size, then checks that the stream has ended.
std::string OurInflate(const std::string& Compressed, size_t Size) {
    TMemStream in(Compressed);
    TDeflateStream inflate(&in, TDeflateStream::kDecompress);
    std::string out(Size, '\0');
    size_t at = 0;
    // Piece sizes run 1, 8, 57, 400, 2801, 1606 and so on, so reads stop at varied points inside
    // matches and blocks.
    for (size_t piece = 1; at < Size; piece = piece * 7 % 9001 + 1) {
        size_t n = std::min(piece, Size - at);
        EXPECT_EQ(inflate.Read(out.data() + at, int32_t(n)), int32_t(n));
        at += n;
    }
    // For the empty sample nothing has been read yet, so the end must be detected without a
    // preceding Read. One more byte then has to raise an error, as the stream is strict by
    // default.
    EXPECT_TRUE(inflate.EndOfStream());
    char extra;
    EXPECT_THROW(inflate.Read(&extra, 1), EInOutError);
    return out;
}

} // namespace

TEST(DeflateInterop, ZlibReadsWhatWeCompress) {
    struct Way {
        int Mode;
        size_t Piece;
        bool Flush;
    };
    // The first three entries compress in one write, the fourth in pieces without flushing, and
    // the last three flush after each piece. Together they cover each of the modes 0 to 2 with and
    // without flushes.
    const Way ways[] = {{0, 0, false},  {1, 0, false},  {2, 0, false},   {0, 1000, false},
                        {0, 333, true}, {1, 777, true}, {2, 50000, true}};
    for (const Sample& s : Corpus())
        for (const Way& w : ways) {
            SCOPED_TRACE(s.Name + " mode " + std::to_string(w.Mode) + " piece " + std::to_string(w.Piece) +
                         (w.Flush ? " flushed" : ""));
            std::string compressed = OurDeflate(s.Data, w.Mode, w.Piece, w.Flush);
            // zlib decodes first, as an independent judge: our own reader alone could share a
            // mistake with our writer and still return the right data.
            EXPECT_EQ(ZlibInflate(compressed, s.Data.size()), s.Data);
            EXPECT_EQ(OurInflate(compressed, s.Data.size()), s.Data);
        }
}

TEST(DeflateInterop, WeReadWhatZlibCompresses) {
    for (const Sample& s : Corpus()) {
        // Level 0 produces stored blocks, while the other levels search for matches with
        // increasing effort, so the reader meets differently built streams of the same data.
        for (int level : {0, 1, 6, 9}) {
            SCOPED_TRACE(s.Name + " level " + std::to_string(level));
            EXPECT_EQ(OurInflate(ZlibDeflate(s.Data, level), s.Data.size()), s.Data);
        }
        SCOPED_TRACE(s.Name + " fixed codes, sync flushes");
        // Z_FIXED rules out dynamic codes, and the flush every 4000 bytes puts empty stored blocks
        // between the coded ones, so the reader has to realign to byte boundaries again and again.
        EXPECT_EQ(OurInflate(ZlibDeflate(s.Data, 6, Z_FIXED, 4000), s.Data.size()), s.Data);
        // The same flushing at level 0 gives a stream made of stored blocks, some of them empty.
        EXPECT_EQ(OurInflate(ZlibDeflate(s.Data, 0, Z_DEFAULT_STRATEGY, 30000), s.Data.size()), s.Data);
    }
}
