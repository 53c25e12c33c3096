#include "persistence/deflate.h"

#include "platform/errors.h"

#include <algorithm>

namespace markplate {

TDeflateStream::TDeflateStream(TBaseStream* Source, int Direction) : THuffmanBitStream(Source) {
    const bool compress = Direction != kDecompress && Source->CanWrite;
    const bool decompress = !compress && Direction != kCompress && Source->CanRead;
    CanWrite = compress;
    CanRead = decompress;
    if (compress)
        FEncoder = std::make_unique<TDeflateEncoder>(FWriter);
    else if (decompress)
        FDecoder = std::make_unique<TDeflateDecoder>(FReader);
}

TDeflateStream::~TDeflateStream() {
    if (!FFinished) {
        try {
            TDeflateStream::Finish();
        } catch (...) {
            // Destructors cannot raise; callers that must see the error call Finish (FreeChain does).
        }
    }
}

int32_t TDeflateStream::Write(const void* Buffer, int32_t Count) {
    if (!FEncoder)
        throw EInOutError("Stream not open for write");
    // In pieces, so that the compressed bytes reach the source while a long write goes on.
    constexpr int32_t kPiece = 65536;
    const auto* bytes = static_cast<const uint8_t*>(Buffer);
    for (int32_t done = 0; done < Count;) {
        int32_t piece = std::min(kPiece, Count - done);
        FEncoder->Write(bytes + done, size_t(piece));
        SendBytes();
        done += piece;
    }
    return std::max(Count, 0);
}

int32_t TDeflateStream::Read(void* Buffer, int32_t Count) {
    int32_t got = 0;
    if (FDecoder && Count > 0)
        got = static_cast<int32_t>(FDecoder->Read(static_cast<uint8_t*>(Buffer), size_t(Count)));
    if (got < Count && Strict) {
        // A short read because of damage names the damage.
        if (FDecoder)
            FDecoder->RaiseIfBroken();
        throw EInOutError("Read less than expected");
    }
    return got;
}

int32_t TDeflateStream::Available() {
    if (FDecoder) {
        if (FDecoder->Pending() == 0 && !FDecoder->Ended())
            FDecoder->FillAhead();
        // Damaged data: the bytes decoded before the damage remain, then the next read raises the error.
        if (FDecoder->Broken())
            return std::max<int32_t>(static_cast<int32_t>(FDecoder->Pending()), 1);
        // Once the last block is decoded only the undelivered bytes remain, whatever follows below.
        if (FDecoder->Ended())
            return static_cast<int32_t>(FDecoder->Pending());
        int64_t total = int64_t(THuffmanBitStream::Available()) + int64_t(FDecoder->Pending());
        return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
    }
    if (FEncoder)
        return static_cast<int32_t>(FEncoder->Pending());
    return 0;
}

void TDeflateStream::Flush() {
    if (!FEncoder)
        return;
    FEncoder->Flush();
    SendBytes();
}

void TDeflateStream::Finish() {
    if (FFinished)
        return;
    FFinished = true;
    if (FEncoder) {
        FEncoder->Finish();
        SendBytes();
    }
}

void TDeflateStream::SetOutputLimit(int64_t Limit) {
    if (FDecoder)
        FDecoder->SetOutputLimit(Limit);
}

void TDeflateStream::SetMode(int Mode) {
    if (!FEncoder)
        return;
    FEncoder->SetMode(Mode);
    SendBytes();
}

int TDeflateStream::Mode() const {
    return FEncoder ? FEncoder->GetMode() : kDynamicBlocks;
}

} // namespace markplate
