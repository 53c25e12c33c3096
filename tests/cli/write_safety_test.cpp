// Output that cannot be written fails the command with the system's reason and leaves old files alone;
// inputs that are not regular files, or too large to hold, are refused without waiting or exhausting memory.
#include "cli_test.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sys/stat.h>

namespace markplate::testing {
namespace {

// Reads raw bytes. A path that cannot be opened gives an empty string, because the iterator of a
// failed stream is already at its end.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before a
// command is started on it.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A diagram of one empty page whose title makes the file a few hundred bytes long.
std::string SmallDiagramJson() {
    // The fixed seed gives the same title on each run. Random letters hold about 4.7 bits each, so
    // 600 of them stay near 350 bytes even when compressed, which keeps the built file above the
    // 200 bytes that the size limit test asserts.
    std::minstd_rand random(7);
    std::string title;
    for (int i = 0; i < 600; ++i)
        title += static_cast<char>('a' + random() % 26);
    return R"({"kind": "diagram", "FFontName": "", "FFontSize": 0, "FFontStyle": 0, "FFontCharset": 1,
               "FObjectShadows": false, "FAutoLineBreak": false,
               "pages": [{"FWidth": 100, "FHeight": 100, "FTitle": ")" +
           title + R"(", "layers": []}],
               "FStencil": {"FLayerValue": 0, "objects": []}})";
}

class WriteSafety : public ::testing::Test {
protected:
    std::string Path(const char* name) { return FDir.filePath(name).toStdString(); }
    // Counts the direct entries of the folder, hidden ones included, so a temporary file left
    // beside the output shows up.
    size_t FileCount() {
        return static_cast<size_t>(
            std::distance(std::filesystem::directory_iterator(FDir.path().toStdString()),
                          std::filesystem::directory_iterator()));
    }
    QTemporaryDir FDir;
};

TEST_F(WriteSafety, BuildBeyondAFileSizeLimitKeepsTheOldFile) {
    WriteFile(Path("in.json"), SmallDiagramJson());
    ASSERT_EQ(RunMarkplate({"build", Path("in.json"), "-o", Path("out.zrd")}).status, 0);
    // The unlimited build supplies the reference bytes and size. Its output is then overwritten
    // with a short text, so that the failing build has something to preserve.
    const std::string built = ReadFile(Path("out.zrd"));
    ASSERT_GT(built.size(), 200u);
    WriteFile(Path("out.zrd"), "old file");

    // Below the size of the new file and far below any write buffer.
    RunSetup limited;
    // With buffered output so small a limit can first show when the buffer is flushed, so an error
    // at that point has to be noticed too.
    limited.fileSizeLimit = 100;
    CommandResult result = RunMarkplate({"build", Path("in.json"), "-o", Path("out.zrd")}, limited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "markplate: " + Path("out.zrd") + ": cannot write: " + std::strerror(EFBIG) + "\n");
    EXPECT_EQ(ReadFile(Path("out.zrd")), "old file");
    // The two are in.json and out.zrd; a leftover partial file would make three.
    EXPECT_EQ(FileCount(), 2u) << "nothing is left beside the file";

    // The boundary case: a limit equal to the size lets the last byte through, and the result has
    // to match the first build byte for byte.
    limited.fileSizeLimit = built.size();
    EXPECT_EQ(RunMarkplate({"build", Path("in.json"), "-o", Path("out.zrd")}, limited).status, 0);
    EXPECT_EQ(ReadFile(Path("out.zrd")), built);
}

TEST_F(WriteSafety, StandardOutputThatCannotBeWrittenFails) {
    WriteFile(Path("in.json"), SmallDiagramJson());
    ASSERT_EQ(RunMarkplate({"build", Path("in.json"), "-o", Path("a.zrd")}).status, 0);
    RunSetup full;
    // On Linux this device opens normally and refuses writes with ENOSPC, so the failure appears
    // at a write or flush and not at the open.
    full.outputFile = "/dev/full";
    // The first element names its type because nested braces alone give the loop nothing to deduce
    // from. Results as short as that of eval fit in a buffer, so their failure can stay hidden
    // until the final flush.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"dump", Path("a.zrd")}, {"eval", "1+1", "2"}, {"--help"}, {"--version"}}) {
        SCOPED_TRACE(arguments[0]);
        CommandResult result = RunMarkplate(arguments, full);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err,
                  std::string("markplate: cannot write to standard output: ") + std::strerror(ENOSPC) + "\n");
    }
}

TEST_F(WriteSafety, OnlyRegularFilesAreReadAndReplaced) {
    // Opening a FIFO for reading normally blocks until a writer comes, and this one has none, so a
    // command that simply opened it would hang the test.
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(Path("folder"));
    WriteFile(Path("in.json"), SmallDiagramJson());
    // The first five cases refuse an input; the last two have a good input and refuse the output
    // path.
    struct Case {
        std::vector<std::string> Arguments;
        std::string Error;
    } cases[] = {
        {{"dump", Path("folder")}, Path("folder") + ": is a directory"},
        {{"dump", Path("fifo")}, Path("fifo") + ": not a regular file"},
        {{"dump", "/dev/zero"}, "/dev/zero: not a regular file"},
        {{"build", "/dev/zero", "-o", Path("x.zrd")}, "/dev/zero: not a regular file"},
        {{"build", Path("fifo"), "-o", Path("x.zrd")}, Path("fifo") + ": not a regular file"},
        {{"build", Path("in.json"), "-o", Path("folder")}, Path("folder") + ": is a directory"},
        {{"build", Path("in.json"), "-o", Path("fifo")}, Path("fifo") + ": not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments[1]);
        CommandResult result = RunMarkplate(c.Arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(result.err.starts_with("markplate: " + c.Error)) << result.err;
    }
    struct stat info;
    // Writing a new file and renaming it over the path would turn the FIFO into a regular file
    // without any error, so the entry itself is examined.
    ASSERT_EQ(::lstat(Path("fifo").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO was not replaced";
}

// A diagram file of the current version whose record is given piece by piece, so that a record of
// hundreds of megabytes need not be held at once.
class DiagramFileWriter {
public:
    // The length 6 is given because the header ends in a zero byte, which a plain C string would
    // lose. The header stays uncompressed in front of the deflated record.
    DiagramFileWriter() : FFile("\x03ZRd\x1A\x00", 6), FOut(1 << 16, '\0') {
        // Negative window bits make zlib write a raw deflate stream, without its own header and
        // checksum. FStream must be zeroed beforehand, since zlib reads its allocator fields here.
        deflateInit2(&FStream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    }
    ~DiagramFileWriter() { deflateEnd(&FStream); }
    // Appends the value's bytes in the machine's own order. The width of T decides the layout, so
    // callers spell out types such as uint16_t{0}; a plain 0 would write an int.
    template <class T> void Put(T value) {
        Add(std::string(reinterpret_cast<const char*>(&value), sizeof value));
    }
    void Add(const std::string& bytes) { Feed(bytes, Z_NO_FLUSH); }
    // Call it once, after the last field: deflate may hold data back until Z_FINISH, so FFile is
    // incomplete before that.
    std::string Finish() {
        Feed({}, Z_FINISH);
        return FFile;
    }

private:
    void Feed(const std::string& bytes, int flush) {
        FStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        FStream.avail_in = static_cast<uInt>(bytes.size());
        // A completely filled buffer may mean that more output is waiting. For 150,000 bytes of
        // output the 65,536-byte buffer fills twice, and the third round leaves space and ends the
        // loop.
        do {
            FStream.next_out = reinterpret_cast<Bytef*>(FOut.data());
            FStream.avail_out = static_cast<uInt>(FOut.size());
            deflate(&FStream, flush);
            FFile.append(FOut.data(), FOut.size() - FStream.avail_out);
        } while (FStream.avail_out == 0);
    }
    z_stream FStream{};
    std::string FFile, FOut;
};

// The container fields before the page count: no font name, size, style, charset, no shadows or breaks.
void PutContainerFields(DiagramFileWriter& file) {
    file.Put(uint16_t{0}), file.Put(int32_t{0}), file.Put(int32_t{0}), file.Put(uint8_t{1});
    file.Put(uint8_t{0}), file.Put(uint8_t{0});
}

// One page with one bitmap of Side x Side black pixels, which compress to little.
std::string DiagramWithBlackBitmap(int32_t side) {
    DiagramFileWriter file;
    PutContainerFields(file);
    file.Put(uint16_t{1}), file.Put(int32_t{1000}), file.Put(int32_t{1000}); // one page
    file.Put(uint16_t{0}), file.Put(uint16_t{1}), file.Put(int32_t{-1});     // title, one layer
    file.Put(uint16_t{1}), file.Put(uint8_t{6}), file.Put(uint16_t{0});      // one bitmap, no name
    file.Put(int32_t{0}), file.Put(int32_t{0}), file.Put(int32_t{9}), file.Put(int32_t{9});
    file.Put(uint8_t{0}), file.Put(uint16_t{0}), file.Put(uint8_t{0}), file.Put(uint8_t{0}); // no mask
    file.Put(side), file.Put(side), file.Put(uint8_t{24});
    const std::string zeros(1 << 20, '\0');
    // The product is taken in 64 bits, as a side of 30000 would overflow 32. A side of 6000 gives
    // 108,000,000 bytes: 102 full blocks of 1 MiB and a last one of 1,045,248.
    for (uint64_t left = uint64_t(side) * uint64_t(side) * 3; left > 0;) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(left, zeros.size()));
        file.Add(zeros.substr(0, count));
        left -= count;
    }
    file.Put(uint8_t{255}), file.Put(int32_t{-1}), file.Put(uint16_t{0}); // alpha, empty stencil
    return file.Finish();
}

// Pages full of empty layers: a file of a few kilobytes that stands for millions of JSON values.
std::string DiagramOfEmptyLayers(uint16_t pages) {
    DiagramFileWriter file;
    PutContainerFields(file);
    file.Put(pages);
    std::string layers;
    // 65535 is the largest count a 16-bit field can hold. The length 6 is needed because the bytes
    // contain zeros.
    for (int i = 0; i < 65535; ++i)
        layers.append("\xFF\xFF\xFF\xFF\x00\x00", 6); // value -1, no objects
    for (int page = 0; page < pages; ++page) {
        file.Put(int32_t{1000}), file.Put(int32_t{1000}), file.Put(uint16_t{0}), file.Put(uint16_t{65535});
        file.Add(layers);
    }
    file.Put(int32_t{-1}), file.Put(uint16_t{0});
    return file.Finish();
}

TEST_F(WriteSafety, JsonFormsLargerThanAnyDrawingAreRefused) {
    // 20 pages of 65,535 layers make 1,310,700 layers, each worth several JSON values, which
    // passes the bound. The two pages used at the end make 131,070.
    WriteFile(Path("layers.zrd"), DiagramOfEmptyLayers(20));
    std::string values = R"({"kind": "palette", "FSheetWidth": 0, "FSheetHeight": 0, "objects": [], "x": [)";
    // 8 << 20 is 8,388,608 zeros, and the one added after the loop takes the array alone past the
    // bound.
    for (int i = 0; i < (8 << 20); ++i)
        values += "0,";
    values += "0]}";
    WriteFile(Path("values.json"), values);
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"dump", Path("layers.zrd")},
                                                      {"build", Path("values.json"), "-o", Path("x.zrd")}}) {
        CommandResult result = RunMarkplate(arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err,
                  "markplate: " + arguments[1] +
                      ": the JSON form would hold more than 8388608 values, more than any drawing needs\n");
    }
    // Well within the bound, the same kind of file dumps.
    WriteFile(Path("fewer.zrd"), DiagramOfEmptyLayers(2));
    EXPECT_EQ(RunMarkplate({"dump", Path("fewer.zrd")}).status, 0);
}

TEST_F(WriteSafety, RunningOutOfMemorySaysSoAndNamesTheFile) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
    // 108 MB of pixels, 144 MB as base64: more than the program may take.
    WriteFile(Path("big.zrd"), DiagramWithBlackBitmap(6000));
    RunSetup limited;
    // 314,572,800 bytes. The pixels and their base64 text together come to 252,000,000, which
    // leaves about 62 MB for the program and any further copy.
    limited.memoryLimit = uint64_t{300} << 20;
    CommandResult result = RunMarkplate({"dump", Path("big.zrd")}, limited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "markplate: " + Path("big.zrd") + ": out of memory while reading it\n");
}

TEST_F(WriteSafety, OptionsAreGivenOnce) {
    WriteFile(Path("in.json"), SmallDiagramJson());
    // In the first case -o and --output count as the same option, and the message names the
    // spelling that came second.
    struct Case {
        std::vector<std::string> Arguments;
        std::string Error;
    } cases[] = {
        {{"build", Path("in.json"), "-o", Path("a.zrd"), "--output", Path("b.zrd")},
         "build: the option --output is given more than once"},
        {{"build", Path("in.json"), "-o"}, "build: the option -o needs a value"},
        {{"build", Path("in.json"), "-x", "-o", Path("a.zrd")}, "build: unknown option '-x'"},
        {{"dump", "--frob", Path("in.json")}, "dump: unknown option '--frob'"},
    };
    for (const Case& c : cases) {
        CommandResult result = RunMarkplate(c.Arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(result.err.starts_with("markplate: " + c.Error)) << result.err;
    }
    EXPECT_FALSE(std::filesystem::exists(Path("a.zrd")));
    EXPECT_FALSE(std::filesystem::exists(Path("b.zrd")));
    // The accepted spellings: a value joined with an equals sign, and a double dash after which
    // the next argument is an operand.
    EXPECT_EQ(RunMarkplate({"build", "--output=" + Path("c.zrd"), "--", Path("in.json")}).status, 0);
}

} // namespace
} // namespace markplate::testing
