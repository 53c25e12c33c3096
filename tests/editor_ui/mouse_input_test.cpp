/*
 * Drives a shown editor window with synthetic mouse, key, wheel and drop events and checks what
 * reaches the layer, the undo history, the view and the widgets. The fixture scrolls to the
 * origin, so the pixel numbers in the tests serve both as canvas positions and, through Units, as
 * page positions. Boxes are put straight into the layer and then hit by events sent to the canvas.
 * Links that would leave the program end in a recorder that the fixture installs before the window
 * opens and removes after it is gone. Where a test looks at the state of a command, it first lets
 * the event loop run so that the actions catch up.
 */
#include "editor/command_table.h"
#include "editor_ui/canvas_widget.h"
#include "editor_ui/main_form.h"
#include "model/rectangle_object.h"
#include "model/text_object.h"
#include "model/units.h"
#include "objects/curve_line_object.h"
#include "objects/straight_line_object.h"
#include "platform/codepage.h"
#include "scripted_dialog_provider.h"
#include "window_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace markplate {
namespace {

// A shown window with one page of 400 x 300 screen pixels whose top-left corner is at canvas pixel (0, 0).
class EditorInput : public WindowTest {
protected:
    void SetUp() override {
        // SetUrlOpener hands back the opener it replaces, which is kept for TearDown. The recorder
        // returns true, so the editor takes each link as opened. It captures the fixture, so it
        // must not stay installed after the test.
        PreviousOpener = SetUrlOpener([this](const QUrl& Url) {
            Opened.push_back(Url);
            return true;
        });
        OpenWindow({.Width = 400, .Height = 300});
        // At scroll position (0, 0) page pixels and canvas pixels coincide; the literal click
        // positions in the tests depend on this.
        Core().SetScrollPositions(0, 0);
        QApplication::processEvents();
    }
    void TearDown() override {
        // The window goes first, so the recorder is still in place while the window is being
        // destroyed.
        Form.reset();
        SetUrlOpener(std::move(PreviousOpener));
    }

    QWidget* Canvas() { return Form->Canvas(); }
    // Converts through the current view, so the result holds only until the next scroll or zoom.
    QPoint At(TPoint PageUnits) {
        TPoint p = UnitsToDevice(Core().CanvasView(), PageUnits);
        return QPoint(p.X, p.Y);
    }

    // Takes edges in screen pixels and records no undo step. The layer owns the box; the returned
    // pointer is good only as long as the layer keeps that object.
    TRectangleObject* AddBox(int Left, int Top, int Right, int Bottom) {
        auto box = TBaseObject::CreateNew<TRectangleObject>();
        box->FRect = TRect{Units(Left), Units(Top), Units(Right), Units(Bottom)};
        TRectangleObject* result = box.get();
        Layer().Add(std::move(box));
        // Adding to the layer directly bypasses the editing commands, so the redraw has to be
        // asked for here.
        Core().InvalidateCanvas();
        return result;
    }

    // A move with the left button and the given keys held (QTest's moves carry no keys).
    void MoveHeld(QPoint To, Qt::KeyboardModifiers Keys) {
        // In a Qt move event the button that caused it is NoButton, while the held buttons are
        // listed separately; without LeftButton there the move would not count as a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(To), QPointF(Canvas()->mapToGlobal(To)), Qt::NoButton,
                         Qt::LeftButton, Keys);
        QApplication::sendEvent(Canvas(), &move);
    }

    // Sends two moves, the first to the midpoint: from (100, 100) to (180, 150) the canvas sees
    // (140, 125) and then (180, 150). Keys stay held from press to release.
    void DragOnCanvas(QPoint From, QPoint To, Qt::KeyboardModifiers Keys = {}) {
        QTest::mousePress(Canvas(), Qt::LeftButton, Keys, From);
        MoveHeld((From + To) / 2, Keys);
        MoveHeld(To, Keys);
        QTest::mouseRelease(Canvas(), Qt::LeftButton, Keys, To);
    }

    // Delta is the vertical angle in Qt's eighths of a degree, so 120 is one notch of a common
    // wheel, positive when turned away from the user. The event goes straight to Target, wherever
    // the real pointer is.
    void SendWheel(QWidget* Target, QPoint Local, int Delta, Qt::KeyboardModifiers Keys) {
        QWheelEvent wheel(QPointF(Local), QPointF(Target->mapToGlobal(Local)), QPoint(), QPoint(0, Delta),
                          Qt::NoButton, Keys, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Target, &wheel);
    }

    TUrlOpener PreviousOpener;
    std::vector<QUrl> Opened;
};

TEST_F(EditorInput, DrawingARectangleAndUndoingItWithTheKeyboard) {
    Form->Action(cmd::DrawRectangle)->trigger();
    ASSERT_EQ(Core().MouseTool(), mtDraw);
    QTest::mouseClick(Canvas(), Qt::LeftButton, {}, QPoint(60, 60));
    // A click without a move leaves a zero-size object and no step to undo.
    ASSERT_EQ(Layer().Count(), 1);
    EXPECT_EQ(Layer().Object(0)->FRect.Left, Layer().Object(0)->FRect.Right);
    // The actions are refreshed when the event loop runs, so their state and text are read after
    // it.
    QApplication::processEvents();
    EXPECT_FALSE(Form->Action(cmd::Undo)->isEnabled());

    QTest::keyClick(Form.get(), Qt::Key_F5);
    EXPECT_EQ(Core().MouseTool(), mtDraw);
    DragOnCanvas(QPoint(100, 100), QPoint(180, 150));
    ASSERT_EQ(Layer().Count(), 2);
    // The drag is 80 pixels wide; asking for more than 70 leaves room for the edges to land
    // slightly off the pointer.
    EXPECT_GT(Layer().Object(1)->FRect.Right - Layer().Object(1)->FRect.Left, Units(70));
    QApplication::processEvents();
    EXPECT_EQ(Form->Action(cmd::Undo)->text(), "Undo move");
    QTest::keyClick(Form.get(), Qt::Key_Z, Qt::ControlModifier);
    // The click's zero-size object was never recorded: the step before the move is the empty layer.
    EXPECT_EQ(Layer().Count(), 0);
    QApplication::processEvents();
    EXPECT_EQ(Form->Action(cmd::Redo)->text(), "Redo move");
    QTest::keyClick(Form.get(), Qt::Key_Y, Qt::ControlModifier);
    // Redo restores the whole state after the move, so the zero-size object comes back along with
    // the drawn one.
    EXPECT_EQ(Layer().Count(), 2);
}

TEST_F(EditorInput, CtrlDragCopiesAndShiftClickDeselects) {
    TRectangleObject* a = AddBox(20, 20, 80, 80);
    TRectangleObject* b = AddBox(120, 20, 180, 80);
    QTest::mouseClick(Canvas(), Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseClick(Canvas(), Qt::LeftButton, Qt::ShiftModifier, QPoint(150, 50));
    EXPECT_EQ(Layer().SelectedCount(), 2);
    // A second Shift+click on a selected object takes it out of the selection, and the box
    // selected before it becomes the active one.
    QTest::mouseClick(Canvas(), Qt::LeftButton, Qt::ShiftModifier, QPoint(150, 50));
    EXPECT_FALSE(b->FSelected);
    EXPECT_EQ(Core().ActiveObject(), a);

    const TRect old = a->FRect;
    // Only the first box is still selected, so one copy is added and the count goes from two to
    // three. The copy travels about 150 pixels down while the original keeps its rectangle.
    DragOnCanvas(QPoint(50, 50), QPoint(50, 200), Qt::ControlModifier);
    ASSERT_EQ(Layer().Count(), 3);
    EXPECT_EQ(a->FRect, old);
    EXPECT_GT(Layer().Object(2)->FRect.Top, old.Top + Units(100));
}

TEST_F(EditorInput, ArrowKeysNudgeByTheGridOrOnePixel) {
    TRectangleObject* box = AddBox(20, 20, 80, 80);
    QTest::mouseClick(Canvas(), Qt::LeftButton, {}, QPoint(50, 50));
    // ScaleX is in pixels per unit, so its inverse, rounded, is the width of one screen pixel in
    // units.
    const int32_t pixel = Round(1.0L / Core().View().ScaleX);
    struct Case {
        Qt::KeyboardModifiers Keys;
        int32_t Step;
    };
    for (Case c : {Case{Qt::ControlModifier, Core().Setup().GridX},
                   Case{Qt::ControlModifier | Qt::AltModifier, pixel}}) {
        // Read anew in each pass, because the previous key press has already moved the box.
        const int32_t left = box->FRect.Left;
        QTest::keyClick(Canvas(), Qt::Key_Right, c.Keys);
        EXPECT_EQ(box->FRect.Left - left, c.Step);
    }
    // The literal value holds only at 96 pixels per inch; with another screen density a pixel
    // covers a different number of units and the check is skipped.
    if (std::abs(Core().PixelsPerUnit() - 96.0 / UnitsPerInch) < 1e-12) {
        EXPECT_EQ(pixel, 667);
    }
}

TEST_F(EditorInput, TwoLeftRightClicksWithin99MsAddOneCurvePoint) {
    int64_t now = 5000;
    // Replaces the core's clock with a variable, so the time between clicks is exact and does not
    // depend on how fast the test runs.
    Core().SetClock([&] { return now; });
    Form->Action(cmd::DrawCurve)->trigger();
    DragOnCanvas(QPoint(50, 50), QPoint(200, 120));
    auto* curve = dynamic_cast<TCurveLineObject*>(Layer().Object(0));
    ASSERT_NE(curve, nullptr);
    // Taken from the finished curve rather than from the drag's target, so the press hits the end
    // point wherever drawing placed it.
    const QPoint end = At(curve->FPoints[1]);
    QTest::mousePress(Canvas(), Qt::LeftButton, {}, end);
    // With the left button held, the right button is clicked at 5000 and again at 5099. The second
    // click falls within the guard time and is ignored, so the curve has its two ends plus one new
    // point.
    for (int64_t step : {0, 99}) {
        now += step;
        QTest::mousePress(Canvas(), Qt::RightButton, {}, end);
        QTest::mouseRelease(Canvas(), Qt::RightButton, {}, end);
    }
    QTest::mouseRelease(Canvas(), Qt::LeftButton, {}, end);
    EXPECT_EQ(curve->FPoints.size(), 3u);
    EXPECT_EQ(Core().Undo().Description(Core().Undo().UndoCount() - 1), "add point");
}

TEST_F(EditorInput, RubberBandBeyondTheCanvasSelectsOnlyVisibleObjects) {
    Form->Document().Page(0)->FWidth = Units(3000);
    Form->Document().Page(0)->FHeight = Units(2000);
    // The ranges must follow the enlarged page before the scroll position is set back to the
    // origin.
    Core().UpdateScrollRanges();
    Core().SetScrollPositions(0, 0);
    TRectangleObject* visible = AddBox(30, 30, 90, 90);
    // Inside the enlarged page but far outside the visible part of the canvas.
    TRectangleObject* hidden = AddBox(2500, 1500, 2600, 1600);
    QTest::mousePress(Canvas(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(Canvas(), QPoint(300, 300));
    // The pointer leaves the canvas by 400 pixels each way; the selection must still stop at what
    // is visible.
    QTest::mouseMove(Canvas(), QPoint(Canvas()->width() + 400, Canvas()->height() + 400));
    QTest::mouseRelease(Canvas(), Qt::LeftButton, {},
                        QPoint(Canvas()->width() + 400, Canvas()->height() + 400));
    EXPECT_TRUE(visible->FSelected);
    EXPECT_FALSE(hidden->FSelected);
    TRect band;
    EXPECT_FALSE(Core().RubberBand(band));
}

TEST_F(EditorInput, LineEndGluesToALinkPointWithinFourPixels) {
    TRectangleObject* box = AddBox(200, 100, 300, 200);
    Form->Action(cmd::DrawConnector)->trigger();
    const QPoint link = At(box->LinkPointPosition(1));
    // Ends 3 pixels right of and 1 below the link point, which is within reach, so the end drawn
    // last, number 2, is linked.
    DragOnCanvas(QPoint(40, link.y()), link + QPoint(3, 1));
    auto* line = dynamic_cast<TBaseConnectorObject*>(Layer().Object(1));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->IsLinked(2));
    Form->Action(cmd::DrawConnector)->trigger();
    // The same end offset with Shift held: the key turns gluing off and the end stays free.
    DragOnCanvas(QPoint(40, link.y() + 40), link + QPoint(3, 1), Qt::ShiftModifier);
    auto* free = dynamic_cast<TBaseConnectorObject*>(Layer().Object(2));
    ASSERT_NE(free, nullptr);
    EXPECT_FALSE(free->IsLinked(2));
}

TEST_F(EditorInput, WheelZoomsWithCtrlScrollsOtherwiseAndStepsTheZoomBox) {
    Core().MouseMove(0, {100, 100});
    SendWheel(Canvas(), QPoint(100, 100), 120, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(Core().Zoom(), 2.0);
    EXPECT_EQ(Form->ZoomBox()->currentText(), "200%");
    const int32_t y = Core().ScrollY();
    // Without Ctrl, one notch towards the user scrolls the view down by 60.
    SendWheel(Canvas(), QPoint(100, 100), -120, {});
    EXPECT_EQ(Core().ScrollY(), y + 60);
    // Over the zoom box the wheel walks the list, each step applied like a pick.
    SendWheel(Form->ZoomBox(), QPoint(5, 5), -120, {});
    EXPECT_DOUBLE_EQ(Core().Zoom(), 4.0);
    SendWheel(Form->ZoomBox(), QPoint(5, 5), 120, {});
    EXPECT_DOUBLE_EQ(Core().Zoom(), 2.0);
}

TEST_F(EditorInput, SpaceHoldsTheHandAndTypedLettersAskForTheQuickSearch) {
    std::vector<std::string> searches;
    Form->OnQuickSearch = [&](const std::string& Text) { searches.push_back(Text); };
    Canvas()->setFocus();
    QTest::keyPress(Canvas(), Qt::Key_Space);
    EXPECT_EQ(Core().MouseTool(), mtHand);
    QTest::keyRelease(Canvas(), Qt::Key_Space);
    EXPECT_EQ(Core().MouseTool(), mtEdit);
    // The letter and the digit are each reported as search text, the comma is not, and F10 asks
    // for a search with empty text, which gives exactly three entries.
    QTest::keyClicks(Canvas(), "q7,");
    QTest::keyClick(Canvas(), Qt::Key_F10);
    EXPECT_EQ(searches, (std::vector<std::string>{"q", "7", ""}));
}

TEST_F(EditorInput, HoverShowsTheSizingCursorAndTheObjectHint) {
    TRectangleObject* box = AddBox(50, 50, 150, 150);
    box->FName = "Start";
    QTest::mouseMove(Canvas(), QPoint(100, 100));
    EXPECT_EQ(Canvas()->cursor().shape(), Qt::SizeAllCursor);
    EXPECT_EQ(Canvas()->toolTip(), Cp1252ToQString(box->GetHint()));
    // Still on the page but outside the box, so both the cursor and the hint must be reset.
    QTest::mouseMove(Canvas(), QPoint(300, 250));
    EXPECT_EQ(Canvas()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(Canvas()->toolTip().isEmpty());
}

TEST_F(EditorInput, DropsAreTakenOnlyFromThePalettePanel) {
    auto* canvas = Form->Canvas();
    // A child of the panel stands for a control inside the palette; a drop counts as coming from
    // the palette if its source is the panel or lies within it.
    QWidget inPalette(Form->PalettePanel());
    QWidget elsewhere;
    EXPECT_TRUE(canvas->AcceptsDropFrom(&inPalette));
    EXPECT_TRUE(canvas->AcceptsDropFrom(Form->PalettePanel()));
    EXPECT_FALSE(canvas->AcceptsDropFrom(&elsewhere));
    EXPECT_FALSE(canvas->AcceptsDropFrom(nullptr));

    // A drop from another program (no source in this one) is refused and adds nothing, even while a palette
    // object is pressed.
    auto palette = TBaseObject::CreateNew<TRectangleObject>();
    Core().PressPaletteObject(palette.get());
    QMimeData data;
    data.setText("foreign");
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(canvas, &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(canvas, &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(Layer().Count(), 0);
    // The core was given a plain pointer, so it is cleared before the palette object is destroyed
    // at the end of the test.
    Core().PressPaletteObject(nullptr);
}

TEST_F(EditorInput, DoubleClickOpensLinkTargetsAsOneArgumentAndRefusesUnknownOnes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Spaces, quotes, a semicolon and a byte outside ASCII, which is é in code page 1252, would
    // split or garble the name if it passed through a command line or the wrong encoding.
    const std::string name = "Plan \"A\"; caf\xE9.txt";
    const QString path = QDir(dir.path()).filePath(Cp1252ToQString(name));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The link holds a bare file name, so the diagram is given a path in the same folder for the
    // link to be found there.
    Core().SetFileName(QStringToCp1252(QDir(dir.path()).filePath("diagram.zrd")));

    struct Case {
        std::string Link;
        QUrl Expected; // empty: refused with a message
    };
    const std::vector<Case> cases = {
        {name, QUrl::fromLocalFile(path)},
        {"https://example.org/a b;c", QUrl("https://example.org/a b;c", QUrl::TolerantMode)},
        {"nowhere; rm -rf ~", QUrl()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Link);
        Layer().Clear();
        // A rectangle is a text object too, and its whole body takes the click.
        auto text = TBaseObject::CreateNew<TRectangleObject>();
        text->FRect = TRect{Units(20), Units(20), Units(200), Units(80)};
        // The link is the part after the characters \A; the word before it must not become part of
        // the target.
        text->SetText("Open\\A" + c.Link);
        Layer().Add(std::move(text));
        Core().SetActiveObject(nullptr);
        Core().InvalidateCanvas();
        Opened.clear();
        // The answer has to be queued before the click, because the refusal shows its message box
        // while the double click is still being handled.
        if (c.Expected.isEmpty())
            Script->AnswerMessageBox(1);
        QTest::mouseClick(Canvas(), Qt::LeftButton, {}, QPoint(60, 40));
        QTest::mouseDClick(Canvas(), Qt::LeftButton, {}, QPoint(60, 40));
        if (c.Expected.isEmpty()) {
            EXPECT_TRUE(Opened.empty());
            ASSERT_FALSE(Script->MessageBoxes.empty());
            // The message must quote the refused link in full.
            EXPECT_NE(Script->MessageBoxes.back().Text.find("nowhere; rm -rf ~"), std::string::npos);
        } else {
            ASSERT_EQ(Opened.size(), 1u);
            EXPECT_EQ(Opened[0], c.Expected);
        }
    }
}

TEST_F(EditorInput, ADiagramLinkRaisesTheWindowThatShowsIt) {
    auto other = TMainForm::Create<TMainForm>();
    other->SetAppTitle(Core().AppTitle());
    // The link is matched to a window by its title, made of the file name without extension and
    // the application title.
    other->setWindowTitle(Cp1252ToQString("Plan - " + Core().AppTitle()));
    other->show();
    // The folder in the link plays no part in the match, so the other window is found and nothing
    // is handed to the URL opener.
    Form->FollowLink("elsewhere/Plan.zrd");
    EXPECT_TRUE(Opened.empty());
    // A hidden window still counts as showing the diagram.
    other->hide();
    Form->FollowLink("Plan.zrd");
    EXPECT_TRUE(Opened.empty());
    // Without such a window the file itself is opened, and a missing one is refused.
    other.reset();
    EXPECT_THROW(Form->FollowLink("Plan.zrd"), Exception);
}

} // namespace
} // namespace markplate
