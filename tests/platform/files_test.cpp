/*
 * Exercises reading and writing whole files on a real file system: contents, error texts,
 * permissions, links, and what is left behind when a write fails. Each test works in its own
 * temporary directory, which is removed with its contents at the end of the scope. The file size
 * limit, the signal handler and the umask belong to the whole process, so a test that changes them
 * has to put them back for the tests that follow.
 */
#include "platform/errors.h"
#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace markplate {
namespace {

// Only joins the text and creates nothing, so the name may stand for a missing file or lead
// through folders that do not exist.
std::string PathIn(const QTemporaryDir& dir, const char* name) {
    return dir.filePath(name).toStdString();
}

TEST(Files, WritesAndReadsAllBytes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string path = PathIn(dir, "data.bin");
    // The explicit length of 11 keeps the leading zero byte. With 0xFF and both line-end
    // characters in the data, treating it as a C string or translating line ends would show.
    std::string bytes("\0\x01\xFF text \r\n", 11);
    WriteFileAtomically(path, bytes);
    EXPECT_EQ(ReadWholeFile(path), bytes);
    // Seven bytes over eleven: a tail left from the longer contents would show here.
    WriteFileAtomically(path, "shorter");
    EXPECT_EQ(ReadWholeFile(path), "shorter");
    WriteFileAtomically(path, "");
    EXPECT_EQ(ReadWholeFile(path), "");
    // 196,625 bytes, three times 64 KiB and 17 more, so that work done in blocks also has to
    // handle a partial last one.
    std::string big(3 * 65536 + 17, 'x');
    WriteFileAtomically(path, big);
    EXPECT_EQ(ReadWholeFile(path), big);
}

TEST(Files, FailuresNameTheFile) {
    QTemporaryDir dir;
    // A write into a missing folder, a read of a missing file and a write onto a directory; each
    // message must contain the path as the caller gave it.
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
            // Reached only when nothing was thrown. It records the failure without leaving the
            // test, so the remaining cases still run.
            ADD_FAILURE() << "no error for " << c.path;
        } catch (const EInOutError& error) {
            EXPECT_NE(std::string(error.what()).find(c.path), std::string::npos) << error.what();
        }
    }
}

// Makes every write fail once a file grows beyond Limit bytes, as a full disk does, until it is destroyed.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t Limit) {
        getrlimit(RLIMIT_FSIZE, &FSaved);
        // By default SIGXFSZ ends the process. Once it is ignored, a write beyond the limit fails
        // with EFBIG instead, which is the error the test looks for.
        FPreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = FSaved;
        // Only the soft limit is lowered; the hard limit stays, so the destructor can raise the
        // soft one again without privileges.
        limited.rlim_cur = Limit;
        FActive = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    // The limit goes back before the handler, so no write can meet the low limit while the signal
    // is deadly again.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &FSaved);
        std::signal(SIGXFSZ, FPreviousHandler);
    }
    // To be checked before relying on the limit: if it could not be set, the write under test
    // would simply succeed.
    bool Active() const { return FActive; }

private:
    struct rlimit FSaved;
    void (*FPreviousHandler)(int);
    bool FActive = false;
};

TEST(Files, FailedWriteLeavesTheOldFileIntact) {
    // Large writes fail in the middle; small ones only when the data reaches the file.
    for (size_t size : {size_t{1} << 20, size_t{5000}, size_t{200}}) {
        SCOPED_TRACE(size);
        QTemporaryDir dir;
        std::string path = PathIn(dir, "keep.zrd");
        WriteFileAtomically(path, "old content");
        // Stays empty when nothing is thrown, and the comparison after the block then fails.
        std::string message;
        {
            // All three sizes exceed 100 bytes. The old content is written before the limit starts
            // and read after the inner block has lifted it.
            FileSizeLimit limit(100);
            ASSERT_TRUE(limit.Active());
            try {
                WriteFileAtomically(path, std::string(size, 'n'));
            } catch (const EInOutError& error) {
                message = error.what();
            }
        }
        EXPECT_EQ(message, path + ": cannot write: " + std::strerror(EFBIG));
        EXPECT_EQ(ReadWholeFile(path), "old content");
        // No temporary file is left beside it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 1);
    }
}

TEST(Files, WritingKeepsPermissionsAndFollowsLinks) {
    QTemporaryDir dir;
    std::string path = PathIn(dir, "data.zrd"), link = PathIn(dir, "link.zrd");
    WriteFileAtomically(path, "one");
    // 0640 is neither the 0600 of a private temporary file nor the usual 0644 of a new one, so a
    // replacement that does not take over the old mode is noticed.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    WriteFileAtomically(link, "two");
    struct stat info;
    // lstat looks at the link itself and so tells a link that was kept from one replaced by a
    // regular file.
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask keeps the permission, set-id and sticky bits and drops the file type.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadWholeFile(path), "two");
}

// Another user of a shared folder plants links where new files would be made; the links point at a file
// only the user may read.
TEST(Files, PlantedLinksNeitherRedirectNorBlockNewFiles) {
    QTemporaryDir dir;
    const std::string victim = PathIn(dir, "private.key"), output = PathIn(dir, "out.png");
    WriteFileAtomically(victim, "secret");
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    // Links under the names a writer that counts its temporary files would try.
    for (int i = 0; i < 200; ++i) {
        // Each name carries this process's number and a counter from 0 to 199. A writer that
        // opened one of them would overwrite the secret through the link; one that gave up at a
        // taken name would not produce the output.
        const std::string planted =
            PathIn(dir, ".out.png.tmp-") + std::to_string(::getpid()) + "-" + std::to_string(i);
        ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
    }
    WriteFileAtomically(output, "picture");
    EXPECT_EQ(ReadWholeFile(output), "picture");

    // A new private file is never made through a link, dangling or not.
    const std::string planted = PathIn(dir, "planted.png"), dangling = PathIn(dir, "dangling.png");
    ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
    // The target does not exist. A plain creating open would follow the link and make the file
    // there, which the check for created-elsewhere would reveal.
    ASSERT_EQ(::symlink(PathIn(dir, "created-elsewhere").c_str(), dangling.c_str()), 0);
    for (const std::string& link : {planted, dangling})
        EXPECT_THROW(WriteNewPrivateFile(link, "picture"), EInOutError) << link;
    EXPECT_FALSE(QFile::exists(dir.filePath("created-elsewhere")));
    EXPECT_EQ(ReadWholeFile(victim), "secret");
    struct stat info;
    ASSERT_EQ(::stat(victim.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // Whatever the umask, the new file is the user's alone.
    const std::string fresh = PathIn(dir, "fresh.png");
    // A umask of 0 removes no bits, so the mode seen afterwards is the one the writer itself
    // chose; a file asked for with 0666 would show exactly that.
    const mode_t previousMask = ::umask(0);
    WriteNewPrivateFile(fresh, "picture");
    ::umask(previousMask);
    ASSERT_EQ(::lstat(fresh.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadWholeFile(fresh), "picture");
    // The function creates and does not replace: a second call on the same path has to throw and
    // leave the first content alone.
    EXPECT_THROW(WriteNewPrivateFile(fresh, "again"), EInOutError);
    EXPECT_EQ(ReadWholeFile(fresh), "picture");
}

TEST(Files, OnlyRegularFilesAreReadOrReplaced) {
    QTemporaryDir dir;
    const std::string fifo = PathIn(dir, "fifo"), big = PathIn(dir, "big.zrd");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    WriteFileAtomically(big, std::string(11, 'b'));
    const std::string folder = dir.path().toStdString();

    struct Case {
        std::string Path;
        size_t Limit;
        std::string Message;
    } reads[] = {
        {folder, kMaxWholeFileBytes, folder + ": is a directory"},
        // Neither waits for a writer or reads without end.
        {fifo, kMaxWholeFileBytes, fifo + ": not a regular file"},
        {"/dev/zero", kMaxWholeFileBytes, "/dev/zero: not a regular file"},
        {big, 10, big + ": larger than 10 bytes, the most that is read of one file"},
        {PathIn(dir, "none.zrd"), kMaxWholeFileBytes, PathIn(dir, "none.zrd") + ": " + std::strerror(ENOENT)},
    };
    for (const Case& c : reads) {
        try {
            ReadWholeFile(c.Path, c.Limit);
            ADD_FAILURE() << "read " << c.Path;
        } catch (const EInOutError& error) {
            EXPECT_EQ(error.what(), c.Message);
        }
    }
    // Eleven bytes are read under a limit of 11 and refused above under a limit of 10, so the
    // limit itself is still allowed.
    EXPECT_EQ(ReadWholeFile(big, 11), std::string(11, 'b'));

    // A FIFO or a directory is never replaced by a file.
    for (const std::string& target : {fifo, folder}) {
        EXPECT_THROW(WriteFileAtomically(target, "x"), EInOutError);
        struct stat info;
        // A rename over the FIFO would have left a regular file under its name.
        ASSERT_EQ(::lstat(target.c_str(), &info), 0);
        EXPECT_FALSE(S_ISREG(info.st_mode));
    }
}

} // namespace
} // namespace markplate
