/*
 * Drives the text editor form with simulated keys and clicks and checks the markup that results.
 * Text has two shapes here: the stored string, where a two-character code marks a line break, and
 * the lines shown in the field. The first test covers the conversion between them. One fixture
 * then keeps a form open on a text object, so a test can show a text, select part of it, apply a
 * code and read the field back. The other lets EditText open the form as a modal dialog, so the
 * steps inside it sit in a handler registered before the call.
 */
#include "dialogs/modal_helper.h"
#include "expressions_ui/numeric_queries.h"
#include "expressions_ui/value_edit.h"
#include "model/text_object.h"
#include "object_dialogs/text_editor_form.h"
#include "object_dialogs/text_editor_markup.h"
#include "settings/program_setup.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace markplate {
namespace {

using testing::WhenModal;

// Each row is checked in both directions, so splitting must lose nothing. A line ends at "\n",
// which is dropped, or after "\_", which stays at the end of its line. So "a\_\nb" gives three
// lines: "\_" closes the first, and the "\n" right behind it closes an empty second one.
TEST(EditorLines, StoredTextAndLinesConvertBothWays) {
    struct Case {
        std::string Stored;
        std::vector<std::string> Lines;
    };
    // An empty text is one empty line rather than an empty list, and a lone "\n" is two empty
    // lines.
    for (const Case& c : std::vector<Case>{
             {"a\\nb", {"a", "b"}},
             {"x\\_y", {"x\\_", "y"}},
             {"\\\"Fo\\no\"a\\nb", {"\\\"Fo\\no\"a", "b"}}, // "\n" inside a font name stays
             {"a\\\\nb", {"a\\\\nb"}},                      // an escaped backslash, then the letter n
             {"a\\_\\nb", {"a\\_", "", "b"}},
             {"\\B\\nend\\", {"\\B", "end\\"}},
             {"", {""}},
             {"\\n", {"", ""}},
         }) {
        EXPECT_EQ(TextToEditorLines(c.Stored), c.Lines) << c.Stored;
        EXPECT_EQ(EditorLinesToText(c.Lines), c.Stored) << c.Stored;
    }
    // A separator line costs no "\n": typed lines after "\_" join directly.
    EXPECT_EQ(EditorLinesToText({"a\\_", "b", "c"}), "a\\_b\\nc");
}

// Keeps a non-modal form open on a text object, so the tests can reach its widgets directly,
// without a modal handler, except where a code opens a dialog of its own.
class TextEditor : public ::testing::Test {
protected:
    void SetUp() override {
        target = TTextObject::CreateWithText("before");
        context.InvalidateCanvas = [this] { ++invalidations; };
        form = std::make_unique<TTextEditorForm>(context, target.get());
        form->show();
        // The simulated keys and the focus set in Show need an active window. If the window does
        // not become active, the fatal assertion ends the set-up and the test body is not run.
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // Takes stored markup, not field text. The whole text is selected afterwards, so keys typed
    // straight after Show replace it.
    void Show(const char* stored) {
        form->TextToEditor(stored);
        form->RichEdit->setFocus();
    }
    QString Text() const { return form->RichEdit->toPlainText(); }
    QString Selected() const { return form->RichEdit->textCursor().selectedText(); }
    // Positions count characters of the field, with a line break as one character. The anchor
    // stays at start and the caret goes to end; equal values give a bare caret with no selection.
    void Select(int start, int end) {
        QTextCursor cursor = form->RichEdit->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        form->RichEdit->setTextCursor(cursor);
    }
    // Clicks the middle of a line of a code column.
    void ClickCode(QLabel* label, int line) {
        int lineHeight = label->fontMetrics().lineSpacing();
        QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(3, line * lineHeight + lineHeight / 2));
    }
    // One character per character of the field: "X" where it has the code colour, "." elsewhere, "|" for
    // a line break.
    QString ColourMask() const {
        QString mask;
        // The colours are read from the layout's format ranges, where a syntax highlighter puts
        // them, because they are not part of the document's own character formats.
        for (QTextBlock block = form->RichEdit->document()->begin(); block.isValid(); block = block.next()) {
            // The length of a block includes its paragraph separator, which has no place in the
            // mask.
            QString line(block.length() - 1, u'.');
            for (const QTextLayout::FormatRange& range : block.layout()->formats())
                if (range.format.foreground().color() == MarkupCodeColor())
                    for (int i = range.start; i < range.start + range.length && i < line.size(); ++i)
                        line[i] = u'X';
            if (!mask.isEmpty())
                mask += u'|';
            mask += line;
        }
        return mask;
    }

    // The order of these members matters. They are destroyed from last to first, so the form goes
    // while the object it points to and the counter its callback increments still exist.
    std::unique_ptr<TTextObject> target;
    TTextEditorContext context;
    int invalidations = 0;
    std::unique_ptr<TTextEditorForm> form;
};

TEST_F(TextEditor, ShowsTheStoredTextAsSelectedLines) {
    Show("a\\nb");
    EXPECT_EQ(Text(), "a\nb");
    // QTextCursor::selectedText returns a line break as U+2029, not as "\n", so the expected
    // string is put together with that character.
    EXPECT_EQ(Selected(), QString("a") + QChar::ParagraphSeparator + "b");
    EXPECT_EQ(form->EditorToText(), "a\\nb");
    Show("x\\_y");
    EXPECT_EQ(Text(), "x\\_\ny");
    EXPECT_EQ(form->EditorToText(), "x\\_y");
}

TEST_F(TextEditor, ReferenceListsAndCaption) {
    EXPECT_EQ(form->windowTitle(), "Edit text");
    EXPECT_EQ(form->LabelCode1->text().split(u'\n').size(), 11);
    EXPECT_EQ(form->LabelCode1->text().split(u'\n')[8], "\\\"Font\"");
    EXPECT_EQ(form->LabelDescription2->text().split(u'\n')[7], "\\");
    EXPECT_EQ(form->LabelCode2->toolTip(), "Click to apply format to selection");
    EXPECT_EQ(form->OkButton->toolTip(), "Ctrl+Enter");
}

// The codes go around the selection and the selection stays on the words, so a second shortcut can
// wrap the same text again. Without a selection an empty pair is inserted with the caret between
// its halves: "x" with the caret at 1 becomes "x\H\h" with the caret at 3.
TEST_F(TextEditor, CtrlLetterWrapsTheSelectionInItsCodePair) {
    struct Case {
        const char* Stored;
        int Start, End;
        Qt::Key Key;
        const char* Text;
        const char* StillSelected;
    };
    for (const Case& c : std::vector<Case>{
             {"word", 0, 4, Qt::Key_B, "\\Bword\\b", "word"},
             {"a word b", 2, 6, Qt::Key_I, "a \\Iword\\i b", "word"},
             {"word\\nnext", 0, 5, Qt::Key_U, "\\Uword\\u\nnext", "word"}, // the line break stays outside
             {"x", 1, 1, Qt::Key_H, "x\\H\\h", ""},
             {"y", 0, 1, Qt::Key_L, "\\Ly\\l", "y"},
         }) {
        Show(c.Stored);
        Select(c.Start, c.End);
        QTest::keyClick(form->RichEdit, c.Key, Qt::ControlModifier);
        EXPECT_EQ(Text(), c.Text) << c.Stored;
        EXPECT_EQ(Selected(), c.StillSelected) << c.Stored;
        // The opening code is two characters long, so the selected text moves right by 2. In "a
        // word b" the word starts at 2 before and at 4 after.
        EXPECT_EQ(form->RichEdit->textCursor().selectionStart(), c.Start + 2) << c.Stored;
    }
}

// Pairs wrap the selection as the shortcuts do, while a single code is put at its start and
// replaces nothing: with 1 to 3 of "word" selected, the code goes in at 1 and "ord" follows it.
TEST_F(TextEditor, ClickingACodeAppliesIt) {
    struct Case {
        const char* Stored;
        int Start, End;
        QLabel* Label;
        int Line;
        const char* Text;
    };
    for (const Case& c : std::vector<Case>{
             {"word", 0, 4, form->LabelCode1, 0, "\\Bword\\b"},        // a pair wraps the selection
             {"word", 0, 4, form->LabelDescription2, 3, "\\Sword\\s"}, // the description works too
             {"word\\nx", 0, 5, form->LabelCode2, 1, "\\Oword\\o\nx"}, // without the line break
             {"word", 1, 3, form->LabelCode1, 4, "w\\pord"},           // a single code goes before it
             {"word", 4, 4, form->LabelCode2, 5, "word\\A"},           // no selection: at the caret
             {"word", 0, 0, form->LabelCode1, 8, "\\\"Font\"word"},    // the font-name code
             {"word", 0, 4, form->LabelCode2, 9, "word"},              // below the last line: nothing
         }) {
        Show(c.Stored);
        Select(c.Start, c.End);
        ClickCode(c.Label, c.Line);
        EXPECT_EQ(Text(), c.Text) << c.Stored << " line " << c.Line;
    }
}

TEST_F(TextEditor, FontSizeCodeAsksForThreeDigits) {
    Show("ab");
    Select(1, 1);
    QString caption;
    // The handler has to be in place before the click, because ClickCode returns only after the
    // prompt has been closed.
    WhenModal([&](QWidget* modal) {
        auto* prompt = qobject_cast<TNumberQueryForm*>(modal);
        ASSERT_NE(prompt, nullptr);
        caption = prompt->windowTitle();
        prompt->Edit()->selectAll();
        // Two digits are typed on purpose: the code always takes three, so 12 must be padded to
        // "\012".
        QTest::keyClicks(prompt->Edit(), "12");
        QTest::mouseClick(prompt->OkButton(), Qt::LeftButton);
    });
    ClickCode(form->LabelCode1, 9);
    EXPECT_EQ(caption, "Three-digit font size");
    EXPECT_EQ(Text(), "a\\012b");

    // Cancelling the prompt must insert nothing, so the text of the first half stays as it was.
    WhenModal([](QWidget* modal) {
        QTest::mouseClick(static_cast<TNumberQueryForm*>(modal)->CancelButton(), Qt::LeftButton);
    });
    ClickCode(form->LabelDescription1, 9);
    EXPECT_EQ(Text(), "a\\012b");
}

// The six hex digits follow "\C" in the order red, green, blue: 0x12, 0x34, 0xAB give "\C1234AB".
// The code is put in front of the selected "ab", which is kept, and a rejected dialog changes
// nothing.
TEST_F(TextEditor, ColourCodeTakesTheChosenColourRedFirst) {
    Show("ab");
    Select(0, 2);
    WhenModal([](QWidget* modal) {
        auto* dialog = qobject_cast<QColorDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->setCurrentColor(QColor(0x12, 0x34, 0xAB));
        dialog->accept();
    });
    ClickCode(form->LabelCode1, 10);
    EXPECT_EQ(Text(), "\\C1234ABab");

    WhenModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    ClickCode(form->LabelCode1, 10);
    EXPECT_EQ(Text(), "\\C1234ABab");
}

// Codes may run over line ends, so the mask is checked for the whole document. For a colour the
// break counts as one of its eight characters: "\C12" is four, the break is the fifth, and "345"
// completes it, leaving "6x" plain. A size code takes at most three digits, so the 4 of "\1234" is
// plain.
TEST_F(TextEditor, HighlightingColoursTheCodes) {
    struct Case {
        const char* Lines;
        const char* Mask;
    };
    for (const Case& c : std::vector<Case>{
             {"ab\\Bcd\\bx", "..XX..XX."},
             {"a\\A link\nmore\nlast", ".XXXXXXX|XXXX|XXXX"}, // from "\A" to the end of the text
             {"\\N\\B", "XXXX"},
             {"\\12a\\1234", "XXX.XXXX."},
             {"\\\"Arial\"b\\\"Co\nurier\"x", "XXXXXXXX.XXXX|XXXXXX."}, // a font name runs to its quote
             {"\\C12\n3456x", "XXXX|XXX.."},                            // a colour is eight characters
             {"\\C123456x\\\\y", "XXXXXXXX.XX."},
             {"end\\\nx\\", "...X|.X"},
         }) {
        // The lines are set directly, with real line breaks, so stored-text conversion plays no
        // part in this table.
        form->RichEdit->setPlainText(QString::fromLatin1(c.Lines));
        EXPECT_EQ(ColourMask(), c.Mask) << c.Lines;
    }

    // Switched off, the text is plain; switched on again, coloured again.
    Show("\\Bx");
    QTest::mouseClick(form->HighlightCheck, Qt::LeftButton);
    EXPECT_FALSE(form->HighlightCheck->isChecked());
    EXPECT_EQ(ColourMask(), "...");
    // The text from Show is still selected, so these two characters replace all three and the mask
    // shrinks to two.
    QTest::keyClicks(form->RichEdit, "\\I");
    EXPECT_EQ(ColourMask(), "..");
    QTest::mouseClick(form->HighlightCheck, Qt::LeftButton);
    EXPECT_EQ(ColourMask(), "XX");
}

TEST_F(TextEditor, TypingUpdatesTheObjectOnThePageAndThePreview) {
    QImage blank = form->Preview->grab().toImage();
    Show("");
    // Reset after Show, so that only redraws caused by the typing are counted.
    invalidations = 0;
    QTest::keyClicks(form->RichEdit, "Hello");
    QTest::keyClick(form->RichEdit, Qt::Key_Return);
    QTest::keyClicks(form->RichEdit, "World");
    EXPECT_EQ(target->FText, "Hello\\nWorld");
    EXPECT_GT(invalidations, 0);
    EXPECT_NE(form->Preview->grab().toImage(), blank);
}

// Has no form of its own, since EditText creates one. The name is kept as well as the text, so a
// test can tell whether live updates have left it changed.
class EditTextDialog : public ::testing::Test {
protected:
    void SetUp() override {
        target = TTextObject::CreateWithText("a\\nb");
        originalName = target->FName;
        context.InvalidateCanvas = [this] { ++invalidations; };
    }

    std::unique_ptr<TTextObject> target;
    std::string originalName;
    TTextEditorContext context;
    int invalidations = 0;
};

TEST_F(EditTextDialog, CancelLeavesTextAndObjectAsTheyWere) {
    // Key_unknown is not sent as a key; it selects the round that clicks the Cancel button. The
    // second round starts from the object that the first one restored.
    for (Qt::Key close : {Qt::Key_Escape, Qt::Key_unknown}) {
        std::string text = target->FText;
        std::string seenLive;
        invalidations = 0;
        WhenModal([&](QWidget* modal) {
            auto* form = qobject_cast<TTextEditorForm*>(modal);
            ASSERT_NE(form, nullptr);
            QTest::keyClicks(form->RichEdit, "changed");
            // The live text has to be copied while the dialog is open, because the object has its
            // old text back when EditText returns.
            seenLive = target->FText;
            if (close == Qt::Key_Escape)
                QTest::keyClick(form->RichEdit, Qt::Key_Escape);
            else
                QTest::mouseClick(form->CancelButton, Qt::LeftButton);
        });
        EXPECT_FALSE(EditText(text, target.get(), context));
        EXPECT_EQ(seenLive, "changed");
        EXPECT_EQ(text, "a\\nb");
        EXPECT_EQ(target->FText, "a\\nb");
        EXPECT_EQ(target->FName, originalName);
        EXPECT_GT(invalidations, 1); // while typing, and once more after restoring
    }
}

TEST_F(EditTextDialog, CtrlEnterClosesWithTheNewText) {
    std::string text = target->FText;
    WhenModal([](QWidget* modal) {
        auto* form = qobject_cast<TTextEditorForm*>(modal);
        ASSERT_NE(form, nullptr);
        // The dialog opens with all its text selected. Ctrl+End drops the selection and goes to
        // the end; without it, Enter would replace "a" and "b".
        QTest::keyClick(form->RichEdit, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(form->RichEdit, Qt::Key_Return); // a plain Enter is a line break
        QTest::keyClicks(form->RichEdit, "c");
        QTest::keyClick(form->RichEdit, Qt::Key_Return, Qt::ControlModifier);
    });
    EXPECT_TRUE(EditText(text, target.get(), context));
    EXPECT_EQ(text, "a\\nb\\nc");
    EXPECT_EQ(target->FText, "a\\nb"); // the caller stores the result
}

TEST_F(EditTextDialog, HighlightSettingIsReadAndWritten) {
    QTemporaryDir folder;
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    // Points the settings at a temporary folder before they are first used here, so the user's own
    // settings are neither read nor changed.
    qputenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit());
    SetSettingsKey(kMarkplateSettingsKey);
    ProgramSetup()->WriteBool("HighlightSyntax", false);
    std::string text = "\\Bx";
    // Starts as true, so the false expected below can only come from the handler having seen an
    // unticked box.
    bool shownChecked = true;
    WhenModal([&](QWidget* modal) {
        auto* form = qobject_cast<TTextEditorForm*>(modal);
        ASSERT_NE(form, nullptr);
        shownChecked = form->HighlightCheck->isChecked();
        // The box is ticked and the dialog then cancelled: the setting is stored even though the
        // text edit is dropped.
        QTest::mouseClick(form->HighlightCheck, Qt::LeftButton);
        QTest::mouseClick(form->CancelButton, Qt::LeftButton);
    });
    // The object may be null; the text is then edited without a live update on the page.
    EditText(text, nullptr, context);
    EXPECT_FALSE(shownChecked);
    EXPECT_TRUE(ProgramSetup()->ReadBoolDef("HighlightSyntax", false));
    // The settings object is released while the variable still names the temporary folder, and
    // only then is the earlier value put back.
    FreeProgramSetup();
    qputenv("XDG_CONFIG_HOME", previous);
}

} // namespace
} // namespace markplate
