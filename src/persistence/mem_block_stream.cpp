/*
 * Reads and writes a fixed block of memory through one shared position, cutting each transfer to
 * the bytes left before BlockSize.
 */
#include "persistence/mem_block_stream.h"

#include "platform/errors.h"

#include <algorithm>
#include <cstring>

namespace markplate {

TMemBlockStream::TMemBlockStream(void* Block, int32_t BlockSize)
    : BlockSize(std::max(BlockSize, 0)), FBlock(static_cast<uint8_t*>(Block)) {
    CanRead = true;
    CanWrite = true;
}

// The pointer is taken while Block still owns the memory; ownership moves to FOwnedBlock in the
// body, after the other constructor has run.
TMemBlockStream::TMemBlockStream(std::unique_ptr<uint8_t[]> Block, int32_t BlockSize)
    : TMemBlockStream(Block.get(), BlockSize) {
    FOwnedBlock = std::move(Block);
}

int32_t TMemBlockStream::Write(const void* Buffer, int32_t Count) {
    int32_t wanted = std::max(Count, 0);
    int32_t moved = std::min(wanted, BlockSize - BlockPosition);
    if (moved > 0)
        std::memcpy(FBlock + BlockPosition, Buffer, moved);
    BlockPosition += moved;
    // The bytes that fitted are already stored and the position has moved when a strict stream
    // raises.
    if (moved < wanted && Strict)
        throw EInOutError("Error writing to stream - " + ClassName());
    return moved;
}

int32_t TMemBlockStream::Read(void* Buffer, int32_t Count) {
    int32_t wanted = std::max(Count, 0);
    int32_t moved = std::min(wanted, BlockSize - BlockPosition);
    if (moved > 0)
        std::memcpy(Buffer, FBlock + BlockPosition, moved);
    BlockPosition += moved;
    if (moved < wanted && Strict)
        throw EInOutError("Error reading from stream - " + ClassName());
    return moved;
}

void TMemBlockStream::Seek(int32_t Position) {
    // BlockSize itself is a valid position: the end, where nothing is left to read.
    if (Position < 0 || Position > BlockSize)
        throw EInOutError("Error moving stream pointer");
    BlockPosition = Position;
}

} // namespace markplate
