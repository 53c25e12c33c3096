/*
 * Checks a growable array of fixed-size raw items and a list of object pointers that may own what
 * it holds. The raw-item tests mostly use 4-byte items, putting int32_t values in with Fill and
 * taking them out with Values, so whole contents can be compared at once. Expected errors are
 * compared as text through ErrorText, which gives "(no error)" when nothing is raised. The object
 * tests follow ownership through the shared counter TCounted::Alive, which has to be reset before
 * objects are created.
 */
#include "persistence/dynamic_list.h"
#include "persistence/error_text.h"
#include "persistence/mem_stream.h"
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace markplate {
namespace {

std::vector<int32_t> Values(const TDynamicList& List) {
    std::vector<int32_t> values(List.Count());
    // An empty list may have no block at all, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (List.Count() > 0)
        std::memcpy(values.data(), List.Items(), List.Count() * sizeof(int32_t));
    return values;
}

// Appends to what the list already holds. AddSlot runs before Item looks up the address, which
// matters because adding a slot can move the block. The list's items must be at least 4 bytes
// wide.
void Fill(TDynamicList& List, std::vector<int32_t> Values) {
    for (int32_t value : Values)
        std::memcpy(List.Item(List.AddSlot()), &value, sizeof value);
}

// Each count is one more than the previous capacity, so each step forces exactly one growth: the
// 17th item takes 16 to 32. With GrowBy 0 the capacity doubles from 16; with 10 it rises by 10
// each time.
TEST(DynamicListTest, GrowthFollowsGrowBy) {
    struct Case {
        int32_t GrowBy;
        std::vector<int32_t> Capacities; // after 1, 17, 33, 65 items (or 1, 11, 21, 31)
        std::vector<int32_t> Counts;
    } cases[] = {
        {0, {16, 32, 64, 128}, {1, 17, 33, 65}},
        {10, {10, 20, 30, 40}, {1, 11, 21, 31}},
        {-5, {16, 32, 64, 128}, {1, 17, 33, 65}}, // never negative: counts as 0
    };
    for (const Case& c : cases) {
        TDynamicList list(4);
        list.SetGrowBy(c.GrowBy);
        EXPECT_GE(list.GrowBy(), 0);
        std::vector<int32_t> capacities;
        for (int32_t count : c.Counts) {
            while (list.Count() < count)
                list.AddSlot();
            capacities.push_back(list.Capacity());
        }
        EXPECT_EQ(capacities, c.Capacities) << c.GrowBy;
    }
}

TEST(DynamicListTest, OwnerPointerFollowsTheBlock) {
    // Starts as a non-null dummy so the first check proves that the constructor itself clears it.
    // It is declared outside the list's scope because the list writes to it for as long as it
    // lives.
    int32_t* items = reinterpret_cast<int32_t*>(1);
    {
        TDynamicList list(4, reinterpret_cast<void**>(&items));
        EXPECT_EQ(items, nullptr);
        Fill(list, {5, 6, 7});
        EXPECT_EQ(reinterpret_cast<uint8_t*>(items), list.Items());
        EXPECT_EQ(items[2], 7);
        // 103 items no longer fit the first block of 16, so the list has to grow several times and
        // the owner's pointer must keep up.
        for (int i = 0; i < 100; ++i)
            list.AddSlot();
        EXPECT_EQ(reinterpret_cast<uint8_t*>(items), list.Items());
        EXPECT_EQ(items[1], 6);
        EXPECT_EQ(items[50], 0); // new slots are zero

        // A capacity below the count drops the items at the end, here the 7 and all slots after
        // it.
        list.SetCapacity(2);
        EXPECT_EQ(list.Count(), 2);
        list.Pack();
        EXPECT_EQ(list.Capacity(), 2);
        // The capacity becomes exactly 5 rather than a growth step. The slot that once held 7
        // reads as 0, so old contents do not come back.
        list.SetCount(5);
        EXPECT_EQ(list.Capacity(), 5);
        EXPECT_EQ(Values(list), (std::vector<int32_t>{5, 6, 0, 0, 0}));
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(list.Capacity(), 0);
        EXPECT_EQ(items, nullptr);
    }
}

// For a move, B is the item's index after the move: 0 to 3 turns 0 1 2 3 4 into 1 2 3 0 4.
// Deletions ignore B.
TEST(DynamicListTest, MoveAndDeleteShiftTheItemsBetween) {
    struct Case {
        const char* Operation;
        int32_t A, B;
        std::vector<int32_t> Result;
    } cases[] = {
        {"move", 0, 3, {1, 2, 3, 0, 4}}, {"move", 4, 1, {0, 4, 1, 2, 3}}, {"move", 2, 2, {0, 1, 2, 3, 4}},
        {"delete", 0, 0, {1, 2, 3, 4}},  {"delete", 4, 0, {0, 1, 2, 3}},  {"delete", 2, 0, {0, 1, 3, 4}},
    };
    for (const Case& c : cases) {
        TDynamicList list(4);
        Fill(list, {0, 1, 2, 3, 4});
        if (std::string(c.Operation) == "move")
            list.MoveItem(c.A, c.B);
        else
            list.DeleteItem(c.A);
        EXPECT_EQ(Values(list), c.Result) << c.Operation << " " << c.A << " " << c.B;
    }
    TDynamicList list(4);
    Fill(list, {0, 1});
    // With two items, index 2 is the first invalid one, so a check that let the count itself
    // through would fail here.
    EXPECT_EQ(ErrorText([&] { list.DeleteItem(2); }), "List index out of bounds (2)");
    EXPECT_EQ(ErrorText([&] { list.MoveItem(-1, 0); }), "List index out of bounds (-1)");
    EXPECT_EQ(ErrorText([&] { list.Item(2); }), "List index out of bounds (2)");
}

TEST(DynamicListTest, AssignAndStreamCopyRawItems) {
    TDynamicList source(4);
    Fill(source, {10, -20, 30});
    TDynamicList copy(4);
    Fill(copy, {1});
    copy.Assign(source);
    EXPECT_EQ(Values(copy), Values(source));
    // The capacity matches the three items copied, not a growth step.
    EXPECT_EQ(copy.Capacity(), 3);

    TDynamicList wide(8);
    EXPECT_EQ(ErrorText([&] { wide.Assign(source); }), "Cannot assign TDynamicList to TDynamicList");

    TMemStream stream;
    source.SaveToStream(stream);
    // The stream holds a 4-byte little-endian count followed by the raw items; -20 appears as EC
    // FF FF FF. The explicit 16 is needed because of the zero bytes.
    EXPECT_EQ(stream.ToBytes(), std::string("\x03\0\0\0\x0A\0\0\0\xEC\xFF\xFF\xFF\x1E\0\0\0", 16));
    // Saving left the position at the end, so it must go back before loading. The two items
    // already in the target list are replaced, not added to.
    stream.Seek(0);
    TDynamicList loaded(4);
    Fill(loaded, {99, 98});
    loaded.LoadFromStream(stream);
    EXPECT_EQ(Values(loaded), Values(source));
}

// A count is refused when negative or when its bytes overflow an int32: 0x20000000 * 4 is 2^31.
// The count 0x0FFFFFFF passes that check but the data runs out: a strict stream raises an error, a
// lenient one keeps the whole items that arrived, here one, and drops the two-byte rest.
TEST(DynamicListTest, LoadingDamagedCountsIsSafe) {
    struct Case {
        std::string Bytes;
        bool Strict;
        std::vector<int32_t> Result;
        const char* Error;
    } cases[] = {
        {"", true, {}, nullptr},                       // no count: empty list
        {std::string("\x02\0", 2), true, {}, nullptr}, // count cut short
        {std::string("\xFF\xFF\xFF\xFF", 4), true, {}, "Invalid list size"},
        {std::string("\0\0\0\x20", 4), true, {}, "Invalid list size"}, // more bytes than an int32
        {std::string("\xFF\xFF\xFF\x0F\x01\0\0\0", 8), true, {}, "Error reading from stream - TMemStream"},
        {std::string("\xFF\xFF\xFF\x0F\x01\0\0\0\x02\0", 10), false, {1}, nullptr},
    };
    for (const Case& c : cases) {
        TMemStream stream(c.Bytes);
        stream.SetStrict(c.Strict);
        TDynamicList list(4);
        Fill(list, {7, 7, 7});
        EXPECT_EQ(ErrorText([&] { list.LoadFromStream(stream); }), c.Error ? c.Error : "(no error)");
        if (!c.Error) {
            EXPECT_EQ(Values(list), c.Result);
        }
        // The stream's strictness must be the same after loading as before, also when loading
        // raised an error.
        EXPECT_EQ(stream.Strict, c.Strict);
    }
}

// Counts how many of its kind are alive.
class TCounted : public TStreamClass {
public:
    static inline int Alive = 0;
    TCounted() { ++Alive; }
    ~TCounted() override { --Alive; }
};

TEST(DynamicObjectListTest, OwningListsFreeWhatTheyDropAndOthersDoNot) {
    TCounted::Alive = 0;
    {
        TDynamicObjectList owning;
        EXPECT_TRUE(owning.OwnsObjects);
        auto* a = new TCounted;
        auto* b = new TCounted;
        EXPECT_EQ(owning.Add(a), 0);
        EXPECT_EQ(owning.Add(std::make_unique<TCounted>()), 1);
        // Goes between the two existing objects, so the order is a, b, then the unnamed one.
        owning.Insert(1, b);
        EXPECT_EQ(owning.IndexOf(b), 1);
        EXPECT_EQ(owning.IndexOf(nullptr), -1);
        EXPECT_EQ(TCounted::Alive, 3);

        owning.Delete(0);
        EXPECT_EQ(TCounted::Alive, 2);
        EXPECT_EQ(owning.Get(0), b);
        // Extract hands the object to the caller without freeing it, so the count of living
        // objects stays at 2 until the unique_ptr is reset.
        std::unique_ptr<TStreamClass> extracted(owning.Extract(0));
        EXPECT_EQ(TCounted::Alive, 2);
        EXPECT_EQ(owning.Count(), 1);
        extracted.reset();

        TDynamicObjectList borrowing;
        borrowing.OwnsObjects = false;
        borrowing.Add(owning.Get(0));
        borrowing.Delete(0);
        EXPECT_EQ(TCounted::Alive, 1); // the object lives on in the owning list
        // A list that does not own its objects may copy the pointers of one that does; clearing it
        // afterwards frees nothing.
        borrowing.Assign(owning);
        EXPECT_EQ(borrowing.Get(0), owning.Get(0));
        borrowing.Clear();
        EXPECT_EQ(TCounted::Alive, 1);

        // Two owners of the same objects would free them twice.
        TDynamicObjectList second;
        EXPECT_EQ(ErrorText([&] { second.Assign(owning); }),
                  "Cannot assign TDynamicObjectList to TDynamicObjectList");
        EXPECT_EQ(ErrorText([&] { owning.Insert(3, nullptr); }), "List index out of bounds (3)");

        owning.Add(new TCounted);
        owning.Clear();
        EXPECT_EQ(TCounted::Alive, 0);
        // Left in the list on purpose, so that the last check covers the destructor.
        owning.Add(new TCounted);
    }
    EXPECT_EQ(TCounted::Alive, 0); // freed with the list
}

// The stream holds a count of 1 and eight bytes that could pass for a pointer. Loading them would
// create a reference to no real object, so both directions must raise an error and the list must
// stay empty.
TEST(DynamicObjectListTest, ReferencesAreNotStreamed) {
    TDynamicObjectList list;
    TMemStream stream(std::string("\x01\0\0\0\x10\x20\x30\x40\x50\x60\x70\x80", 12));
    EXPECT_THROW(list.LoadFromStream(stream), EStreamError);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_THROW(list.SaveToStream(stream), EStreamError);
}

} // namespace
} // namespace markplate
