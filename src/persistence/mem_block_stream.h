// A stream over one fixed block of memory; it never grows.
#pragma once

#include "persistence/stream.h"

#include <cstdint>
#include <memory>

namespace markplate {

class TMemBlockStream : public TSeekableStream {
public:
    // Over Block (not owned), positioned at 0.
    TMemBlockStream(void* Block, int32_t BlockSize);
    // Over a block the stream owns and frees with itself.
    TMemBlockStream(std::unique_ptr<uint8_t[]> Block, int32_t BlockSize);
    std::string ClassName() const override { return "TMemBlockStream"; }

    int32_t Write(const void* Buffer, int32_t Count) override;
    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Available() override { return BlockSize - BlockPosition; }
    int32_t Position() override { return BlockPosition; }
    int32_t Size() override { return BlockSize; }
    void Seek(int32_t Position) override;
    // The block keeps its memory; only the stream's size becomes the position.
    void Truncate() override { BlockSize = BlockPosition; }

    uint8_t* Block() const { return FBlock; }
    bool OwnsBlock() const { return FOwnedBlock != nullptr; }

private:
    int32_t BlockSize;
    int32_t BlockPosition = 0;
    uint8_t* FBlock;
    // The block when the stream owns it, freed with the stream.
    std::unique_ptr<uint8_t[]> FOwnedBlock;
};

} // namespace markplate
