// Bit packing, Huffman code construction with its length limit, canonical codes and symbol decoding.
#include "persistence/huffman.h"
#include "persistence/mem_stream.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

using namespace markplate;

namespace {

// Runs the length builder and widens its bytes to int, so that the results compare directly with
// plain lists of numbers. A length of 0 means that the symbol has no code.
std::vector<int> Lengths(const std::vector<uint32_t>& Frequencies, int MaxLength) {
    std::vector<uint8_t> l(Frequencies.size());
    BuildCodeLengths(Frequencies.data(), int(Frequencies.size()), MaxLength, l.data());
    return {l.begin(), l.end()};
}

// Kraft sum in units of 2^-15: exactly 32768 for a complete code.
int KraftSum(const std::vector<int>& L) {
    // A code of length l takes 2^(15 - l) units: lengths 1, 2, 2 give 16384 + 8192 + 8192 = 32768.
    // Unused symbols are skipped, because a length of 0 would otherwise count as a full 32768.
    int sum = 0;
    for (int l : L)
        if (l)
            sum += 1 << (15 - l);
    return sum;
}

} // namespace

TEST(BitStream, PacksBitsLeastSignificantFirst) {
    TMemStream mem;
    {
        // The writer lives in its own scope so that it is gone before the memory stream is rewound
        // and read.
        TBitStream bits(&mem);
        // The first byte builds up from the low end: 1, then 2 shifted by 1 is 4, then 0x1F
        // shifted by 3 is 0xF8, together 0xFD.
        bits.WriteBits(1, 1);    // 1
        bits.WriteBits(2, 2);    // 0 1
        bits.WriteBits(0x1F, 5); // completes 0xFD
        // The low 8 bits, 0xBC, complete a byte and go out; the upper 4 bits, 0xA, wait in the
        // stream and are not yet visible in the memory.
        bits.WriteBits(0xABC, 12);
        EXPECT_EQ(mem.ToBytes(), "\xFD\xBC");
        bits.AlignFlush(); // the partial byte 0xA goes out with zero high bits
        EXPECT_EQ(mem.ToBytes(), "\xFD\xBC\x0A");
        bits.WriteBits(0xFFFFFFFFu, 32);
    }
    EXPECT_EQ(mem.ToBytes(), std::string("\xFD\xBC\x0A\xFF\xFF\xFF\xFF", 7));

    mem.Seek(0);
    TBitStream in(&mem);
    EXPECT_EQ(in.ReadBit(), 1);
    uint8_t buffer[4] = {};
    // The count returned is in bits. The seven bits left of the first byte arrive shifted down to
    // bit 0, which gives 0x7E.
    EXPECT_EQ(in.ReadBits(buffer, 7), 7);
    EXPECT_EQ(buffer[0], 0xFD >> 1);
    // Twelve bits fill one buffer byte and the low half of the next.
    EXPECT_EQ(in.ReadBits(buffer, 12), 12);
    EXPECT_EQ(buffer[0], 0xBC);
    EXPECT_EQ(buffer[1], 0x0A);
    // When reading, this drops the four padding bits of the third byte. Without it the next 32
    // bits would start inside the padding and the last byte would not be 0xFF.
    in.AlignFlush();
    EXPECT_EQ(in.ReadBits(buffer, 32), 32);
    EXPECT_EQ(buffer[3], 0xFF);
}

// A lenient stream returns the number of bits it could get, and ReadBit reports the end as -1. The
// second stream never sets strictness, so it also shows that raising an error is the default.
TEST(BitStream, ShortReadsFollowStrictness) {
    TMemStream mem(std::string("\x81", 1));
    TBitStream loose(&mem);
    loose.SetStrict(false);
    uint8_t buffer[2] = {};
    EXPECT_EQ(loose.ReadBits(buffer, 12), 8);
    EXPECT_EQ(buffer[0], 0x81);
    EXPECT_EQ(loose.ReadBit(), -1);

    TMemStream mem2(std::string("\x81", 1));
    TBitStream strict(&mem2);
    try {
        strict.ReadBits(buffer, 9);
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_STREQ(e.what(), "Read less than expected");
    }
}

TEST(HuffmanCode, LengthsFromFrequencies) {
    struct Case {
        std::vector<uint32_t> Frequencies;
        std::vector<int> Expected;
    };
    // In the first case 1 + 1 make 2, that and the 2 make 4, and that and the 4 make 8, so the
    // depths are 3, 3, 2 and 1.
    const Case cases[] = {
        {{1, 1, 2, 4}, {3, 3, 2, 1}},
        // Among equal weights the later symbol merges first.
        {{1, 1, 1}, {1, 2, 2}},
        {{5, 5, 5, 5}, {2, 2, 2, 2}},
        {{0, 7, 0}, {0, 1, 0}}, // a single symbol still gets a code
        {{0, 0, 0}, {0, 0, 0}}, // nothing to code
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lengths(c.Frequencies, 15), c.Expected);
}

TEST(HuffmanCode, LengthLimitKeepsTheCodeComplete) {
    // Fibonacci weights make the unlimited code as deep as there are symbols.
    std::vector<uint32_t> fib = {1, 1};
    while (fib.size() < 30)
        fib.push_back(fib[fib.size() - 1] + fib[fib.size() - 2]);
    for (int limit : {7, 9, 15}) {
        // Without a limit, 19 such weights would reach depth 18 and 30 would reach 29. Each limit
        // is therefore really exceeded, and the longest code must equal it exactly.
        std::vector<uint32_t> f(fib.begin(), fib.begin() + (limit == 7 ? 19 : 30));
        std::vector<int> l = Lengths(f, limit);
        EXPECT_EQ(*std::max_element(l.begin(), l.end()), limit);
        EXPECT_EQ(KraftSum(l), 32768) << limit;
        // Heavier symbols never get longer codes than lighter ones.
        for (size_t i = 1; i < l.size(); ++i)
            EXPECT_LE(l[i], l[i - 1]);
    }
    // Random frequencies over the literal/length alphabet.
    std::mt19937 rng(5);
    // About a third of the symbols are unused and the others weigh a power of two up to 32768, a
    // spread wide enough to mix short and long codes.
    for (int round = 0; round < 20; ++round) {
        std::vector<uint32_t> f(288);
        for (uint32_t& x : f)
            x = rng() % 3 == 0 ? 0 : 1u << (rng() % 16);
        std::vector<int> l = Lengths(f, 15);
        EXPECT_LE(*std::max_element(l.begin(), l.end()), 15);
        // Completeness needs at least two used symbols: a single one gets length 1 and fills only
        // 16384 of the 32768 units.
        if (std::count_if(f.begin(), f.end(), [](uint32_t x) { return x != 0; }) > 1) {
            EXPECT_EQ(KraftSum(l), 32768);
        }
    }
}

TEST(HuffmanCode, CanonicalCodesAreStoredReversed) {
    // The example of RFC 1951 section 3.2.2: lengths (3,3,3,3,3,2,4,4).
    const uint8_t lengths[8] = {3, 3, 3, 3, 3, 2, 4, 4};
    uint16_t codes[8];
    AssignCanonicalCodes(lengths, 8, codes);
    const uint16_t msbFirst[8] = {0b010, 0b011, 0b100, 0b101, 0b110, 0b00, 0b1110, 0b1111};
    for (int i = 0; i < 8; ++i) {
        uint16_t reversed = 0;
        // Bit b moves to position length - 1 - b, so 0b011 becomes 0b110. The bit stream sends the
        // lowest bit first, and with the reversed code the decoder still meets the code's top bit
        // first.
        for (int b = 0; b < lengths[i]; ++b)
            reversed |= uint16_t(((msbFirst[i] >> b) & 1) << (lengths[i] - 1 - b));
        EXPECT_EQ(codes[i], reversed) << i;
    }
}

TEST(HuffmanCode, SymbolsRoundTripThroughTheDecoder) {
    std::mt19937 rng(8);
    std::vector<uint32_t> freq(288);
    // The 1 added keeps each frequency above zero, so every symbol has a code and can be drawn
    // below.
    for (uint32_t& f : freq)
        f = 1 + rng() % 1000;
    freq[7] = 1000000; // short codes
    freq[200] = 1;     // and codes longer than the first-level table
    std::vector<uint8_t> lengths(288);
    BuildCodeLengths(freq.data(), 288, 15, lengths.data());
    std::vector<uint16_t> codes(288);
    AssignCanonicalCodes(lengths.data(), 288, codes.data());
    std::vector<THuffmanDecoder::SymbolMeaning> meanings(288);
    // Each symbol decodes to its own index, so the decoded value can be compared directly with the
    // symbol written.
    for (int i = 0; i < 288; ++i)
        meanings[i] = {THuffmanDecoder::kValue, uint16_t(i), 0};
    THuffmanDecoder decoder;
    decoder.Build(lengths.data(), 288, meanings.data(), 9);

    std::vector<int> symbols;
    for (int i = 0; i < 5000; ++i)
        symbols.push_back(int(rng() % 288));
    TMemStream mem;
    {
        // AlignFlush is not called here, so the last partial byte depends on the writer being
        // destroyed before the stream is read.
        THuffmanBitStream out(&mem);
        for (int s : symbols)
            out.WriteSymbol({codes[s], lengths[s]});
    }
    mem.Seek(0);
    THuffmanBitStream in(&mem);
    // One wrong symbol would put all later ones out of step, so the test stops at the first
    // mismatch.
    for (int s : symbols)
        ASSERT_EQ(in.ReadSymbol(decoder).Value, s);
}

TEST(HuffmanCode, DecoderRejectsOverSubscribedLengthsAndGaps) {
    const THuffmanDecoder::SymbolMeaning meanings[3] = {
        {THuffmanDecoder::kValue, 0, 0}, {THuffmanDecoder::kValue, 1, 0}, {THuffmanDecoder::kValue, 2, 0}};
    THuffmanDecoder decoder;
    // Three codes of length 1 claim 3 * 16384 = 49152 units where 32768 exist, so Build itself
    // must refuse them.
    const uint8_t tooMany[3] = {1, 1, 1};
    EXPECT_THROW(decoder.Build(tooMany, 3, meanings, 7), EDeflateError);

    // An incomplete code builds; reading into its gap is bad data.
    const uint8_t incomplete[3] = {2, 0, 0};
    decoder.Build(incomplete, 3, meanings, 7);
    TMemStream mem(std::string("\x0C", 1)); // bits 0 0, then 1 1
    THuffmanBitStream in(&mem);
    EXPECT_EQ(in.ReadSymbol(decoder).Value, 0);
    EXPECT_THROW(in.ReadSymbol(decoder), EDeflateError);
}
