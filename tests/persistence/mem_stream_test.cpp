/*
 * Checks the streams that keep their data in memory: one that grows in blocks as it is written and
 * one confined to a block given to it. Expected bytes come from literals, a generator or a plain
 * string kept in step, so the block layout must not show in the contents. Strict streams raise an
 * error when a transfer falls short, lenient ones return the count they managed, and some tests
 * switch between the two on the same object.
 */
#include "persistence/error_text.h"
#include "persistence/mem_block_stream.h"
#include "persistence/mem_stream.h"
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace markplate {
namespace {

// Without the i / 251 term the bytes would repeat every 256 and each 4096-byte block would look
// alike; with it and seed 0, offset 0 gives 0 and offset 4096 gives 16, so mixed-up blocks are
// noticed.
std::string Pattern(size_t Size, int Seed = 0) {
    std::string bytes(Size, '\0');
    for (size_t i = 0; i < Size; ++i)
        bytes[i] = static_cast<char>((i * 31 + Seed * 7 + i / 251) & 0xFF);
    return bytes;
}

TEST(MemStreamTest, BlockSizesFollowTheWrites) {
    TMemStream once;
    std::string data = Pattern(10000);
    once.Write(data.data(), 10000);
    EXPECT_EQ(once.BlockCapacities(), std::vector<int32_t>{10000});

    TMemStream pieces;
    // Small writes share blocks of 4096: 10000 bytes need three (12288). The single large write
    // above got one block of its exact size instead.
    for (int i = 0; i < 100; ++i)
        pieces.Write(data.data() + i * 100, 100);
    EXPECT_EQ(pieces.BlockCapacities(), (std::vector<int32_t>{4096, 4096, 4096}));
    EXPECT_EQ(pieces.ToBytes(), data);
    EXPECT_EQ(pieces.Size(), 10000);
}

TEST(MemStreamTest, SeekingBackOverwritesInPlaceAndGrowsOnlyPastTheEnd) {
    TMemStream stream;
    std::string data = Pattern(9000);
    for (int i = 0; i < 9; ++i)
        stream.Write(data.data() + i * 1000, 1000);

    stream.Seek(4000);
    stream.Write("ABCDEFGH", 8);
    EXPECT_EQ(stream.Size(), 9000);
    EXPECT_EQ(stream.Position(), 4008);
    std::string expected = data;
    expected.replace(4000, 8, "ABCDEFGH");
    EXPECT_EQ(stream.ToBytes(), expected);

    // Across a block boundary (4096) and on past the end.
    stream.Seek(8995);
    // Five bytes overwrite 8995 to 8999 and five extend the stream, so the size becomes 9005; the
    // model likewise replaces 5 characters with 10.
    stream.Write("0123456789", 10);
    EXPECT_EQ(stream.Size(), 9005);
    expected.replace(8995, 5, "0123456789");
    EXPECT_EQ(stream.ToBytes(), expected);
}

// Random writes, seeks, reads and truncations, checked against a plain string.
TEST(MemStreamTest, BehavesLikeAByteStringUnderRandomOperations) {
    std::mt19937 random(7);
    TMemStream stream;
    std::string model;
    size_t position = 0;
    for (int step = 0; step < 3000; ++step) {
        switch (random() % 4) {
        case 0: {
            std::string piece = Pattern(random() % 6000, step);
            stream.Write(piece.data(), static_cast<int32_t>(piece.size()));
            if (position + piece.size() > model.size())
                model.resize(position + piece.size());
            model.replace(position, piece.size(), piece);
            position += piece.size();
            break;
        }
        case 1:
            // size() + 1 makes the end itself a possible target, where a following write appends
            // and a read returns nothing.
            position = model.empty() ? 0 : random() % (model.size() + 1);
            stream.Seek(static_cast<int32_t>(position));
            break;
        case 2: {
            std::string buffer(random() % 5000, '\0');
            stream.Strict = false;
            int32_t got = stream.Read(buffer.data(), static_cast<int32_t>(buffer.size()));
            size_t expected = std::min(buffer.size(), model.size() - position);
            ASSERT_EQ(got, static_cast<int32_t>(expected));
            ASSERT_EQ(buffer.substr(0, got), model.substr(position, got));
            position += got;
            break;
        }
        case 3:
            if (random() % 8 == 0) {
                stream.Truncate();
                model.resize(position);
            }
            break;
        }
        ASSERT_EQ(stream.Position(), static_cast<int32_t>(position));
        ASSERT_EQ(stream.Size(), static_cast<int32_t>(model.size()));
        ASSERT_EQ(stream.Available(), static_cast<int32_t>(model.size() - position));
    }
    EXPECT_EQ(stream.ToBytes(), model);
}

TEST(MemStreamTest, ErrorsAndLenientReads) {
    TMemStream stream(std::string("hello"));
    char buffer[16];
    EXPECT_EQ(ErrorText([&] { stream.Read(buffer, 6); }), "Error reading from stream - TMemStream");
    stream.Seek(0);
    stream.SetStrict(false);
    EXPECT_EQ(stream.Read(buffer, 16), 5);
    EXPECT_EQ(stream.Read(buffer, 16), 0);
    EXPECT_TRUE(stream.EndOfStream());
    EXPECT_EQ(ErrorText([&] { stream.Seek(6); }), "Error moving stream pointer");
    EXPECT_EQ(ErrorText([&] { stream.Seek(-1); }), "Error moving stream pointer");
    // Position 5, the end, is a valid place, but 6 is not; both refused seeks have left the
    // position alone.
    EXPECT_EQ(stream.Position(), 5);
}

TEST(MemStreamTest, TruncateAndClearAllRelease) {
    TMemStream stream;
    std::string data = Pattern(20000);
    for (int i = 0; i < 20; ++i)
        stream.Write(data.data() + i * 1000, 1000);
    stream.Seek(5000);
    stream.Truncate();
    EXPECT_EQ(stream.Size(), 5000);
    // 20 writes of 1000 need five blocks of 4096; 5000 bytes need two, and the rest have to be
    // given back.
    EXPECT_EQ(stream.BlockCapacities().size(), 2u);
    EXPECT_EQ(stream.ToBytes(), data.substr(0, 5000));
    stream.Write("x", 1);
    EXPECT_EQ(stream.Size(), 5001);

    stream.ClearAll();
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_TRUE(stream.BlockCapacities().empty());
    stream.Write("abc", 3);
    stream.Seek(0);
    EXPECT_EQ(stream.ReadUInt8(), 'a');
}

TEST(MemBlockStreamTest, StaysInsideItsBlock) {
    char block[8] = {};
    TMemBlockStream stream(block, 8);
    EXPECT_EQ(stream.Write("abcdef", 6), 6);
    EXPECT_EQ(ErrorText([&] { stream.Write("ghij", 4); }), "Error writing to stream - TMemBlockStream");
    EXPECT_EQ(std::string(block, 8), std::string("abcdefgh", 8)); // the part that fitted is written
    stream.Seek(0);
    char buffer[16];
    EXPECT_EQ(ErrorText([&] { stream.Read(buffer, 9); }), "Error reading from stream - TMemBlockStream");
    EXPECT_EQ(ErrorText([&] { stream.Seek(9); }), "Error moving stream pointer");

    stream.SetStrict(false);
    stream.Seek(6);
    // Two bytes remain after position 6, so the lenient write stores X and Y and reports 2 where
    // the strict one raised an error.
    EXPECT_EQ(stream.Write("XYZ", 3), 2);
    stream.Seek(3);
    stream.Truncate();
    EXPECT_EQ(stream.Size(), 3);
    stream.Seek(0);
    EXPECT_EQ(stream.Read(buffer, 16), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST(MemBlockStreamTest, OwnedBlockTravelsWithTheStream) {
    auto block = std::make_unique<uint8_t[]>(4);
    // Moving the unique_ptr leaves the array where it is, so raw still points at it while the
    // stream owns it; it must not be used after the stream is gone.
    uint8_t* raw = block.get();
    TMemBlockStream stream(std::move(block), 4);
    EXPECT_TRUE(stream.OwnsBlock());
    stream.WriteInt32(0x01020304);
    EXPECT_EQ(raw[0], 4);
    EXPECT_EQ(raw[3], 1);
}

} // namespace
} // namespace markplate
