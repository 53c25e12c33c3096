/*
 * Checks how exceptions turn into boxes for the user, how a damaged settings file is announced,
 * and how a window's placement is stored and restored. The fixture puts a scripted dialog provider
 * behind a UiSession, so the boxes go to the script and not to the screen. A test queues its
 * answers first, then raises an error, then reads what the script recorded. Termination is
 * replaced by a counter, which lets a test choose it and carry on. The placement test needs none
 * of this and works on real widgets with a settings file in a temporary folder.
 */
#include "dialogs/error_handler.h"
#include "dialogs/ui_session.h"
#include "dialogs/window_placement.h"
#include "modal_helper.h"
#include "raster/parallel_for.h"
#include "scripted_dialog_provider.h"

#include <QClipboard>
#include <QMessageBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace markplate::testing {
namespace {

class ErrorHandlerTest : public ::testing::Test {
protected:
    ErrorHandlerTest() {
        auto scripted = std::make_unique<ScriptedDialogProvider>();
        // The pointer is taken before ownership moves into the session, and stays usable as long
        // as FScope holds the provider.
        Script = scripted.get();
        FScope = std::make_unique<UiSession>(std::move(scripted));
        FPreviousTerminate = SetTerminateHandler([this] { ++Terminations; });
    }
    // The installed handler captures this fixture, so the previous one must be back before the
    // fixture is gone.
    ~ErrorHandlerTest() override { SetTerminateHandler(FPreviousTerminate); }

    // Keeps the exact type of the argument, so the handler can tell a std::bad_alloc from a
    // std::runtime_error.
    template <typename Error> static std::exception_ptr Raise(Error error) {
        return std::make_exception_ptr(error);
    }

    ScriptedDialogProvider* Script;
    int Terminations = 0;

private:
    std::unique_ptr<UiSession> FScope;
    TerminateHandler FPreviousTerminate;
};

TEST(ErrorText, AFullStopIsAddedAfterCharactersThatSortAfterIt) {
    // The last character is compared with the full stop, 0x2E. "/" is 0x2F and gets one; "-" is
    // 0x2D and does not. The byte 0xE9 must compare as 233, since as a signed char it would be
    // negative and sort before the stop.
    struct Row {
        std::string message, shown;
    } rows[] = {
        {"File not found", "File not found."},
        {"Done.", "Done."},
        {"Really?", "Really?."},
        {"Stop!", "Stop!"},
        {"(x)", "(x)"},
        {"", ""},
        {"100%", "100%"},
        {"a-", "a-"},
        {"Value 5", "Value 5."},
        {"caf\xe9", "caf\xe9."},
        {"a/", "a/."},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ErrorReportText(row.message), row.shown) << row.message;
}

TEST_F(ErrorHandlerTest, OrdinaryErrorsGetAnErrorBox) {
    for (auto error :
         {Raise(std::runtime_error("Invalid numeric value")), Raise(Exception("Invalid numeric value")),
          Raise(std::invalid_argument("Invalid numeric value"))}) {
        // The answer has to be queued before the call, because a box without one is refused.
        Script->AnswerMessageBox(mrOk);
        HandleApplicationException(error);
    }
    ASSERT_EQ(Script->MessageBoxes.size(), 3u);
    for (const auto& box : Script->MessageBoxes) {
        EXPECT_EQ(box.Text, "Invalid numeric value.");
        EXPECT_EQ(box.Kind, mtError);
        EXPECT_EQ(box.Buttons, mbOK);
    }
    EXPECT_TRUE(Script->ChoiceBoxes.empty());
}

TEST_F(ErrorHandlerTest, SevereErrorsOfferIgnoreBugReportAndTerminate) {
    // The order matters below: entry 1 supplies the text that is checked, and entry 2 is raised
    // again for the other two answers.
    const std::exception_ptr severe[] = {Raise(std::bad_alloc()),
                                         Raise(std::out_of_range("List index out of bounds (7)")),
                                         Raise(std::overflow_error("Integer overflow")),
                                         Raise(std::domain_error("Invalid floating point operation"))};
    for (const auto& error : severe) {
        EXPECT_TRUE(IsSevereError(error));
        Script->AnswerChoiceBox(1); // "&Ignore"
        HandleApplicationException(error);
    }
    ASSERT_EQ(Script->ChoiceBoxes.size(), 4u);
    const auto& box = Script->ChoiceBoxes[1];
    EXPECT_EQ(box.Text, "List index out of bounds (7)") << "\")\" sorts before \".\"";
    EXPECT_EQ(box.Kind, mtError);
    EXPECT_EQ(box.Captions,
              (std::vector<std::string>{"&Ignore", "Send bug report", "Terminate application"}));
    EXPECT_EQ(box.CancelButton, 1) << "\"&Ignore\" is default and cancel button";
    EXPECT_EQ(Terminations, 0);
    EXPECT_FALSE(IsSevereError(Raise(std::runtime_error("x"))));

    // Button numbers start at 1, so 3 is "Terminate application". The counting handler returns,
    // and the test goes on.
    Script->AnswerChoiceBox(3);
    HandleApplicationException(severe[2]);
    EXPECT_EQ(Terminations, 1);

    Script->AnswerChoiceBox(0); // closed with the close box: like "&Ignore"
    HandleApplicationException(severe[2]);
    EXPECT_EQ(Terminations, 1);
    EXPECT_EQ(Script->PendingAnswers(), 0u);
}

TEST_F(ErrorHandlerTest, SendBugReportPutsTheReportOnTheClipboardAndSaysSo) {
    // Emptied so that text from an earlier test cannot satisfy the searches below.
    QGuiApplication::clipboard()->clear();
    Script->AnswerChoiceBox(2);
    // Answers the notice that follows the choice box; without it the report would be refused by
    // the script.
    Script->AnswerMessageBox(mrOk);
    HandleApplicationException(Raise(std::out_of_range("List index out of bounds (3)")));
    std::string report = QGuiApplication::clipboard()->text().toStdString();
    EXPECT_NE(report.find("Error: List index out of bounds (3)\n"), std::string::npos) << report;
    EXPECT_NE(report.find("std::out_of_range"), std::string::npos) << report;
    EXPECT_NE(report.find("System: "), std::string::npos) << report;
    ASSERT_EQ(Script->MessageBoxes.size(), 1u);
    EXPECT_EQ(Script->MessageBoxes[0].Kind, mtInformation);
    EXPECT_NE(Script->MessageBoxes[0].Text.find("clipboard"), std::string::npos);
    EXPECT_EQ(Terminations, 0);
}

TEST_F(ErrorHandlerTest, SilentAbortsShowNothingAndAFailedReportFallsBackToException) {
    // The abort is tried both ways: handed to the handler directly, and thrown inside
    // RunReportingErrors.
    HandleApplicationException(Raise(EAbort()));
    RunReportingErrors([] { throw EAbort(); });
    EXPECT_TRUE(Script->MessageBoxes.empty());

    // No answer scripted: the report itself fails, and the last resort box says "Exception".
    QString fallback;
    // The last resort is a real QMessageBox and not a scripted one, so it has to be read and
    // closed from within its modal loop.
    WhenModal([&](QWidget* dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            fallback = box->text();
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
        }
        dialog->close();
    });
    RunReportingErrors([] { throw std::runtime_error("Broken"); });
    EXPECT_EQ(fallback, "Exception");
    // The script records a box before refusing it, so the failed attempt is counted.
    EXPECT_EQ(Script->MessageBoxes.size(), 1u) << "the attempt was made";
}

TEST_F(ErrorHandlerTest, ADamagedSettingsFileIsReportedWithAWarningBox) {
    QTemporaryDir config;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied because setenv may invalidate the pointer that getenv returned.
    std::string previous = old ? old : "";
    setenv("XDG_CONFIG_HOME", config.path().toStdString().c_str(), 1);
    std::filesystem::create_directories(config.path().toStdString() + "/markplate");
    std::ofstream(config.path().toStdString() + "/markplate/settings.conf") << "not settings\n";
    // The notice must be in place before the store reads the file, as the reading is what finds
    // the damage.
    InstallSettingsNotice();
    Script->AnswerMessageBox(mrOk);
    TProgramSetupRegistry store(kMarkplateSettingsKey, false);
    // Damage does not stop the program: the default is returned. This check is an EXPECT, so the
    // environment below is restored even if it fails.
    EXPECT_EQ(store.ReadIntegerDef("GridX", 2520), 2520);
    SetSettingsProblemHandler(nullptr);
    // A variable that was unset is removed again, since setting it to an empty text would be a
    // different state.
    if (old)
        setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    ASSERT_EQ(Script->MessageBoxes.size(), 1u);
    EXPECT_EQ(Script->MessageBoxes[0].Kind, mtWarning);
    EXPECT_NE(Script->MessageBoxes[0].Text.find("is damaged"), std::string::npos);
}

// The placement of a real top-level widget goes through the settings store and back.
TEST(QtWindowPlacement, SavesAndRestoresAWidget) {
    QTemporaryDir config;
    auto file = std::make_shared<SettingsFile>(config.path().toStdString() + "/settings.conf");
    TProgramSetupRegistry store(kMarkplateSettingsKey, false, file);
    QWidget window;
    window.move(40, 30);
    window.resize(320, 240);
    SaveWindowPlacement(store, window);
    EXPECT_FALSE(store.ReadBool("IsMaximized"));

    QWidget restored;
    // A different starting position, so that the comparison proves the move.
    restored.move(5, 5);
    EXPECT_TRUE(RestoreWindowPlacement(store, restored));
    EXPECT_EQ(restored.pos(), QPoint(40, 30));
    EXPECT_EQ(restored.size(), QSize(320, 240));

    QWidget maximized;
    maximized.setWindowState(Qt::WindowMaximized);
    // A separate key in the same file keeps the placement saved above from answering for this
    // window.
    TProgramSetupRegistry other("Software\\Test", false, file);
    SaveWindowPlacement(other, maximized);
    EXPECT_TRUE(other.ReadBool("IsMaximized"));
    EXPECT_FALSE(other.ValueExists("TopLeft"));
    QWidget again;
    EXPECT_TRUE(RestoreWindowPlacement(other, again));
    EXPECT_TRUE(again.windowState() & Qt::WindowMaximized);
}

} // namespace
} // namespace markplate::testing
