/*
 * Computes a CRC-32 eight bytes at a time from tables built at compile time, with a bytewise loop
 * for the tail. The filter stream runs the bytes its source really transferred through that
 * function, and reads and writes feed the same running value.
 */
#include "persistence/crc32.h"

#include <array>
#include <bit>
#include <cstring>

namespace markplate {

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;

// Eight tables for slicing by eight bytes: table k advances a byte that is followed by k more.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr CrcTables MakeTables() {
    CrcTables t{};
    // Table 0 holds the effect of eight single-bit steps on a byte: 128 shifts down to 1 in seven
    // steps, and the eighth yields kPolynomial.
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
        t[0][n] = c;
    }
    // Each further table pushes the previous one's entry through one more zero byte, so table 0
    // must be complete first.
    for (uint32_t n = 0; n < 256; ++n)
        for (int k = 1; k < 8; ++k)
            t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    return t;
}

constexpr CrcTables kTables = MakeTables();

} // namespace

uint32_t UpdateCrc32(uint32_t Crc, const void* Data, size_t Size) {
    const auto* p = static_cast<const uint8_t*>(Data);
    // Undoes the final complement of the previous call; a Crc of 0 becomes the all-ones start
    // value.
    uint32_t c = ~Crc;
    while (Size >= 8) {
        uint32_t lo = 0, hi = 0;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        // The lookups need the first byte in memory in the lowest bits.
        if constexpr (std::endian::native == std::endian::big) {
            lo = __builtin_bswap32(lo);
            hi = __builtin_bswap32(hi);
        }
        // The 32-bit state overlaps just the first four bytes. The first byte has seven after it
        // and uses table 7, the last uses table 0.
        lo ^= c;
        c = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^
            kTables[4][lo >> 24] ^ kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF] ^
            kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24];
        p += 8;
        Size -= 8;
    }
    while (Size--)
        c = (c >> 8) ^ kTables[0][(c ^ *p++) & 0xFF];
    return ~c;
}

TCRC32Stream::TCRC32Stream(TBaseStream* Source) : TFilterStream(Source) {
    CanRead = Source->CanRead;
    CanWrite = Source->CanWrite;
    Strict = Source->Strict;
}

int32_t TCRC32Stream::Write(const void* Buffer, int32_t Count) {
    int32_t written = Source->Write(Buffer, Count);
    // A short write counts just the accepted bytes, and a result of zero or less leaves the
    // checksum alone.
    if (written > 0)
        FCrc = UpdateCrc32(FCrc, Buffer, static_cast<size_t>(written));
    return written;
}

int32_t TCRC32Stream::Read(void* Buffer, int32_t Count) {
    int32_t got = Source->Read(Buffer, Count);
    if (got > 0)
        FCrc = UpdateCrc32(FCrc, Buffer, static_cast<size_t>(got));
    return got;
}

} // namespace markplate
