// Who shows the dialogs and which title custom boxes carry, with sessions nested, ended out of order and
// with none at all.
#include "dialogs/message_dialogs.h"
#include "dialogs/ui_session.h"
#include "modal_helper.h"
#include "platform/codepage.h"
#include "scripted_dialog_provider.h"

#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

#include <memory>

namespace markplate::testing {
namespace {

std::string ProgramName() {
    return QStringToCp1252(QCoreApplication::applicationName());
}

// The title a custom box shows on the screen, read from the real dialog.
QString ShownCustomTitle() {
    QString title;
    WhenModal([&](QWidget* dialog) {
        title = dialog->windowTitle();
        PressKey(dialog, Qt::Key_Return);
    });
    ShowMessageBox("Which title?", mtCustom, mbOK);
    return title;
}

TEST(UiSession, WithoutOneTheQtDialogsShowAndTheTitleIsTheProgramsName) {
    ASSERT_EQ(UiSession::Current(), nullptr);
    EXPECT_NE(dynamic_cast<QtDialogProvider*>(&CurrentDialogProvider()), nullptr);
    EXPECT_EQ(ApplicationTitle(), ProgramName());
    EXPECT_EQ(ShownCustomTitle().toStdString(), ProgramName());

    // A session that sets no title and no provider changes neither.
    UiSession plain;
    EXPECT_NE(dynamic_cast<QtDialogProvider*>(&CurrentDialogProvider()), nullptr);
    EXPECT_EQ(ApplicationTitle(), ProgramName());
}

TEST(UiSession, NestedSessionsPutTheEnclosingProviderAndTitleBack) {
    auto outerScript = std::make_unique<ScriptedDialogProvider>();
    ScriptedDialogProvider& outerDialogs = *outerScript;
    UiSession outer(std::move(outerScript));
    outer.SetTitle("Outer");
    {
        // Given nothing, an inner session shows the enclosing dialogs under the enclosing title until it
        // sets its own.
        UiSession borrowing;
        EXPECT_EQ(&CurrentDialogProvider(), &outerDialogs);
        EXPECT_EQ(ApplicationTitle(), "Outer");
        borrowing.SetTitle("Borrowing");
        {
            auto innerScript = std::make_unique<ScriptedDialogProvider>();
            ScriptedDialogProvider& innerDialogs = *innerScript;
            UiSession inner(std::move(innerScript));
            EXPECT_EQ(UiSession::Current(), &inner);
            EXPECT_EQ(ApplicationTitle(), "Borrowing");
            inner.SetTitle("Inner");
            innerDialogs.AnswerMessageBox(mrYes);
            EXPECT_EQ(ShowMessageBox("Inner?", mtConfirmation, mbYesNo), mrYes);
            EXPECT_EQ(innerDialogs.MessageBoxes.size(), 1u);
            EXPECT_EQ(ApplicationTitle(), "Inner");
        }
        EXPECT_EQ(UiSession::Current(), &borrowing);
        EXPECT_EQ(ApplicationTitle(), "Borrowing");
        outerDialogs.AnswerMessageBox(mrNo);
        EXPECT_EQ(ShowMessageBox("Outer?", mtConfirmation, mbYesNo), mrNo);
    }
    EXPECT_EQ(UiSession::Current(), &outer);
    EXPECT_EQ(outer.Title(), "Outer");
    EXPECT_EQ(ApplicationTitle(), "Outer");
    EXPECT_EQ(&CurrentDialogProvider(), &outerDialogs);
    EXPECT_EQ(outerDialogs.MessageBoxes.size(), 1u);
}

TEST(UiSession, ASessionEndingBeforeTheOneInsideItLeavesTheInnerOneWorking) {
    auto script = std::make_unique<ScriptedDialogProvider>();
    ScriptedDialogProvider& dialogs = *script;
    auto outer = std::make_unique<UiSession>(std::move(script));
    outer->SetTitle("Outer");
    auto inner = std::make_unique<UiSession>();
    outer.reset();

    // The inner session keeps the dialogs it borrowed and its title.
    EXPECT_EQ(UiSession::Current(), inner.get());
    dialogs.AnswerMessageBox(mrOk);
    EXPECT_EQ(ShowMessageBox("Still scripted", mtInformation, mbOK), mrOk);
    EXPECT_EQ(dialogs.MessageBoxes.size(), 1u);
    EXPECT_EQ(ApplicationTitle(), "Outer");

    inner.reset();
    EXPECT_EQ(UiSession::Current(), nullptr);
    EXPECT_NE(dynamic_cast<QtDialogProvider*>(&CurrentDialogProvider()), nullptr);
    EXPECT_EQ(ApplicationTitle(), ProgramName());
}

TEST(UiSession, TheQtDialogsShowTheSessionsTitleAndTheProgramsNameAfterIt) {
    {
        UiSession session;
        session.SetTitle("image - Vector graphics editor");
        EXPECT_EQ(ShownCustomTitle(), "image - Vector graphics editor");
    }
    EXPECT_EQ(ShownCustomTitle().toStdString(), ProgramName());
}

} // namespace
} // namespace markplate::testing
