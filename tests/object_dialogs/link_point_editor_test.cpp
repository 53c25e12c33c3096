/*
 * Drives the link point editor through clicks, keys, clipboard text and typed prompt answers, then
 * compares the edited points, the list box and the painted sample. A modal dialog holds up the
 * click that opens it, so its answer has to be armed beforehand: WhenModal() and AnswerPrompt()
 * deal with real dialogs, while a ScriptedDialogProvider inside a UiSession answers message and
 * choice boxes. The fixture's form edits FEditPoints and paints the rectangle behind
 * FSampleObject. A test that assigns FEditPoints itself calls RefreshList() before it relies on
 * the list box.
 */
#include "dialogs/modal_helper.h"
#include "dialogs/ui_session.h"
#include "expressions_ui/numeric_queries.h"
#include "expressions_ui/value_edit.h"
#include "model/rectangle_object.h"
#include "object_dialogs/link_point_editor.h"
#include "object_session.h"
#include "scripted_dialog_provider.h"
#include "settings/designer_setup.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace markplate {
namespace {

using testing::WhenModal;

// The four points come in the order top middle, bottom middle, left middle, right middle. Tests
// rely on that order when they pick a point by index.
TFloatPointArray DefaultPoints() {
    TFloatPointArray points;
    GetDefaultLinkPoints(TDesignerSetup{}, points);
    return points;
}

QStringList Entries(const TLinkEditorForm& form) {
    QStringList entries;
    for (int row = 0; row < form.ListBox()->count(); ++row)
        entries << form.ListBox()->item(row)->text();
    return entries;
}

// Filled while the prompt is open, so the object passed in must outlive the click that opens the
// prompt.
struct PromptSeen {
    QString Caption;
    QString Label;
    QString Proposed;
};

// Answers the numeric prompt that opens next and records what it showed. An answer of nothing presses
// "Cancel"; an empty text presses "OK" on the proposed value; any other text is typed over it first. Then
// runs before the prompt closes (to arm the answer for a prompt that follows).
void AnswerPrompt(std::optional<std::string> Answer, PromptSeen* Seen = nullptr,
                  std::function<void()> Then = {}) {
    // This only arms the answer and returns; the lambda runs once a dialog is open. Answer and
    // Then are captured by value because the caller's arguments may be gone by then.
    WhenModal([Answer, Seen, Then](QWidget* modal) {
        auto* prompt = qobject_cast<TNumberQueryForm*>(modal);
        ASSERT_NE(prompt, nullptr);
        if (Seen)
            *Seen = {prompt->windowTitle(), prompt->PromptLabel()->text(), prompt->Edit()->text()};
        // Has to come before either button is pressed: the next prompt can open as soon as this
        // one closes, within the same outer click, and leaves no later chance to arm its answer.
        if (Then)
            Then();
        if (!Answer) {
            QTest::mouseClick(prompt->CancelButton(), Qt::LeftButton);
            return;
        }
        // Selecting everything first makes the typed text replace the proposed value instead of
        // being added to it.
        if (!Answer->empty()) {
            prompt->Edit()->selectAll();
            QTest::keyClicks(prompt->Edit(), QString::fromStdString(*Answer));
        }
        QTest::mouseClick(prompt->OkButton(), Qt::LeftButton);
    });
}

// Answers two prompts in a row.
void AnswerPrompts(std::optional<std::string> First, std::optional<std::string> Second,
                   PromptSeen* FirstSeen = nullptr, PromptSeen* SecondSeen = nullptr) {
    // The second answer is armed from inside the first prompt, so each callback meets its own
    // prompt.
    AnswerPrompt(First, FirstSeen, [Second, SecondSeen] { AnswerPrompt(Second, SecondSeen); });
}

class LinkEditor : public ::testing::Test {
protected:
    void SetUp() override {
        rectangle = TBaseObject::CreateNew<TRectangleObject>();
        rectangle->FRect = TRect{0, 0, 25400, 12700};
        rectangle->FLinkPoints = DefaultPoints();
        form = std::make_unique<TLinkEditorForm>();
        // The form gets its points and its object before it is shown, and the list is then filled
        // without a RefreshList() call here.
        form->FEditPoints = rectangle->FLinkPoints;
        form->FSampleObject = rectangle.get();
        form->show();
        // Later steps click on widgets and use their geometry, which needs a window that is really
        // on the screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    // grab() paints the frame afresh, so a change to the points or the rectangle shows up without
    // waiting for a paint event.
    QImage SamplePixels() { return form->SampleFrame()->grab().toImage(); }

    // The form holds a plain pointer to the rectangle. Members are destroyed in reverse order, so
    // declaring the rectangle first keeps it alive until the form is gone.
    std::unique_ptr<TRectangleObject> rectangle;
    std::unique_ptr<TLinkEditorForm> form;
};

TEST_F(LinkEditor, ShowsTheDefaultPointsInAlignedColumnsAndSelectsTheLast) {
    EXPECT_EQ(form->windowTitle(), "Link point editor");
    EXPECT_EQ(Entries(*form),
              QStringList({"0.5000  0.0000", "0.5000  1.0000", "0.0000  0.5000", "1.0000  0.5000"}));
    EXPECT_EQ(form->SelectedIndex(), 3);
}

TEST_F(LinkEditor, AddAppendsTheProposedPointWhenBothQuestionsAreConfirmed) {
    PromptSeen horizontal, vertical;
    // Empty texts confirm both proposals, so the new point is whatever the prompts suggest: the
    // centre (0.5, 0.5).
    AnswerPrompts("", "", &horizontal, &vertical);
    QTest::mouseClick(form->AddButton(), Qt::LeftButton);
    EXPECT_EQ(horizontal.Caption, "Edit link point");
    EXPECT_EQ(horizontal.Label, "Horizontal (0-1):");
    EXPECT_EQ(vertical.Label, "Vertical (0-1):");
    ASSERT_EQ(form->FEditPoints.size(), 5u);
    EXPECT_EQ(form->FEditPoints.back(), FloatPoint(0.5, 0.5));
    EXPECT_EQ(form->SelectedIndex(), 4);
    EXPECT_EQ(Entries(*form).back(), "0.5000  0.5000");
}

TEST_F(LinkEditor, EditReplacesTheSelectedPointAndCancellingEitherQuestionChangesNothing) {
    form->SelectIndex(1);
    PromptSeen horizontal;
    // The prompt accepts an expression as well as a number: 1/8 becomes 0.125.
    AnswerPrompts("0.25", "1/8", &horizontal);
    QTest::mouseClick(form->EditButton(), Qt::LeftButton);
    EXPECT_EQ(horizontal.Proposed.toDouble(), 0.5); // the current x is proposed
    EXPECT_EQ(form->FEditPoints[1], FloatPoint(0.25, 0.125));
    EXPECT_EQ(form->SelectedIndex(), 1);

    // A double-click on an entry edits it too.
    AnswerPrompts("1", "0", &horizontal);
    QListWidget* list = form->ListBox();
    // visualItemRect() returns viewport coordinates, so the clicks go to the viewport and not to
    // the list widget. Entry 2 is (0, 0.5), hence the proposed 0.0 below.
    QRect entry = list->visualItemRect(list->item(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entry.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, entry.center());
    EXPECT_EQ(horizontal.Proposed.toDouble(), 0.0);
    EXPECT_EQ(form->FEditPoints[2], FloatPoint(1, 0));

    const TFloatPointArray before = form->FEditPoints;
    for (auto [first, second] :
         std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>>{
             {std::nullopt, "0.5"}, {"0.75", std::nullopt}}) {
        // Cancelling the first question means the second is never asked, so only one answer is
        // armed. In the other round 0.75 is confirmed first, and the list must still stay as it
        // was.
        if (first)
            AnswerPrompts(first, second);
        else
            AnswerPrompt(first);
        QTest::mouseClick(form->AddButton(), Qt::LeftButton);
        EXPECT_EQ(form->FEditPoints, before);
    }
}

TEST_F(LinkEditor, AddRefusesAFullListAsOutOfMemory) {
    // The list counts as full at kMaxLinkPoints + 1 entries, one more than the constant's name
    // suggests.
    form->FEditPoints.assign(kMaxLinkPoints + 1, FloatPoint(0, 0));
    try {
        // Called directly so that the exception reaches the test; through the button it ends up in
        // a choice box instead.
        form->AddPoint();
        FAIL() << "no error";
    } catch (const std::bad_alloc& error) {
        EXPECT_STREQ(error.what(), "Out of memory");
    }
    EXPECT_EQ(form->FEditPoints.size(), size_t(kMaxLinkPoints + 1));

    // From the button it is reported as a severe error, and no question is asked.
    auto provider = std::make_unique<ScriptedDialogProvider>();
    // The reference is taken before the provider moves into the session, which owns it from then
    // on. It may be used only while scope lives.
    ScriptedDialogProvider& scripted = *provider;
    UiSession scope(std::move(provider));
    scripted.AnswerChoiceBox(1);
    QTest::mouseClick(form->AddButton(), Qt::LeftButton);
    ASSERT_EQ(scripted.ChoiceBoxes.size(), 1u);
    EXPECT_EQ(scripted.ChoiceBoxes[0].Text, "Out of memory.");
    EXPECT_EQ(form->FEditPoints.size(), size_t(kMaxLinkPoints + 1));
}

TEST_F(LinkEditor, DeleteRemovesTheSelectedPointFromButtonAndKey) {
    const TFloatPointArray original = DefaultPoints();
    form->SelectIndex(0);
    QTest::mouseClick(form->DeleteButton(), Qt::LeftButton);
    // The remaining points move up, so index 0 now selects what was the second point.
    EXPECT_EQ(form->FEditPoints, TFloatPointArray(original.begin() + 1, original.end()));
    EXPECT_EQ(form->SelectedIndex(), 0);

    form->ListBox()->setFocus();
    QTest::keyClick(form->ListBox(), Qt::Key_Delete);
    EXPECT_EQ(form->FEditPoints.size(), 2u);

    // With nothing selected the button does nothing; the count stays at the 2 left from four
    // points after two deletions.
    form->SelectIndex(-1);
    QTest::mouseClick(form->DeleteButton(), Qt::LeftButton);
    EXPECT_EQ(form->FEditPoints.size(), 2u);
}

TEST_F(LinkEditor, MovingExchangesNeighboursAndStopsAtTheEnds) {
    const TFloatPointArray original = DefaultPoints();
    // Order lists the original indices in their expected sequence: moving entry 2 up gives 0, 2,
    // 1, 3. The selection follows the moved point, and at either end both stay put.
    struct Case {
        int Selected;
        QToolButton* Button;
        int NowSelected;
        std::vector<int> Order;
    };
    for (const Case& c : std::vector<Case>{
             {0, form->MoveUpButton(), 0, {0, 1, 2, 3}},
             {3, form->MoveDownButton(), 3, {0, 1, 2, 3}},
             {0, form->MoveDownButton(), 1, {1, 0, 2, 3}},
             {2, form->MoveUpButton(), 1, {0, 2, 1, 3}},
         }) {
        form->FEditPoints = original;
        form->RefreshList();
        form->SelectIndex(c.Selected);
        QTest::mouseClick(c.Button, Qt::LeftButton);
        TFloatPointArray expected;
        for (int index : c.Order)
            expected.push_back(original[index]);
        EXPECT_EQ(form->FEditPoints, expected) << "from " << c.Selected;
        EXPECT_EQ(form->SelectedIndex(), c.NowSelected) << "from " << c.Selected;
    }
}

TEST_F(LinkEditor, MousePlacesTheSelectedPointInsideTheFrame) {
    TLinkSampleFrame* frame = form->SampleFrame();
    // The inner area starts at pixel 1 and a coordinate is (pixel - 1) / inner. Pixel 0 would give
    // a negative X, which is limited to 0. Y is checked against the same size, so the test counts
    // on a square frame.
    const int inner = frame->width() - 3;
    form->SelectIndex(0);
    QTest::mousePress(frame, Qt::LeftButton, {}, QPoint(0, 1 + inner / 2));
    EXPECT_EQ(form->FEditPoints[0].X, 0.0); // left of the inner area
    EXPECT_DOUBLE_EQ(form->FEditPoints[0].Y, (inner / 2) / double(inner));
    QTest::mouseMove(frame, QPoint(frame->width() - 1, 1));
    // Built by hand so that the move carries the left button as held, which makes it a drag.
    QMouseEvent drag(QEvent::MouseMove, QPointF(frame->width() - 1, 1),
                     frame->mapToGlobal(QPointF(frame->width() - 1, 1)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(frame, &drag);
    EXPECT_EQ(form->FEditPoints[0], FloatPoint(1, 0)); // right of it, limited to 1
    EXPECT_EQ(Entries(*form)[0], "1.0000  0.0000");
    QTest::mouseRelease(frame, Qt::LeftButton, {}, QPoint(frame->width() - 1, 1));

    const TFloatPointArray before = form->FEditPoints;
    form->SelectIndex(-1);
    QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(form->FEditPoints, before); // nothing selected, nothing placed
}

TEST_F(LinkEditor, SampleFrameShowsTheObjectAndTheSelectedPointInRed) {
    const QColor red(255, 0, 0);
    TLinkSampleFrame* frame = form->SampleFrame();
    form->SelectIndex(1); // (0.5, 1): bottom middle
    QImage pixels = SamplePixels();
    // MarkerPosition() gives the marker's upper left corner. For Y = 1 that is height - 3, so the
    // rows at offsets 0 to 2 still fit inside the frame.
    QPoint marker = frame->MarkerPosition(form->FEditPoints[1]);
    EXPECT_EQ(marker, QPoint((frame->width() - 3) / 2, frame->height() - 3));
    EXPECT_EQ(pixels.pixelColor(marker), red);
    EXPECT_EQ(pixels.pixelColor(marker + QPoint(2, 0)), red);
    EXPECT_NE(pixels.pixelColor(marker + QPoint(1, 1)), red); // a frame, not a filled square
    // The white rectangle fills the inner area.
    EXPECT_EQ(pixels.pixelColor(frame->width() / 2, frame->height() / 2), QColor(Qt::white));
    EXPECT_NE(pixels.pixelColor(0, 0), QColor(Qt::white));

    // An object one unit wide or high still paints.
    for (TRect r : {TRect{100, 100, 101, 5000}, TRect{100, 100, 5000, 101}, TRect{0, 0, 0, 0}}) {
        rectangle->FRect = r;
        pixels = SamplePixels();
        EXPECT_EQ(pixels.pixelColor(marker), red);
    }
}

TEST_F(LinkEditor, CopyAndPasteRoundTripThroughTheClipboard) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    QTest::mouseClick(form->CopyButton(), Qt::LeftButton);
    // Lines end with a line feed, as other programs of this system expect.
    EXPECT_EQ(clipboard->text(), "0.5000  0.0000\n0.5000  1.0000\n0.0000  0.5000\n1.0000  0.5000\n");

    // A different list goes in first, so the four points can only come from the clipboard; pasting
    // replaces the list and does not add to it.
    form->FEditPoints = {FloatPoint(0.1, 0.1)};
    form->RefreshList();
    QTest::mouseClick(form->PasteButton(), Qt::LeftButton);
    EXPECT_EQ(form->FEditPoints, DefaultPoints());
    EXPECT_EQ(Entries(*form).size(), 4);

    struct Case {
        const char* Text;
        TFloatPointArray Expected;
    };
    // A carriage return, a line feed or both end a line, and the last line needs no ending. A
    // repeated point is taken once: the first text has three lines but gives two points.
    for (const Case& c : std::vector<Case>{
             {"0.2500  0.7500\r0.2500  0.7500\r1.0000  1.0000", {FloatPoint(0.25, 0.75), FloatPoint(1, 1)}},
             {"0.1  0.2\n0.3  0.4\n",
              {FloatPoint(0.1, 0.2), FloatPoint(0.3, 0.4)}}, // lines from other programs
             {"0.1  0.2\r\n0.1  0.2\r\n", {FloatPoint(0.1, 0.2)}},
         }) {
        clipboard->setText(QString::fromLatin1(c.Text));
        QTest::mouseClick(form->PasteButton(), Qt::LeftButton);
        EXPECT_EQ(form->FEditPoints, c.Expected) << c.Text;
        EXPECT_EQ(form->ListBox()->count(), static_cast<int>(c.Expected.size())) << c.Text;
    }
}

TEST_F(LinkEditor, PastingGarbageReportsItAndKeepsTheList) {
    auto provider = std::make_unique<ScriptedDialogProvider>();
    ScriptedDialogProvider& scripted = *provider;
    UiSession scope(std::move(provider));
    // The third text starts with a valid line. The list still keeps its old points, so nothing is
    // taken over unless the whole text can be read.
    for (const char* garbage : {"0.5  zero\r", "hello", "0.5  0.5\rnonsense  1\r"}) {
        form->FEditPoints = DefaultPoints();
        form->RefreshList();
        QGuiApplication::clipboard()->setText(QString::fromLatin1(garbage));
        scripted.AnswerMessageBox(mrOk);
        QTest::mouseClick(form->PasteButton(), Qt::LeftButton);
        EXPECT_EQ(form->FEditPoints, DefaultPoints()) << garbage;
        EXPECT_EQ(form->ListBox()->count(), 4) << garbage;
        // The count drops to zero only if a message box used up the armed answer, which proves
        // that the error was shown.
        EXPECT_EQ(scripted.PendingAnswers(), 0u) << garbage << ": no error was reported";
    }
    ASSERT_EQ(scripted.MessageBoxes.size(), 3u);
    EXPECT_EQ(scripted.MessageBoxes[0].Text, "'zero' is not a valid floating point value.");
    EXPECT_EQ(scripted.MessageBoxes[0].Kind, mtError);

    // An empty clipboard has nothing to paste.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(form->PasteButton(), Qt::LeftButton);
    EXPECT_EQ(form->FEditPoints, DefaultPoints());
}

TEST(EditLinkPoints, HandsBackTheListOnlyAfterOk) {
    for (bool ok : {true, false}) {
        TFloatPointArray points = DefaultPoints();
        // Armed first because EditLinkPoints() returns only after its dialog closes. The last
        // point is selected at the start, so Delete removes that one, and both rounds make the
        // same edit before they choose a button.
        WhenModal([ok](QWidget* modal) {
            auto* form = qobject_cast<TLinkEditorForm*>(modal);
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->SelectedIndex(), 3);
            QTest::mouseClick(form->DeleteButton(), Qt::LeftButton);
            QTest::mouseClick(ok ? form->OkButton() : form->CancelButton(), Qt::LeftButton);
        });
        EXPECT_EQ(EditLinkPoints(nullptr, points, nullptr), ok);
        // After Cancel the caller's list still has all four points, although the dialog had
        // already deleted one.
        TFloatPointArray expected = DefaultPoints();
        if (ok)
            expected.pop_back();
        EXPECT_EQ(points, expected);
    }
}

} // namespace
} // namespace markplate
