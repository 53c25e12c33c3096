/*
 * Pins down the byte format of numbers and strings, the copying between streams and the teardown
 * of stacked streams. Values are written to a memory stream, compared with literal bytes where the
 * layout matters, and read back in the same order, since the data carries no type marks.
 * Strictness decides what a short read does, and helpers that relax it for a moment have to
 * restore the caller's setting. Small stream classes defined here record how they are read,
 * finished and destroyed.
 */
#include "persistence/error_text.h"
#include "persistence/mem_block_stream.h"
#include "persistence/mem_stream.h"
#include "persistence/stream.h"
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace markplate {
namespace {

TEST(StreamValuesTest, AreLittleEndian) {
    TMemStream stream;
    stream.WriteUInt8(0xAB);
    stream.WriteInt16(-2);
    stream.WriteUInt16(0x1234);
    stream.WriteInt32(0x01020304);
    stream.WriteUInt32(0xFFFFFFFE);
    stream.WriteInt64(-3);
    stream.WriteFloat(1.5f);
    stream.WriteDouble(-0.25);
    stream.WriteBool(true);
    std::string bytes = stream.ToBytes();
    // The first five values take 1 + 2 + 2 + 4 + 4 = 13 bytes; the 64-bit number fills the next 8,
    // so the float starts at 21. 1.5f is 0x3FC00000, low byte first 00 00 C0 3F.
    EXPECT_EQ(bytes.substr(0, 13), std::string("\xAB\xFE\xFF\x34\x12\x04\x03\x02\x01\xFE\xFF\xFF\xFF", 13));
    EXPECT_EQ(bytes.substr(21, 4), std::string("\x00\x00\xC0\x3F", 4));

    stream.Seek(0);
    EXPECT_EQ(stream.ReadUInt8(), 0xAB);
    EXPECT_EQ(stream.ReadInt16(), -2);
    EXPECT_EQ(stream.ReadUInt16(), 0x1234);
    EXPECT_EQ(stream.ReadInt32(), 0x01020304);
    EXPECT_EQ(stream.ReadUInt32(), 0xFFFFFFFEu);
    EXPECT_EQ(stream.ReadInt64(), -3);
    EXPECT_EQ(stream.ReadFloat(), 1.5f);
    EXPECT_EQ(stream.ReadDouble(), -0.25);
    EXPECT_TRUE(stream.ReadBool());
    EXPECT_EQ(ErrorText([&] { stream.ReadInt32(); }), "Error reading from stream - TMemStream");
}

// The long form has a 4-byte length and the short form a 2-byte one. The length counts bytes, and
// FC and DF are stored as they are, without conversion.
TEST(StringEncodingTest, WritesLengthThenBytes) {
    struct Case {
        std::string Text;
        bool Short;
        std::string Bytes;
    } cases[] = {
        {"", false, std::string("\0\0\0\0", 4)},
        {"ab", false, std::string("\x02\0\0\0ab", 6)},
        {"", true, std::string("\0\0", 2)},
        {"Gr\xFC\xDF", true, std::string("\x04\0Gr\xFC\xDF", 6)},
    };
    for (const Case& c : cases) {
        TMemStream stream;
        if (c.Short)
            WriteShortString(c.Text, stream);
        else
            WriteLongString(c.Text, stream);
        EXPECT_EQ(stream.ToBytes(), c.Bytes);
        stream.Seek(0);
        std::string back = "junk";
        if (c.Short)
            ReadShortString(back, stream);
        else
            ReadLongString(back, stream);
        EXPECT_EQ(back, c.Text);
        EXPECT_TRUE(stream.EndOfStream());
    }
}

TEST(StringEncodingTest, ShortFormCutsAt65535) {
    std::string text(70000, 'q');
    // Index 65534 is the last byte that a 16-bit length of 65535 can cover; the marker would be
    // absent if one byte too many were cut.
    text[65534] = 'L';
    TMemStream stream;
    WriteShortString(text, stream);
    EXPECT_EQ(stream.Size(), 2 + 65535);
    stream.Seek(0);
    EXPECT_EQ(stream.ReadUInt16(), 65535);
    stream.Seek(0);
    std::string back;
    ReadShortString(back, stream);
    EXPECT_EQ(back, text.substr(0, 65535));
}

TEST(StringEncodingTest, MissingOrNegativeLengthsReadAsEmpty) {
    struct Case {
        std::string Bytes;
        bool Short;
    } cases[] = {
        {"", false},                                    // at the end of the stream
        {std::string("\x05\0", 2), false},              // fewer than 4 bytes of length
        {std::string("\xFF\xFF\xFF\xFFxyz", 7), false}, // negative length
        {"", true},
        {std::string("\x01", 1), true},
    };
    for (const Case& c : cases) {
        TMemStream stream(c.Bytes);
        std::string back = "junk";
        if (c.Short)
            ReadShortString(back, stream);
        else
            ReadLongString(back, stream);
        EXPECT_EQ(back, "");
        EXPECT_TRUE(stream.Strict); // strictness is given back after the lenient length read
    }
}

TEST(StringEncodingTest, TextCutShortFailsWhenStrictAndIsCutWhenLenient) {
    // A damaged length far beyond the data must not be trusted with an allocation of that size.
    std::string bytes = std::string("\xFF\xFF\xFF\x7F", 4) + "abc";
    // The length reads as 2147483647 with 3 bytes behind it: a strict stream raises an error, a
    // lenient one gives those 3 bytes.
    TMemStream strict(bytes);
    std::string text;
    EXPECT_EQ(ErrorText([&] { ReadLongString(text, strict); }), "Error reading from stream - TMemStream");

    TMemStream lenient(bytes);
    lenient.SetStrict(false);
    ReadLongString(text, lenient);
    EXPECT_EQ(text, "abc");
}

// A stream over a memory stream that counts how its caller used it.
class ProbeStream : public TFilterStream {
public:
    using TFilterStream::TFilterStream;
    int Reads = 0;
    int32_t LargestRead = 0;
    int32_t Read(void* Buffer, int32_t Count) override {
        ++Reads;
        LargestRead = std::max(LargestRead, Count);
        return TFilterStream::Read(Buffer, Count);
    }
};

TEST(StreamCopyTest, CopyFromTakesEverythingAndRestoresStrictness) {
    std::string data(10000, 'z');
    TMemStream source(data);
    source.Seek(1000);
    ProbeStream probe(&source);
    TMemStream target;
    // Copying starts at position 1000, so 9000 bytes remain, which is two chunks of 4096 and a
    // rest of 808. A strict source would refuse a read that comes up short, so strictness has to
    // be off for the copy and on again afterwards, in the probe and in the stream under it.
    target.CopyFrom(probe);
    EXPECT_EQ(target.ToBytes(), data.substr(1000));
    EXPECT_EQ(probe.LargestRead, 4096);
    EXPECT_TRUE(probe.Strict);
    EXPECT_TRUE(source.Strict);

    probe.SetStrict(false);
    // A source that was lenient before must stay so; the copy restores the old setting rather than
    // switching strictness on.
    target.CopyFrom(probe); // nothing left
    EXPECT_FALSE(probe.Strict);
}

TEST(StreamCopyTest, CopyToStopsAtTheCountOrTheEndAndCanSkip) {
    std::string data(9000, 'k');
    TMemStream source(data);
    TMemStream target;
    EXPECT_EQ(source.CopyTo(&target, 5000), 5000);
    EXPECT_EQ(target.Size(), 5000);
    // Without a target the bytes are read past: the position moves from 5000 to 6000, and target
    // ends with 5000 + 3000 = 8000 bytes.
    EXPECT_EQ(source.CopyTo(nullptr, 1000), 1000); // skipped
    EXPECT_EQ(source.Position(), 6000);
    source.SetStrict(false);
    EXPECT_EQ(source.CopyTo(&target, 100000), 3000);
    EXPECT_EQ(target.Size(), 8000);
}

// Records the order in which chain members are finished and destroyed.
class ChainMember : public TFilterStream {
public:
    ChainMember(TBaseStream* Source, std::vector<std::string>& Log, std::string Name, bool FailFinish)
        : TFilterStream(Source), log(Log), name(std::move(Name)), failFinish(FailFinish) {}
    ~ChainMember() override { log.push_back("free " + name); }
    void Finish() override {
        log.push_back("finish " + name);
        if (failFinish)
            throw EInOutError("finish failed " + name);
    }

private:
    // Shared by the members of one chain and written from their destructors, so the vector has to
    // outlive the chain.
    std::vector<std::string>& log;
    std::string name;
    bool failFinish;
};

class LoggedBottom : public TMemStream {
public:
    explicit LoggedBottom(std::vector<std::string>& Log) : log(Log) {}
    ~LoggedBottom() override { log.push_back("free bottom"); }
    void Finish() override { log.push_back("finish bottom"); }

private:
    std::vector<std::string>& log;
};

TEST(FreeChainTest, FreesEveryLevelTopDownAndRaisesTheFirstError) {
    std::vector<std::string> log;
    auto* bottom = new LoggedBottom(log);
    auto* middle = new ChainMember(bottom, log, "middle", false);
    auto* top = new ChainMember(middle, log, "top", false);
    // FreeChain deletes the objects, so the three pointers dangle until they are set again below.
    // A level is finished before it is freed, and an upper level before the one under it, which is
    // therefore still there if finishing passes data down.
    FreeChain(top);
    EXPECT_EQ(log, (std::vector<std::string>{"finish top", "free top", "finish middle", "free middle",
                                             "finish bottom", "free bottom"}));

    log.clear();
    bottom = new LoggedBottom(log);
    middle = new ChainMember(bottom, log, "middle", true);
    top = new ChainMember(middle, log, "top", false);
    EXPECT_EQ(ErrorText([&] { FreeChain(top); }), "finish failed middle");
    // After the failure the bottom is freed without being finished, and the error still reaches
    // the caller although the whole chain is gone.
    EXPECT_EQ(log, (std::vector<std::string>{"finish top", "free top", "finish middle", "free middle",
                                             "free bottom"}));
}

} // namespace
} // namespace markplate
