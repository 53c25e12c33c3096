/*
 * Tests a stream that puts a read buffer, a write buffer or both in front of another stream. Reads
 * are served from blocks fetched ahead, and writes are held back until the buffer overflows, Flush
 * or Finish is called, or the stream is destroyed. While it lives, the buffered stream switches
 * the source to lenient mode and applies its own strictness to the caller. The wrapped stream must
 * therefore outlive it, and the tests use inner scopes to check the state after destruction.
 */
#include "persistence/buffered_stream.h"
#include "persistence/error_text.h"
#include "persistence/mem_block_stream.h"
#include "persistence/mem_stream.h"
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace markplate {
namespace {

std::string Pattern(size_t Size) {
    std::string bytes(Size, '\0');
    // The term i * 131 alone would repeat every 256 bytes. Adding i / 977 shifts the pattern by
    // one every 977 bytes, so blocks that are lost, doubled or swapped show up in the comparison.
    for (size_t i = 0; i < Size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
    return bytes;
}

// A size of -1 selects 65536, 0 means no buffer in that direction, and 2 is accepted while 1 and
// -2 are refused. The refusal comes from the constructor, so no stream exists afterwards.
TEST(BufferedStreamTest, BufferSizes) {
    TMemStream source;
    struct Case {
        int32_t Read, Write;
        int32_t ReadCapacity, WriteCapacity;
        const char* Error;
    } cases[] = {
        {-1, -1, 65536, 65536, nullptr},
        {0, 0, 0, 0, nullptr},
        {2, 100, 2, 100, nullptr},
        {1, 0, 0, 0, "Invalid buffer size"},
        {0, -2, 0, 0, "Invalid buffer size"},
    };
    for (const Case& c : cases) {
        if (c.Error) {
            try {
                TBufferedStream stream(c.Read, c.Write, &source);
                ADD_FAILURE() << c.Read << " " << c.Write;
            } catch (const EStreamCreate& error) {
                EXPECT_EQ(error.Message(), c.Error);
            }
            continue;
        }
        TBufferedStream stream(c.Read, c.Write, &source);
        EXPECT_EQ(stream.ReadBufferCapacity(), c.ReadCapacity);
        EXPECT_EQ(stream.WriteBufferCapacity(), c.WriteCapacity);
    }

    // No buffer in a direction the source does not support.
    std::string block(16, '\0');
    TMemBlockStream readOnly(block.data(), 16);
    // Has to be set before wrapping, because the constructor reads it to decide on the write
    // buffer. The -1 would otherwise yield 65536.
    readOnly.CanWrite = false;
    TBufferedStream stream(-1, -1, &readOnly);
    EXPECT_EQ(stream.WriteBufferCapacity(), 0);
    EXPECT_FALSE(stream.CanWrite);
}

TEST(BufferedStreamTest, ReadingPastTheSourceEndIsStrictOrCounted) {
    // The data is 5 bytes shorter than the request and longer than one buffer of 65536, so the
    // shortage appears only after a refill.
    std::string data = Pattern(99995);
    for (bool strict : {true, false}) {
        TMemStream source(data);
        std::string buffer(100000, '\0');
        {
            TBufferedStream stream(-1, 0, &source);
            EXPECT_FALSE(source.Strict); // taken over while buffering
            if (strict) {
                EXPECT_EQ(ErrorText([&] { stream.Read(buffer.data(), 100000); }), "Read less than expected");
            } else {
                // Changes only the buffered stream. The source gets back its earlier setting on
                // destruction, not this one, so it is strict again in both rounds.
                stream.SetStrict(false);
                EXPECT_EQ(stream.Read(buffer.data(), 100000), 99995);
                EXPECT_EQ(buffer.substr(0, 99995), data);
                EXPECT_FALSE(source.Strict);
            }
        }
        EXPECT_TRUE(source.Strict); // given back on destruction
    }
}

TEST(BufferedStreamTest, ReadsInAnyPiecesDeliverTheSourceBytes) {
    std::string data = Pattern(300000);
    std::mt19937 random(3);
    // Pieces run from 1 to 9000 bytes, so small buffers are refilled many times within one read
    // while the largest serves several reads from one fill.
    for (int32_t bufferSize : {2, 7, 4096, 65536}) {
        TMemStream source(data);
        TBufferedStream stream(bufferSize, 0, &source);
        std::string back;
        while (back.size() < data.size()) {
            int32_t piece =
                std::min<int32_t>(1 + random() % 9000, static_cast<int32_t>(data.size() - back.size()));
            std::string buffer(piece, '\0');
            ASSERT_EQ(stream.Read(buffer.data(), piece), piece);
            back += buffer;
            // Available has to count the bytes already buffered as well as those still in the
            // source, and the end is reported only when both are used up.
            ASSERT_EQ(stream.Available(), static_cast<int32_t>(data.size() - back.size()));
            ASSERT_EQ(stream.EndOfStream(), back.size() == data.size());
        }
        EXPECT_EQ(back, data) << bufferSize;
        EXPECT_TRUE(stream.EndOfStream());
    }
}

TEST(BufferedStreamTest, WritesInAnyPiecesReachTheSourceInOrder) {
    std::string data = Pattern(300000);
    std::mt19937 random(5);
    // Pieces run from 0 to 8999 bytes, so an empty write can occur and must return 0 without
    // disturbing the order.
    for (int32_t bufferSize : {2, 100, 65536}) {
        TMemStream target;
        {
            TBufferedStream stream(0, bufferSize, &target);
            size_t written = 0;
            while (written < data.size()) {
                int32_t piece =
                    std::min<int32_t>(random() % 9000, static_cast<int32_t>(data.size() - written));
                ASSERT_EQ(stream.Write(data.data() + written, piece), piece);
                written += piece;
            }
            // What is missing in the target is still in the buffer, so it can never exceed the
            // buffer size.
            EXPECT_LE(data.size() - target.Size(), static_cast<size_t>(bufferSize));
            stream.Flush();
            EXPECT_EQ(target.Size(), static_cast<int32_t>(data.size()));
            stream.Write("tail", 4);
        }
        EXPECT_EQ(target.ToBytes(), data + "tail") << bufferSize; // written out on destruction
    }
}

TEST(BufferedStreamTest, ShortWritesOfALenientSourceAreReported) {
    std::string block(10, '\0');
    TMemBlockStream source(block.data(), 10);
    // A strict source would raise an error on a short write; a lenient one returns a smaller
    // count, which the buffered stream has to pass on. In the last write below, 4 of the 10 bytes
    // fill the buffer and 6 are unhandled, hence -8 - 6 = -14.
    source.SetStrict(false);
    TBufferedStream stream(0, 8, &source);
    EXPECT_EQ(stream.Write("abcdef", 6), 6);
    // The buffer of 8 overflows; the source takes all 8; 4 bytes stay buffered.
    EXPECT_EQ(stream.Write("ghijkl", 6), 6);
    // The next overflow finds only 2 bytes of room: -(buffer size) - (bytes not yet handled).
    EXPECT_EQ(stream.Write("mnopqrstuv", 10), -8 - 6);

    // Five bytes fit into the buffer of 8, so the write itself succeeds although the source has
    // room for only 3. The shortage comes to light when Finish empties the buffer.
    TMemBlockStream small(block.data(), 3);
    small.SetStrict(false);
    TBufferedStream flushing(0, 8, &small);
    flushing.Write("12345", 5);
    EXPECT_EQ(ErrorText([&] { flushing.Finish(); }), "Wrote less than expected");
}

} // namespace
} // namespace markplate
