/*
 * Builds small object lists, glues line ends to rectangles or other lines, then moves, deletes,
 * reorders, copies or reloads objects and checks that the glue follows. A link is kept on two
 * sides: the line's end records its target and the target's list index, and the target lists the
 * line in FLinkedConnectors, so the tests look at both. Ends are numbered 1 and 2 in calls but sit
 * at 0 and 1 in FEnds. A line offers link points too, 0 at its start and 1 at its end, which makes
 * line to line glue mutual.
 */
#include "line_test_support.h"

#include "objects/axis_line_object.h"
#include "objects/straight_line_object.h"
#include "persistence/mem_stream.h"

#include <gtest/gtest.h>

namespace markplate {
namespace {

using testing::MakeRectangle;
using testing::Px;
using testing::ScopedLineFactory;

// Default link points of a shape: 0 centre, 1 left, 2 right, 3 top, 4 bottom.
constexpr int kCentre = 0, kLeft = 1, kRight = 2, kTop = 3;

// FRect holds the two ends, not a normalised box: Left/Top is the start and Right/Bottom the end.
// The raw pointer is taken before the move because the list owns the line afterwards; it stays
// usable until the list deletes the object.
template <class T = TStraightLineObject> T* AddLine(TBaseObjectList& List, TRect R) {
    auto line = TBaseObject::CreateNew<T>();
    line->FRect = R;
    T* raw = line.get();
    List.Add(std::move(line));
    return raw;
}

TRectangleObject* AddRect(TBaseObjectList& List, TRect R) {
    auto rect = MakeRectangle(R);
    TRectangleObject* raw = rect.get();
    List.Add(std::move(rect));
    return raw;
}

// Counts entries, not distinct lines: a line glued to the same object with both ends is listed
// twice, and releasing one end must remove one entry.
int CountOf(const TBaseObject& Obj, const TBaseObject* Line) {
    return static_cast<int>(std::count(Obj.FLinkedConnectors.begin(), Obj.FLinkedConnectors.end(), Line));
}

TEST(Glue, EndsFollowTheObjectAndTheSameLinkPointIsRefusedForBothEnds) {
    TBaseObjectList list;
    auto* rect = AddRect(list, TRect{0, 0, 1000, 1000});
    auto* line = AddLine(list, TRect{5000, 5000, 6000, 6000});
    line->SetLink(1, rect, kRight);
    EXPECT_EQ(line->GetEndPoint(1), (TPoint{1000, 500})) << "the end jumps onto the link point";
    EXPECT_EQ(line->FEnds[0].ObjIndex, 0);
    // The start already sits on this link point. Gluing the other end there too would shrink the
    // line to nothing, so the call leaves end 2 free.
    line->SetLink(2, rect, kRight);
    EXPECT_FALSE(line->IsLinked(2));
    line->SetLink(2, rect, kLeft);
    EXPECT_TRUE(line->IsLinked(2));
    EXPECT_EQ(CountOf(*rect, line), 2);

    TPoint moved;
    // A move by (300, 200) takes the right link point from (1000, 500) to (1300, 700) and the left
    // one from (0, 500) to (300, 700). The start is glued on the right, so Left ends up greater
    // than Right.
    rect->MoveHandle(300, 200, moved, 0, TPoint{1, 1}, hBody);
    EXPECT_EQ(line->FRect, (TRect{1300, 700, 300, 700}));

    // Dragging only the start releases only the start.
    line->MoveHandle(10, 0, moved, 0, TPoint{1, 1}, 1);
    EXPECT_FALSE(line->IsLinked(1));
    EXPECT_TRUE(line->IsLinked(2));
    EXPECT_EQ(CountOf(*rect, line), 1);
    // Moving the whole line releases the rest.
    line->MoveHandle(10, 0, moved, 0, TPoint{1, 1}, hBody);
    EXPECT_FALSE(line->IsLinked(2));
    EXPECT_TRUE(rect->FLinkedConnectors.empty());
}

TEST(Glue, LinesGlueBackAndReleaseTogether) {
    TBaseObjectList list;
    auto* a = AddLine(list, TRect{0, 0, 100, 0});
    auto* b = AddLine(list, TRect{200, 0, 300, 50});
    // The line whose SetLink is called is the one that moves: A's start jumps to (300, 50) and B
    // stays. B's end 2 is glued in the same call, to A's link point 0.
    a->SetLink(1, b, 1); // A's start on B's end
    TBaseObject* obj = nullptr;
    int point = -1;
    b->GetLink(2, obj, point);
    EXPECT_EQ(obj, a);
    EXPECT_EQ(point, 0);
    EXPECT_EQ(a->GetEndPoint(1), (TPoint{300, 50}));

    // Dragging the joint keeps the glue: the partner follows.
    TPoint moved;
    // Handle 1 is A's start. The drag takes the joint from (300, 50) to (310, 60), and B's end has
    // to arrive there as well; glue to a rectangle would be released by the same drag.
    a->MoveHandle(10, 10, moved, 0, TPoint{1, 1}, 1);
    EXPECT_TRUE(a->IsLinked(1));
    EXPECT_EQ(b->GetEndPoint(2), (TPoint{310, 60}));
    // Moving the whole line keeps mutual line glue.
    a->MoveHandle(5, 0, moved, 0, TPoint{1, 1}, hBody);
    EXPECT_TRUE(a->IsLinked(1));

    // Releasing from B's side has to clear A's end and both connector lists, otherwise one line
    // would keep a link that the other no longer knows.
    b->Unlink(2);
    EXPECT_FALSE(a->IsLinked(1));
    EXPECT_FALSE(b->IsLinked(2));
    EXPECT_TRUE(a->FLinkedConnectors.empty());
    EXPECT_TRUE(b->FLinkedConnectors.empty());
}

TEST(Glue, CyclesOfLinesEndWithoutEndlessRecursion) {
    TBaseObjectList list;
    auto* a = AddLine(list, TRect{0, 0, 100, 0});
    auto* b = AddLine<TAxisLineObject>(list, TRect{100, 0, 100, 100});
    auto* c = AddLine(list, TRect{100, 100, 0, 0});
    // The three lines already meet at their corners, so gluing moves nothing. It closes a ring in
    // which a change handed from partner to partner comes back to A.
    a->SetLink(2, b, 0);
    b->SetLink(2, c, 0);
    c->SetLink(2, a, 0);
    TPoint moved;
    // A's start goes from (0, 0) to (7, 7), and C's end, glued to it, must follow. The flip, the
    // drawing and the saving after it also walk the ring; for them it is enough that they return.
    a->MoveHandle(7, 7, moved, 0, TPoint{1, 1}, 1);
    EXPECT_EQ(c->GetEndPoint(2), (TPoint{7, 7}));
    a->RotateFlip(true, false, TPoint{0, 0}, 0);
    RecordingCanvas canvas;
    for (int i = 0; i < list.Count(); ++i)
        list.Object(i)->Draw(canvas, testing::ScreenView(), i);
    TMemStream stream;
    list.SaveToStream(stream);
    EXPECT_GT(stream.Size(), 0);
}

TEST(Glue, DeletingTheObjectLeavesTheLineWhereItWasUnglued) {
    TBaseObjectList list;
    auto* rect = AddRect(list, TRect{0, 0, 1000, 1000});
    auto* other = AddRect(list, TRect{5000, 0, 6000, 1000});
    auto* line = AddLine(list, TRect{0, 0, 1, 1});
    line->SetLink(1, rect, kRight);
    line->SetLink(2, other, kLeft);
    // The index is the target's place in the list, here 1 for the second rectangle. Deleting the
    // first one shifts it to 0, and the end still glued must be renumbered with it.
    EXPECT_EQ(line->FEnds[1].ObjIndex, 1);
    rect->FSelected = true;
    list.DeleteSelected();
    EXPECT_FALSE(line->IsLinked(1));
    EXPECT_EQ(line->GetEndPoint(1), (TPoint{1000, 500}));
    EXPECT_EQ(line->FEnds[1].ObjIndex, 0) << "indexes follow the deletion";
    // And the other way round: a deleted line leaves nothing behind in the object.
    line->FSelected = true;
    list.DeleteSelected();
    EXPECT_TRUE(other->FLinkedConnectors.empty());
    TPoint moved;
    // Moving an object updates the lines in its connector list, so an entry left over from the
    // deleted line would be followed here to freed memory.
    other->MoveHandle(10, 10, moved, 0, TPoint{1, 1}, hBody);
}

TEST(Glue, ZOrderSavingLoadingAndCopyingKeepTheGlue) {
    ScopedLineFactory factory;
    TBaseObjectList list;
    auto* rect = AddRect(list, TRect{0, 0, 1000, 1000});
    auto* line = AddLine<TAxisLineObject>(list, TRect{3000, 3000, 4000, 4000});
    auto* loose = AddLine(list, TRect{0, 0, 10, 10});
    line->SetLink(1, rect, kTop);
    line->SetLink(2, loose, 1);
    line->FSelected = true;
    // The order changes from rectangle, line, loose to line, rectangle, loose. The rectangle's
    // index therefore grows from 0 to 1, while the loose line keeps 2.
    list.SendSelectedToBack();
    EXPECT_EQ(line->FEnds[0].ObjIndex, 1);
    EXPECT_EQ(line->FEnds[1].ObjIndex, 2);

    TMemStream stream;
    list.SaveToStream(stream);
    stream.Seek(0);
    TBaseObjectList loaded;
    loaded.LoadFromStreamVersion(stream, kDiagramFileVersion);
    ASSERT_EQ(loaded.Count(), 3);
    auto* line2 = dynamic_cast<TAxisLineObject*>(loaded.Object(0));
    ASSERT_NE(line2, nullptr);
    TBaseObject* obj = nullptr;
    int point = -1;
    line2->GetLink(1, obj, point);
    EXPECT_EQ(obj, loaded.Object(1));
    EXPECT_EQ(point, kTop);
    EXPECT_EQ(line2->FDirections[0], ldUp);
    auto* loose2 = dynamic_cast<TBaseConnectorObject*>(loaded.Object(2));
    // The axis line was glued to link point 1 of the loose line, which is that line's end 2, so
    // the way back is asked for there.
    loose2->GetLink(2, obj, point);
    EXPECT_EQ(obj, line2) << "line to line glue comes back both ways";
    TPoint moved;
    // The top link point moves from (500, 0) to (600, 0). The line follows only if loading has
    // also entered it in the rectangle's connector list.
    loaded.Object(1)->MoveHandle(100, 0, moved, 0, TPoint{1, 1}, hBody);
    EXPECT_EQ(line2->GetEndPoint(1), (TPoint{600, 0}));

    // Copying the line with the rectangle keeps their glue; without it the glue is dropped.
    for (bool withRect : {true, false}) {
        loaded.DeselectAll();
        line2->FSelected = true;
        loaded.Object(1)->FSelected = withRect;
        TBaseObjectList target;
        // This extra rectangle shifts the copies by one. The source index of the glued rectangle,
        // 1, would name the copied line itself here, so the indexes must be worked out anew.
        AddRect(target, TRect{0, 0, 5, 5});
        target.CopyObjectsFrom(loaded, true);
        ASSERT_EQ(target.Count(), withRect ? 3 : 2);
        auto* copy = dynamic_cast<TBaseConnectorObject*>(target.Object(1));
        ASSERT_NE(copy, nullptr);
        // In the second round obj still holds the pointer from the first, whose list is gone, so
        // GetLink has to write null for a free end.
        copy->GetLink(1, obj, point);
        EXPECT_EQ(obj, withRect ? target.Object(2) : nullptr);
        EXPECT_FALSE(copy->IsLinked(2)) << "the loose line was not copied";
    }
}

TEST(Glue, DamagedIndexesResolveToFreeEnds) {
    ScopedLineFactory factory;
    TBaseObjectList list;
    auto* rect = AddRect(list, TRect{0, 0, 1000, 1000});
    auto* line = AddLine(list, TRect{0, 0, 10, 10});
    auto* axis = AddLine<TAxisLineObject>(list, TRect{0, 0, 10, 10});
    line->SetLink(1, rect, kCentre);
    axis->SetLink(1, rect, kCentre);
    // The numbers are written straight into the fields, past the checks of SetLink, so that the
    // saved stream carries them and loading has to cope.
    line->FEnds[0].ObjIndex = 40;   // beyond the list
    axis->FEnds[0].PointIndex = 77; // beyond the object's link points
    line->FEnds[1].ObjIndex = 1;    // the line itself
    line->FEnds[1].PointIndex = 0;
    TMemStream stream;
    list.SaveToStream(stream);
    stream.Seek(0);
    TBaseObjectList loaded;
    loaded.LoadFromStreamVersion(stream, kDiagramFileVersion);
    auto* line2 = dynamic_cast<TBaseConnectorObject*>(loaded.Object(1));
    auto* axis2 = dynamic_cast<TAxisLineObject*>(loaded.Object(2));
    EXPECT_FALSE(line2->IsLinked(1));
    EXPECT_FALSE(line2->IsLinked(2));
    EXPECT_EQ(line2->FEnds[0].ObjIndex, -1);
    EXPECT_FALSE(axis2->IsLinked(1)) << "an axis end on a missing link point becomes free";
    // Both lines had been glued to the rectangle. Neither link resolves, so no entry may be left
    // for the move below to follow.
    EXPECT_TRUE(loaded.Object(0)->FLinkedConnectors.empty());
    TPoint moved;
    loaded.Object(0)->MoveHandle(5, 5, moved, 0, TPoint{1, 1}, hBody);
}

TEST(Glue, RemovedLinkPointsReleaseOnlyTheirEnds) {
    TBaseObjectList list;
    auto* rect = AddRect(list, TRect{0, 0, 1000, 1000});
    auto* line = AddLine(list, TRect{0, 0, 10, 10});
    line->SetLink(1, rect, kCentre);
    line->SetLink(2, rect, kTop);
    // The new set has two points, so index 0 still exists and keeps its glue, while kTop, index 3,
    // is gone. Coordinates are fractions of the rectangle.
    rect->SetProperty(propLinkPoints, TFloatPointArray{{0.5, 0.5}, {0, 0}});
    EXPECT_TRUE(line->IsLinked(1));
    EXPECT_FALSE(line->IsLinked(2));
    EXPECT_EQ(CountOf(*rect, line), 1);
}

TEST(Glue, ConnectLinksGluesEndsLyingOnLinkPoints) {
    TBaseObjectList list;
    auto* rect = AddRect(list, TRect{0, 0, 1000, 1000});
    auto* a = AddLine(list, TRect{1000, 500, 3000, 500});
    auto* b = AddLine(list, TRect{3000, 500, 3000, 2000});
    auto* far = AddLine(list, TRect{9000, 9000, 9500, 9500});
    // A's start lies on the rectangle's right link point (1000, 500), and A's end meets B's start
    // at (3000, 500). The result tells whether anything was glued, hence false on the second call.
    EXPECT_TRUE(ConnectLinks(list));
    TBaseObject* obj = nullptr;
    int point = -1;
    a->GetLink(1, obj, point);
    EXPECT_EQ(obj, rect);
    EXPECT_EQ(point, kRight);
    b->GetLink(1, obj, point);
    EXPECT_EQ(obj, a);
    EXPECT_EQ(point, 1);
    EXPECT_TRUE(a->IsLinked(2)) << "glued back";
    EXPECT_FALSE(far->IsLinked(1));
    EXPECT_FALSE(far->IsLinked(2));
    EXPECT_FALSE(ConnectLinks(list)) << "nothing left to glue";
}

TEST(Glue, SelectedLinesAreLeftToTheEditor) {
    TBaseObjectList list;
    auto* rect = AddRect(list, TRect{0, 0, 1000, 1000});
    auto* line = AddLine<TAxisLineObject>(list, TRect{0, 0, 10, 10});
    line->SetLink(1, rect, kCentre);
    line->FSelected = true;
    rect->FSelected = true;
    TPoint moved;
    // With both selected, the glue must not carry the line along: a caller that moves every
    // selected object would otherwise shift it twice. Its start stays at (500, 500) instead of
    // going to (600, 600).
    rect->MoveHandle(100, 100, moved, 0, TPoint{1, 1}, hBody);
    EXPECT_EQ(line->GetEndPoint(1), (TPoint{500, 500}));
}

} // namespace
} // namespace markplate
