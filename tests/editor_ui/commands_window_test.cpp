/*
 * Checks the editor's commands as a user reaches them: through the quick search, menu actions,
 * toolbar buttons and shortcuts. Each test opens its own window, triggers a command and looks at
 * the layer, the undo history or the default attributes. Prompts block the triggering call, so
 * their answers are prepared first, either queued in the script, set up as a replacement chooser,
 * or posted as a zero-delay timer that runs inside the prompt. Commands are enabled and some are
 * run on an idle turn, so events are processed between preparing a state and checking it.
 */
#include "editor/command_table.h"
#include "editor_ui/canvas_widget.h"
#include "editor_ui/main_form.h"
#include "editor_ui/quick_search_form.h"
#include "expressions_ui/numeric_queries.h"
#include "expressions_ui/value_edit.h"
#include "model/group_object.h"
#include "model/rectangle_object.h"
#include "model/units.h"
#include "object_dialogs/property_color_panel.h"
#include "objects/diagram_file.h"
#include "scripted_dialog_provider.h"
#include "window_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

namespace markplate {
namespace {

// Unlike a fixture with its own SetUp, this one leaves opening the window to the test, which must
// call Open before any other helper.
class CommandsWindow : public WindowTest {
protected:
    void TearDown() override {
        // There is one current search window for the whole process. One left by a failed test
        // would keep the next test from opening its own, so it is deleted here, while the editor
        // window still exists.
        if (TQuickActionSearchForm* search = TQuickActionSearchForm::Current())
            delete search;
        Form.reset();
    }

    // The history depth is set so that the tests can count undo steps, and layer 0 is made active
    // for commands that need a layer.
    void Open() {
        OpenWindow({.Width = 400, .Height = 300});
        Form->Core().SetSetting(&TDesignerSetup::UndoHistory, 5);
        Form->Core().SetActiveLayer(0);
        QApplication::processEvents();
    }

    // Takes screen pixels and rounds each edge to document units separately. The layer owns the
    // box, so the returned pointer lasts as long as the object stays there.
    TRectangleObject* AddBox(int Left, int Top, int Right, int Bottom) {
        auto box = TBaseObject::CreateNew<TRectangleObject>();
        const double u = 1.0 / Form->Core().PixelsPerUnit();
        box->FRect = TRect{int32_t(std::lround(Left * u)), int32_t(std::lround(Top * u)),
                           int32_t(std::lround(Right * u)), int32_t(std::lround(Bottom * u))};
        TRectangleObject* result = box.get();
        Layer().Add(std::move(box));
        return result;
    }

    // Two boxes, both selected, the second active.
    void SelectTwoBoxes() {
        TRectangleObject* a = AddBox(10, 10, 60, 40);
        TRectangleObject* b = AddBox(100, 10, 150, 40);
        a->FSelected = true;
        Form->Core().SetActiveObject(b);
        // Gives the window an idle turn in which commands that depend on the selection, such as
        // Group, become enabled.
        QApplication::processEvents();
    }

    // Answers the next numeric prompt by typing Text and pressing OK (or Cancel when Text is null).
    void AnswerNumberPrompt(const char* Text) {
        // Must be called before the command is triggered: the prompt is modal, so the timer fires
        // in its event loop while the trigger is still waiting. Text is captured as a pointer and
        // has to stay alive until then, as a string literal does.
        QTimer::singleShot(0, [Text] {
            auto* form = qobject_cast<TNumberQueryForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            if (Text == nullptr) {
                form->CancelButton()->click();
                return;
            }
            form->Edit()->setText(Text);
            form->OkButton()->click();
        });
    }
};

TEST_F(CommandsWindow, TypingInTheWindowOpensTheSearchAndEnterRunsTheChosenCommand) {
    Open();
    SelectTwoBoxes();
    // The key goes to the canvas, not to a text field. The letter that opens the search also
    // becomes its first character, so adding R searches for "gr".
    QTest::keyClick(Form->Canvas(), Qt::Key_G);
    TQuickActionSearchForm* search = TQuickActionSearchForm::Current();
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->windowTitle(), "Menu search");
    EXPECT_EQ(search->SearchField()->text(), "g");
    QTest::keyClick(search->SearchField(), Qt::Key_R);
    ASSERT_GE(search->ResultList()->count(), 2);
    // Prefix matches first, then the captions that only contain the text.
    ASSERT_GE(search->ResultList()->count(), 3);
    EXPECT_EQ(search->ResultList()->item(0)->text().toStdString(), "Gradient color");
    EXPECT_EQ(search->ResultList()->item(1)->text().toStdString(), "Group");
    // "Export as diagram..." matches through the "gr" inside "diagram", so it comes after the two
    // captions that begin with it.
    EXPECT_EQ(search->ResultList()->item(2)->text().toStdString(), "Export as diagram...");
    // Ctrl+End followed by Ctrl+Home must bring the list back to its first row while the focus
    // stays in the search field.
    QTest::keyClick(search->SearchField(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(search->SearchField(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(search->ResultList()->currentRow(), 0);
    QTest::keyClick(search->SearchField(), Qt::Key_Down);
    EXPECT_EQ(search->ResultList()->currentRow(), 1);
    ASSERT_EQ(search->ResultList()->currentItem()->text().toStdString(), "Group");
    EXPECT_EQ(search->StatusLine()->text().toStdString(), "Group selected objects");
    // A second search window does not open while one is there.
    EXPECT_FALSE(TQuickActionSearchForm::Open(*Form, Form->Core(), U'x'));

    QTest::keyClick(search->SearchField(), Qt::Key_Return);
    // Not yet: the command runs on the next idle turn, after the window has gone.
    EXPECT_EQ(Layer().Count(), 2);
    QApplication::processEvents();
    // Processing events outside a running event loop does not carry out deferred deletions, so
    // they are sent explicitly before checking that the search is gone.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_EQ(TQuickActionSearchForm::Current(), nullptr);
    // The two boxes have become one group, which proves that the highlighted second row ran and
    // not the first.
    ASSERT_EQ(Layer().Count(), 1);
    EXPECT_NE(dynamic_cast<TGroupObject*>(Layer().Object(0)), nullptr);
}

TEST_F(CommandsWindow, TheSearchLeavesOutDisabledCommandsAndClosesOnEscape) {
    Open();
    // F10 opens the search without a letter, so the field starts empty.
    QTest::keyClick(Form->Canvas(), Qt::Key_F10);
    TQuickActionSearchForm* search = TQuickActionSearchForm::Current();
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->SearchField()->text(), "");
    QTest::keyClicks(search->SearchField(), "ungr");
    // No group is active: "Ungroup" is disabled and not offered.
    EXPECT_EQ(search->ResultList()->count(), 0);
    QTest::keyClick(search->SearchField(), Qt::Key_Escape);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TQuickActionSearchForm::Current(), nullptr);
    // A comma typed on the window opens nothing.
    QTest::keyClick(Form->Canvas(), Qt::Key_Comma);
    EXPECT_EQ(TQuickActionSearchForm::Current(), nullptr);
}

TEST_F(CommandsWindow, AnyAngleAsksForTheAngleAndRefusesTextThatDoesNotEvaluate) {
    Open();
    TRectangleObject* box = AddBox(0, 0, 100, 20);
    Form->Core().SetActiveObject(box);
    QApplication::processEvents();
    const TRect before = box->FRect;

    // Cancelled: nothing happens.
    AnswerNumberPrompt(nullptr);
    Form->Action(cmd::AnyAngle)->trigger();
    EXPECT_EQ(box->FRect, before);
    EXPECT_EQ(Form->Core().Undo().UndoCount(), 0);

    // Text that does not evaluate, and a value out of range: the prompt explains and stays open.
    for (const char* bad : {"4+", "1200"}) {
        SCOPED_TRACE(bad);
        Script->AnswerMessageBox(mrOk);
        // The checks sit inside the callback because the trigger returns after the prompt has
        // closed, when it could no longer be seen to have stayed open. Cancel then ends the prompt
        // and lets the trigger return.
        QTimer::singleShot(0, [bad, this] {
            auto* form = qobject_cast<TNumberQueryForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            form->Edit()->setText(bad);
            form->OkButton()->click();
            EXPECT_TRUE(form->isVisible());
            EXPECT_EQ(Script->MessageBoxes.size(), 1u);
            form->CancelButton()->click();
        });
        Form->Action(cmd::AnyAngle)->trigger();
        // Emptied on every pass, since the callback expects exactly one recorded box.
        Script->MessageBoxes.clear();
        EXPECT_EQ(box->FRect, before);
    }

    AnswerNumberPrompt("45*2");
    Form->Action(cmd::AnyAngle)->trigger();
    // The expression gives 90 degrees, and a quarter turn makes the old width the new height.
    // Absolute values allow for edges that swap order when turned, and 2 units are left for
    // rounding.
    EXPECT_NEAR(std::abs(box->FRect.Bottom - box->FRect.Top), std::abs(before.Right - before.Left), 2);
    EXPECT_EQ(Form->Command(cmd::Undo).Caption(), "Undo Any angle");
}

TEST_F(CommandsWindow, SetLayerColorUsesTheChosenColourAndCancelChangesNothing) {
    Open();
    TRectangleObject* box = AddBox(0, 0, 100, 20);
    // The chooser reads this by reference: while it is empty the chooser reports a cancel, and
    // setting it later changes the next answer without installing a new chooser.
    std::optional<TColor> answer;
    // Starts as white so that finding black afterwards shows the chooser was really called with an
    // initial colour.
    TColor asked = clWhite;
    TColorChooser previous = SetColorChooser([&](TColor Initial, QWidget*) {
        asked = Initial;
        return answer;
    });
    Form->Action(cmd::SetLayerColor)->trigger();
    EXPECT_EQ(asked, clBlack);
    EXPECT_NE(box->FFillColor, clRed);
    EXPECT_EQ(Form->Core().Undo().UndoCount(), 0);
    answer = clRed;
    Form->Action(cmd::SetLayerColor)->trigger();
    EXPECT_EQ(box->FFillColor, clRed);
    // The box was added unselected, so the command itself must have selected what it coloured.
    EXPECT_TRUE(box->FSelected);
    EXPECT_EQ(Form->Core().Undo().UndoCount(), 1);
    // The chooser is shared beyond this test and refers to local variables, so the previous one is
    // put back before they go out of scope.
    SetColorChooser(std::move(previous));
}

TEST_F(CommandsWindow, ExportAsksAgainAfterAFailedWriteAndLeavesNoPartialFile) {
    Open();
    AddBox(0, 0, 100, 20);
    AddBox(50, 50, 80, 90);
    // A non-zero count makes the reset to 0 after the export visible.
    Form->Core().SetModifiedCount(4);
    QTemporaryDir dir;
    // The folder "missing" is never created, so opening this file for writing fails.
    const std::string bad = dir.filePath("missing/out.zrd").toStdString();
    const std::string good = dir.filePath("out.zrd").toStdString();
    // Answers are queued in the order the command asks: the bad path, the error box, then the good
    // path.
    Script->AnswerFileDialog(bad);
    Script->AnswerMessageBox(mrOk); // the write error
    Script->AnswerFileDialog(good);
    Form->Action(cmd::ExportAsDiagram)->trigger();
    EXPECT_EQ(Script->PendingAnswers(), 0u);
    ASSERT_EQ(Script->FileDialogs.size(), 2u);
    EXPECT_TRUE(Script->FileDialogs[0].Save);
    EXPECT_EQ(Script->FileDialogs[0].Filter, "Diagram (*.zrd)|*.zrd");
    EXPECT_EQ(Script->MessageBoxes.front().Kind, mtError);
    EXPECT_FALSE(std::filesystem::exists(bad));
    EXPECT_EQ(Form->Core().FileName(), good);
    EXPECT_EQ(Form->Core().Modified(), 0);
    // The title shows the file name without folder and extension, so out.zrd appears as "out".
    EXPECT_EQ(Form->windowTitle().toStdString(), "out - " + Form->AppTitle());

    // Reading the file back into a separate container shows that what was written is complete and
    // not just that a file exists.
    TDiagramContainer read;
    LoadDiagramFromFile(read, good);
    ASSERT_EQ(read.Count(), 1);
    ASSERT_EQ(read.Page(0)->Layer(0)->Count(), 2);
    EXPECT_EQ(read.Page(0)->Layer(0)->Object(1)->FRect, Layer().Object(1)->FRect);

    // Cancelled: nothing is written and the name stays.
    Script->AnswerFileDialog(std::nullopt);
    Form->Action(cmd::ExportAsDiagram)->trigger();
    EXPECT_EQ(Form->Core().FileName(), good);
}

TEST_F(CommandsWindow, DefaultFontChangesTheDocumentFontAndRestartsTheHistory) {
    Open();
    AddBox(0, 0, 100, 20);
    // Puts a step into the history first, so that the count of 0 at the end shows the history was
    // restarted.
    Form->Core().RecordChange("move", false);
    TFontChooser previous = SetFontChooser([](const Font& Initial) -> std::optional<Font> {
        Font font = Initial;
        font.Name = "DejaVu Sans Mono";
        font.SetSize(12);
        return font;
    });
    Form->Action(cmd::DefaultFont)->trigger();
    // Restored straight after the trigger, so a failing check below cannot leave the replacement
    // in place for other tests.
    SetFontChooser(std::move(previous));
    EXPECT_EQ(Form->Document().FFontName, "DejaVu Sans Mono");
    EXPECT_EQ(Form->Document().FFontSize, 12);
    EXPECT_EQ(Form->Core().Modified(), 1);
    EXPECT_EQ(Form->Core().Undo().UndoCount(), 0);
}

TEST_F(CommandsWindow, InternetHelpIsHiddenWithoutAnAddress) {
    Open();
    // No settings store in tests: no "HelpURL" and so no entry.
    EXPECT_FALSE(Form->Command(cmd::InternetHelpPage).Visible());
    // The command's state and the menu entry are checked separately, as the entry has to follow
    // the command.
    EXPECT_FALSE(Form->Action(cmd::InternetHelpPage)->isVisible());
}

TEST_F(CommandsWindow, AttributeButtonsAnswerTheWheelAndRightClicks) {
    Open();
    QToolBar* bar = Form->ToolBar();
    QWidget* width = bar->widgetForAction(Form->Action(cmd::LineWidth));
    QWidget* fill = bar->widgetForAction(Form->Action(cmd::FillColor));
    ASSERT_NE(width, nullptr);
    ASSERT_NE(fill, nullptr);
    TEditorCore& core = Form->Core();
    core.SetDefaultAttribute(propLineWidth, int32_t{22225}); // 100 quarter points
    // The wheel position is given in screen coordinates, from which the window finds the button
    // underneath.
    const QPoint at = width->mapToGlobal(width->rect().center());
    Form->WindowWheel(at, 120, 0);
    // At 100 quarter points a notch upwards changes nothing, while the notch down below takes off
    // one: 99 x 222.25 = 22002.75, stored as 22003.
    EXPECT_EQ(core.Defaults().GetProperty(propLineWidth).AsInt(), 22225);
    Form->WindowWheel(at, -120, 0);
    EXPECT_EQ(core.Defaults().GetProperty(propLineWidth).AsInt(), 22003); // 99 x 222.25, rounded
    EXPECT_EQ(core.StatusText()[spHint], "Line width: 99.0 \xBC points");

    // A right click on the fill button sets the default to no fill. The layer is empty and
    // changing defaults is not an undoable step, so the history stays at 0.
    QTest::mouseClick(fill, Qt::RightButton);
    EXPECT_EQ(core.Defaults().GetProperty(propFillColor).AsColor(), clNone);
    EXPECT_EQ(core.Undo().UndoCount(), 0);
}

// Every command that has a shortcut, a handler and a visible entry answers to each of its key sequences.
TEST_F(CommandsWindow, EveryCommandIsReachableByItsShortcuts) {
    Open();
    SelectTwoBoxes();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    QApplication::processEvents();
    std::string ran;
    int walked = 0;
    for (const auto& command : Form->Core().Commands().Items()) {
        if (command->Shortcuts().empty() || !command->HasHandler() || !command->Visible())
            continue;
        const std::string name = command->Name();
        for (const std::string& keys : command->Shortcuts()) {
            SCOPED_TRACE(name + " " + keys);
            // The real handler is replaced by one that notes the name, so walking through the
            // commands opens no dialogs and changes no document.
            command->SetHandler([&ran, name] { ran = name; });
            // Enabled by hand, because the current selection does not suit every command and a
            // disabled one ignores its keys.
            command->SetEnabled(true);
            // Cleared before each sequence, so a second shortcut that does nothing cannot pass on
            // the name left by the first.
            ran.clear();
            QTest::keySequence(Form.get(), QKeySequence::fromString(QString::fromStdString(keys)));
            EXPECT_EQ(ran, name);
            ++walked;
        }
    }
    // Guards against a loop that skipped every command and would otherwise pass without testing
    // anything.
    EXPECT_GT(walked, 0);
}

} // namespace
} // namespace markplate
