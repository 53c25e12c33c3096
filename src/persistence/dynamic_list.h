// Growable arrays of fixed-size items, and lists of object references built on them.
#pragma once

#include "persistence/stream_class.h"

#include <cstdint>
#include <memory>
#include <string>

namespace markplate {

// An array of ItemSize-byte items that grows on demand. When an owner passes the address of its own
// pointer variable as ArrayRef, the list keeps that variable equal to the item block whenever the block
// moves, so the owner can index the items directly. Indexes outside the list raise
// "List index out of bounds (N)".
class TDynamicList : public TStreamClass {
public:
    TDynamicList(int32_t ItemSize, void** ArrayRef = nullptr);
    TDynamicList(const TDynamicList&) = delete;
    TDynamicList& operator=(const TDynamicList&) = delete;
    ~TDynamicList() override;
    std::string ClassName() const override { return "TDynamicList"; }

    // From another list with the same item size: the same count and a raw copy of the items.
    void Assign(const TAssignObject& Source) override;
    // int32 count, then the raw items.
    void SaveToStream(TBaseStream& Stream) const override;
    // Empties the list; then, when a count can be read, reads that many items. Items that a lenient
    // stream does not deliver are not added; a negative count raises "Invalid list size"; after an
    // error the list is empty.
    void LoadFromStream(TBaseStream& Stream) override;
    virtual void Clear() { SetCapacity(0); }
    virtual void Pack() { SetCapacity(FCount); }

    int32_t Count() const { return FCount; }
    int32_t Capacity() const { return FCapacity; }
    int32_t ItemSize() const { return FItemSize; }
    uint8_t* Items() const { return FItems; }
    void* Item(int32_t Index) const;
    // 0 doubles the capacity on growth; negative values count as 0.
    int32_t GrowBy() const { return FGrowBy; }
    void SetGrowBy(int32_t Value) { FGrowBy = Value < 0 ? 0 : Value; }

    // Reallocates to N items (new items are zero); Count is lowered to N when it was larger.
    void SetCapacity(int32_t N);
    // Raises the capacity to N when needed, then Count = N.
    void SetCount(int32_t N);
    // Appends one zeroed item, growing by GrowBy (16 first, doubling when GrowBy is 0); returns its index.
    int32_t AddSlot();
    // Takes the item out at From and puts it in at To, shifting the items between.
    void MoveItem(int32_t From, int32_t To);
    // Removes the item, shifting the following items down.
    void DeleteItem(int32_t Index);

protected:
    void CheckIndex(int32_t Index, int32_t Limit) const;

private:
    void** ArrayRef;
    int32_t FCapacity = 0;
    int32_t FItemSize;
    uint8_t* FItems = nullptr;
    int32_t FCount = 0;
    int32_t FGrowBy = 0;
};

// A list of references to saveable objects, which it owns (frees) unless OwnsObjects is cleared.
class TDynamicObjectList : public TDynamicList {
public:
    bool OwnsObjects = true;

    explicit TDynamicObjectList(void** ArrayRef = nullptr);
    ~TDynamicObjectList() override;
    std::string ClassName() const override { return "TDynamicObjectList"; }

    // Copies the references of another object list, only into a list that does not own its objects
    // (two owners would free the objects twice); any other pair fails as "Cannot assign".
    void Assign(const TAssignObject& Source) override;
    // References are no data: streaming them raises; lists of objects write their objects' records.
    void SaveToStream(TBaseStream& Stream) const override;
    void LoadFromStream(TBaseStream& Stream) override;
    // Frees every object first when owning.
    void Clear() override;
    // The first index holding Item, or -1.
    virtual int32_t IndexOf(const TStreamClass* Item) const;

    TStreamClass* Get(int32_t Index) const;
    template <class T> T* ItemAs(int32_t Index) const { return static_cast<T*>(Get(Index)); }
    // Replaces the reference at Index without freeing the old one.
    void Put(int32_t Index, TStreamClass* Item);

    // Appends Item; returns its index.
    int32_t Add(TStreamClass* Item);
    template <class T> int32_t Add(std::unique_ptr<T> Item) {
        int32_t index = AddSlot();
        Put(index, Item.release());
        return index;
    }
    // Inserts Item at Index (0..Count).
    void Insert(int32_t Index, TStreamClass* Item);
    // Removes the item at Index, freeing it first when owning.
    void Delete(int32_t Index);
    // Removes the item at Index without freeing it and hands it to the caller.
    TStreamClass* Extract(int32_t Index);
};

} // namespace markplate
