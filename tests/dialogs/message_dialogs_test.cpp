/*
 * Runs the message, choice, input and file dialogs for real and drives them from inside. Because
 * such a call blocks until its dialog closes, a test first hands WhenModal a callback, which
 * inspects the open dialog and presses a key or button; the results are compared once the call
 * returns. Expected sizes are computed from the dialog units of the message font, so they hold for
 * different fonts. The last test swaps the real dialogs for the scripted provider and checks the
 * provider itself.
 */
#include "dialogs/message_forms.h"
#include "dialogs/ui_session.h"
#include "modal_helper.h"
#include "scripted_dialog_provider.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace markplate::testing {
namespace {

// Gives an empty list for a dialog that is not a TMessageForm, so at() in a caller throws instead
// of pressing something else.
std::vector<QPushButton*> ButtonsOf(QWidget* dialog) {
    auto* form = qobject_cast<TMessageForm*>(dialog);
    return form ? form->Buttons() : std::vector<QPushButton*>{};
}

TEST(MessageBox, ShowsStandardButtonsInBitOrderAndReturnsTheirValues) {
    const QStringList captions = {"&Yes",   "&No",     "Yes to &All", "N&o to All", "&All", "OK",
                                  "&Retry", "&Ignore", "&Abort",      "Cancel",     "&Help"};
    // One fewer than the captions: Help is missing because it does not close the box and so has no
    // result.
    const int32_t values[] = {mrYes, mrNo,    mrYesToAll, mrNoToAll, mrAll,
                              mrOk,  mrRetry, mrIgnore,   mrAbort,   mrCancel};
    for (int pressed = 0; pressed < 10; ++pressed) {
        QStringList shown;
        // Starts at -1 so that a first button at x = 0 still counts as being to the right.
        int leftOfPrevious = -1;
        bool ordered = true;
        WhenModal([&](QWidget* dialog) {
            for (QPushButton* button : ButtonsOf(dialog)) {
                shown << button->text();
                ordered = ordered && button->x() > leftOfPrevious;
                leftOfPrevious = button->x();
            }
            QTest::mouseClick(ButtonsOf(dialog).at(static_cast<size_t>(pressed)), Qt::LeftButton);
        });
        // 0x7FF sets the eleven lowest bits, one for each caption.
        EXPECT_EQ(ShowMessageBox("Pick one", mtConfirmation, 0x7FF), values[pressed]);
        EXPECT_EQ(shown, captions);
        EXPECT_TRUE(ordered) << "left to right in bit order";
    }
}

TEST(MessageBox, HelpShowsTheTopicWithoutClosing) {
    int32_t helpContext = -1;
    std::string helpFile;
    HelpHandler previous = SetHelpHandler([&](int32_t context, const std::string& file) {
        helpContext = context;
        helpFile = file;
    });
    WhenModal([&](QWidget* dialog) {
        // Help has the highest bit and is therefore last; OK is first. The box must survive the
        // first click, or the second would have nothing to press.
        QTest::mouseClick(ButtonsOf(dialog).back(), Qt::LeftButton);
        EXPECT_TRUE(dialog->isVisible());
        QTest::mouseClick(ButtonsOf(dialog).front(), Qt::LeftButton);
    });
    EXPECT_EQ(
        ShowMessageBoxAt("Need help?", mtInformation, mbOK | mbHelp, 42, -1, -1, "/usr/share/help.html"),
        mrOk);
    EXPECT_EQ(helpContext, 42);
    EXPECT_EQ(helpFile, "/usr/share/help.html");
    // The handler is shared by the whole program and refers to locals of this test, so the earlier
    // one is put back.
    SetHelpHandler(previous);
}

// What Enter and Escape do, and what the close box returns afterwards when Escape did nothing.
TEST(MessageBox, EnterAndEscapeFollowTheDefaultAndCancelButtons) {
    // In these rows Escape takes Cancel where there is one, and otherwise No or OK. Abort, Retry
    // and Ignore offer none of these, so Escape leaves that box open. Enter prefers OK to Yes, as
    // the row with both shows.
    struct Row {
        TMsgDlgButtons buttons;
        int32_t enter;  // -1: Enter does nothing
        int32_t escape; // -1: Escape does nothing
    } rows[] = {
        {mbOKCancel, mrOk, mrCancel},
        {mbYesNo, mrYes, mrNo},
        {mbYesNoCancel, mrYes, mrCancel},
        {mbOK, mrOk, mrOk},
        {mbAbortRetryIgnore, mrRetry, -1},
        {mbRetry | mbNo, mrRetry, mrNo},
        {mbYes | mbOK, mrOk, mrOk},
        {mbIgnore | mbAll, mrAll, -1}, // no default button: Enter presses the focused (first) one
        {0, -1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.buttons);
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            int32_t expected = key == Qt::Key_Return ? row.enter : row.escape;
            bool stayedOpen = false;
            WhenModal([&](QWidget* dialog) {
                PressKey(dialog, key);
                // Read straight after the key: a box that is still open ignored it, and has to be
                // closed here or the call would never return.
                stayedOpen = dialog->isVisible();
                if (stayedOpen)
                    dialog->close(); // the close box
            });
            int32_t result = ShowMessageBox("Keys", mtWarning, row.buttons);
            EXPECT_EQ(stayedOpen, expected == -1);
            // The close box gives mrCancel even where no Cancel button is shown, as with Abort,
            // Retry and Ignore.
            EXPECT_EQ(result, expected == -1 ? mrCancel : expected);
        }
    }
}

TEST(MessageBox, AnEmptyButtonSetShowsNoButtonAndTheCloseBoxReturnsCancel) {
    // An impossible count, so that a callback that never ran cannot pass for zero buttons.
    size_t buttons = 99;
    WhenModal([&](QWidget* dialog) {
        buttons = dialog->findChildren<QPushButton*>().size();
        dialog->close();
    });
    EXPECT_EQ(ShowMessageBox("Nothing to press", mtInformation, 0), mrCancel);
    EXPECT_EQ(buttons, 0u);
}

TEST(MessageBox, TitlesAndIconsFollowTheKind) {
    UiSession session;
    // A custom box has no title of its own and takes the session's, which the last row expects.
    session.SetTitle("Vector graphics editor");
    struct Row {
        TMsgDlgType kind;
        QString title;
        bool icon;
    } rows[] = {{mtWarning, "Warning", true},
                {mtError, "Error", true},
                {mtInformation, "Information", true},
                {mtConfirmation, "Confirm", true},
                {mtCustom, "Vector graphics editor", false}};
    for (const Row& row : rows) {
        QString title;
        bool icon = false;
        WhenModal([&](QWidget* dialog) {
            title = dialog->windowTitle();
            icon = dialog->findChild<QLabel*>("Icon") != nullptr;
            PressKey(dialog, Qt::Key_Return);
        });
        ShowMessageBox("Kinds", row.kind, mbOK);
        EXPECT_EQ(title, row.title);
        EXPECT_EQ(icon, row.icon) << row.title.toStdString();
    }
}

TEST(MessageBox, LongTextWrapsAtHalfTheScreenWidth) {
    const int halfScreen = QGuiApplication::primaryScreen()->geometry().width() / 2;
    const DialogUnits units = MeasureDialogUnits(MessageFont());
    std::string longText;
    // Makes 410 characters, ten words of six and fifty of seven with their spaces, to force
    // several lines.
    for (int i = 0; i < 60; ++i)
        longText += "word" + std::to_string(i) + " ";
    QRect text;
    QSize dialogSize;
    QString shown;
    WhenModal([&](QWidget* dialog) {
        auto* view = dialog->findChild<MessageTextView*>("Message");
        text = view->geometry();
        shown = view->Text();
        dialogSize = dialog->size();
        PressKey(dialog, Qt::Key_Return);
    });
    ShowMessageBox(longText + "A && B\tC", mtCustom, mbOK);
    EXPECT_LE(text.width(), halfScreen);
    // The lower bound catches a text that wraps too early, which the upper bound alone would let
    // through.
    EXPECT_GT(text.width(), halfScreen * 3 / 4) << "filled up to the limit";
    EXPECT_GE(text.height(), 3 * units.cy) << "several lines";
    EXPECT_TRUE(shown.endsWith("A && B\tC")) << "ampersands are shown as they are";
    // The dialog is as wide as the text plus a margin of 8 horizontal units on both sides, where a
    // unit is a quarter of cx.
    EXPECT_EQ(dialogSize.width(), text.width() + 2 * (units.cx * 8 / 4));
}

TEST(MessageBox, AShortMessageGetsTheWidthOfItsButtons) {
    // Horizontal units are quarters of cx and vertical ones eighths of cy. With cx = 8 a button is
    // 100 wide, the spacing 8 and the margin 16, so three buttons need 300 + 16 + 32 = 348. With
    // cy = 16 the height is 16 for the text, 28 for the buttons, 20 between them and 32 for the
    // margins: 96.
    const DialogUnits units = MeasureDialogUnits(MessageFont());
    const int buttonWidth = units.cx * 50 / 4;
    const int spacing = units.cx * 4 / 4;
    const int margin = units.cx * 8 / 4;
    QSize size;
    std::vector<QRect> buttons;
    WhenModal([&](QWidget* dialog) {
        size = dialog->size();
        for (QPushButton* button : ButtonsOf(dialog))
            buttons.push_back(button->geometry());
        PressKey(dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(ShowMessageBox("Hi", mtCustom, mbYesNoCancel), mrCancel);
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(size.width(), 3 * buttonWidth + 2 * spacing + 2 * margin);
    for (const QRect& button : buttons) {
        EXPECT_EQ(button.width(), buttonWidth);
        EXPECT_EQ(button.height(), units.cy * 14 / 8);
    }
    EXPECT_EQ(buttons[0].left(), margin) << "the row is centred";
    // QRect::right() is the last column inside the rectangle, so 1 is added to reach the column
    // after it.
    EXPECT_EQ(buttons[1].left(), buttons[0].right() + 1 + spacing);
    EXPECT_EQ(size.height(), std::max(units.cy, 0) + buttons[0].height() + units.cy * 10 / 8 + 2 * units.cy);
}

TEST(MessageBox, IsCentredOrPlacedWhereAsked) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QRect centred, placed, leftOnly;
    WhenModal([&](QWidget* dialog) {
        centred = dialog->geometry();
        PressKey(dialog, Qt::Key_Return);
    });
    ShowMessageBox("Centre", mtInformation, mbOK);
    // The window frame may shift it by its border.
    EXPECT_LE(std::abs(centred.center().x() - screen.center().x()), 8);
    EXPECT_LE(std::abs(centred.center().y() - screen.center().y()), 8);

    WhenModal([&](QWidget* dialog) {
        // The position asked for is that of the window frame, so the frame's geometry is compared
        // here, not the client area's.
        placed = dialog->frameGeometry();
        PressKey(dialog, Qt::Key_Return);
    });
    ShowMessageBoxAt("Here", mtInformation, mbOK, 0, 10, 20);
    EXPECT_EQ(placed.topLeft(), QPoint(10, 20));

    WhenModal([&](QWidget* dialog) {
        leftOnly = dialog->frameGeometry();
        PressKey(dialog, Qt::Key_Return);
    });
    // Zero is a real coordinate and must not be taken for "not given", which is -1.
    ShowMessageBoxAt("Left edge", mtInformation, mbOK, 0, 0, -1);
    EXPECT_EQ(leftOnly.left(), 0);
}

TEST(ChoiceBox, ReturnsTheButtonNumberWithDefaultAndCancelButtons) {
    // The number is brought into the range of the three buttons: 10000 becomes 3, while 0 and -5
    // become 1. Enter presses the first button whatever the cancel button is.
    struct Row {
        int32_t cancelButton;
        Qt::Key key;
        int32_t result;
    } rows[] = {
        {0, Qt::Key_Escape, 1},     {0, Qt::Key_Return, 1},     {2, Qt::Key_Escape, 2},
        {10000, Qt::Key_Escape, 3}, {10000, Qt::Key_Return, 1}, {-5, Qt::Key_Escape, 1},
    };
    for (const Row& row : rows) {
        QStringList shown;
        WhenModal([&](QWidget* dialog) {
            for (QPushButton* button : ButtonsOf(dialog))
                shown << button->text();
            PressKey(dialog, row.key);
        });
        EXPECT_EQ(ShowChoiceBox("Apply changes to image?\rSelect method.", mtConfirmation,
                                {"Standard", "Antialiasing", "&No"}, row.cancelButton),
                  row.result)
            << row.cancelButton;
        EXPECT_EQ(shown, QStringList({"Standard", "Antialiasing", "&No"}));
    }
    // The list counts from 0 and the result from 1, so the button at index 1 returns 2.
    WhenModal([](QWidget* dialog) { QTest::mouseClick(ButtonsOf(dialog).at(1), Qt::LeftButton); });
    EXPECT_EQ(ShowChoiceBox("Click", mtError, {"A", "B", "C"}, 10000), 2);
}

TEST(ChoiceBox, TheCloseBoxReturnsZeroAndButtonsShareTheWidestCaptionsWidth) {
    const QString wide = "A caption much wider than the usual button of a message box";
    std::vector<int> widths;
    QString text;
    WhenModal([&](QWidget* dialog) {
        for (QPushButton* button : ButtonsOf(dialog))
            widths.push_back(button->width());
        text = dialog->findChild<MessageTextView*>("Message")->Text();
        dialog->close();
    });
    // Zero is returned although button 2 is the cancel button, so a caller can tell closing from
    // choosing.
    EXPECT_EQ(ShowChoiceBox("First line\rSecond line", mtWarning, {"Short", wide.toStdString()}, 2), 0);
    QFontMetrics metrics(MessageFont());
    ASSERT_EQ(widths.size(), 2u);
    // The widest caption sets the width, its text plus 8 pixels, and the short button takes the
    // same.
    EXPECT_EQ(widths[0], metrics.horizontalAdvance(wide) + 8);
    EXPECT_EQ(widths[1], widths[0]);
    EXPECT_EQ(text, "First line\nSecond line") << "a carriage return breaks the line";
}

TEST(InputQuery, ReturnsTheTypedTextOnOkAndKeepsTheValueOtherwise) {
    std::vector<std::string> changes;
    QString selected, caption, prompt;
    int clientWidth = 0;
    WhenModal([&](QWidget* dialog) {
        caption = dialog->windowTitle();
        prompt = dialog->findChild<QLabel*>("Prompt")->text();
        clientWidth = dialog->width();
        auto* edit = dialog->findChild<QLineEdit*>("Edit");
        // Read before typing, because the first key replaces the selection.
        selected = edit->selectedText();
        QTest::keyClicks(edit, "2*21"); // replaces the selected value
        PressKey(dialog, Qt::Key_Return);
    });
    std::string value = "num.Guess";
    // The callback runs for each change of the text, so four keys give four entries, beginning
    // with "2" once the old value is replaced.
    EXPECT_TRUE(InputQuery("Change value", "num =", value, 180, false,
                           [&](QLineEdit& edit) { changes.push_back(edit.text().toStdString()); }));
    EXPECT_EQ(value, "2*21");
    EXPECT_EQ(selected, "num.Guess");
    EXPECT_EQ(caption, "Change value");
    EXPECT_EQ(prompt, "num =");
    // The width of 180 is in dialog units: with cx = 8 the dialog is 360 pixels wide.
    EXPECT_EQ(clientWidth, 180 * MeasureDialogUnits(MessageFont()).cx / 4);
    EXPECT_EQ(changes, (std::vector<std::string>{"2", "2*", "2*2", "2*21"}));

    // The three ways out are Escape, the Cancel button and the close box. The text is changed
    // before each, which shows that an edit alone does not reach the caller's string.
    for (int way = 0; way < 3; ++way) {
        WhenModal([way](QWidget* dialog) {
            QTest::keyClicks(dialog->findChild<QLineEdit*>("Edit"), "changed");
            if (way == 0)
                PressKey(dialog, Qt::Key_Escape);
            else if (way == 1)
                QTest::mouseClick(qobject_cast<TInputQueryForm*>(dialog)->CancelButton(), Qt::LeftButton);
            else
                dialog->close();
        });
        std::string kept = "old";
        EXPECT_FALSE(InputQuery("Caption", "Prompt", kept)) << way;
        EXPECT_EQ(kept, "old");
    }
}

TEST(InputQuery, PasswordShowsAsterisksButReturnsTheText) {
    QString display;
    WhenModal([&](QWidget* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>("Edit");
        QTest::keyClicks(edit, "s3cret");
        // displayText() is what the user sees and text() what was typed; the six characters appear
        // as six asterisks.
        display = edit->displayText();
        QTest::mouseClick(qobject_cast<TInputQueryForm*>(dialog)->OkButton(), Qt::LeftButton);
    });
    std::string value;
    EXPECT_TRUE(InputQuery("Password", "Enter it:", value, 150, true));
    EXPECT_EQ(value, "s3cret");
    EXPECT_EQ(display, "******");
}

TEST(FilePrompt, ProposalsAreTakenApart) {
    QTemporaryDir folder;
    const std::string dir = folder.path().toStdString();
    const std::string filter = "Pictures (*.png;*.bmp)|*.png;*.bmp|Diagram (*.zrd)|*.zrd|All files (*.*)|*.*";
    // For saving, the extension is split off at the last dot and looked up in the filter without
    // regard to case, so "BMP" finds type 1. An extension that no type lists, such as "gz", leaves
    // type 1. A missing folder or a forbidden character empties the name but keeps the folder and
    // extension. For opening, the name keeps its extension, and no default extension is set.
    struct Row {
        bool save;
        std::string fileName;
        std::string startFolder, proposed, extension;
        int32_t index;
    } rows[] = {
        {true, dir + "/drawing.zrd", dir + "/", "drawing", "zrd", 2},
        {true, dir + "/photo.BMP", dir + "/", "photo", "BMP", 1},
        {true, dir + "/", dir + "/", "", "A", 1},
        {true, "plain", "", "plain", "A", 1},
        {true, "archive.tar.gz", "", "archive.tar", "gz", 1},
        {true, dir + "/missing/name.zrd", dir + "/missing/", "", "zrd", 2},
        {true, dir + "/bad<name>.zrd", dir + "/", "", "zrd", 2},
        {false, dir + "/drawing.zrd", dir + "/", "drawing.zrd", "", 1},
        {false, "a|b", "", "", "", 1},
    };
    for (const Row& row : rows) {
        FileDialogRequest request = PrepareFileDialog(row.save, row.fileName, filter, 0);
        EXPECT_EQ(request.StartFolder, row.startFolder) << row.fileName;
        EXPECT_EQ(request.ProposedName, row.proposed) << row.fileName;
        EXPECT_EQ(request.DefaultExtension, row.extension) << row.fileName;
        EXPECT_EQ(request.FilterIndex, row.index) << row.fileName;
    }
    // The type is found in a description as well as in a pattern.
    EXPECT_EQ(PrepareFileDialog(true, "x.svg", "All|*|Vector (*.svg)|*.svgz|Other|*.svg", 0).FilterIndex, 2);
}

TEST(FilePrompt, SavePromptOpensInTheProposedFolderWithTheTypeOfTheExtension) {
    QTemporaryDir folder;
    const std::string dir = folder.path().toStdString();
    const std::string filter = "Text files (*.txt)|*.txt|Diagram files (*.zrd)|*.zrd";
    QString directory, nameField, selectedFilter;
    WhenModal([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        directory = dialog->directory().absolutePath();
        selectedFilter = dialog->selectedNameFilter();
        // The object name belongs to Qt's own file dialog; a native system dialog would have no
        // such child.
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        nameField = edit->text();
        // The key press must reach the name field, so it is given the focus first.
        edit->setFocus();
        PressKey(dialog, Qt::Key_Return);
    });
    std::string name = dir + "/drawing.zrd";
    ASSERT_TRUE(PromptSaveFile(name, filter));
    EXPECT_EQ(directory.toStdString(), dir);
    EXPECT_EQ(nameField, "drawing") << "shown without its extension";
    EXPECT_EQ(selectedFilter, "Diagram files (*.zrd)");
    // The name was shown as "drawing" and returns with the extension that the preparation had
    // split off.
    EXPECT_EQ(name, dir + "/drawing.zrd");

    // A folder proposal opens there with an empty name; a typed name gets the selected type's extension.
    WhenModal([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        directory = dialog->directory().absolutePath();
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        nameField = edit->text();
        edit->setFocus();
        QTest::keyClicks(edit, "notes");
        PressKey(dialog, Qt::Key_Return);
    });
    name = dir + "/";
    ASSERT_TRUE(PromptSaveFile(name, filter));
    EXPECT_EQ(directory.toStdString(), dir);
    EXPECT_EQ(nameField, "");
    // A folder has no extension to choose a type by, so the first type is selected and supplies
    // "txt".
    EXPECT_EQ(name, dir + "/notes.txt");

    WhenModal([](QWidget* widget) { PressKey(widget, Qt::Key_Escape); });
    name = dir + "/kept.zrd";
    // Cancelling returns false and leaves the proposal untouched in the caller's string.
    EXPECT_FALSE(PromptSaveFile(name, filter));
    EXPECT_EQ(name, dir + "/kept.zrd");
}

TEST(FilePrompt, OpenPromptReturnsEveryChosenNameOnItsOwnLine) {
    QTemporaryDir folder;
    const std::string dir = folder.path().toStdString();
    // The files must exist before the prompt opens, both to be listed and to satisfy
    // ofFileMustExist.
    for (const char* file : {"a.zrt", "b.zrt"})
        QFile(QString::fromStdString(dir + "/" + file)).open(QIODevice::WriteOnly);
    WhenModal([](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        // Select both files in the list as a person would, with Ctrl+A, once the folder is listed.
        QAbstractItemView* list = dialog->findChild<QAbstractItemView*>("listView");
        // Qt lists a folder in the background, so this waits for both rows; selecting earlier
        // could miss a file.
        QTRY_COMPARE(list->model()->rowCount(list->rootIndex()), 2);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        PressKey(dialog, Qt::Key_Return);
    });
    std::string name = dir + "/";
    ASSERT_TRUE(
        PromptOpenFile(name, "Template palettes (*.zrt)|*.zrt", ofAllowMultiSelect | ofFileMustExist));
    // Both orders are accepted, because the order in which the dialog returns a selection is not
    // what is tested.
    EXPECT_TRUE(name == dir + "/a.zrt\n" + dir + "/b.zrt" || name == dir + "/b.zrt\n" + dir + "/a.zrt")
        << name;
}

TEST(ScriptedDialogs, AnswerInOrderRecordAndRefuseTheUnexpected) {
    auto scripted = std::make_unique<ScriptedDialogProvider>();
    // Taken before the move; it refers to the same object, which the session then owns until the
    // end of the test.
    ScriptedDialogProvider& script = *scripted;
    UiSession scope(std::move(scripted));
    script.AnswerMessageBox(mrYes);
    script.AnswerChoiceBox(2);
    script.AnswerInputQuery("typed");
    // An answer without a value stands for a cancelled prompt: the call returns false and the
    // string keeps "typed".
    script.AnswerInputQuery(std::nullopt);
    script.AnswerFileDialog("/tmp/chosen.zrd");

    EXPECT_EQ(ShowMessageBox("Sure?", mtConfirmation, mbYesNo), mrYes);
    EXPECT_EQ(ShowChoiceBox("Which?", mtConfirmation, {"A", "B"}, 10000), 2);
    std::string value = "v";
    EXPECT_TRUE(InputQuery("C", "P", value));
    EXPECT_EQ(value, "typed");
    EXPECT_FALSE(InputQuery("C", "P", value));
    EXPECT_EQ(value, "typed");
    std::string file = "/tmp/proposal.zrd";
    EXPECT_TRUE(PromptSaveFile(file, "Diagram (*.zrd)|*.zrd"));
    EXPECT_EQ(file, "/tmp/chosen.zrd");

    ASSERT_EQ(script.MessageBoxes.size(), 1u);
    EXPECT_EQ(script.MessageBoxes[0].Buttons, mbYesNo);
    ASSERT_EQ(script.ChoiceBoxes.size(), 1u);
    // The call asked for button 10000 of two, so the recorded number shows that the limit is
    // applied before the provider is asked.
    EXPECT_EQ(script.ChoiceBoxes[0].CancelButton, 2) << "limited to the buttons there are";
    EXPECT_EQ(script.FileDialogs.at(0).ProposedName, "proposal");
    // The five answers must be used up here, as the next check depends on an empty queue.
    EXPECT_EQ(script.PendingAnswers(), 0u);
    EXPECT_THROW(ShowMessageBox("Unexpected", mtError, mbOK), EUnexpectedDialog);
    script.AnswerChoiceBox(1);
    // The waiting answer is meant for a choice box, and a message box may not take it.
    EXPECT_THROW(ShowMessageBox("Wrong kind", mtError, mbOK), EUnexpectedDialog);
}

} // namespace
} // namespace markplate::testing
