/*
 * Drives the editor core without a window, by sending it mouse, key, wheel and palette input, and
 * checks the resulting selection, geometry, undo steps and announcements. Mouse positions are
 * canvas pixels while object rectangles are in drawing units; Pixels and UnitsToDevice convert
 * between them. Objects are mostly put straight into the active layer, and InvalidateCanvas
 * follows before mouse input that has to hit them. A gesture is a press, moves and a release in
 * that order, and state such as the drag handle is read while the button is still down.
 */
#include "editor/command_table.h"
#include "editor_fixture.h"
#include "model/text_object.h"
#include "objects/curve_line_object.h"
#include "objects/straight_line_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace markplate {
namespace {

using test::AddBox;
using test::MakeCore;
using test::Pixels;

// What the core announced to its window.
struct HeardEvents : TEditorEvents {
    std::vector<std::string> Links;
    std::vector<std::string> Searches;
    std::vector<int> Cursors;
    // Only the latest hint is kept, so tests compare it with the current state, while the lists
    // above keep each call in order.
    std::string Hint;
    void LinkFollowed(const std::string& Target) override { Links.push_back(Target); }
    void QuickSearchRequested(const std::string& Text) override { Searches.push_back(Text); }
    void CanvasCursorChanged(int Cursor) override { Cursors.push_back(Cursor); }
    void CanvasHintChanged(const std::string& Text) override { Hint = Text; }
};

// A core whose page starts in the canvas's top-left corner, so canvas pixels are page pixels.
std::unique_ptr<TEditorCore> OpenCore(int PageWidth = 400, int PageHeight = 300) {
    // The canvas is 500 by 400 pixels, so a page of the default size is visible as a whole at
    // scroll position 0.
    auto core = MakeCore(PageWidth, PageHeight, 500, 400);
    core->SetScrollPositions(0, 0);
    return core;
}

void Click(TEditorCore& Core, TPoint At, TShiftState Shift = 0) {
    // The shift state tells which buttons are down after the event: the press includes the left
    // button, the release no longer does.
    Core.MouseDown(mbLeft, Shift | ssLeft, At);
    Core.MouseUp(mbLeft, Shift, At);
}

void Drag(TEditorCore& Core, TPoint From, TPoint To, TShiftState Shift = 0) {
    Core.MouseDown(mbLeft, Shift | ssLeft, From);
    // One move is enough for a drag. From and To may be equal, which makes a click that still
    // passes through the move handling.
    Core.MouseMove(Shift | ssLeft, To);
    Core.MouseUp(mbLeft, Shift, To);
}

TEST(DrawTool, ChoosingACommandMovesF5AndShowsLinkPointsOnlyForGlueableLines) {
    struct Case {
        const char* Command;
        bool LinksShown;
    };
    for (Case c : {Case{cmd::DrawRectangle, false}, Case{cmd::DrawLine, true}, Case{cmd::DrawCurve, false},
                   Case{cmd::DrawArrow, true}}) {
        SCOPED_TRACE(c.Command);
        auto core = OpenCore();
        core->Commands().Get(c.Command).Execute();
        EXPECT_EQ(core->MouseTool(), mtDraw);
        EXPECT_EQ(core->LinkPointsVisible(), c.LinksShown);
        EXPECT_EQ(core->Commands().Get(c.Command).Shortcuts(), std::vector<std::string>{"F5"});
        EXPECT_TRUE(core->Commands().Get(c.Command).Checked());
        // F5 belongs to one draw command at a time. The connector is never chosen in these cases,
        // so it must be without a shortcut.
        EXPECT_TRUE(core->Commands().Get(cmd::DrawConnector).Shortcuts().empty());
        // The check mark follows the active tool, so leaving the draw tool clears it although the
        // command was the last one chosen.
        core->SetMouseTool(mtZoom);
        EXPECT_FALSE(core->Commands().Get(c.Command).Checked());
        // F5 stays with the last draw command.
        EXPECT_EQ(core->Commands().Get(c.Command).Shortcuts(), std::vector<std::string>{"F5"});
    }
}

TEST(DrawTool, ClickReleaseLeavesAZeroSizeObjectWithoutUndoStepAndADragRecordsOneMove) {
    struct Case {
        const char* Command;
        bool Drag;
        // Text editing is expected to start by itself only after a text object was dragged to a
        // size, not after a mere click.
        int EditTextRuns;
    };
    for (Case c :
         {Case{cmd::DrawRectangle, false, 0}, Case{cmd::DrawLine, false, 0}, Case{cmd::DrawCurve, false, 0},
          Case{cmd::InsertText, false, 0}, Case{cmd::DrawRectangle, true, 0}, Case{cmd::DrawCurve, true, 0},
          Case{cmd::InsertText, true, 1}}) {
        SCOPED_TRACE(std::string(c.Command) + (c.Drag ? " dragged" : " clicked"));
        auto core = OpenCore();
        int editTextRuns = 0;
        // The counter takes the place of the real command handler, so the test can see whether
        // editing was requested without opening anything.
        core->Commands().Get(cmd::EditText).SetHandler([&] { ++editTextRuns; });
        core->Commands().Get(c.Command).Execute();
        const TPoint end = c.Drag ? TPoint{120, 90} : TPoint{50, 50};
        Drag(*core, {50, 50}, end);
        ASSERT_EQ(core->ActiveLayer()->Count(), 1);
        const TRect r = core->ActiveLayer()->Object(0)->FRect;
        EXPECT_EQ(core->MouseTool(), mtEdit);
        EXPECT_EQ(editTextRuns, c.EditTextRuns);
        if (c.Drag) {
            // The drag covers 70 by 40 pixels; the limits of 60 and 30 leave room for the rounding
            // of the corners to the grid.
            EXPECT_GT(r.Right - r.Left, Pixels(60));
            EXPECT_GT(r.Bottom - r.Top, Pixels(30));
            // Creating the object and sizing it count as one step, named after the move that ended
            // the gesture.
            EXPECT_EQ(core->Undo().UndoCount(), 1);
            EXPECT_EQ(core->Commands().Get(cmd::Undo).Caption(), "Undo move");
            EXPECT_EQ(core->Modified(), 1);
        } else {
            // The object stays in the layer with no extent, yet the document does not count as
            // modified and there is nothing to undo.
            EXPECT_EQ(r.Left, r.Right);
            EXPECT_EQ(r.Top, r.Bottom);
            EXPECT_EQ(core->Undo().UndoCount(), 0);
            EXPECT_EQ(core->Modified(), 0);
        }
        // Both outcomes must leave the tool at rest: no move waiting to be recorded and no anchor
        // left for the next drag to start from.
        EXPECT_FALSE(core->MovePending());
        EXPECT_EQ(core->EditTool().DragAnchor().X, kNoPoint);
    }
}

TEST(EditTool, ShiftClickTogglesAndTheHighestSelectedBecomesActive) {
    auto core = OpenCore();
    TDiagramLayer& layer = *core->ActiveLayer();
    TBaseObject* a = AddBox(layer, 10, 10, 60, 60, clRed);
    TBaseObject* b = AddBox(layer, 80, 10, 130, 60, clRed);
    TBaseObject* c = AddBox(layer, 150, 10, 200, 60, clRed);
    core->InvalidateCanvas();
    Click(*core, {30, 30});
    Click(*core, {170, 30}, ssShift);
    Click(*core, {100, 30}, ssShift);
    EXPECT_EQ(layer.SelectedCount(), 3);
    // The object just added is active although c lies higher in the layer. Only a removal passes
    // the role to the highest object still selected: taking out b leaves a and c, so c follows,
    // then a, then none.
    EXPECT_EQ(core->ActiveObject(), b);
    Click(*core, {100, 30}, ssShift);
    EXPECT_FALSE(b->FSelected);
    EXPECT_EQ(core->ActiveObject(), c);
    Click(*core, {170, 30}, ssShift);
    EXPECT_EQ(core->ActiveObject(), a);
    Click(*core, {30, 30}, ssShift);
    EXPECT_EQ(core->ActiveObject(), nullptr);
    EXPECT_EQ(layer.SelectedCount(), 0);
    // A Shift click never starts a drag.
    EXPECT_EQ(core->Undo().UndoCount(), 0);
}

TEST(EditTool, TwoSelectedObjectsMoveTogetherByAGridRoundedDelta) {
    auto core = OpenCore();
    TDiagramLayer& layer = *core->ActiveLayer();
    TBaseObject* a = AddBox(layer, 10, 10, 60, 60, clRed);
    TBaseObject* b = AddBox(layer, 100, 100, 160, 140, clRed);
    core->InvalidateCanvas();
    Click(*core, {30, 30});
    Click(*core, {130, 120}, ssShift);
    const TRect oldA = a->FRect, oldB = b->FRect;
    // The press on the body keeps both selected; the drag moves them as one.
    Drag(*core, {30, 30}, {43, 37});
    // The rounding applies to the common delta, not to the position of each object. Rounding them
    // one by one could change the distance between two objects that do not lie on the grid.
    const int32_t dx = a->FRect.Left - oldA.Left, dy = a->FRect.Top - oldA.Top;
    // Without this check a drag that moved nothing would pass, since 0 is a multiple of any grid
    // step.
    EXPECT_NE(dx, 0);
    EXPECT_EQ(dx % core->Setup().GridX, 0);
    EXPECT_EQ(dy % core->Setup().GridY, 0);
    EXPECT_EQ(b->FRect.Left - oldB.Left, dx);
    EXPECT_EQ(b->FRect.Top - oldB.Top, dy);
    EXPECT_EQ(b->FRect.Right - b->FRect.Left, oldB.Right - oldB.Left);
    EXPECT_EQ(core->Undo().Description(0), "move");

    // Pressing a corner handle selects that object alone, and the drag resizes only it.
    const TPoint corner = UnitsToDevice(core->CanvasView(), a->FRect.BottomRight());
    THitResult hit = core->HitTest(corner.X, corner.Y);
    ASSERT_TRUE(hit.IsHit());
    // Confirms that the press will land on the handle, so that a failure further down concerns the
    // resizing and not the hit test.
    ASSERT_EQ(hit.Handle, hBottomRight);
    const TRect beforeB = b->FRect;
    Drag(*core, corner, {corner.X + 30, corner.Y});
    EXPECT_EQ(layer.SelectedCount(), 1);
    EXPECT_EQ(b->FRect, beforeB);
    EXPECT_GT(a->FRect.Right - a->FRect.Left, oldA.Right - oldA.Left);
}

TEST(EditTool, CtrlDragCopiesOnlyWhenCtrlIsHeldAtTheStart) {
    for (bool ctrlAtStart : {true, false}) {
        SCOPED_TRACE(ctrlAtStart ? "Ctrl at start" : "Ctrl later");
        auto core = OpenCore();
        TDiagramLayer& layer = *core->ActiveLayer();
        TBaseObject* box = AddBox(layer, 10, 10, 60, 60, clRed);
        core->InvalidateCanvas();
        Click(*core, {30, 30});
        const TRect old = box->FRect;
        // This state goes with the press and the first move only. The later events carry Ctrl in
        // both runs, so the runs differ just in how the drag began.
        const TShiftState first = ctrlAtStart ? ssCtrl : 0;
        core->MouseDown(mbLeft, first | ssLeft, {30, 30});
        core->MouseMove(first | ssLeft, {50, 30});
        core->MouseMove(ssCtrl | ssLeft, {80, 30});
        core->MouseUp(mbLeft, ssCtrl, {80, 30});
        if (ctrlAtStart) {
            ASSERT_EQ(layer.Count(), 2);
            // The original stays where it was; the copy is added behind it in the list, follows
            // the pointer and takes over both selection and activity.
            EXPECT_EQ(box->FRect, old);
            EXPECT_GT(layer.Object(1)->FRect.Left, old.Left);
            EXPECT_EQ(core->ActiveObject(), layer.Object(1));
            EXPECT_FALSE(box->FSelected);
        } else {
            EXPECT_EQ(layer.Count(), 1);
            EXPECT_GT(box->FRect.Left, old.Left);
        }
        // A copying drag is one step as well: adding the copy and moving it are not recorded
        // apart.
        EXPECT_EQ(core->Undo().UndoCount(), 1);
    }
}

// A line drawn from far left towards the left link point of a box at (200, 100)-(300, 196), which sits at
// canvas pixel (200, 148), a pixel that is a whole number of units.
struct GlueCase {
    // Where the button is released. The pointer can be off the link point and the end still lands
    // on it exactly.
    TPoint Pointer;
    TShiftState Shift;
    bool Glued;
};

TEST(LinkSnapping, GluesWithinFourPixelsNotWithShiftAndOnlyExactlyWithAlt) {
    // The link point is at (200, 148). The end glues from (205, 150) but no longer from (206,
    // 148). Shift turns gluing off even at 3 pixels, and with Alt one pixel beside the point is
    // already too far.
    for (GlueCase c : {GlueCase{{203, 148}, 0, true}, GlueCase{{205, 150}, 0, true},
                       GlueCase{{206, 148}, 0, false}, GlueCase{{203, 148}, ssShift, false},
                       GlueCase{{201, 148}, ssAlt, false}, GlueCase{{200, 148}, ssAlt, true}}) {
        SCOPED_TRACE(testing::Message() << c.Pointer.X << "," << c.Pointer.Y << " shift " << int(c.Shift));
        auto core = OpenCore();
        TDiagramLayer& layer = *core->ActiveLayer();
        TBaseObject* box = AddBox(layer, 200, 100, 300, 196, clRed);
        core->InvalidateCanvas();
        core->Commands().Get(cmd::DrawLine).Execute();
        // The line starts 160 pixels left of the box, so its first end has nothing in reach and
        // must stay free.
        Drag(*core, {40, 148}, c.Pointer, c.Shift);
        // The box was added first and is object 0; the drawn line follows as object 1.
        auto* line = dynamic_cast<TStraightLineObject*>(layer.Object(1));
        ASSERT_NE(line, nullptr);
        EXPECT_FALSE(line->IsLinked(1));
        EXPECT_EQ(line->IsLinked(2), c.Glued);
        if (c.Glued) {
            TBaseObject* to = nullptr;
            int point = -1;
            line->GetLink(2, to, point);
            EXPECT_EQ(to, box);
            // The index of the link point is taken as reported; what counts is that the end sits
            // exactly on that point rather than at the pointer.
            EXPECT_EQ(line->GetEndPoint(2), box->LinkPointPosition(point));
        }
    }
}

TEST(LinkSnapping, AGluedObjectDeletedLaterReleasesTheEndAndUndoBringsTheGlueBack) {
    auto core = OpenCore();
    TDiagramLayer& layer = *core->ActiveLayer();
    TBaseObject* box = AddBox(layer, 200, 100, 300, 200, clRed);
    core->InvalidateCanvas();
    core->Commands().Get(cmd::DrawConnector).Execute();
    Drag(*core, {40, 150}, {202, 150});
    auto* line = dynamic_cast<TBaseConnectorObject*>(layer.Object(1));
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(line->IsLinked(2));
    layer.DeselectAll();
    box->FSelected = true;
    // The deletion goes straight to the layer, past the core, so the active object is cleared and
    // the change recorded by hand.
    core->SetActiveObject(nullptr);
    layer.DeleteSelected();
    core->RecordChange("Delete", true);
    ASSERT_EQ(layer.Count(), 1);
    EXPECT_FALSE(line->IsLinked(2));
    // Dragging the free end over the empty place glues nothing and does not fail.
    core->InvalidateCanvas();
    // The end is read back from the line, because the press must hit its handle where it is now,
    // not where the pointer was released.
    const TPoint end = UnitsToDevice(core->CanvasView(), line->GetEndPoint(2));
    core->SetActiveObject(line);
    Drag(*core, end, {210, 150});
    EXPECT_FALSE(line->IsLinked(2));
    // Two steps back: the first takes back the drag of the free end, the second the deletion of
    // the box.
    core->UndoRedo(-1);
    core->UndoRedo(-1);
    ASSERT_EQ(layer.Count(), 2);
    // The line is fetched from the layer again, as the undo may have replaced the object the
    // earlier pointer refers to.
    auto* restored = dynamic_cast<TBaseConnectorObject*>(layer.Object(1));
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->IsLinked(2));
}

TEST(EditTool, NudgesBySettingsGridOrOneScreenPixelAndScrollsWithoutCtrl) {
    struct Case {
        int Key;
        TShiftState Shift;
        TPoint Moved;
    };
    // The grid step of 2520 units is 1 mm. One pixel at 96 per inch is 25.4 * 2520 / 96 = 666.75
    // units, which rounds to 667.
    for (Case c : {Case{Qt::Key_Right, ssCtrl, {2520, 0}}, Case{Qt::Key_Right, ssCtrl | ssAlt, {667, 0}},
                   Case{Qt::Key_Up, ssCtrl, {0, -2520}}, Case{Qt::Key_Left, ssCtrl | ssAlt, {-667, 0}}}) {
        SCOPED_TRACE(c.Key);
        auto core = OpenCore();
        TBaseObject* box = AddBox(*core->ActiveLayer(), 50, 50, 100, 100, clRed);
        box->FSelected = true;
        const TRect old = box->FRect;
        EXPECT_TRUE(core->KeyDown(c.Key, c.Shift));
        EXPECT_EQ(box->FRect.Left - old.Left, c.Moved.X);
        EXPECT_EQ(box->FRect.Top - old.Top, c.Moved.Y);
        // A nudge moves the object at once, but no undo step exists yet right after the key press.
        EXPECT_EQ(core->Undo().UndoCount(), 0);
    }
    auto core = OpenCore();
    core->SetScrollPositions(0, 0);
    // Without Ctrl the same keys scroll, here by 16 for each press.
    core->KeyDown(Qt::Key_Down, 0);
    core->KeyDown(Qt::Key_Right, 0);
    EXPECT_EQ(core->ScrollX(), 16);
    EXPECT_EQ(core->ScrollY(), 16);
}

TEST(CurvePoints, LeftRightClicksWithin99MsAddOnePointAndAFullCurveRecordsNothing) {
    auto core = OpenCore();
    int64_t now = 1000;
    // The clock reads a local variable, so the test sets the time between clicks itself and does
    // not depend on how fast it runs.
    core->SetClock([&] { return now; });
    core->Commands().Get(cmd::DrawCurve).Execute();
    Drag(*core, {50, 50}, {150, 120});
    auto* curve = dynamic_cast<TCurveLineObject*>(core->ActiveLayer()->Object(0));
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->FPoints.size(), 2u);
    const int undoSteps = core->Undo().UndoCount();

    core->InvalidateCanvas();
    const TPoint end = UnitsToDevice(core->CanvasView(), curve->FPoints[1]);
    core->MouseDown(mbLeft, ssLeft, end);
    // Handles count from 1, so the point at index 1 has handle 2.
    ASSERT_EQ(core->EditTool().DragHandle(), 2);
    core->MouseDown(mbRight, ssLeft | ssRight, end);
    core->MouseUp(mbRight, ssLeft, end);
    // The clicks come at 1000, 1099 and 1199. The second is too close to the first and adds
    // nothing, which leaves 3 points and one new undo step; the third comes 100 ms after the
    // second and makes it 4 points.
    now += 99;
    core->MouseDown(mbRight, ssLeft | ssRight, end);
    core->MouseUp(mbRight, ssLeft, end);
    EXPECT_EQ(curve->FPoints.size(), 3u);
    EXPECT_EQ(core->Undo().UndoCount(), undoSteps + 1);
    EXPECT_EQ(core->Commands().Get(cmd::Undo).Caption(), "Undo add point");
    now += 100;
    core->MouseDown(mbRight, ssLeft | ssRight, end);
    core->MouseUp(mbRight, ssLeft, end);
    core->MouseUp(mbLeft, 0, end);
    EXPECT_EQ(curve->FPoints.size(), 4u);

    // Fills the curve up to its limit with copies of the last point, without recording anything.
    curve->FPoints.resize(kMaxCurvePoints, curve->FPoints.back());
    const int steps = core->Undo().UndoCount();
    const int modified = core->Modified();
    core->MouseDown(mbLeft, ssLeft, end);
    // Many points now share the same place, so the handle is set directly instead of relying on
    // which of them the press hits.
    core->EditTool().SetDragHandle(2);
    // A long pause makes sure that the limit, and not the short interval between clicks, is what
    // stops the new point.
    now += 1000;
    try {
        core->MouseDown(mbRight, ssLeft | ssRight, end);
        ADD_FAILURE() << "a full curve took another point";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "No more points allowed");
    }
    // The refusal has to come before any change: points, undo steps and the modified count are all
    // as they were.
    EXPECT_EQ(curve->FPoints.size(), size_t(kMaxCurvePoints));
    EXPECT_EQ(core->Undo().UndoCount(), steps);
    EXPECT_EQ(core->Modified(), modified);
}

TEST(LineBranches, LeftRightClickOnAFreeLineEndStartsABranchGluedToIt) {
    auto core = OpenCore();
    // Time stands still here, which is enough because the test makes a single right click.
    core->SetClock([] { return 10000; });
    TDiagramLayer& layer = *core->ActiveLayer();
    core->Commands().Get(cmd::DrawArrow).Execute();
    Drag(*core, {40, 40}, {160, 40});
    auto* line = dynamic_cast<TBaseConnectorObject*>(layer.Object(0));
    ASSERT_NE(line, nullptr);
    const TPoint end = UnitsToDevice(core->CanvasView(), line->GetEndPoint(2));
    core->InvalidateCanvas();
    core->MouseDown(mbLeft, ssLeft, end);
    ASSERT_EQ(core->EditTool().DragHandle(), 2);
    // The right press comes while the left button still holds the end of the line. It creates the
    // branch and hands the running drag over to it, so the checks below come before any button is
    // released.
    core->MouseDown(mbRight, ssLeft | ssRight, end);
    EXPECT_TRUE(core->EditTool().PopupSuppressed());
    ASSERT_EQ(layer.Count(), 2);
    auto* branch = dynamic_cast<TBaseConnectorObject*>(layer.Object(1));
    ASSERT_NE(branch, nullptr);
    EXPECT_EQ(core->ActiveObject(), branch);
    // The drag goes on with the second end of the new branch, while its first end stays glued to
    // the line.
    EXPECT_EQ(core->EditTool().DragHandle(), 2);
    EXPECT_EQ(line->GetProperty(propLineEnd).AsInt(), 0);
    TBaseObject* gluedTo = nullptr;
    int point = -1;
    branch->GetLink(1, gluedTo, point);
    EXPECT_EQ(gluedTo, line);
    // Link points count from 0 and ends from 1, so point 1 is the line's second end, as the
    // comparison of end points below confirms.
    EXPECT_EQ(point, 1);
    core->MouseUp(mbRight, ssLeft, end);
    // Only the right button was released, so this move still belongs to the drag and pulls out the
    // free end of the branch.
    core->MouseMove(ssLeft, {200, 90});
    core->MouseUp(mbLeft, 0, {200, 90});
    EXPECT_EQ(branch->GetEndPoint(1), line->GetEndPoint(2));
    EXPECT_NE(branch->GetEndPoint(2), line->GetEndPoint(2));
    // The context menu is held back from the right press on, and the block must be gone once the
    // whole gesture is over.
    EXPECT_FALSE(core->EditTool().PopupSuppressed());
}

TEST(EditTool, RubberBandBeyondTheCanvasSelectsOnlyWhatIsVisible) {
    // The page is larger than the canvas of 500 by 400 pixels, so the second box lies on the page
    // but out of sight.
    auto core = MakeCore(1000, 800, 500, 400);
    core->SetScrollPositions(0, 0);
    TDiagramLayer& layer = *core->ActiveLayer();
    TBaseObject* inside = AddBox(layer, 20, 20, 80, 80, clRed);
    TBaseObject* outside = AddBox(layer, 600, 450, 700, 500, clRed);
    core->InvalidateCanvas();
    core->MouseDown(mbLeft, ssLeft, {5, 5});
    core->MouseMove(ssLeft, {900, 700});
    TRect band;
    ASSERT_TRUE(core->RubberBand(band));
    // The band is reported in full up to (900, 700) and encloses both boxes; only the selection on
    // release is limited to the visible part.
    EXPECT_EQ(band, (TRect{5, 5, 900, 700}));
    core->MouseUp(mbLeft, 0, {900, 700});
    EXPECT_TRUE(inside->FSelected);
    EXPECT_FALSE(outside->FSelected);
    EXPECT_EQ(core->ActiveObject(), inside);
    EXPECT_FALSE(core->RubberBand(band));
}

TEST(EditTool, HoverShowsCursorNameAndHint) {
    auto core = OpenCore();
    HeardEvents heard;
    core->SetEvents(&heard);
    TBaseObject* box = AddBox(*core->ActiveLayer(), 50, 50, 150, 150, clRed);
    box->FName = "Box one";
    core->InvalidateCanvas();
    core->MouseMove(0, {100, 100});
    EXPECT_EQ(core->HoverCursor(), ccSizeAll);
    EXPECT_EQ(core->StatusText()[spHint], "Box one");
    EXPECT_EQ(heard.Hint, box->GetHint());
    // With Shift a click toggles the selection and starts no drag, so the move cursor must not be
    // shown.
    core->MouseMove(ssShift, {100, 100});
    EXPECT_EQ(core->HoverCursor(), ccDefault);
    core->MouseMove(0, {300, 250});
    EXPECT_EQ(core->StatusText()[spHint], "");
    EXPECT_EQ(heard.Hint, "");
    box->FSelected = true;
    core->InvalidateCanvas();
    // One pixel inside the bottom right corner. The box is selected now, so this place counts as
    // its resize handle and no longer as its body.
    core->MouseMove(0, {149, 149});
    EXPECT_EQ(core->HoverCursor(), ccSizeFDiag);
    // The listener is declared after the core and destroyed before it, so it is detached while
    // still alive.
    core->SetEvents(nullptr);
}

TEST(EditTool, DragFeedbackMeasuresInTheDisplayUnit) {
    auto core = OpenCore();
    core->SetSetting(&TDesignerSetup::DisplayUnits, 0); // millimetres
    // With a grid step of 1 mm the 10 mm end point lies on the grid, so rounding cannot change the
    // measured length.
    core->SetSetting(&TDesignerSetup::GridX, 2520);
    core->SetSetting(&TDesignerSetup::GridY, 2520);
    core->Commands().Get(cmd::DrawLine).Execute();
    core->MouseDown(mbLeft, ssLeft, {0, 0});
    // 2520 units = 1 mm; a horizontal line to the right points from its end back to its start: 180 degrees.
    core->MouseMove(ssLeft, UnitsToDevice(core->CanvasView(), {10 * 2520, 0}));
    const std::string text = core->StatusText()[spHint];
    // Compares the text up to the first closing bracket; the key hints after it are checked apart.
    // If there were no bracket, npos + 1 would wrap to 0 and the comparison fail on an empty
    // string.
    EXPECT_EQ(text.substr(0, text.find(')') + 1), core->ActiveObject()->FName + " (L=10.0 mm, A=180.0\xB0)");
    EXPECT_NE(text.find("Shift to ignore links."), std::string::npos);
    core->MouseUp(mbLeft, 0, UnitsToDevice(core->CanvasView(), {10 * 2520, 0}));
}

TEST(DoubleClick, FollowsPageLinksAndHandsOtherTargetsToTheWindow) {
    struct Case {
        const char* Text;
        int Page;         // expected active page afterwards
        const char* Link; // what the window is asked to open, or null
        int EditTextRuns;
    };
    // Page links count from 1 while the active page counts from 0: A3 gives page 2. A12 is beyond
    // the four pages and ends at the last one, 3. Other text after the mark goes to the window
    // with its blanks and quotes unchanged. A doubled backslash is no link, so the double click
    // edits the text.
    for (Case c :
         {Case{"Go\\A3", 2, nullptr, 0}, Case{"Go\\A12", 3, nullptr, 0}, Case{"\\A0", 0, nullptr, 0},
          Case{"See\\Ahttps://example.org/a b;c", 0, "https://example.org/a b;c", 0},
          Case{"x\\A\"my file\".zrd", 0, "\"my file\".zrd", 0}, Case{"plain \\\\A text", 0, nullptr, 1}}) {
        SCOPED_TRACE(c.Text);
        auto core = OpenCore();
        for (int i = 0; i < 3; ++i)
            InitPage(*core->Container().AppendPage(), nullptr);
        HeardEvents heard;
        core->SetEvents(&heard);
        int editTextRuns = 0;
        core->Commands().Get(cmd::EditText).SetHandler([&] { ++editTextRuns; });
        auto text = TBaseObject::CreateNew<TTextObject>();
        text->SetText(c.Text);
        // The plain pointer is taken before the move, since the layer owns the object afterwards.
        TTextObject* obj = text.get();
        core->ActiveLayer()->Add(std::move(text));
        core->SetActiveObject(obj);
        core->DoubleClick();
        EXPECT_EQ(core->ActivePageIndex(), c.Page);
        EXPECT_EQ(heard.Links, c.Link ? std::vector<std::string>{c.Link} : std::vector<std::string>{});
        EXPECT_EQ(editTextRuns, c.EditTextRuns);
        core->SetEvents(nullptr);
    }
}

TEST(Keyboard, ToolKeysPagesAndQuickSearch) {
    auto core = OpenCore();
    for (int i = 0; i < 11; ++i)
        InitPage(*core->Container().AppendPage(), nullptr);
    HeardEvents heard;
    core->SetEvents(&heard);
    core->SetMouseTool(mtZoom);
    // Space lends the hand tool while it is held, and the release returns to the tool that was
    // active before, even if that was the hand tool itself.
    core->KeyDown(Qt::Key_Space, 0);
    EXPECT_EQ(core->MouseTool(), mtHand);
    core->KeyUp(Qt::Key_Space, 0);
    EXPECT_EQ(core->MouseTool(), mtZoom);
    core->KeyDown(Qt::Key_Escape, 0);
    EXPECT_EQ(core->MouseTool(), mtEdit);
    core->SetMouseTool(mtHand);
    core->KeyDown(Qt::Key_Space, 0);
    core->KeyUp(Qt::Key_Space, 0);
    EXPECT_EQ(core->MouseTool(), mtHand);
    core->KeyDown(Qt::Key_Escape, 0);

    struct PageCase {
        int Key;
        TShiftState Shift;
        int Page;
    };
    // The cases build on each other, each starting from the page the one before reached. Ctrl+0
    // means the tenth page, index 9, and paging past either end of the 12 pages stays put.
    for (PageCase c : {PageCase{Qt::Key_3, ssCtrl, 2}, PageCase{Qt::Key_PageDown, 0, 3},
                       PageCase{Qt::Key_PageUp, 0, 2}, PageCase{Qt::Key_0, ssCtrl, 9},
                       PageCase{Qt::Key_End, ssCtrl, 11}, PageCase{Qt::Key_PageDown, 0, 11},
                       PageCase{Qt::Key_Home, ssCtrl, 0}, PageCase{Qt::Key_PageUp, 0, 0}}) {
        core->KeyDown(c.Key, c.Shift);
        EXPECT_EQ(core->ActivePageIndex(), c.Page) << c.Key;
    }
    // Letters and digits each start a search, the accented letter arriving as its code page byte;
    // the hyphen, blank and percent sign do not. F10 adds the last entry, without any text.
    for (char32_t typed : {U'a', U'Z', U'7', U'\u00E9', U'-', U' ', U'%'})
        core->KeyPress(typed);
    core->KeyDown(Qt::Key_F10, 0);
    EXPECT_EQ(heard.Searches, (std::vector<std::string>{"a", "Z", "7", "\xE9", ""}));
    core->SetEvents(nullptr);
}

TEST(Keyboard, PlusAndMinusZoomAtThePointerUnlessAButtonIsHeld) {
    auto core = OpenCore();
    core->MouseMove(0, {100, 80});
    // The page position under the pointer is kept before zooming, because afterwards the same
    // pixel shows another place.
    const TPoint page = core->MousePos();
    core->KeyDown(Qt::Key_Plus, 0);
    EXPECT_DOUBLE_EQ(core->Zoom(), 2.0);
    // The point under the pointer comes to the middle of the canvas.
    EXPECT_NEAR(UnitsToDevice(core->CanvasView(), page).X, 250, 1);
    // The held button is passed in the shift state, and the zoom must not change in the middle of
    // a mouse action.
    core->KeyDown(Qt::Key_Minus, ssLeft);
    EXPECT_DOUBLE_EQ(core->Zoom(), 2.0);
    // A wheel value of 120 is one notch. Downwards it halves the zoom with Ctrl and scrolls by 60
    // without it.
    core->Wheel(-120, ssCtrl);
    EXPECT_DOUBLE_EQ(core->Zoom(), 1.0);
    const int32_t y = core->ScrollY();
    core->Wheel(-120, 0);
    EXPECT_EQ(core->ScrollY(), y + 60);
}

TEST(PaletteDrop, AddsACloneCentredAtTheDropPointAndRecordsIt) {
    auto core = OpenCore();
    // A grid of one unit keeps rounding out of the exact positions checked below.
    core->SetSetting(&TDesignerSetup::GridX, 1);
    core->SetSetting(&TDesignerSetup::GridY, 1);
    TBaseObjectList palette;
    TBaseObject* templateBox = AddBox(palette, 0, 0, 40, 20, clRed);
    templateBox->FName = "Decision";
    // Nothing was pressed in the palette yet, so there is nothing to drop and the call has to
    // report false.
    EXPECT_FALSE(core->DropPaletteObject({100, 100}));
    core->PressPaletteObject(templateBox);
    ASSERT_TRUE(core->DropPaletteObject({100, 100}));
    ASSERT_EQ(core->ActiveLayer()->Count(), 1);
    TBaseObject* dropped = core->ActiveLayer()->Object(0);
    EXPECT_EQ(core->ActiveObject(), dropped);
    // The drop point is the centre: a box of 40 by 20 pixels dropped at (100, 100) has its corner
    // at (80, 90).
    EXPECT_EQ(dropped->FRect.Left, Pixels(100) - Pixels(40) / 2);
    EXPECT_EQ(dropped->FRect.Top, Pixels(100) - Pixels(20) / 2);
    EXPECT_EQ(core->Commands().Get(cmd::Undo).Caption(), "Undo add Decision");
    // The drop uses up the pressed object, so a second drop would need a new press, and the
    // template itself stays unmoved in the palette.
    EXPECT_EQ(core->PaletteHot(), nullptr);
    EXPECT_EQ(templateBox->FRect.Left, 0);
}

} // namespace
} // namespace markplate
