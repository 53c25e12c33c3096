#include "persistence/adler32.h"

namespace markplate {

namespace {
constexpr uint32_t kModulus = 65521;
// The most bytes that can be summed before the second sum could overflow 32 bits.
constexpr size_t kMaxRun = 5552;
} // namespace

uint32_t UpdateAdler32(uint32_t Adler, const void* Data, size_t Size) {
    const auto* p = static_cast<const uint8_t*>(Data);
    uint32_t a = Adler & 0xFFFF;
    uint32_t b = Adler >> 16;
    while (Size > 0) {
        size_t run = Size < kMaxRun ? Size : kMaxRun;
        Size -= run;
        while (run--) {
            a += *p++;
            b += a;
        }
        a %= kModulus;
        b %= kModulus;
    }
    return (b << 16) | a;
}

} // namespace markplate
