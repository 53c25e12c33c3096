// Feeds arbitrary bytes to the deflate decoder (it must end with data or one of its errors, never
// crash), and checks that the same bytes survive a trip through the encoder in the mode the first byte
// picks.
#include "persistence/deflate.h"
#include "persistence/mem_block_stream.h"
#include "persistence/mem_stream.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace markplate;

namespace {

void Decode(const uint8_t* Data, size_t Size) {
    TMemBlockStream source(const_cast<uint8_t*>(Data), static_cast<int32_t>(Size));
    TDeflateStream inflate(&source, TDeflateStream::kDecompress);
    inflate.SetStrict(false);
    uint8_t buffer[9001];
    size_t total = 0;
    try {
        // Vary the read sizes so that deliveries split at many places.
        for (int32_t piece = 1;; piece = piece * 3 % 9001 + 1) {
            int32_t got = inflate.Read(buffer, piece);
            total += static_cast<size_t>(got);
            if (got < piece || total > (size_t(1) << 20))
                break;
        }
    } catch (const Exception&) {
        // Damaged data ends with "Error in compressed data" or "Read less than expected".
    }
}

void RoundTrip(const uint8_t* Data, size_t Size) {
    if (Size == 0)
        return;
    const int mode = Data[0] % 3;
    TMemStream compressed;
    {
        TDeflateStream deflate(&compressed, TDeflateStream::kCompress);
        deflate.SetMode(mode);
        // Write in pieces whose sizes come from the data itself.
        size_t at = 1;
        while (at < Size) {
            size_t piece = 1 + Data[at] * 37u % 1000u;
            piece = piece < Size - at ? piece : Size - at;
            deflate.Write(Data + at, static_cast<int32_t>(piece));
            at += piece;
        }
        deflate.Finish();
    }
    compressed.Seek(0);
    TDeflateStream inflate(&compressed, TDeflateStream::kDecompress);
    std::string back(Size - 1, '\0');
    if (Size > 1)
        inflate.Read(back.data(), static_cast<int32_t>(back.size()));
    if (std::memcmp(back.data(), Data + 1, Size - 1) != 0)
        std::abort();
    uint8_t extra;
    inflate.SetStrict(false);
    if (inflate.Read(&extra, 1) != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    Decode(Data, Size);
    RoundTrip(Data, Size);
    return 0;
}
