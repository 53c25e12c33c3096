// The Adler-32 checksum (two sums modulo 65521), as picture formats store it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace markplate {

// Continues an Adler-32 over Size more bytes; a new checksum starts from 1.
uint32_t UpdateAdler32(uint32_t Adler, const void* Data, size_t Size);

// Accumulates the checksum of bytes fed in pieces.
class TAdler32 {
public:
    void Update(const void* Data, size_t Size) { FValue = UpdateAdler32(FValue, Data, Size); }
    uint32_t Value() const { return FValue; }
    void Reset() { FValue = 1; }

private:
    uint32_t FValue = 1;
};

} // namespace markplate
