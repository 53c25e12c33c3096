/*
 * Checks both directions between the streams here and Qt's I/O devices: adapters that let Qt read
 * and write a stream, and a filter that makes a Qt device usable as a stream. Many checks move one
 * side and look at the other, so position, size and contents have to agree on both. Most refused
 * calls raise an error, while seek on the seekable adapter reports failure by its result and
 * errorString.
 */
#include "persistence/error_text.h"
#include "persistence/mem_stream.h"
#include "persistence/toolkit_stream.h"
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryFile>

namespace markplate {
namespace {

TEST(ToolkitStreamTest, SequentialAdapterPassesBytesAndRefusesSeeking) {
    TMemStream stream(std::string("hello world"));
    TToolkitStream device(&stream);
    // Building the adapter makes the stream lenient, so that a read by Qt past the end comes back
    // short instead of raising an error.
    EXPECT_FALSE(stream.Strict);
    EXPECT_TRUE(device.isSequential());
    EXPECT_EQ(device.bytesAvailable(), 11);
    EXPECT_EQ(device.read(5), QByteArray("hello"));
    EXPECT_EQ(device.readAll(), QByteArray(" world"));
    EXPECT_EQ(device.read(5), QByteArray()); // the end is a short read, not an error
    EXPECT_EQ(device.write("!!", 2), 2);
    EXPECT_EQ(stream.ToBytes(), "hello world!!");
    EXPECT_EQ(ErrorText([&] { device.seek(0); }), "Seeking not supported");
}

TEST(ToolkitStreamTest, SeekableAdapterMovesFromEveryOrigin) {
    TMemStream stream(std::string("0123456789"));
    stream.Seek(2);
    TSeekableToolkitStream device(&stream);
    EXPECT_EQ(device.pos(), 2);
    EXPECT_EQ(device.size(), 10);
    struct Case {
        qint64 Offset;
        int Origin;
        qint64 Position;
    } cases[] = {{4, SeekFromBeginning, 4},
                 {3, SeekFromCurrent, 7},
                 {-2, SeekFromCurrent, 5},
                 {-1, SeekFromEnd, 9},
                 {0, SeekFromEnd, 10}};
    // The cases build on one another, so their order matters: 4, then 4 + 3 = 7, then 7 - 2 = 5.
    // From the end it is 10 - 1 = 9.
    for (const Case& c : cases) {
        EXPECT_EQ(device.SeekFrom(c.Offset, c.Origin), c.Position);
        EXPECT_EQ(stream.Position(), c.Position);
        EXPECT_EQ(device.pos(), c.Position);
    }
    EXPECT_EQ(ErrorText([&] { device.SeekFrom(0, 3); }), "Unknown seek origin");
    EXPECT_EQ(ErrorText([&] { device.SeekFrom(1, SeekFromEnd); }), "Error moving stream pointer");
    EXPECT_FALSE(device.seek(11));
    EXPECT_EQ(device.errorString(), QString("Error moving stream pointer"));
    EXPECT_TRUE(device.seek(3));
    EXPECT_EQ(device.read(2), QByteArray("34"));
}

TEST(ToolkitStreamTest, SettingTheSizeTruncatesOrExtendsAndKeepsThePosition) {
    TMemStream stream(std::string("0123456789"));
    TSeekableToolkitStream device(&stream);
    device.seek(3);
    device.SetSize(6);
    EXPECT_EQ(stream.ToBytes(), "012345");
    EXPECT_EQ(device.pos(), 3);
    device.seek(5);
    device.SetSize(4); // the position no longer lies inside: it stays at the new end
    EXPECT_EQ(device.pos(), 4);
    device.seek(1);
    // Growing from 4 to 7 fills the gap with zero bytes and leaves the position at 1.
    device.SetSize(7);
    EXPECT_EQ(stream.ToBytes(), std::string("0123\0\0\0", 7));
    EXPECT_EQ(device.pos(), 1);
}

// Qt's image codecs read and write through the adapters.
TEST(ToolkitStreamTest, QtImageFilesTravelThroughTheSystemsStreams) {
    QImage image(5, 3, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    // One odd pixel in the last corner reveals mirrored or shifted rows; PNG loses nothing, so the
    // images can be compared exactly.
    image.setPixel(4, 2, qRgb(1, 2, 3));
    TMemStream stream;
    {
        TSeekableToolkitStream device(&stream);
        QImageWriter writer(&device, "png");
        ASSERT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    }
    // A PNG file starts with the byte 0x89, so the letters begin at index 1.
    EXPECT_EQ(stream.ToBytes().substr(1, 3), "PNG");
    stream.Seek(0);
    TSeekableToolkitStream device(&stream);
    QImageReader reader(&device, "png");
    QImage back = reader.read();
    ASSERT_FALSE(back.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), image);
}

TEST(ToolkitFilterStreamTest, QtDevicesServeAsSeekableStreams) {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    TToolkitFilterStream stream(&buffer);
    stream.WriteInt32(7);
    WriteLongString("abc", stream);
    EXPECT_EQ(stream.Size(), 11);
    stream.Seek(4);
    std::string text;
    ReadLongString(text, stream);
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(stream.Available(), 0);
    EXPECT_EQ(ErrorText([&] { stream.ReadUInt8(); }), "Read less than expected");
    stream.Seek(2);
    stream.Truncate();
    // The number took 4 bytes and the text 4 + 3, 11 in all; cutting at 2 leaves the low half of
    // the number.
    EXPECT_EQ(buffer.data(), QByteArray("\x07\0", 2));
    EXPECT_EQ(ErrorText([&] { stream.Seek(-1); }), "Error moving stream pointer");

    // QIODevice itself has no call to change the size, so truncation is tried on a file as well as
    // on a buffer.
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    TToolkitFilterStream fileStream(&file);
    fileStream.Write("0123456789", 10);
    fileStream.Seek(4);
    fileStream.Truncate();
    EXPECT_EQ(file.size(), 4);
}

} // namespace
} // namespace markplate
