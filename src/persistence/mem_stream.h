// A growable stream in memory, kept as a chain of blocks so that growing never moves written bytes.
// The undo list and the clipboard keep their records in it.
#pragma once

#include "persistence/stream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace markplate {

class TMemStream : public TSeekableStream {
public:
    TMemStream();
    // A stream holding a copy of Bytes, positioned at its start.
    explicit TMemStream(const std::string& Bytes);
    ~TMemStream() override;
    std::string ClassName() const override { return "TMemStream"; }

    int32_t Write(const void* Buffer, int32_t Count) override;
    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Available() override { return StreamSize - StreamPosition; }
    int32_t Position() override { return StreamPosition; }
    int32_t Size() override { return StreamSize; }
    void Seek(int32_t Position) override;
    void Truncate() override;

    // Frees all blocks; size and position become 0.
    void ClearAll();

    // The whole contents, independent of the position.
    std::string ToBytes() const;
    // Replaces the contents by Bytes and moves to the start.
    void LoadFromBytes(const std::string& Bytes);
    // The capacities of the blocks in the chain, first to last.
    std::vector<int32_t> BlockCapacities() const;

private:
    struct Block {
        int32_t Capacity = 0;
        Block* Next = nullptr;
        uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
        const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(this + 1); }
    };
    static Block* NewBlock(int32_t Capacity);
    static void FreeBlocksFrom(Block* First);
    static Block EmptyBlock;

    Block* First = nullptr;
    Block* Current = &EmptyBlock;
    int32_t Offset = 0;
    int32_t StreamSize = 0;
    int32_t StreamPosition = 0;
};

} // namespace markplate
