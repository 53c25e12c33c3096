/*
 * Keeps items as raw bytes in one C heap block and builds lists of object pointers on top of it.
 * Every growth goes through SetCapacity, which resizes the block and refreshes the owner's pointer
 * variable, so an address taken from Item or Items can go stale after an append. Items are moved
 * by byte copies, so no constructor or destructor of an item runs. The object list stores pointers
 * in these slots and adds the deletes that ownership calls for in its destructor, Clear and
 * Delete.
 */
#include "persistence/dynamic_list.h"

#include "platform/errors.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

namespace markplate {

namespace {
constexpr int32_t FirstCapacity = 16;
// Items are read in pieces so that a damaged count cannot make us allocate more than the stream holds.
constexpr int32_t LoadPieceBytes = 1 << 20;
} // namespace

// An item size of zero or less becomes 1, which keeps the divisions by FItemSize in LoadFromStream
// defined.
TDynamicList::TDynamicList(int32_t ItemSize, void** ArrayRef)
    : ArrayRef(ArrayRef), FItemSize(ItemSize > 0 ? ItemSize : 1) {
    if (ArrayRef)
        *ArrayRef = nullptr;
}

// Writes the owner's variable once more, so that variable must outlive the list.
TDynamicList::~TDynamicList() {
    std::free(FItems);
    if (ArrayRef)
        *ArrayRef = nullptr;
}

// Limit is exclusive: item access passes FCount, while Insert passes Count() + 1 to accept the
// place just after the last item.
void TDynamicList::CheckIndex(int32_t Index, int32_t Limit) const {
    if (Index < 0 || Index >= Limit)
        throw Exception("List index out of bounds (" + std::to_string(Index) + ")");
}

void* TDynamicList::Item(int32_t Index) const {
    CheckIndex(Index, FCount);
    return FItems + static_cast<size_t>(Index) * FItemSize;
}

void TDynamicList::SetCapacity(int32_t N) {
    if (N < 0)
        N = 0;
    if (N == FCapacity)
        return;
    if (N == 0) {
        std::free(FItems);
        FItems = nullptr;
    } else {
        size_t bytes = static_cast<size_t>(N) * FItemSize;
        // The result goes into a local first: when realloc fails the old block is still valid, and
        // the list keeps its items, capacity and count.
        auto* block = static_cast<uint8_t*>(std::realloc(FItems, bytes));
        if (!block)
            throw std::bad_alloc();
        if (N > FCapacity)
            std::memset(block + static_cast<size_t>(FCapacity) * FItemSize, 0,
                        static_cast<size_t>(N - FCapacity) * FItemSize);
        FItems = block;
    }
    FCapacity = N;
    if (ArrayRef)
        *ArrayRef = FItems;
    if (FCount > N)
        FCount = N;
}

void TDynamicList::SetCount(int32_t N) {
    if (N < 0)
        N = 0;
    if (N > FCapacity)
        SetCapacity(N);
    else if (N > FCount)
        std::memset(FItems + static_cast<size_t>(FCount) * FItemSize, 0,
                    static_cast<size_t>(N - FCount) * FItemSize);
    FCount = N;
}

int32_t TDynamicList::AddSlot() {
    // With GrowBy 0 the capacities run 16, 32, 64; with GrowBy 10 they run 10, 20, 30. The sum is
    // 64-bit because doubling 2^30 gives 2^31, which no int32_t holds.
    if (FCount == FCapacity) {
        int64_t grown;
        if (FCapacity == 0 && FGrowBy == 0)
            grown = FirstCapacity;
        else if (FGrowBy > 0)
            grown = static_cast<int64_t>(FCapacity) + FGrowBy;
        else
            grown = 2 * static_cast<int64_t>(FCapacity);
        if (grown > INT32_MAX)
            throw std::bad_alloc();
        SetCapacity(static_cast<int32_t>(grown));
    } else {
        // Growth hands out zeroed slots by itself; a slot reused here may still hold the bytes of
        // a deleted item.
        std::memset(FItems + static_cast<size_t>(FCount) * FItemSize, 0, FItemSize);
    }
    return FCount++;
}

void TDynamicList::MoveItem(int32_t From, int32_t To) {
    CheckIndex(From, FCount);
    CheckIndex(To, FCount);
    if (From == To)
        return;
    // For items A B C D, moving 0 to 2 rotates A B C into B C A, and moving 2 to 0 gives C A B; D
    // stays put.
    uint8_t* begin = FItems + static_cast<size_t>(std::min(From, To)) * FItemSize;
    uint8_t* end = FItems + static_cast<size_t>(std::max(From, To) + 1) * FItemSize;
    // Moving an item one step is a rotation of the range between the two places.
    if (From < To)
        std::rotate(begin, begin + FItemSize, end);
    else
        std::rotate(begin, end - FItemSize, end);
}

void TDynamicList::DeleteItem(int32_t Index) {
    CheckIndex(Index, FCount);
    uint8_t* item = FItems + static_cast<size_t>(Index) * FItemSize;
    std::memmove(item, item + FItemSize, static_cast<size_t>(FCount - Index - 1) * FItemSize);
    --FCount;
}

void TDynamicList::Assign(const TAssignObject& Source) {
    const auto* list = dynamic_cast<const TDynamicList*>(&Source);
    // An object list is refused as a source even when the sizes agree: a byte copy would duplicate
    // its pointers without regard to who frees them.
    if (!list || list->FItemSize != FItemSize || dynamic_cast<const TDynamicObjectList*>(&Source)) {
        TStreamClass::Assign(Source);
        return;
    }
    if (list == this)
        return;
    Clear();
    SetCapacity(list->FCount);
    FCount = list->FCount;
    if (FCount > 0)
        std::memcpy(FItems, list->FItems, static_cast<size_t>(FCount) * FItemSize);
}

void TDynamicList::SaveToStream(TBaseStream& Stream) const {
    Stream.WriteInt32(FCount);
    if (FCount > 0)
        Stream.Write(FItems, FCount * FItemSize);
}

void TDynamicList::LoadFromStream(TBaseStream& Stream) {
    SetCapacity(0);
    const std::optional<int32_t> stored = TryReadInt32(Stream);
    if (!stored)
        return;
    const int32_t count = *stored;
    // The product is taken in 64 bits, so the int32_t byte counts below cannot overflow once a
    // count has passed.
    if (count < 0 || static_cast<int64_t>(count) * FItemSize > INT32_MAX)
        throw EStreamError("Invalid list size");
    // With 12-byte items a piece is 1048576 / 12 = 87381 items; items larger than a piece are read
    // one at a time.
    int32_t perPiece = std::max(1, LoadPieceBytes / FItemSize);
    try {
        while (FCount < count) {
            int32_t start = FCount;
            int32_t piece = std::min(perPiece, count - start);
            SetCount(start + piece);
            int32_t got = Stream.Read(FItems + static_cast<size_t>(start) * FItemSize, piece * FItemSize);
            if (got < piece * FItemSize) {
                // The division drops a partly read item: 30 bytes of 12-byte items keep 2.
                SetCount(start + std::max(got, 0) / FItemSize);
                return;
            }
        }
    } catch (...) {
        SetCapacity(0); // a failed load leaves no half-read items behind
        throw;
    }
}

TDynamicObjectList::TDynamicObjectList(void** ArrayRef) : TDynamicList(sizeof(TStreamClass*), ArrayRef) {}

// The objects are deleted here because the base destructor frees just the block of pointers.
TDynamicObjectList::~TDynamicObjectList() {
    if (OwnsObjects)
        for (int32_t i = 0; i < Count(); ++i)
            delete Get(i);
}

TStreamClass* TDynamicObjectList::Get(int32_t Index) const {
    TStreamClass* item;
    std::memcpy(&item, Item(Index), sizeof item);
    return item;
}

void TDynamicObjectList::Put(int32_t Index, TStreamClass* Item) {
    std::memcpy(this->Item(Index), &Item, sizeof Item);
}

int32_t TDynamicObjectList::Add(TStreamClass* Item) {
    int32_t index = AddSlot();
    Put(index, Item);
    return index;
}

void TDynamicObjectList::Insert(int32_t Index, TStreamClass* Item) {
    // Checked before AddSlot, so a bad index leaves the list unchanged.
    CheckIndex(Index, Count() + 1);
    int32_t last = AddSlot();
    Put(last, Item);
    MoveItem(last, Index);
}

void TDynamicObjectList::Delete(int32_t Index) {
    TStreamClass* item = Get(Index);
    if (OwnsObjects) {
        // The slot is nulled before the delete, so an object whose destructor looks through the
        // list finds no pointer to itself.
        Put(Index, nullptr);
        delete item;
    }
    DeleteItem(Index);
}

TStreamClass* TDynamicObjectList::Extract(int32_t Index) {
    TStreamClass* item = Get(Index);
    DeleteItem(Index);
    return item;
}

int32_t TDynamicObjectList::IndexOf(const TStreamClass* Item) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (Get(i) == Item)
            return i;
    return -1;
}

void TDynamicObjectList::Clear() {
    if (OwnsObjects) {
        for (int32_t i = 0; i < Count(); ++i) {
            TStreamClass* item = Get(i);
            Put(i, nullptr);
            delete item;
        }
    }
    TDynamicList::Clear();
}

void TDynamicObjectList::Assign(const TAssignObject& Source) {
    const auto* list = dynamic_cast<const TDynamicObjectList*>(&Source);
    // Only this list's ownership is tested; a source that owns its objects must outlive the use of
    // the copied references.
    if (!list || OwnsObjects) {
        TStreamClass::Assign(Source);
        return;
    }
    if (list == this)
        return;
    Clear();
    SetCount(list->Count());
    for (int32_t i = 0; i < list->Count(); ++i)
        Put(i, list->Get(i));
}

void TDynamicObjectList::SaveToStream(TBaseStream&) const {
    throw EStreamError("Object references cannot be streamed");
}

void TDynamicObjectList::LoadFromStream(TBaseStream&) {
    throw EStreamError("Object references cannot be streamed");
}

} // namespace markplate
