/*
 * Stores bytes in a singly linked chain of blocks and walks it with a cursor. Current and Offset
 * locate the same byte that StreamPosition counts from the start, so every move has to keep the
 * three in step. The cursor may rest at the end of a full block; Write and Read step to the next
 * block only when they need another byte. An empty stream points at a shared block of capacity 0,
 * which sends its first write straight to the allocation of a real block.
 */
#include "persistence/mem_stream.h"

#include "platform/errors.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace markplate {

namespace {
constexpr int32_t MinimumBlockCapacity = 4096;
}

// Shared by all streams, so it must not be linked to, written or freed. While Current points here,
// First is null.
TMemStream::Block TMemStream::EmptyBlock;

TMemStream::TMemStream() {
    CanRead = true;
    CanWrite = true;
}

TMemStream::TMemStream(const std::string& Bytes) : TMemStream() {
    LoadFromBytes(Bytes);
}

TMemStream::~TMemStream() {
    FreeBlocksFrom(First);
}

TMemStream::Block* TMemStream::NewBlock(int32_t Capacity) {
    // The capacity and the link sit in front of the data, in one allocation.
    void* memory = std::malloc(sizeof(Block) + static_cast<size_t>(Capacity));
    if (!memory)
        throw std::bad_alloc();
    // Built in place in malloc memory, which is why FreeBlocksFrom calls the destructor and free
    // instead of delete.
    return new (memory) Block{Capacity, nullptr};
}

void TMemStream::FreeBlocksFrom(Block* block) {
    while (block) {
        Block* next = block->Next;
        block->~Block();
        std::free(block);
        block = next;
    }
}

int32_t TMemStream::Write(const void* Buffer, int32_t Count) {
    if (Count <= 0)
        return 0;
    // Checked before any byte moves, so a refused write changes nothing and the 32-bit position
    // cannot overflow.
    if (Count > INT32_MAX - StreamPosition)
        throw EInOutError("Error writing to stream - " + ClassName());
    const auto* source = static_cast<const uint8_t*>(Buffer);
    int32_t remaining = Count;
    while (remaining > 0) {
        if (Offset == Current->Capacity) {
            // After a seek back, the blocks already in the chain are overwritten before a new one
            // is added.
            if (Current->Next) {
                Current = Current->Next;
            } else {
                // The rest of a large write goes into one block: on an empty stream 10 bytes
                // allocate 4096, and 10000 bytes allocate 10000.
                Block* block = NewBlock(std::max(MinimumBlockCapacity, remaining));
                if (Current == &EmptyBlock)
                    First = block;
                else
                    Current->Next = block;
                Current = block;
            }
            Offset = 0;
        }
        int32_t piece = std::min(remaining, Current->Capacity - Offset);
        std::memcpy(Current->Data() + Offset, source, piece);
        Offset += piece;
        source += piece;
        remaining -= piece;
    }
    StreamPosition += Count;
    // Overwriting earlier bytes leaves the size alone; it grows only when the position passes the
    // old end.
    StreamSize = std::max(StreamSize, StreamPosition);
    return Count;
}

int32_t TMemStream::Read(void* Buffer, int32_t Count) {
    int32_t wanted = std::max(Count, 0);
    int32_t total = std::min(wanted, StreamSize - StreamPosition);
    auto* target = static_cast<uint8_t*>(Buffer);
    int32_t remaining = total;
    while (remaining > 0) {
        if (Offset == Current->Capacity) {
            // The size never exceeds the bytes held by the chain, so a next block exists here.
            Current = Current->Next;
            Offset = 0;
        }
        int32_t piece = std::min(remaining, Current->Capacity - Offset);
        std::memcpy(target, Current->Data() + Offset, piece);
        Offset += piece;
        target += piece;
        remaining -= piece;
    }
    StreamPosition += total;
    if (total < wanted && Strict)
        throw EInOutError("Error reading from stream - " + ClassName());
    return total;
}

void TMemStream::Seek(int32_t Position) {
    if (Position < 0 || Position > StreamSize)
        throw EInOutError("Error moving stream pointer");
    // The links lead only forwards, so a move back restarts at the first block, while a move ahead
    // continues from the cursor.
    if (Position < StreamPosition) {
        if (!First)
            throw Exception("Error in MemStream.Seek");
        Current = First;
        Offset = 0;
        StreamPosition = 0;
    }
    int32_t remaining = Position - StreamPosition;
    // With two blocks of 4096, seeking from 0 to 5000 leaves 904 for the second block. A target
    // exactly at a block's end stays in that block, so the end of the last block needs no
    // successor.
    while (remaining > Current->Capacity - Offset) {
        remaining -= Current->Capacity - Offset;
        if (!Current->Next)
            throw Exception("Error in MemStream.Seek 2");
        Current = Current->Next;
        Offset = 0;
    }
    Offset += remaining;
    StreamPosition = Position;
}

void TMemStream::Truncate() {
    // Only whole blocks after the cursor are freed; the current one keeps its full capacity for
    // later writes. The shared empty block is left untouched.
    if (Current != &EmptyBlock) {
        FreeBlocksFrom(Current->Next);
        Current->Next = nullptr;
    }
    StreamSize = StreamPosition;
}

void TMemStream::ClearAll() {
    FreeBlocksFrom(First);
    First = nullptr;
    Current = &EmptyBlock;
    Offset = 0;
    StreamSize = 0;
    StreamPosition = 0;
}

std::string TMemStream::ToBytes() const {
    std::string bytes;
    bytes.reserve(StreamSize);
    for (const Block* block = First; block && static_cast<int32_t>(bytes.size()) < StreamSize;
         block = block->Next) {
        // The chain can hold more room than the stream has bytes, so the last piece is cut to
        // StreamSize.
        int32_t piece = std::min(block->Capacity, StreamSize - static_cast<int32_t>(bytes.size()));
        bytes.append(reinterpret_cast<const char*>(block->Data()), piece);
    }
    return bytes;
}

void TMemStream::LoadFromBytes(const std::string& Bytes) {
    // Tested before ClearAll, so a text that is too long leaves the old contents in place.
    if (Bytes.size() > static_cast<size_t>(INT32_MAX))
        throw EInOutError("Error writing to stream - " + ClassName());
    ClearAll();
    Write(Bytes.data(), static_cast<int32_t>(Bytes.size()));
    Seek(0);
}

std::vector<int32_t> TMemStream::BlockCapacities() const {
    std::vector<int32_t> capacities;
    for (const Block* block = First; block; block = block->Next)
        capacities.push_back(block->Capacity);
    return capacities;
}

} // namespace markplate
