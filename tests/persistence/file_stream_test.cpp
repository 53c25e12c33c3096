/*
 * Exercises file-backed streams on real files in a temporary folder: the bytes that reach the
 * file, the texts of failures, conflicts between openers, buffered chains and saves that replace a
 * file as a whole. A test typically writes through one stream, lets its scope end so that the file
 * is released, and then reads the path back with plain iostreams or a new stream. Failures are
 * turned into text by ErrorText and mostly compared in full, which makes the wording part of the
 * contract. The cases depend on Linux behaviour such as /dev/full, FIFOs, symbolic links and the
 * system's error strings.
 */
#include "persistence/error_text.h"
#include "persistence/file_stream.h"
#include "persistence/stream_class.h"
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace markplate {
namespace {

std::string ReadAll(const std::string& Path) {
    std::ifstream file(Path, std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

void WriteAll(const std::string& Path, const std::string& Bytes) {
    std::ofstream(Path, std::ios::binary) << Bytes;
}

// googletest builds a new fixture for each test, so a test starts in an empty folder of its own;
// this is what lets some of them count directory entries.
class FileStreamTest : public ::testing::Test {
protected:
    std::string PathOf(const std::string& Name) const { return folder.path().toStdString() + "/" + Name; }
    QTemporaryDir folder;
};

TEST_F(FileStreamTest, ReadsWritesSeeksAndTruncates) {
    std::string path = PathOf("data.bin");
    {
        TFileStream file(path, FileRead | FileWrite | FileCreate);
        EXPECT_TRUE(file.CanRead && file.CanWrite);
        // 1234567 is 0x0012D687, stored low byte first as 87 D6 12 00; the string follows as a
        // 4-byte length and 4 characters, so the position becomes 4 + 4 + 4 = 12.
        file.WriteInt32(1234567);
        WriteLongString("text", file);
        EXPECT_EQ(file.Position(), 12);
        EXPECT_EQ(file.Size(), 12);
        file.Seek(4);
        std::string text;
        ReadLongString(text, file);
        EXPECT_EQ(text, "text");
        EXPECT_TRUE(file.EndOfStream());
        // Cuts inside the string's length field: the 4 bytes of the number and the first 2 of the
        // length stay.
        file.Seek(6);
        file.Truncate();
        EXPECT_EQ(file.Size(), 6);
        file.Flush();
    }
    // The explicit length 6 is needed because the literal contains zero bytes, at which the
    // constructor without a length would stop.
    EXPECT_EQ(ReadAll(path), std::string("\x87\xD6\x12\x00\x04\x00", 6));

    TFileStream reader(path, FileRead);
    EXPECT_FALSE(reader.CanWrite);
    char buffer[8];
    EXPECT_EQ(ErrorText([&] { reader.Read(buffer, 8); }), "Read less than expected");
    reader.Seek(0);
    reader.SetStrict(false);
    EXPECT_EQ(reader.Read(buffer, 8), 6);
    EXPECT_EQ(reader.Available(), 0);
}

TEST_F(FileStreamTest, CreateEmptiesAnExistingFile) {
    std::string path = PathOf("old.bin");
    WriteAll(path, "old contents");
    TFileStream file(path, FileWrite | FileCreate);
    EXPECT_EQ(file.Size(), 0);
}

TEST_F(FileStreamTest, ErrorsNameTheFileAndTheSystemReason) {
    std::string missing = PathOf("missing.bin");
    std::string folderPath = folder.path().toStdString();
    // The first case also names a missing file, yet expects the access message, so the flags have
    // to be checked before the path is opened. Linux lets a directory be opened for reading, so
    // the last case needs a check beyond a successful open.
    struct Case {
        std::string Path;
        uint32_t Flags;
        std::string Text;
    } cases[] = {
        {missing, FileShareRead, "Either read, write or full access must be specified in call to CreateFile"},
        {missing, FileRead, "Error opening \"" + missing + "\" - No such file or directory"},
        {PathOf("no/such/folder.bin"), FileWrite | FileCreate,
         "Error opening \"" + PathOf("no/such/folder.bin") + "\" - No such file or directory"},
        {folderPath, FileRead, "Error opening \"" + folderPath + "\" - Is a directory"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorText([&] { TFileStream file(c.Path, c.Flags); }), c.Text);

    std::string path = PathOf("read-only.bin");
    WriteAll(path, "abc");
    // Reader and writer on this file stay open together until the end of the test, so each has to
    // admit the other's access.
    const uint32_t shareAll = FileShareRead | FileShareWrite;
    TFileStream reader(path, FileRead | shareAll);
    EXPECT_EQ(ErrorText([&] { reader.Write("x", 1); }), "Error writing to stream - Bad file descriptor");
    EXPECT_EQ(ErrorText([&] { reader.Seek(-1); }), "Error moving file pointer - Invalid argument");
    EXPECT_EQ(ErrorText([&] { reader.Truncate(); }),
              "Error truncating file \"" + path + "\" - Invalid argument");

    TFileStream writer(path, FileWrite | shareAll);
    char buffer[4];
    EXPECT_EQ(ErrorText([&] { writer.Read(buffer, 1); }), "Error reading from stream - Bad file descriptor");

    // A device that is always full.
    TFileStream full("/dev/full", FileWrite | FileShareRead | FileShareWrite);
    EXPECT_EQ(ErrorText([&] { full.Write("x", 1); }), "Error writing to stream - No space left on device");
}

TEST_F(FileStreamTest, DeleteClosesAndRemovesTheFile) {
    std::string path = PathOf("doomed.bin");
    TFileStream file(path, FileWrite | FileCreate);
    file.Write("abc", 3);
    file.Delete();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(ErrorText([&] { file.Delete(); }),
              "Error deleting \"" + path + "\" - No such file or directory");
}

TEST_F(FileStreamTest, ShareFlagsKeepConflictingOpenersOut) {
    std::string path = PathOf("shared.bin");
    WriteAll(path, "x");
    const uint32_t writing = FileRead | FileWrite | FileShareRead;      // a writer that lets others read
    const uint32_t reading = FileRead | FileShareRead | FileShareWrite; // a reader that lets all in
    const uint32_t denyWrite = FileRead | FileShareRead;                // a reader that keeps writers out
    const uint32_t exclusive = FileRead | FileWrite;                    // nobody else
    // An opener that shares writing gets on with each holder tried here, even the one that shares
    // nothing; two readers that deny writing coexist as well. The other pairs clash, whichever of
    // the two came first, as the mirrored denyWrite and writing cases show.
    struct Case {
        uint32_t First, Second;
        bool SecondOpens;
    } cases[] = {
        {writing, writing, false},    {writing, reading, true},      {reading, writing, true},
        {denyWrite, denyWrite, true}, {denyWrite, writing, false},   {writing, denyWrite, false},
        {exclusive, reading, true},   {exclusive, denyWrite, false},
    };
    for (const Case& c : cases) {
        // Lives until the end of the iteration, so its hold is in force while the second opener
        // tries and is released before the next case.
        TFileStream first(path, c.First);
        std::string text = ErrorText([&] { TFileStream second(path, c.Second); });
        if (c.SecondOpens)
            EXPECT_EQ(text, "(no error)") << c.First << " then " << c.Second;
        else
            EXPECT_EQ(text, "Error opening \"" + path + "\" - Resource temporarily unavailable")
                << c.First << " then " << c.Second;
    }
    // A writer creating a file another writer holds leaves its contents alone.
    {
        TFileStream holder(path, writing);
        // The refusal has to come before the file is emptied; truncating while opening would
        // destroy the holder's data even though the open fails.
        EXPECT_THROW(TFileStream(path, writing | FileCreate), EInOutError);
    }
    EXPECT_EQ(ReadAll(path), "x");
}

TEST_F(FileStreamTest, BufferedFilesRoundTrip) {
    std::string path = PathOf("buffered.bin");
    std::string data(200000, '\0');
    // 253 has no common factor with the buffer size 65536, so neighbouring buffers start at
    // different values (0, then 65536 % 253 = 9) and swapped or repeated buffers would show in the
    // comparison.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i % 253);
    {
        auto chain = OpenBufferedFile(path, true);
        EXPECT_EQ(chain->WriteBufferCapacity(), 65536);
        EXPECT_EQ(chain->ReadBufferCapacity(), 0);
        // 200000 bytes fill the 65536-byte buffer three times and leave 3392 over, which must have
        // reached the file once the chain is freed.
        chain->Write(data.data(), static_cast<int32_t>(data.size()));
        FreeChain(std::move(chain));
    }
    EXPECT_EQ(ReadAll(path), data);

    auto chain = OpenBufferedFile(path, false);
    EXPECT_EQ(chain->ReadBufferCapacity(), 65536);
    EXPECT_EQ(chain->WriteBufferCapacity(), 0);
    std::string back(data.size(), '\0');
    EXPECT_EQ(chain->Read(back.data(), 1000), 1000);
    EXPECT_EQ(chain->Read(back.data() + 1000, static_cast<int32_t>(data.size()) - 1000),
              static_cast<int32_t>(data.size()) - 1000);
    EXPECT_EQ(back, data);
    EXPECT_EQ(ErrorText([&] { chain->ReadUInt8(); }), "Read less than expected");
}

TEST_F(FileStreamTest, AtomicSaveReplacesOnlyOnSuccess) {
    std::string path = PathOf("saved.bin");
    WriteAll(path, "previous");
    ::chmod(path.c_str(), 0640);
    // The old file had mode 0640 and the check below expects it again, so the save has to carry
    // the permissions over to the new contents.
    SaveFileAtomically(path, [](TBaseStream& stream) { stream.Write("new contents", 12); });
    EXPECT_EQ(ReadAll(path), "new contents");
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::owner_write |
                                                               std::filesystem::perms::group_read);

    // The callback fails after writing more than 65536 bytes, the size of a file buffer. Its own
    // error has to come through unchanged, and the target must still hold the earlier save.
    EXPECT_EQ(ErrorText([&] {
                  SaveFileAtomically(path, [](TBaseStream& stream) {
                      std::string big(100000, 'b');
                      stream.Write(big.data(), 100000);
                      throw EInOutError("writer failed");
                  });
              }),
              "writer failed");
    EXPECT_EQ(ReadAll(path), "new contents");
    // Nothing is left behind but the file itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path().toStdString()),
                            std::filesystem::directory_iterator()),
              1);

    std::string nowhere = PathOf("no/such/folder.bin");
    EXPECT_EQ(ErrorText([&] { SaveFileAtomically(nowhere, [](TBaseStream&) {}); }),
              "Error opening \"" + nowhere + "\" - No such file or directory");
}

TEST_F(FileStreamTest, AtomicSaveReplacesTheFileALinkNamesAndOnlyFiles) {
    const std::string path = PathOf("drawing.zrd"), link = PathOf("link.zrd"), fifo = PathOf("fifo");
    WriteAll(path, "old");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    // Saving through the link must update drawing.zrd and leave the link in place; renaming onto
    // the link itself would turn it into a regular file and leave the target with the old
    // contents.
    SaveFileAtomically(link, [](TBaseStream& stream) { stream.Write("new", 3); });
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadAll(path), "new");

    // Renaming over a FIFO would replace the node; the save is refused and nothing is written beside it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ErrorText([&] { SaveFileAtomically(fifo, [](TBaseStream& stream) { stream.Write("x", 1); }); }),
              "Error opening \"" + fifo + "\" - not a regular file");
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path().toStdString()),
                            std::filesystem::directory_iterator()),
              3);
}

// A saveable object holding a text.
class TNote : public TStreamClass {
public:
    std::string Text;
    bool FailHalfway = false;
    void SaveToStream(TBaseStream& Stream) const override {
        WriteLongString(Text, Stream);
        if (FailHalfway)
            throw EInOutError("cannot save");
        Stream.WriteInt32(42);
    }
    // Reads in the order SaveToStream writes. Text is already replaced when the closing number is
    // checked, so a failed load can leave the object changed.
    void LoadFromStream(TBaseStream& Stream) override {
        ReadLongString(Text, Stream);
        if (Stream.ReadInt32() != 42)
            throw EStreamError("bad note");
    }
};

TEST_F(FileStreamTest, SaveableObjectsGoThroughFiles) {
    std::string path = PathOf("note.bin");
    TNote note;
    note.Text = std::string(100000, 'n');
    note.SaveToFile(path);
    TNote loaded;
    loaded.LoadFromFile(path);
    EXPECT_EQ(loaded.Text, note.Text);

    note.Text = "changed";
    note.FailHalfway = true;
    EXPECT_THROW(note.SaveToFile(path), EInOutError);
    loaded.LoadFromFile(path);
    EXPECT_EQ(loaded.Text.size(), 100000u);

    // The length field says 16 but 3 characters follow, 7 bytes in all, so the strict read of the
    // text fails.
    WriteAll(path, std::string("\x10\0\0\0abc", 7)); // cut short
    EXPECT_EQ(ErrorText([&] { loaded.LoadFromFile(path); }), "Read less than expected");
    EXPECT_EQ(ErrorText([&] { loaded.LoadFromFile(PathOf("absent.bin")); }),
              "Error opening \"" + PathOf("absent.bin") + "\" - No such file or directory");
}

TEST_F(FileStreamTest, StreamOverAnOpenHandle) {
    int fds[2];
    // pipe puts the reading end in fds[0] and the writing end in fds[1]. Four bytes fit into the
    // pipe's buffer, so one thread can write first and read afterwards without blocking.
    ASSERT_EQ(::pipe(fds), 0);
    TFileStream writer(fds[1]);
    TFileStream reader(fds[0]);
    writer.Write("pipe", 4);
    writer.Flush(); // a pipe cannot be synchronised: nothing to do, no error
    char buffer[4];
    EXPECT_EQ(reader.Read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "pipe");
}

} // namespace
} // namespace markplate
