/*
 * Tests how a link target written in a drawing becomes a URL, whether it opens, asks or is
 * refused, and how it is shown. Targets and folders go in as byte strings in the program's code
 * page while Qt paths stay QString, so the tests convert between the two. Files are created in a
 * temporary directory, because the decision depends on what exists on disk and what it contains.
 */
#include "editor/link_target.h"
#include "platform/codepage.h"
#include "platform/errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace markplate {
namespace {

TEST(LinkTarget, ExistingFilesOpenAsOneLocalPathWhateverTheirNames) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Names in the program's code page: blanks, quotes, semicolons, an ampersand and a non-ASCII letter.
    for (std::string name : {"plain.txt", "with blank.txt", "\"quoted\" name.txt", "a;b;rm -rf x.txt",
                             "caf\xE9 & co.txt", "$(echo no).txt"}) {
        SCOPED_TRACE(name);
        const QString path = QDir(dir.path()).filePath(Cp1252ToQString(name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        const std::string folder = QStringToCp1252(dir.path());
        // Relative to the folder of the diagram, and absolute.
        for (const std::string& target : {name, folder + "/" + name}) {
            const QUrl url = LinkTargetUrl(target, folder);
            EXPECT_TRUE(url.isLocalFile());
            EXPECT_EQ(url.toLocalFile(), path);
        }
    }
}

TEST(LinkTarget, AddressesKeepTheirSchemeAndAnythingElseIsRefused) {
    struct Case {
        const char* Target;
        const char* Scheme; // null: refused
    };
    // A drive letter before a colon must not pass for a scheme, and a scheme with nothing after it
    // is no address.
    for (Case c :
         {Case{"https://example.org/a b;c?q=\"x\"", "https"}, Case{"mailto:someone@example.org", "mailto"},
          Case{"http://example.org/caf\xE9", "http"}, Case{"no such file.txt", nullptr},
          Case{"c:\\missing\\file.txt", nullptr}, Case{"", nullptr}, Case{"https:", nullptr}}) {
        SCOPED_TRACE(c.Target);
        if (c.Scheme == nullptr) {
            try {
                LinkTargetUrl(c.Target, "/nonexistent-folder");
                ADD_FAILURE() << "accepted";
            } catch (const Exception& error) {
                EXPECT_NE(std::string(error.what()).find(c.Target), std::string::npos);
            }
            continue;
        }
        const QUrl url = LinkTargetUrl(c.Target, "/nonexistent-folder");
        EXPECT_EQ(url.scheme(), c.Scheme);
        EXPECT_FALSE(url.isLocalFile());
    }
    // Byte E9 is an e with acute accent in code page 1252; the path must hold that character, not
    // the raw byte.
    EXPECT_EQ(LinkTargetUrl("http://example.org/caf\xE9", "").path(), QString::fromUtf8("/caf\u00E9"));
}

// Anyone can write a link into a drawing: web pages and diagram files open, programs never start, and
// everything else waits for the user's consent.
TEST(LinkTarget, OnlyWebPagesAndDiagramsOpenWithoutAskingAndProgramsNever) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto make = [&](const char* Name, const QByteArray& Content, bool Executable) {
        QFile file(dir.filePath(Name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Content);
        file.close();
        if (Executable)
            file.setPermissions(file.permissions() | QFile::ExeOwner);
    };
    make("notes.txt", "plain words", false);
    make("Plan.zrd", "\x03ZRd", false);
    make("run.sh", "echo hello", true);
    make("script", "#!/bin/sh\necho hello\n", false);
    make("evil.desktop", "[Desktop Entry]\nExec=sh -c 'echo hello'\n", false);
    make("launcher", "# looks harmless\n[Desktop Entry]\nExec=true\n", false);
    // The literal is split after \x7f because the E would otherwise be read as another hex digit.
    // The length of 7 counts 1 + 3 + 3 bytes.
    make("program",
         QByteArray("\x7f"
                    "ELF\x02\x01\x01",
                    7),
         false);
    // Same content and suffix as Plan.zrd; only the executable bit differs, and it turns the
    // expected decision from open to refuse.
    make("Plan2.zrd", "\x03ZRd", true);
    // The link's own name looks like a text file, but the decision must be made on the file it
    // points to.
    ASSERT_TRUE(QFile::link(dir.filePath("evil.desktop"), dir.filePath("innocent.txt")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    const std::string folder = QStringToCp1252(dir.path());

    struct Case {
        std::string Target;
        TLinkAction Action;
    };
    // A file URL gets the same decision as the plain path: notes.txt asks and /bin/sh is refused
    // in both forms. The upper-case HTTP target must count as a web page too.
    const Case cases[] = {
        {"https://example.org/report", TLinkAction::Open},
        {"HTTP://example.org/", TLinkAction::Open},
        {"Plan.zrd", TLinkAction::Open},
        {"javascript:alert(1)", TLinkAction::Ask},
        {"data:text/html,<script>alert(1)</script>", TLinkAction::Ask},
        {"smb://server/share/file.txt", TLinkAction::Ask},
        {"sftp://host/etc/passwd", TLinkAction::Ask},
        {"mailto:someone@example.org?attach=/home/me/.ssh/id_rsa", TLinkAction::Ask},
        {"notes.txt", TLinkAction::Ask},
        {"folder", TLinkAction::Ask},
        {"file://" + QStringToCp1252(dir.filePath("notes.txt")), TLinkAction::Ask},
        {"run.sh", TLinkAction::Refuse},
        {"script", TLinkAction::Refuse},
        {"evil.desktop", TLinkAction::Refuse},
        {"launcher", TLinkAction::Refuse},
        {"program", TLinkAction::Refuse},
        {"innocent.txt", TLinkAction::Refuse},
        {"Plan2.zrd", TLinkAction::Refuse},
        {"/bin/sh", TLinkAction::Refuse},
        {"file:///bin/sh", TLinkAction::Refuse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Target);
        EXPECT_EQ(static_cast<int>(DecideLink(c.Target, folder).Action), static_cast<int>(c.Action));
    }
}

TEST(LinkTarget, LongTargetsAreShortenedInTheMiddleAndControlsShowAsQuestionMarks) {
    EXPECT_EQ(ShownLinkTarget("https://example.org/a\nb\tc"), "https://example.org/a?b?c");
    // 20 + 300 + 13 = 333 characters, so the middle has to go to stay under 200, while the checks
    // below want both ends whole.
    const std::string longTarget = "https://example.org/" + std::string(300, 'x') + "/evil.desktop";
    const std::string shown = ShownLinkTarget(longTarget);
    EXPECT_LT(shown.size(), 200u);
    EXPECT_EQ(shown.substr(0, 20), "https://example.org/");
    EXPECT_EQ(shown.substr(shown.size() - 13), "/evil.desktop");
    EXPECT_NE(shown.find("..."), std::string::npos);
    try {
        LinkTargetUrl(std::string(5000, 'y'), "/nonexistent-folder");
        ADD_FAILURE() << "accepted";
    } catch (const Exception& error) {
        // The error must carry a shortened target: 5000 characters go in and fewer than 300 come
        // out.
        EXPECT_LT(std::string(error.what()).size(), 300u);
    }
}

TEST(LinkTarget, DiagramTargetsNameTheirWindow) {
    // The suffix is matched without regard to case, and zrd as the base name does not count.
    EXPECT_TRUE(IsDiagramLink("plans/My Plan.ZRD"));
    EXPECT_FALSE(IsDiagramLink("plans/zrd.txt"));
    EXPECT_EQ(DiagramWindowCaption("plans/My Plan.zrd", "Markplate"), "My Plan - Markplate");
}

} // namespace
} // namespace markplate
