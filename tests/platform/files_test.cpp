#include "platform/errors.h"
#include "platform/files.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace markplate {
namespace {

std::string PathIn(const QTemporaryDir& dir, const char* name) {
    return dir.filePath(name).toStdString();
}

TEST(Files, WritesAndReadsAllBytes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string path = PathIn(dir, "data.bin");
    std::string bytes("\0\x01\xFF text \r\n", 11);
    WriteFileAtomically(path, bytes);
    EXPECT_EQ(ReadWholeFile(path), bytes);
    WriteFileAtomically(path, "shorter");
    EXPECT_EQ(ReadWholeFile(path), "shorter");
    WriteFileAtomically(path, "");
    EXPECT_EQ(ReadWholeFile(path), "");
    std::string big(3 * 65536 + 17, 'x');
    WriteFileAtomically(path, big);
    EXPECT_EQ(ReadWholeFile(path), big);
}

TEST(Files, FailuresNameTheFile) {
    QTemporaryDir dir;
    struct Case {
        std::string path;
        bool write;
    } cases[] = {{PathIn(dir, "missing/folder/file.zrd"), true},
                 {PathIn(dir, "missing.zrd"), false},
                 {dir.path().toStdString(), true}};
    for (const Case& c : cases) {
        try {
            if (c.write)
                WriteFileAtomically(c.path, "x");
            else
                ReadWholeFile(c.path);
            ADD_FAILURE() << "no error for " << c.path;
        } catch (const EInOutError& error) {
            EXPECT_NE(std::string(error.what()).find(c.path), std::string::npos) << error.what();
        }
    }
}

TEST(Files, FailedWriteLeavesTheOldFileIntact) {
    QTemporaryDir dir;
    std::string path = PathIn(dir, "keep.zrd");
    WriteFileAtomically(path, "old content");

    // Make the write itself fail part-way: a file size limit below the new content's size.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool raised = false;
    try {
        WriteFileAtomically(path, std::string(1 << 20, 'n'));
    } catch (const EInOutError&) {
        raised = true;
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_TRUE(raised);
    EXPECT_EQ(ReadWholeFile(path), "old content");
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

} // namespace
} // namespace markplate
