/*
 * Pins down what diagram objects share: typed properties, copying, dragging by handles, scaling
 * and turning, glued connectors, drawing and the stored record. Many tests compare FRect, which
 * the geometry calls change in place. Link points are fractions of that rectangle, so a glued line
 * end can follow it: SetLink enters the line in the box's FLinkedConnectors, and moving, scaling
 * or mirroring the box passes the new position on. The handle numbers that MoveHandle takes are
 * the ones DrawHandles puts into the hit map colours.
 */
#include "model/base_object.h"

#include "model/property_object.h"
#include "persistence/dynamic_list.h"
#include "persistence/mem_stream.h"
#include "platform/qt_canvas.h"
#include "platform/recording_canvas.h"
#include "test_objects.h"

#include <gtest/gtest.h>

#include <numbers>

namespace markplate {
namespace {

using testing::TTestBoxObject;
using testing::TTestGroupObject;
using testing::TTestLineObject;
using testing::UnitView;

// Top left, top right, bottom left, bottom right, as fractions of the rectangle with y running
// down. Tests refer to these points by index, so the order matters: point 3 is the bottom right.
const TFloatPointArray kCorners{{0, 0}, {1, 0}, {0, 1}, {1, 1}};

TEST(BaseObjectProperties, BaseClassSupportsNameAndAnchorsOnly) {
    TTestGroupObject obj;
    // 17 is 16 + 1, two bits for two properties. Link points are not in the mask, yet they can be
    // set and read back below.
    EXPECT_EQ(obj.GetPropertyMask(), 17u);
    obj.SetProperty(propName, "Sign");
    obj.SetProperty(propAnchors, int32_t{0x1F5}); // a byte: the high bits are dropped
    obj.SetProperty(propLinkPoints, kCorners);
    EXPECT_EQ(obj.GetProperty(propName).AsString(), "Sign");
    EXPECT_EQ(obj.GetProperty(propAnchors).AsInt(), 0xF5);
    EXPECT_EQ(obj.GetProperty(propLinkPoints).AsFloatPoints(), kCorners);
}

// Reading an unsupported id raises, while writing one does nothing. That lets a style be applied
// to a class that knows only some of its properties, as CreateNew does with its template.
TEST(BaseObjectProperties, UnsupportedIdsRaiseOnGetAndAreIgnoredOnSet) {
    TTestGroupObject obj;
    obj.FName = "kept";
    for (int id : {1, 5, 6, 17, 29, 30, -1}) {
        SCOPED_TRACE(id);
        try {
            obj.GetProperty(id);
            FAIL() << "no exception";
        } catch (const EInvalidProperty& e) {
            EXPECT_EQ(e.Message(), "Invalid property for TTestGroupObject: " + std::to_string(id));
        }
        EXPECT_NO_THROW(obj.SetProperty(id, int32_t{7}));
    }
    EXPECT_EQ(obj.FName, "kept");
    EXPECT_EQ(obj.FRect, TRect{});
}

// Here the ids are supported and only the type of the value is wrong, so setting raises instead of
// being ignored.
TEST(BaseObjectProperties, ValueOfTheWrongKindIsRejectedWithoutChange) {
    TTestBoxObject obj;
    obj.FName = "kept";
    EXPECT_THROW(obj.SetProperty(propName, int32_t{5}), EPropertyValue);
    EXPECT_THROW(obj.SetProperty(propLinkPoints, "text"), EPropertyValue);
    EXPECT_EQ(obj.FName, "kept");
}

// The source's mask decides what is copied, not the target's. FRect is copied as a separate step,
// whatever the mask holds.
TEST(BaseObjectAssign, CopiesEveryPropertyInTheSourceMaskThenTheRectangle) {
    TTestBoxObject source(TRect{1, 2, 30, 40}, kCorners);
    source.FName = "Source";
    source.FAnchors = anLeft | anScaleY;
    source.FLineWidth = 666;
    TTestBoxObject target(TRect{9, 9, 9, 9});
    target.Assign(source);
    EXPECT_EQ(target.FName, "Source");
    EXPECT_EQ(target.FAnchors, anLeft | anScaleY);
    EXPECT_EQ(target.FLineWidth, 666);
    EXPECT_EQ(target.FLinkPoints, kCorners);
    EXPECT_EQ(target.FRect, (TRect{1, 2, 30, 40}));

    // Only what the source supports travels: a base object has no line width.
    TTestGroupObject plain;
    plain.FName = "Plain";
    plain.FRect = TRect{5, 6, 7, 8};
    target.Assign(plain);
    EXPECT_EQ(target.FName, "Plain");
    EXPECT_EQ(target.FLineWidth, 666);
    EXPECT_EQ(target.FRect, (TRect{5, 6, 7, 8}));
}

TEST(BaseObjectAssign, FromSomethingElseFailsAndChangesNothing) {
    TTestBoxObject target(TRect{1, 2, 3, 4});
    TDynamicList list(4);
    try {
        target.Assign(list);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot assign TDynamicList to TTestBoxObject");
    }
    EXPECT_EQ(target.FRect, (TRect{1, 2, 3, 4}));
}

TEST(BaseObjectCreate, NewObjectsGetTheDefaultNameAndTheTemplate) {
    auto plain = TBaseObject::CreateNew<TTestBoxObject>();
    EXPECT_EQ(plain->FName, "TestBox");

    TPropertyObject style;
    style.SetProperty(propLineWidth, int32_t{1332});
    style.SetProperty(propFillColor, clRed); // not a box property: ignored by the box
    auto styled = TBaseObject::CreateNew<TTestBoxObject>(&style);
    EXPECT_EQ(styled->FName, "TestBox");
    EXPECT_EQ(styled->FLineWidth, 1332);
}

TEST(BaseObjectCreate, CloneIsAnIndependentCopyOfTheSameClass) {
    TTestBoxObject source(TRect{1, 2, 30, 40}, kCorners);
    source.FName = "A";
    source.FLineWidth = 5;
    std::unique_ptr<TBaseObject> copy = source.Clone();
    auto* box = dynamic_cast<TTestBoxObject*>(copy.get());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->FName, "A");
    EXPECT_EQ(box->FLineWidth, 5);
    EXPECT_EQ(box->FRect, source.FRect);
    EXPECT_EQ(box->FLinkPoints, kCorners);
    box->FLinkPoints.clear();
    EXPECT_EQ(source.FLinkPoints, kCorners);
}

// One drag: delta is the shift asked for, moved the shift reported after snapping and clamping,
// expected the rectangle that results. For a side handle, moved is 0 in the direction it ignores.
struct MoveCase {
    const char* name;
    TRect start;
    // 1 to 4 are the corners top left, top right, bottom left and bottom right; 5 to 8 the middles
    // of the top, bottom, left and right sides. 0 moves the whole object with snapping; -1 and 42
    // shift it without the grid.
    int handle;
    TPoint delta;
    uint8_t flags;
    TPoint grid;
    TRect expected;
    TPoint moved;
};

// A dragged side snaps its new position, not the delta: 200 + 13 = 213 goes to 220, while 210 is
// 10.5 steps of 20 and goes to the even 200. It stops at the opposite side, so -300 at the bottom
// right counts as -100. With mfShift the opposite side moves the other way and both stop at the
// middle; for a width of 11 that is 5 and 6.
TEST(BaseObjectMoveHandle, HandlesSnapAndNeverLetSidesPass) {
    const TRect box{100, 100, 200, 200};
    const MoveCase cases[] = {
        {"top-left", box, 1, {50, 50}, 0, {1, 1}, {150, 150, 200, 200}, {50, 50}},
        {"top-left up to the opposite corner",
         TRect{0, 0, 10, 10},
         1,
         {50, 50},
         0,
         {1, 1},
         {10, 10, 10, 10},
         {10, 10}},
        {"top-right", box, 2, {30, -20}, 0, {1, 1}, {100, 80, 230, 200}, {30, -20}},
        {"bottom-left", box, 3, {-20, 500}, 0, {1, 1}, {80, 100, 200, 700}, {-20, 500}},
        {"bottom-right past top-left", box, 4, {-300, -300}, 0, {1, 1}, {100, 100, 100, 100}, {-100, -100}},
        {"top middle ignores x", box, 5, {40, 30}, 0, {1, 1}, {100, 130, 200, 200}, {0, 30}},
        {"bottom middle stops at the top", box, 6, {40, -150}, 0, {1, 1}, {100, 100, 200, 100}, {0, -100}},
        {"left middle ignores y", box, 7, {30, 40}, 0, {1, 1}, {130, 100, 200, 200}, {30, 0}},
        {"right middle", box, 8, {500, 9}, 0, {1, 1}, {100, 100, 700, 200}, {500, 0}},
        {"grid snaps the side, halves to even", box, 4, {13, 10}, 0, {20, 20}, {100, 100, 220, 200}, {20, 0}},
        {"grid snaps y of a corner", box, 1, {0, -13}, 0, {1, 20}, {100, 80, 200, 200}, {0, -20}},
        {"symmetric right middle", box, 8, {10, 0}, mfShift, {1, 1}, {90, 100, 210, 200}, {10, 0}},
        {"symmetric shrink meets in the middle",
         box,
         1,
         {80, 80},
         mfShift,
         {1, 1},
         {150, 150, 150, 150},
         {50, 50}},
        {"symmetric bottom-right shrink",
         box,
         4,
         {-30, -30},
         mfShift,
         {1, 1},
         {130, 130, 170, 170},
         {-30, -30}},
        {"symmetric odd width never crosses",
         TRect{0, 0, 11, 11},
         8,
         {-50, 0},
         mfShift,
         {1, 1},
         {5, 0, 6, 11},
         {-5, 0}},
        {"whole move without link points snaps the shift",
         box,
         0,
         {13, 7},
         0,
         {20, 20},
         {120, 100, 220, 200},
         {20, 0}},
        {"offset handle ignores the grid", box, -1, {7, 9}, 0, {20, 20}, {107, 109, 207, 209}, {7, 9}},
        {"unknown handle offsets", box, 42, {-3, 4}, mfShift, {20, 20}, {97, 104, 197, 204}, {-3, 4}},
        {"zero grid does not collapse", box, 0, {13, 7}, 0, {0, 0}, {113, 107, 213, 207}, {13, 7}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        TTestGroupObject obj; // no link points
        obj.FRect = c.start;
        // A value no case expects, so a MoveHandle that leaves moved unwritten fails.
        TPoint moved{-999, -999};
        obj.MoveHandle(c.delta.X, c.delta.Y, moved, c.flags, c.grid, c.handle);
        EXPECT_EQ(obj.FRect, c.expected);
        EXPECT_EQ(moved, c.moved);
    }
}

TEST(BaseObjectMoveHandle, WholeMoveSnapsTheLinkPointClosestToTheGrid) {
    const TPoint grid{2520, 2520};
    // The point that lands nearest to a grid line picks the shift for the whole object: the left
    // corners come to 2100, which makes 100 + 420 = 520.
    TTestBoxObject obj(TRect{2000, 0, 4500, 2520}, kCorners);
    TPoint moved;
    obj.MoveHandle(100, 0, moved, 0, grid, 0);
    // The left corners land 420 from the grid line at 2520, the right ones 440 from 5040.
    EXPECT_EQ(moved, (TPoint{520, 0}));
    EXPECT_EQ(obj.FRect, (TRect{2520, 0, 5020, 2520}));

    // Without link points the same small move snaps to nothing.
    TTestBoxObject bare(TRect{2000, 0, 4500, 2520});
    // With no points the shift itself is rounded to the grid: 100 / 2520 is nearest to 0 steps.
    bare.MoveHandle(100, 0, moved, 0, grid, 0);
    EXPECT_EQ(moved, (TPoint{0, 0}));
    EXPECT_EQ(bare.FRect, (TRect{2000, 0, 4500, 2520}));
}

TEST(BaseObjectMoveHandle, OnTiesTheFirstLinkPointWins) {
    // Both points are 5 off the grid after the move; they would ask for different shifts.
    TTestBoxObject obj(TRect{0, 0, 10, 0}, TFloatPointArray{{0, 0}, {1, 0}});
    TPoint moved;
    obj.MoveHandle(5, 0, moved, 0, TPoint{20, 1}, 0);
    // Point 0 lands on 5 and would snap back to 0 (shift 0); point 1 lands on 15 and would snap to 20
    // (shift 10). Both are 5 off the grid: the first one wins.
    EXPECT_EQ(moved, (TPoint{0, 0}));
}

TEST(BaseObjectGeometry, ScaleByRoundsEachCornerHalvesToEven) {
    TTestGroupObject obj;
    obj.FRect = TRect{101, 103, 200, 200};
    obj.ScaleBy(TPoint{100, 100}, 1.5, 0.5);
    // x: 101 -> 101.5 -> 102 (even), 200 -> 250; y: 103 -> 101.5 -> 102, 200 -> 150.
    EXPECT_EQ(obj.FRect, (TRect{102, 102, 250, 150}));
}

TEST(BaseObjectGeometry, QuarterTurnTurnsABoxExactly) {
    TTestGroupObject obj;
    obj.FRect = TRect{0, 0, 100, 50};
    // Width and height swap about the centre: 50 plus or minus 25 and 25 plus or minus 50. The
    // cosine of this angle is not exactly 0 in a double, so whole corners depend on rounding.
    obj.RotateFlip(false, false, TPoint{50, 25}, std::numbers::pi / 2);
    EXPECT_EQ(obj.FRect, (TRect{25, -25, 75, 75}));
}

TEST(BaseObjectGeometry, MirroringFlipsLinkPointsOnlyForClassesWithLinkPointProperty) {
    TTestBoxObject box(TRect{100, 0, 120, 10}, TFloatPointArray{{0.25, 0.5}, {1, 0}});
    // x becomes 2 * 150 - x, so 100 and 120 turn into 200 and 180, and the sides swap to keep left
    // below right. Link fractions become 1 - x, here 0.25 to 0.75.
    box.RotateFlip(true, false, TPoint{150, 0}, 0);
    EXPECT_EQ(box.FRect, (TRect{180, 0, 200, 10}));
    EXPECT_EQ(box.FLinkPoints, (TFloatPointArray{{0.75, 0.5}, {0, 0}}));
    box.RotateFlip(false, true, TPoint{0, 20}, 0);
    EXPECT_EQ(box.FRect, (TRect{180, 30, 200, 40}));
    EXPECT_EQ(box.FLinkPoints, (TFloatPointArray{{0.75, 0.5}, {0, 1}}));

    TTestGroupObject plain; // mask without link points
    plain.FRect = TRect{100, 0, 120, 10};
    plain.FLinkPoints = {{0.25, 0.5}};
    plain.RotateFlip(true, true, TPoint{0, 0}, 0);
    EXPECT_EQ(plain.FRect, (TRect{-120, -10, -100, 0}));
    EXPECT_EQ(plain.FLinkPoints, (TFloatPointArray{{0.25, 0.5}}));
}

TEST(BaseObjectLinks, LinkPointPositionRoundsFractionsOfTheRectangle) {
    // Fractions outside 0 to 1 are allowed and give points beyond the rectangle: with width 5 and
    // height 10, 20 + 1.5 * 10 = 35 and 10 - 1 * 5 = 5.
    TTestBoxObject box(TRect{10, 20, 15, 30}, TFloatPointArray{{0.5, 0.25}, {0.75, 1.5}, {-1, 0}});
    EXPECT_EQ(box.LinkPointPosition(0), (TPoint{12, 22})); // 2.5 -> 2, 2.5 -> 2
    EXPECT_EQ(box.LinkPointPosition(1), (TPoint{14, 35}));
    EXPECT_EQ(box.LinkPointPosition(2), (TPoint{5, 20}));
    EXPECT_EQ(LinkPointPosition(box, 0), box.LinkPointPosition(0));
}

TEST(BaseObjectLinks, GluedLinesFollowMovesButSelectedOnesAreLeftToTheSelection) {
    TTestBoxObject box(TRect{0, 0, 100, 100}, kCorners);
    TTestLineObject line(TRect{500, 500, 600, 600});
    TTestLineObject selected(TRect{500, 500, 600, 600});
    // SetLink takes the end, 1 for TopLeft or 2 for BottomRight, then the object and the index of
    // its link point. It moves that end to the point at once.
    line.SetLink(1, &box, 3);
    selected.SetLink(2, &box, 0);
    // Set after gluing, so the end is already at (0, 0); from here the box's moves pass this line
    // by.
    selected.FSelected = true;
    EXPECT_EQ(line.FRect.TopLeft(), (TPoint{100, 100}));
    EXPECT_EQ(selected.FRect.BottomRight(), (TPoint{0, 0}));

    TPoint moved;
    box.MoveHandle(10, 20, moved, 0, TPoint{1, 1}, -1);
    EXPECT_EQ(line.FRect.TopLeft(), (TPoint{110, 120}));
    EXPECT_EQ(selected.FRect.BottomRight(), (TPoint{0, 0}));
    box.ScaleBy(TPoint{10, 20}, 2, 2);
    EXPECT_EQ(line.FRect.TopLeft(), (TPoint{210, 220}));
    box.RotateFlip(true, false, TPoint{0, 0}, 0);
    EXPECT_EQ(line.FRect.TopLeft(), (TPoint{-210, 220})); // point 3 mirrored to (0, 1)
}

TEST(BaseObjectLinks, ConnectorsThatAreNoLongerGluedAreDropped) {
    TTestBoxObject box(TRect{0, 0, 10, 10}, kCorners);
    TTestLineObject glued, stale;
    glued.SetLink(1, &box, 0);
    box.AddLinkedConnector(&stale); // listed, but its ends are not glued to the box
    ASSERT_EQ(box.FLinkedConnectors.size(), 2u);
    // Notifying also tidies the list: a connector with no end glued to this box is taken out.
    box.NotifyLinkedConnectors();
    EXPECT_EQ(box.FLinkedConnectors, std::vector<TBaseObject*>{&glued});
}

TEST(BaseObjectLinks, RemovingLinkPointsUngluesOnlyTheRemovedOnes) {
    TTestBoxObject box(TRect{0, 0, 10, 10}, kCorners);
    TTestLineObject atThree, atZero, bothEnds;
    atThree.SetLink(1, &box, 3);
    atZero.SetLink(2, &box, 0);
    bothEnds.SetLink(1, &box, 2);
    bothEnds.SetLink(2, &box, 1);
    // The list has one entry per glued end, so bothEnds is in it twice.
    EXPECT_EQ(box.FLinkedConnectors.size(), 4u);
    // Points 2 and 3 go, 0 and 1 stay. An end left glued to a removed point would hold an index
    // past the array. FEnds counts from 0 while SetLink counts from 1.
    box.SetProperty(propLinkPoints, TFloatPointArray{{0, 0}, {1, 0}});
    EXPECT_EQ(atThree.FEnds[0].Obj, nullptr);
    EXPECT_EQ(atZero.FEnds[1].Obj, &box);
    EXPECT_EQ(bothEnds.FEnds[0].Obj, nullptr);
    EXPECT_EQ(bothEnds.FEnds[1].Obj, &box);
    EXPECT_EQ(box.FLinkedConnectors, (std::vector<TBaseObject*>{&atZero, &bothEnds}));
}

TEST(BaseObjectLinks, DestroyingAnObjectUngluesItsConnectors) {
    TTestLineObject line(TRect{1, 2, 3, 4});
    {
        // The line outlives the box and holds a plain pointer to it, so the box has to clear both
        // ends when it is destroyed at the end of this block.
        TTestBoxObject box(TRect{0, 0, 10, 10}, kCorners);
        line.SetLink(1, &box, 3);
        line.SetLink(2, &box, 0); // listed twice
        EXPECT_EQ(box.FLinkedConnectors.size(), 2u);
    }
    EXPECT_EQ(line.FEnds[0].Obj, nullptr);
    EXPECT_EQ(line.FEnds[1].Obj, nullptr);
    EXPECT_EQ(line.FRect, (TRect{10, 10, 0, 0})); // the ends stay where they were
}

TEST(BaseObjectDrawing, LinkPointCrossesOnlyInLinkMode) {
    TTestGroupObject obj;
    obj.FRect = TRect{0, 0, 10, 20};
    obj.FLinkPoints = {{0.5, 0.5}};
    RecordingCanvas canvas;
    obj.Draw(canvas, UnitView(dmEdit), 0);
    EXPECT_TRUE(canvas.Lines().empty());

    TDrawView view = UnitView(dmEditLinks);
    // The point is 0.5 * 10 + 100 = 105 across and 10 down. Each stroke starts 2 from it and ends
    // 3 beyond it.
    view.OffsetX = 100;
    obj.Draw(canvas, view, 0);
    EXPECT_EQ(canvas.Lines(), (std::vector<std::string>{"MoveTo(103,8)", "LineTo(108,13)", "MoveTo(107,8)",
                                                        "LineTo(102,13)"}));
    EXPECT_EQ(canvas.Calls()[1].PenState, (Pen{PenStyle::Solid, clRed, 1}));

    canvas.Clear();
    obj.FLinkPoints.clear();
    obj.Draw(canvas, view, 0);
    EXPECT_TRUE(canvas.Lines().empty());
}

TEST(BaseObjectDrawing, HandlesInTheirOrderWithHitColours) {
    TTestGroupObject obj;
    obj.FRect = TRect{0, 0, 100, 50};
    RecordingCanvas canvas, hit;
    TDrawView view = UnitView();
    view.HitCanvas = &hit;
    obj.DrawHandles(canvas, view, 7);
    EXPECT_TRUE(canvas.Lines().empty()) << "unselected objects have no handles";

    obj.FSelected = true;
    obj.DrawHandles(canvas, view, 7);
    // Handles are 9 wide, from 4 before their centre to 5 after it with the far edge left out: 50
    // gives 46 to 55.
    const std::vector<std::string> frames{"FrameRect(46,-4,55,5)", "FrameRect(46,46,55,55)",
                                          "FrameRect(-4,21,5,30)", "FrameRect(96,21,105,30)",
                                          "FrameRect(-4,-4,5,5)",  "FrameRect(96,-4,105,5)",
                                          "FrameRect(-4,46,5,55)", "FrameRect(96,46,105,55)"};
    EXPECT_EQ(canvas.Lines(), frames);
    EXPECT_EQ(canvas.Calls()[0].BrushState, Brush::HandleBrush());
    // Side middles come first and corners last. Where handles overlap on a small object, the later
    // fill wins on the hit map, so the corners stay within reach.
    const int order[] = {5, 6, 7, 8, 1, 2, 3, 4};
    ASSERT_EQ(hit.Calls().size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(hit.Calls()[i].Op, "FillRect");
        // Drops the 10 characters up to and including the opening bracket, and the closing one,
        // leaving the coordinates to compare.
        EXPECT_EQ(hit.Calls()[i].Args, frames[i].substr(10, frames[i].size() - 11));
        // The object index is in the low bits, the handle from bit 16 up: handle 5 of object 7 is
        // 0x050007.
        EXPECT_EQ(hit.Calls()[i].BrushState.Color, static_cast<TColor>(7 | (order[i] << 16)));
    }

    hit.Clear();
    obj.DrawHandles(canvas, view, -1); // the dragged object paints nothing on the hit map
    EXPECT_TRUE(hit.Lines().empty());
}

TEST(BaseObjectDrawing, HandleColoursReadBackFromARealHitMap) {
    QImage map(200, 100, QImage::Format_RGB32);
    map.fill(Qt::white);
    TTestGroupObject obj;
    obj.FRect = TRect{20, 20, 120, 70};
    obj.FSelected = true;
    {
        QtCanvas hit(map);
        RecordingCanvas screen;
        TDrawView view = UnitView();
        view.HitCanvas = &hit;
        // 300 does not fit in one byte, so this also shows that the index takes more than the
        // lowest 8 bits.
        obj.DrawHandles(screen, view, 300);
    }
    // Some probes sit on the outermost pixels: 16 is 20 - 4, and 124 is 120 + 4, the last before
    // the edge at 125.
    struct Probe {
        int x, y, handle;
    } probes[] = {{70, 20, 5}, {70, 70, 6},  {20, 45, 7}, {120, 45, 8},
                  {16, 16, 1}, {124, 24, 2}, {20, 70, 3}, {120, 74, 4}};
    for (const Probe& p : probes) {
        TColor color = PixelToColor(map.pixel(p.x, p.y));
        EXPECT_EQ(HitObjectIndex(color), 300) << p.handle;
        EXPECT_EQ(HitHandle(color), p.handle);
    }
    EXPECT_TRUE(HitIsEmpty(PixelToColor(map.pixel(70, 45))));
}

TEST(BaseObjectRecord, RoundTripKeepsEveryField) {
    TTestBoxObject source(TRect{-5, 6, 700000, 80}, kCorners);
    source.FName = "Box \xE9";
    source.FAnchors = anRight | anBottom | anScaleX;
    source.FLineWidth = 1332;
    TMemStream stream;
    source.SaveToStream(stream);
    // Among the parts are 5 characters of the name at one byte each, 16 for the four rectangle
    // sides, 1 for the anchors and 16 for each link point.
    EXPECT_EQ(stream.Size(), 2 + 5 + 16 + 1 + 4 + 2 + 4 * 16);
    stream.Seek(0);
    TTestBoxObject copy;
    copy.LoadFromStreamVersion(stream, kDiagramFileVersion);
    EXPECT_EQ(stream.Available(), 0);
    EXPECT_EQ(copy.FName, source.FName);
    EXPECT_EQ(copy.FRect, source.FRect);
    EXPECT_EQ(copy.FAnchors, source.FAnchors);
    EXPECT_EQ(copy.FLineWidth, source.FLineWidth);
    EXPECT_EQ(copy.FLinkPoints, source.FLinkPoints);
}

TEST(BaseObjectRecord, FilesBeforeVersion13HaveNoAnchors) {
    TMemStream stream;
    WriteShortString("Old", stream);
    for (int32_t v : {1, 2, 3, 4})
        stream.WriteInt32(v);
    // A loader that took an anchors byte from this old record would eat into the next one; reading
    // 0x77 at the end shows it did not.
    stream.WriteUInt8(0x77); // the next record's first byte
    stream.Seek(0);
    TTestGroupObject obj;
    // Must come back as 0: loading resets the anchors when the record has none, rather than
    // keeping the old value.
    obj.FAnchors = 9;
    obj.LoadFromStreamVersion(stream, 12);
    EXPECT_EQ(obj.FName, "Old");
    EXPECT_EQ(obj.FRect, (TRect{1, 2, 3, 4}));
    EXPECT_EQ(obj.FAnchors, 0);
    EXPECT_EQ(stream.ReadUInt8(), 0x77);
}

TEST(BaseObjectRecord, ATruncatedRecordRaises) {
    TTestBoxObject source(TRect{1, 2, 3, 4});
    TMemStream full;
    source.SaveToStream(full);
    std::string bytes = full.ToBytes();
    // Only the tail is missing, so the short read comes late in the record and still has to raise.
    TMemStream cut(bytes.substr(0, bytes.size() - 3));
    TTestBoxObject copy;
    EXPECT_THROW(copy.LoadFromStreamVersion(cut, kDiagramFileVersion), Exception);
}

} // namespace
} // namespace markplate
