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
    EXPECT_EQ(LinkTargetUrl("http://example.org/caf\xE9", "").path(), QString::fromUtf8("/caf\u00E9"));
}

TEST(LinkTarget, DiagramTargetsNameTheirWindow) {
    EXPECT_TRUE(IsDiagramLink("plans/My Plan.ZRD"));
    EXPECT_FALSE(IsDiagramLink("plans/zrd.txt"));
    EXPECT_EQ(DiagramWindowCaption("plans/My Plan.zrd", "Markplate"), "My Plan - Markplate");
}

} // namespace
} // namespace markplate
