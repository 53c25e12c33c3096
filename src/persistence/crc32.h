// CRC-32 (reflected polynomial 0xEDB88320, initial value all ones, final complement) as a plain function
// and as a filter stream that checks everything passing through it.
#pragma once

#include "persistence/stream.h"

#include <cstddef>
#include <cstdint>

namespace markplate {

// Continues a CRC-32 over Size more bytes. Start with Crc = 0; the result is the finished checksum and can
// be fed back in to continue over further bytes.
uint32_t UpdateCrc32(uint32_t Crc, const void* Data, size_t Size);

// Passes reads and writes to the source and keeps the CRC-32 of every byte that went through.
class TCRC32Stream : public TFilterStream {
public:
    explicit TCRC32Stream(TBaseStream* Source);
    std::string ClassName() const override { return "TCRC32Stream"; }

    int32_t Write(const void* Buffer, int32_t Count) override;
    int32_t Read(void* Buffer, int32_t Count) override;

    // The checksum of the bytes so far.
    uint32_t CRC() const { return FCrc; }
    void ResetCRC() { FCrc = 0; }

private:
    uint32_t FCrc = 0;
};

} // namespace markplate
