// CRC-32 and Adler-32 against their check values and against zlib, whole and in pieces.
#include "persistence/adler32.h"
#include "persistence/crc32.h"
#include "persistence/mem_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

using namespace markplate;

namespace {
// A fixed seed gives the same bytes on each run; the cast keeps the low 8 bits of each random
// number.
std::string RandomBytes(size_t Size, uint32_t Seed) {
    std::mt19937 rng(Seed);
    std::string s(Size, '\0');
    for (char& c : s)
        c = char(rng());
    return s;
}
} // namespace

// The starting values differ: 0 for the CRC and 1 for Adler-32. Empty input returns the starting
// value unchanged.
TEST(Checksum, CheckValues) {
    EXPECT_EQ(UpdateCrc32(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(UpdateCrc32(0, "", 0), 0u);
    EXPECT_EQ(UpdateAdler32(1, "Wikipedia", 9), 0x11E60398u);
    EXPECT_EQ(TAdler32().Value(), 1u);
}

TEST(Checksum, AgreeWithZlibWholeAndInPieces) {
    // Sizes around the 8-byte steps of the CRC and the 5552-byte runs of Adler-32.
    const std::string data = RandomBytes(200000, 3) + std::string(30000, '\xFF');
    // Only the last size takes in the 30000 bytes of 0xFF, which make the Adler-32 sums grow
    // fastest and would expose a reduction that comes too late.
    for (size_t size : {1u, 7u, 8u, 9u, 5551u, 5552u, 5553u, 65536u, 230000u}) {
        const auto* p = reinterpret_cast<const Bytef*>(data.data());
        EXPECT_EQ(UpdateCrc32(0, data.data(), size), crc32(0, p, uInt(size))) << size;
        EXPECT_EQ(UpdateAdler32(1, data.data(), size), adler32(1, p, uInt(size))) << size;
    }
    uint32_t crc = 0;
    TAdler32 adler;
    // Pieces run 1, 6, 31, 156, 781 and so on, never 0, so the loop always advances. Each result
    // is fed back as the next starting value and must equal the sum over the whole.
    for (size_t at = 0, piece = 1; at < data.size(); at += piece, piece = piece * 5 % 7919 + 1) {
        size_t n = std::min(piece, data.size() - at);
        crc = UpdateCrc32(crc, data.data() + at, n);
        adler.Update(data.data() + at, n);
    }
    const auto* p = reinterpret_cast<const Bytef*>(data.data());
    EXPECT_EQ(crc, crc32(0, p, uInt(data.size())));
    EXPECT_EQ(adler.Value(), adler32(1, p, uInt(data.size())));
}

TEST(Checksum, CrcStreamSumsWhatPassesBothWays) {
    const std::string data = RandomBytes(10000, 4);
    const uint32_t expected = UpdateCrc32(0, data.data(), data.size());
    TMemStream mem;
    {
        TCRC32Stream out(&mem);
        out.Write(data.data(), 4000);
        out.Write(data.data() + 4000, 6000);
        EXPECT_EQ(out.CRC(), expected);
    }
    EXPECT_EQ(mem.ToBytes(), data);
    mem.Seek(0);
    TCRC32Stream in(&mem);
    // Strict reading would raise an error, as 12000 bytes are requested and 10000 exist.
    in.SetStrict(false);
    std::string back(12000, '\0');
    EXPECT_EQ(in.Read(back.data(), 12000), 10000); // only what was read is summed
    EXPECT_EQ(in.CRC(), expected);
    in.ResetCRC();
    EXPECT_EQ(in.CRC(), 0u);
}
