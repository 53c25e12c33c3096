// TDeflateStream: a filter stream that compresses what is written to it and decompresses what is read,
// as raw RFC 1951 data on the stream below (no zlib or gzip framing).
#pragma once

#include "persistence/deflate_decoder.h"
#include "persistence/deflate_encoder.h"
#include "persistence/huffman.h"

#include <memory>

namespace markplate {

class TDeflateStream : public THuffmanBitStream {
public:
    enum Direction { kDecompress = 0, kCompress = 1, kEither = -1 };
    // Block types for SetMode.
    enum BlockMode { kDynamicBlocks = 0, kFixedBlocks = 1, kStoredBlocks = 2 };

    // Compresses when Direction is kCompress and the source is writable, decompresses when it is
    // kDecompress and the source is readable; kEither compresses onto a writable source, else
    // decompresses from a readable one. A stream whose source does not allow the direction can do
    // neither.
    explicit TDeflateStream(TBaseStream* Source, int Direction = kEither);
    ~TDeflateStream() override;
    std::string ClassName() const override { return "TDeflateStream"; }

    int32_t Write(const void* Buffer, int32_t Count) override;
    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Available() override;
    // Compressing: encodes everything pending and closes the open block. Decompressing: nothing.
    void Flush() override;
    // Compressing: writes the final block and the last partial byte. Raises what the source raises.
    void Finish() override;

    // Decompressing: the most bytes the data may expand to, beyond which a read raises EReadLimit
    // ("Data expands too far ..."); negative (the default) means no limit.
    void SetOutputLimit(int64_t Limit);

    // The block type for the data that follows (dynamic Huffman, fixed Huffman or stored).
    void SetMode(int Mode);
    int Mode() const;

private:
    std::unique_ptr<TDeflateEncoder> FEncoder;
    std::unique_ptr<TDeflateDecoder> FDecoder;
};

} // namespace markplate
