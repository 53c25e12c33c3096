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

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A diagram of one empty page whose title makes the file a few hundred bytes long.
std::string SmallDiagramJson() {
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
    const std::string built = ReadFile(Path("out.zrd"));
    ASSERT_GT(built.size(), 200u);
    WriteFile(Path("out.zrd"), "old file");

    // Below the size of the new file and far below any write buffer.
    RunSetup limited;
    limited.fileSizeLimit = 100;
    CommandResult result = RunMarkplate({"build", Path("in.json"), "-o", Path("out.zrd")}, limited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "markplate: " + Path("out.zrd") + ": cannot write: " + std::strerror(EFBIG) + "\n");
    EXPECT_EQ(ReadFile(Path("out.zrd")), "old file");
    EXPECT_EQ(FileCount(), 2u) << "nothing is left beside the file";

    limited.fileSizeLimit = built.size();
    EXPECT_EQ(RunMarkplate({"build", Path("in.json"), "-o", Path("out.zrd")}, limited).status, 0);
    EXPECT_EQ(ReadFile(Path("out.zrd")), built);
}

TEST_F(WriteSafety, StandardOutputThatCannotBeWrittenFails) {
    WriteFile(Path("in.json"), SmallDiagramJson());
    ASSERT_EQ(RunMarkplate({"build", Path("in.json"), "-o", Path("a.zrd")}).status, 0);
    RunSetup full;
    full.outputFile = "/dev/full";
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
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(Path("folder"));
    WriteFile(Path("in.json"), SmallDiagramJson());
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
    ASSERT_EQ(::lstat(Path("fifo").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO was not replaced";
}

// A diagram whose one bitmap of Side x Side pixels compresses to little: all its pixels are black.
std::string DiagramWithBlackBitmap(int32_t Side) {
    std::string record;
    auto put = [&](auto value) { record.append(reinterpret_cast<const char*>(&value), sizeof value); };
    put(uint16_t{0});                                         // font name
    put(int32_t{0}), put(int32_t{0}), put(uint8_t{1});        // size, style, charset
    put(uint8_t{0}), put(uint8_t{0});                         // shadows, line break
    put(uint16_t{1}), put(int32_t{1000}), put(int32_t{1000}); // one page
    put(uint16_t{0}), put(uint16_t{1}), put(int32_t{-1});     // title, one layer
    put(uint16_t{1}), put(uint8_t{6}), put(uint16_t{0});      // one bitmap, no name
    put(int32_t{0}), put(int32_t{0}), put(int32_t{9}), put(int32_t{9}), put(uint8_t{0});
    put(uint16_t{0}), put(uint8_t{0}), put(uint8_t{0}); // link points, halftone, mask
    put(Side), put(Side), put(uint8_t{24});
    std::string tail;
    std::swap(tail, record);
    put(uint8_t{255}), put(int32_t{-1}), put(uint16_t{0}); // alpha, empty stencil
    std::swap(tail, record);

    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string file("\x03ZRd\x1A\x00", 6), out(1 << 16, '\0');
    const std::string zeros(1 << 20, '\0');
    auto feed = [&](const std::string& bytes, size_t count, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        z.avail_in = static_cast<uInt>(count);
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            file.append(out.data(), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    };
    feed(record, record.size(), Z_NO_FLUSH);
    for (uint64_t left = uint64_t(Side) * uint64_t(Side) * 3; left > 0;) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(left, zeros.size()));
        feed(zeros, count, Z_NO_FLUSH);
        left -= count;
    }
    feed(tail, tail.size(), Z_FINISH);
    deflateEnd(&z);
    return file;
}

TEST_F(WriteSafety, RunningOutOfMemorySaysSoAndNamesTheFile) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
    // 108 MB of pixels, 144 MB as base64: more than the program may take.
    WriteFile(Path("big.zrd"), DiagramWithBlackBitmap(6000));
    RunSetup limited;
    limited.memoryLimit = uint64_t{300} << 20;
    CommandResult result = RunMarkplate({"dump", Path("big.zrd")}, limited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "markplate: " + Path("big.zrd") + ": out of memory while reading it\n");
}

TEST_F(WriteSafety, OptionsAreGivenOnce) {
    WriteFile(Path("in.json"), SmallDiagramJson());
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
    EXPECT_EQ(RunMarkplate({"build", "--output=" + Path("c.zrd"), "--", Path("in.json")}).status, 0);
}

} // namespace
} // namespace markplate::testing
