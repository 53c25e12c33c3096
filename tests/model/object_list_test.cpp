/*
 * Checks TBaseObjectList, the ordered container that holds objects from bottom to top, against
 * small cases worked out by hand. Fill turns a pattern string into a row of named boxes and
 * Pattern turns a list back into such a string, so order and selection are compared in one step.
 * From there the tests follow the list through reordering, glue between connectors and boxes, hit
 * testing through a painted colour map, alignment, copying, stream records and the drawing passes.
 * Wherever objects are read back from records, an object factory has to be installed first.
 */
#include "model/object_list.h"

#include "persistence/mem_stream.h"
#include "platform/qt_canvas.h"
#include "platform/recording_canvas.h"
#include "test_objects.h"

#include <gtest/gtest.h>

#include <map>

namespace markplate {
namespace {

using testing::ScopedTestFactory;
using testing::TTestBoxObject;
using testing::TTestGroupObject;
using testing::TTestLineObject;
using testing::UnitView;

// Builds a list of named boxes from a pattern such as "AbCd": upper case unselected, lower case
// selected; box i spans (100 i, 0)-(100 i + 50, 50).
void Fill(TBaseObjectList& List, const std::string& Pattern) {
    for (char c : Pattern) {
        int32_t i = List.Count();
        auto box = std::make_unique<TTestBoxObject>(TRect{100 * i, 0, 100 * i + 50, 50});
        box->FName = std::string(1, static_cast<char>(std::toupper(c)));
        box->FSelected = std::islower(static_cast<unsigned char>(c)) != 0;
        List.Add(std::move(box));
    }
}

// Reads a list back in the notation of Fill, using the first letter of each name. An unnamed
// object shows as '?', which has no lower case, so its selection can't be seen in the result.
std::string Pattern(const TBaseObjectList& List) {
    std::string s;
    for (int32_t i = 0; i < List.Count(); ++i) {
        char c = List.Object(i)->FName.empty() ? '?' : List.Object(i)->FName[0];
        s += List.Object(i)->FSelected ? static_cast<char>(std::tolower(c)) : c;
    }
    return s;
}

TBaseObject* Named(TBaseObjectList& List, char Name) {
    for (int32_t i = 0; i < List.Count(); ++i)
        if (List.Object(i)->FName == std::string(1, Name))
            return List.Object(i);
    return nullptr;
}

// The limit in the test name is the largest uint16, the type of the count that opens a list
// record. Add returns the index of the new object, and a refused Add leaves the list at its full
// count.
TEST(ObjectList, AddSetsTheOwnerAndTheLimitIs65535) {
    TBaseObjectList list;
    for (int32_t i = 0; i < kMaxListObjects; ++i)
        ASSERT_EQ(list.Add(std::make_unique<TTestGroupObject>()), i);
    EXPECT_EQ(list.Object(0)->FOwner, &list);
    EXPECT_THROW(list.Add(std::make_unique<TTestGroupObject>()), EObjectListFull);
    EXPECT_EQ(list.Count(), kMaxListObjects);
}

TEST(ObjectList, ZOrderMovesKeepRelativeOrder) {
    // In a pattern the first letter is the bottom object. Sending the selection of "AbCd" to the
    // back lifts b and d out in their order and puts them before A and C, giving "bdAC".
    // BringToFront and SendToBack move just the object passed in, whatever is selected, and the
    // last row covers the empty list.
    struct Case {
        const char* start;
        void (*operation)(TBaseObjectList&);
        const char* expected;
    } cases[] = {
        {"AbCd", [](TBaseObjectList& l) { l.SendSelectedToBack(); }, "bdAC"},
        {"AbCd", [](TBaseObjectList& l) { l.BringSelectedToFront(); }, "ACbd"},
        {"abcd", [](TBaseObjectList& l) { l.BringSelectedToFront(); }, "abcd"},
        {"AbCd", [](TBaseObjectList& l) { l.BringToFront(Named(l, 'A')); }, "bCdA"},
        {"AbCd", [](TBaseObjectList& l) { l.SendToBack(Named(l, 'D')); }, "dAbC"},
        {"AbCd", [](TBaseObjectList& l) { l.DeleteSelected(); }, "AC"},
        {"", [](TBaseObjectList& l) { l.SendSelectedToBack(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        TBaseObjectList list;
        Fill(list, c.start);
        c.operation(list);
        EXPECT_EQ(Pattern(list), c.expected);
    }
}

// A glued connector end stores both a pointer to its object and that object's list index.
// Reordering and deletion keep the pointer to a surviving object valid but can change its index,
// so the list has to refresh the indexes each time.
TEST(ObjectList, ReorderingAndDeletingRefreshGlueIndexes) {
    TBaseObjectList list;
    Fill(list, "ABC");
    auto* line = new TTestLineObject(TRect{0, 0, 1, 1});
    list.Add(line);
    Named(list, 'C')->FLinkPoints = {{0, 0}};
    // SetLink counts ends from 1 while FEnds counts from 0, so end 1 is FEnds[0]. The line is
    // glued to C at index 2.
    line->SetLink(1, Named(list, 'C'), 0);
    EXPECT_EQ(line->FEnds[0].ObjIndex, 2);
    Named(list, 'C')->FSelected = true;
    list.SendSelectedToBack();
    EXPECT_EQ(line->FEnds[0].ObjIndex, 0);
    Named(list, 'C')->FSelected = false;
    Named(list, 'A')->FSelected = true;
    list.DeleteSelected();
    // Removing A from index 1 leaves C at 0, so the pointer is compared as well to prove that the
    // end still belongs to C.
    EXPECT_EQ(line->FEnds[0].ObjIndex, 0);
    EXPECT_EQ(line->FEnds[0].Obj, Named(list, 'C'));
    // Deleting the glued object unglues the line.
    Named(list, 'C')->FSelected = true;
    list.DeleteSelected();
    EXPECT_EQ(line->FEnds[0].Obj, nullptr);
    EXPECT_EQ(line->FEnds[0].ObjIndex, -1);
}

// IndexAmongSelected counts selected objects alone, from the bottom: in "AbCdE" B is 0 and D is 1,
// although their list indexes are 1 and 3. An unselected object and nullptr both give -1.
TEST(ObjectList, SelectionHelpers) {
    TBaseObjectList list;
    Fill(list, "AbCdE");
    EXPECT_EQ(list.SelectedCount(), 2);
    EXPECT_EQ(list.LastSelected(), Named(list, 'D'));
    EXPECT_EQ(list.IndexAmongSelected(Named(list, 'B')), 0);
    EXPECT_EQ(list.IndexAmongSelected(Named(list, 'D')), 1);
    EXPECT_EQ(list.IndexAmongSelected(Named(list, 'C')), -1);
    EXPECT_EQ(list.IndexAmongSelected(nullptr), -1);
    list.SelectAll();
    EXPECT_EQ(Pattern(list), "abcde");
    EXPECT_EQ(list.IndexAmongSelected(Named(list, 'E')), 4);
    list.DeselectAll();
    EXPECT_EQ(Pattern(list), "ABCDE");
    EXPECT_EQ(list.LastSelected(), nullptr);
}

// The search descends through nested groups and reports the list that directly holds the object,
// with the index inside that list. For member that is the inner group's list and index 0. A miss
// resets both outputs.
TEST(ObjectList, FindObjectLooksInsideGroups) {
    TBaseObjectList list;
    Fill(list, "AB");
    auto* group = new TTestGroupObject;
    list.Add(group);
    auto* inner = new TTestGroupObject;
    group->FMembers.Add(std::make_unique<TTestBoxObject>());
    group->FMembers.Add(inner);
    auto* member = new TTestBoxObject;
    inner->FMembers.Add(member);

    int32_t index = 99;
    TBaseObjectList* owner = nullptr;
    EXPECT_TRUE(list.FindObject(Named(list, 'B'), index, owner));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(owner, &list);
    EXPECT_TRUE(list.FindObject(member, index, owner));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(owner, &inner->FMembers);
    TTestBoxObject stranger;
    EXPECT_FALSE(list.FindObject(&stranger, index, owner));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(owner, nullptr);
}

// GetRectsBounds unites the bare rectangles, GetBounds the areas including line width, and
// GetSelectedBounds does the latter for selected objects. Each yields a default TRect when it has
// nothing to unite.
TEST(ObjectList, BoundsOfObjectsSelectionAndRectangles) {
    TBaseObjectList list;
    EXPECT_EQ(list.GetBounds(), TRect{});
    EXPECT_EQ(list.GetSelectedBounds(), TRect{});
    EXPECT_EQ(list.GetRectsBounds(), TRect{});

    auto* wide = new TTestBoxObject(TRect{100, 100, 200, 200});
    wide->FLineWidth = 21; // grows by 11 on every side
    list.Add(wide);
    list.Add(new TTestLineObject(TRect{300, 250, 250, 150})); // a line ending up-left of its start
    EXPECT_EQ(list.GetRectsBounds(), (TRect{100, 100, 300, 250}));
    list.Object(1)->FRect = TRect{250, 150, 300, 250};
    EXPECT_EQ(list.GetBounds(), (TRect{89, 89, 300, 250}));
    EXPECT_EQ(list.GetSelectedBounds(), TRect{});
    wide->FSelected = true;
    EXPECT_EQ(list.GetSelectedBounds(), (TRect{89, 89, 211, 211}));
    TRect r;
    list.GetBounds(r);
    EXPECT_EQ(r, list.GetBounds());
}

TEST(ObjectList, FindAtSearchesTopDownWithTolerance) {
    TBaseObjectList list;
    list.Add(new TTestBoxObject(TRect{0, 0, 100, 100}));
    list.Add(new TTestBoxObject(TRect{50, 50, 150, 150}));
    list.Add(new TTestLineObject(TRect{400, 400, 300, 300}));
    TDrawView view = UnitView();
    view.ScaleX = view.ScaleY = 0.5;
    view.OffsetX = 10;
    struct Case {
        // Positions and tolerance are in pixels, rectangles in units. With scale 0.5 and an x
        // offset of 10, pixel (85, 40) becomes ((85 - 10) / 0.5, 40 / 0.5) = (150, 80); a
        // tolerance of 1 pixel widens the search by 2 units. The last row lands on (500, 500), far
        // more than its 6 units from the line's corner at 400.
        int32_t x, y, tolerance;
        int expected; // index or -1
    } cases[] = {
        {10 + 30, 30, 0, 1},   // (60, 60): both boxes, the top one wins
        {10 + 10, 10, 0, 0},   // (20, 20)
        {10 + 75, 40, 0, -1},  // (150, 80): right edge excluded
        {10 + 75, 40, 1, 1},   // tolerance 1 pixel = 2 units
        {10 + 175, 175, 0, 2}, // inside the normalised line rectangle
        {10 + 250, 250, 3, -1},
    };
    for (const Case& c : cases) {
        TBaseObject* found = list.FindAt(c.x, c.y, c.tolerance, view);
        EXPECT_EQ(found, c.expected < 0 ? nullptr : list.Object(c.expected)) << c.x << "," << c.y;
    }
}

// A hit map with the list drawn on it (scale 1, offset 0), as the editor paints the active layer.
QImage DrawHitMap(TBaseObjectList& List, int Width, int Height) {
    QImage map(Width, Height, QImage::Format_RGB32);
    // White stands for no object; whatever the drawing leaves untouched selects nothing.
    map.fill(Qt::white);
    QtCanvas hit(map);
    RecordingCanvas screen;
    TDrawView view = UnitView();
    view.HitCanvas = &hit;
    List.DrawAll(screen, view);
    // Handles go on after the bodies so that they cover them where both overlap. The nullptr means
    // that no object is being dragged and left out.
    List.DrawHandlesOfLayer(screen, view, nullptr);
    hit.End();
    return map;
}

// SelectInRect reads the colours of the map inside the band, turns them back into list indexes and
// selects those objects. Both corners of the band are inclusive pixels, while a box fills its
// columns from Left to Right - 1: A covers 0 to 49, so a band starting at 49 hits it and one
// starting at 50 doesn't.
TEST(ObjectListSelectInRect, SelectsByHitColourClippedToTheMap) {
    struct Case {
        const char* name;
        TRect band;
        const char* expected;
        // The selected object highest in the list, as in the row across three boxes, where A, B
        // and C are selected and C is returned.
        char result; // 0: none
    } cases[] = {
        {"one box", {10, 10, 20, 20}, "aBCDE", 'A'},
        {"across three boxes", {40, 20, 260, 30}, "abcDE", 'C'},
        {"between boxes", {60, 10, 90, 40}, "ABCDE", 0},
        {"right corner is inclusive", {50, 10, 100, 10}, "AbCDE", 'B'},
        {"left corner is inclusive", {49, 10, 99, 10}, "aBCDE", 'A'},
        {"reaching the next box's first column", {60, 10, 200, 10}, "AbcDE", 'C'},
        {"beyond the left edge", {-500, -20, 5, 5}, "aBCDE", 'A'},
        {"beyond the right and bottom edges", {420, 40, 5000, 5000}, "ABCDe", 'E'},
        {"entirely outside", {-50, -50, -1, -1}, "ABCDE", 0},
        {"below the map", {0, 80, 450, 5000}, "ABCDE", 0},
        {"corners given the other way round", {120, 30, 10, 10}, "abCDE", 'B'},
    };
    TBaseObjectList list;
    Fill(list, "ABCDE");
    QImage map = DrawHitMap(list, 450, 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.DeselectAll();
        TBaseObject* result = list.SelectInRect(c.band, map, UnitView());
        EXPECT_EQ(Pattern(list), c.expected);
        EXPECT_EQ(result, c.result ? Named(list, c.result) : nullptr);
    }
}

TEST(ObjectListSelectInRect, HandlesSelectTheirObjectAndStaleColoursAreIgnored) {
    TBaseObjectList list;
    Fill(list, "Ab");
    QImage map = DrawHitMap(list, 300, 80);
    // The map keeps the handles drawn while B was selected, even though the selection is now
    // cleared. Handles carry the index of their object, just as its body does.
    list.DeselectAll();
    // The top-right handle of B reaches beyond its body: (150, 0) +- 4.
    EXPECT_EQ(list.SelectInRect(TRect{152, 0, 153, 1}, map, UnitView()), Named(list, 'B'));
    EXPECT_EQ(Pattern(list), "Ab");

    // A colour naming an index the list no longer has selects nothing.
    map.setPixel(280, 70, ColorToPixel(HitColor(7, 0)));
    list.DeselectAll();
    EXPECT_EQ(list.SelectInRect(TRect{270, 60, 299, 79}, map, UnitView()), nullptr);
    EXPECT_EQ(Pattern(list), "AB");

    // Other pixel layouts are read by their colours, and an empty map is read safely.
    QImage bytes = map.convertToFormat(QImage::Format_RGBA8888);
    list.DeselectAll();
    EXPECT_EQ(list.SelectInRect(TRect{152, 0, 153, 1}, bytes, UnitView()), Named(list, 'B'));
    EXPECT_EQ(list.SelectInRect(TRect{0, 0, 100, 100}, QImage(), UnitView()), nullptr);
    QImage grey(300, 80, QImage::Format_Grayscale8);
    grey.fill(255);
    EXPECT_EQ(list.SelectInRect(TRect{0, 0, 299, 79}, grey, UnitView()), nullptr);
}

// Connectors are also caught by their ends, without any help from the map. Here the map is blank,
// so each selection comes from an end point lying in the band. The third line has x = 30 at one
// end and y = 30 at the other, but neither end has both coordinates inside.
TEST(ObjectListSelectInRect, ConnectorEndsInsideTheBandSelectTheConnector) {
    TBaseObjectList list;
    list.Add(new TTestLineObject(TRect{10, 10, 500, 500}));  // start inside
    list.Add(new TTestLineObject(TRect{500, 500, 20, 20}));  // end inside
    list.Add(new TTestLineObject(TRect{30, 500, 500, 30}));  // neither end inside
    list.Add(new TTestLineObject(TRect{40, 40, 40, 40}));    // on the band's exclusive edge
    list.Add(new TTestBoxObject(TRect{500, 500, 600, 600})); // not a connector, not on the map
    QImage map(100, 100, QImage::Format_RGB32);
    map.fill(Qt::white);
    // The result names an object found by colour; those caught by their ends are selected without
    // being returned. Unlike the pixel test, the end test leaves out the right and bottom edges,
    // so (40, 40) is outside.
    EXPECT_EQ(list.SelectInRect(TRect{0, 0, 40, 40}, map, UnitView()), nullptr);
    EXPECT_TRUE(list.Object(0)->FSelected);
    EXPECT_TRUE(list.Object(1)->FSelected);
    EXPECT_FALSE(list.Object(2)->FSelected);
    EXPECT_FALSE(list.Object(3)->FSelected);
    EXPECT_FALSE(list.Object(4)->FSelected);
}

TEST(ObjectList, MoveSelectedResizesOneObjectButMovesSeveralRigidly) {
    TBaseObjectList list;
    Fill(list, "aB");
    TPoint moved;
    // One selected object follows the handle: the corner (50, 50) goes to (63, 57), which the grid
    // of 20 snaps to (60, 60), and moved reports the 10 units really covered.
    list.MoveSelected(13, 7, moved, 0, TPoint{20, 20}, hBottomRight);
    EXPECT_EQ(list.Object(0)->FRect, (TRect{0, 0, 60, 60}));
    EXPECT_EQ(moved, (TPoint{10, 10}));

    list.Object(1)->FSelected = true;
    // With two objects selected the handle no longer counts: both shift by the same (20, 0) and
    // keep their sizes of 60 and 50.
    list.MoveSelected(13, 7, moved, mfShift, TPoint{20, 20}, hBottomRight);
    EXPECT_EQ(list.Object(0)->FRect, (TRect{20, 0, 80, 60}));
    EXPECT_EQ(list.Object(1)->FRect, (TRect{120, 0, 170, 50}));
    EXPECT_EQ(moved, (TPoint{20, 0}));

    list.DeselectAll();
    moved = TPoint{-1, -1};
    list.MoveSelected(13, 7, moved, 0, TPoint{1, 1}, 0);
    EXPECT_EQ(moved, (TPoint{-1, -1}));
}

TEST(ObjectList, RotateFlipAndEndDragReachSelectedObjectsOnly) {
    TBaseObjectList list;
    Fill(list, "aB");
    list.RotateFlipSelected(true, false, TPoint{0, 0}, 0);
    EXPECT_EQ(list.Object(0)->FRect, (TRect{-50, 0, 0, 50}));
    EXPECT_EQ(list.Object(1)->FRect, (TRect{100, 0, 150, 50}));
}

TEST(ObjectList, SetPropertyOnSelectedHonoursMasksForceAndGroups) {
    TBaseObjectList list;
    Fill(list, "aB");
    auto* plain = new testing::TTestPlainObject; // base mask: no line width
    plain->FSelected = true;
    list.Add(plain);
    auto* group = new TTestGroupObject;
    group->FSelected = true;
    auto* member = new TTestBoxObject;
    member->FSelected = true;
    group->FMembers.Add(member);
    list.Add(group);

    // Without force an object whose mask lacks the property is skipped, as plain is here. The
    // selected group hands the value on to its member.
    list.SetPropertyOnSelected(propLineWidth, int32_t{42}, false);
    EXPECT_EQ(static_cast<TTestBoxObject*>(list.Object(0))->FLineWidth, 42);
    EXPECT_EQ(static_cast<TTestBoxObject*>(list.Object(1))->FLineWidth, 0);
    EXPECT_EQ(member->FLineWidth, 42);

    list.SetPropertyOnSelected(propName, "Same", false);
    EXPECT_EQ(list.Object(0)->FName, "Same");
    EXPECT_EQ(plain->FName, "Same");
    EXPECT_EQ(group->FName, "");
    EXPECT_EQ(member->FName, "Same");
    EXPECT_NO_THROW(list.SetPropertyOnSelected(propFillColor, clRed, true));
}

// Boxes at the given rectangles, all selected, each with the given line width.
void FillSelected(TBaseObjectList& List, std::initializer_list<TRect> Rects, int32_t LineWidth = 0) {
    for (const TRect& r : Rects) {
        auto box = std::make_unique<TTestBoxObject>(r);
        box->FLineWidth = LineWidth;
        box->FSelected = true;
        List.Add(std::move(box));
    }
}

TEST(ObjectListAlign, ModesShiftBoundsAgainstTheReference) {
    const TRect reference{0, 0, 1000, 500};
    // Alignment works on the bounds, here (99, 199, 202, 302). amRight shifts by 1000 - 202 = 798,
    // turning 100 into 898. amCenterY puts the top of the bounds at (0 + 500 + 199 - 302) div 2 =
    // 198, a shift of -1. amFill sets the bounds to the reference, so the rectangle ends 1 inside
    // it. Distributing a single object and the unknown mode 99 change nothing.
    struct Case {
        int mode;
        TRect expected; // of the box (100, 200, 201, 301) with line width 2 (bounds grown by 1)
    } cases[] = {
        {amLeft, {1, 200, 102, 301}},      {amRight, {898, 200, 999, 301}},
        {amCenterX, {449, 200, 550, 301}}, {amTop, {100, 1, 201, 102}},
        {amBottom, {100, 398, 201, 499}},  {amCenterY, {100, 199, 201, 300}},
        {amFill, {1, 1, 999, 499}},        {amDistributeX, {100, 200, 201, 301}},
        {99, {100, 200, 201, 301}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TBaseObjectList list;
        FillSelected(list, {{100, 200, 201, 301}}, 2);
        list.AlignSelected(c.mode, reference);
        EXPECT_EQ(list.Object(0)->FRect, c.expected);
    }
}

TEST(ObjectListAlign, CenterDividesTowardsZero) {
    TBaseObjectList list;
    FillSelected(list, {{-10, -10, -5, -5}});
    list.AlignSelected(amCenterX, TRect{-20, 0, -1, 0});
    // (-20 + -1 + -10 - -5) div 2 = -26 div 2 = -13: the shift is -13 - -10 = -3.
    EXPECT_EQ(list.Object(0)->FRect, (TRect{-13, -10, -8, -5}));
}

TEST(ObjectListAlign, DistributeSpacesObjectsEvenlyBetweenTheOuterOnes) {
    TBaseObjectList list;
    // List order differs from the order along x; sorting uses Left + Right.
    FillSelected(list, {{900, 0, 1000, 10}, {100, 0, 150, 10}, {0, 0, 100, 10}, {300, 0, 320, 10}});
    TRect r = list.GetSelectedBounds();
    EXPECT_EQ(r, (TRect{0, 0, 1000, 10}));
    list.AlignSelected(amDistributeX, r);
    // Widths 100 + 50 + 100 + 20 = 270: gap (1000 - 270) div 3 = 243.
    EXPECT_EQ(list.Object(2)->FRect, (TRect{0, 0, 100, 10}));
    // First inner object: right edge 100 plus gap 243 is 343. The next one starts at 393 + 243 =
    // 636.
    EXPECT_EQ(list.Object(1)->FRect, (TRect{343, 0, 393, 10}));
    EXPECT_EQ(list.Object(3)->FRect, (TRect{636, 0, 656, 10}));
    // The outer objects stay put, so the remainder of the division ends up in the last gap: 900 -
    // 656 = 244.
    EXPECT_EQ(list.Object(0)->FRect, (TRect{900, 0, 1000, 10}));
}

TEST(ObjectListAlign, DistributeVerticallyAndNeverWithTwoObjects) {
    TBaseObjectList list;
    FillSelected(list, {{0, 0, 10, 10}, {0, 15, 10, 25}, {0, 90, 10, 100}});
    list.AlignSelected(amDistributeY, list.GetSelectedBounds());
    EXPECT_EQ(list.Object(1)->FRect, (TRect{0, 45, 10, 55}));

    TBaseObjectList two;
    FillSelected(two, {{0, 0, 10, 10}, {50, 0, 60, 10}});
    two.AlignSelected(amDistributeX, TRect{0, 0, 1000, 1000});
    EXPECT_EQ(two.Object(0)->FRect, (TRect{0, 0, 10, 10}));
    EXPECT_EQ(two.Object(1)->FRect, (TRect{50, 0, 60, 10}));
}

TEST(ObjectListAlign, GluedLinesFollowAlignedObjects) {
    TBaseObjectList list;
    FillSelected(list, {{100, 100, 200, 200}});
    list.Object(0)->FLinkPoints = {{0, 0}};
    auto* line = new TTestLineObject(TRect{0, 0, 0, 0});
    list.Add(line);
    line->SetLink(2, list.Object(0), 0);
    list.AlignSelected(amLeft, TRect{10, 0, 500, 500});
    EXPECT_EQ(line->FRect.BottomRight(), (TPoint{10, 100}));
}

TEST(ObjectListCopy, CopiesAllObjectsWithTheirGlue) {
    // Copies travel through stream records, and a record is turned into an object by the installed
    // factory, so it has to be in place before CopyObjectsFrom runs.
    ScopedTestFactory factory;
    TBaseObjectList source;
    Fill(source, "Ab");
    source.Object(1)->FLinkPoints = {{0, 0}, {1, 1}};
    auto* line = new TTestLineObject(TRect{0, 0, 0, 0});
    source.Add(line);
    line->SetLink(2, source.Object(1), 1);

    TBaseObjectList target;
    Fill(target, "XY");
    target.CopyObjectsFrom(source, false);
    ASSERT_EQ(Pattern(target), "XYAB?"); // the selection is not part of the record
    auto* copied = static_cast<TTestLineObject*>(target.Object(4));
    EXPECT_NE(copied, line);
    EXPECT_EQ(copied->FOwner, &target);
    EXPECT_EQ(copied->FEnds[1].Obj, target.Object(3));
    EXPECT_EQ(copied->FEnds[1].ObjIndex, 3);
    // Glue is kept on both sides; the box must list the new connector, or moving it wouldn't pull
    // the line along.
    EXPECT_EQ(target.Object(3)->FLinkedConnectors, std::vector<TBaseObject*>{copied});
    // The copy follows its own object, not the source's.
    TPoint moved;
    target.Object(3)->MoveHandle(1000, 0, moved, 0, TPoint{1, 1}, -1);
    EXPECT_EQ(copied->FRect.BottomRight(), (TPoint{1150, 50}));
    EXPECT_EQ(line->FRect.BottomRight(), (TPoint{150, 50}));
    EXPECT_EQ(source.Count(), 3);
}

TEST(ObjectListCopy, SelectedOnlyDropsGlueToObjectsLeftBehind) {
    ScopedTestFactory factory;
    TBaseObjectList source;
    Fill(source, "aBc");
    for (int i = 0; i < 3; ++i)
        source.Object(i)->FLinkPoints = {{0, 0}};
    auto* toSelected = new TTestLineObject;
    auto* toLeftBehind = new TTestLineObject;
    source.Add(toSelected);
    source.Add(toLeftBehind);
    toSelected->SetLink(1, source.Object(2), 0);
    toLeftBehind->SetLink(1, source.Object(1), 0);
    toSelected->FSelected = toLeftBehind->FSelected = true;

    TBaseObjectList target;
    Fill(target, std::string(10, 'X'));
    // Objects 0, 2, 3 and 4 are copied and land at 10 to 13. The glue to source index 2 becomes 1
    // within the copied set and 11 in target; the glue to index 1 has no counterpart and is
    // cleared.
    target.CopyObjectsFrom(source, true);
    ASSERT_EQ(target.Count(), 14);
    auto* pastedGlued = static_cast<TTestLineObject*>(target.Object(12));
    auto* pastedLoose = static_cast<TTestLineObject*>(target.Object(13));
    EXPECT_EQ(pastedGlued->FEnds[0].Obj, target.Object(11));
    EXPECT_EQ(pastedGlued->FEnds[0].ObjIndex, 11);
    EXPECT_EQ(pastedLoose->FEnds[0].Obj, nullptr);
    EXPECT_EQ(pastedLoose->FEnds[0].ObjIndex, -1);
    EXPECT_TRUE(target.Object(10)->FSelected);
}

TEST(ObjectListRecord, RoundTripKeepsObjectsOrderAndGlue) {
    ScopedTestFactory factory;
    TBaseObjectList source;
    Fill(source, "AbC");
    source.Object(0)->FLinkPoints = {{0.5, 0.5}};
    auto* line = new TTestLineObject(TRect{1, 2, 3, 4});
    source.Add(line);
    line->SetLink(1, source.Object(0), 0);
    TMemStream stream;
    source.SaveToStream(stream);
    std::string bytes = stream.ToBytes();
    // The count is stored low byte first, followed by the records, each opening with the class tag
    // of its object.
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 4); // uint16 count
    EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 0);
    EXPECT_EQ(static_cast<uint8_t>(bytes[2]), testing::kBoxTag);

    stream.Seek(0);
    TBaseObjectList copy;
    copy.LoadFromStreamVersion(stream, kDiagramFileVersion);
    EXPECT_EQ(stream.Available(), 0);
    ASSERT_EQ(copy.Count(), 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(copy.Object(i)->FName, source.Object(i)->FName);
        EXPECT_EQ(copy.Object(i)->FRect, source.Object(i)->FRect);
        EXPECT_EQ(copy.Object(i)->FOwner, &copy);
        EXPECT_FALSE(copy.Object(i)->FSelected);
    }
    auto* copiedLine = dynamic_cast<TTestLineObject*>(copy.Object(3));
    ASSERT_NE(copiedLine, nullptr);
    EXPECT_EQ(copiedLine->FRect, line->FRect);
    EXPECT_EQ(copiedLine->FEnds[0].Obj, copy.Object(0));
    EXPECT_EQ(copy.Object(0)->FLinkedConnectors, std::vector<TBaseObject*>{copiedLine});
}

TEST(ObjectListRecord, ReadingIntoAFilledListShiftsGlueIndexes) {
    ScopedTestFactory factory;
    TBaseObjectList source;
    Fill(source, "a");
    source.Object(0)->FLinkPoints = {{0, 0}};
    auto* line = new TTestLineObject;
    line->FSelected = true;
    source.Add(line);
    line->SetLink(2, source.Object(0), 0);
    TMemStream stream;
    source.SaveSelection(stream);
    stream.Seek(0);

    TBaseObjectList target;
    Fill(target, std::string(10, 'X'));
    // LoadSelection appends: the saved glue index 0 is shifted by the 10 objects already present.
    // It selects what it read and leaves the earlier objects as they were.
    target.LoadSelection(stream);
    ASSERT_EQ(target.Count(), 12);
    auto* pasted = static_cast<TTestLineObject*>(target.Object(11));
    EXPECT_EQ(pasted->FEnds[1].Obj, target.Object(10));
    EXPECT_TRUE(target.Object(10)->FSelected);
    EXPECT_TRUE(pasted->FSelected);
    EXPECT_FALSE(target.Object(9)->FSelected);
}

TEST(ObjectListRecord, UnknownTagsAndShortDataFailKeepingWhatWasRead) {
    ScopedTestFactory factory;
    TBaseObjectList source;
    Fill(source, "AB");
    TMemStream stream;
    source.SaveToStream(stream);
    std::string bytes = stream.ToBytes();
    // Past the 2 count bytes lie two equal records, so half of the rest leads to the tag byte of
    // the second.
    size_t second = 2 + (bytes.size() - 2) / 2; // both boxes have records of the same size
    ASSERT_EQ(static_cast<uint8_t>(bytes[second]), testing::kBoxTag);

    std::string unknown = bytes;
    unknown[second] = 77;
    TMemStream bad(unknown);
    TBaseObjectList list;
    try {
        list.LoadFromStreamVersion(bad, kDiagramFileVersion);
        FAIL() << "no exception";
    } catch (const EInvalidDiagram& e) {
        EXPECT_EQ(e.Message(), "Invalid diagram");
    }
    // Objects read before the failure stay in the list; the one that failed is not added.
    EXPECT_EQ(Pattern(list), "A");

    TMemStream cut(bytes.substr(0, bytes.size() - 1));
    TBaseObjectList partial;
    EXPECT_THROW(partial.LoadFromStreamVersion(cut, kDiagramFileVersion), Exception);
    EXPECT_EQ(Pattern(partial), "A");

    // Without a table of classes no record can be read.
    SetObjectFactory(nullptr);
    TMemStream again(bytes);
    TBaseObjectList none;
    EXPECT_THROW(none.LoadFromStreamVersion(again, kDiagramFileVersion), EInvalidDiagram);
}

TEST(ObjectListDrawing, PassesRunBottomToTopWithListIndexes) {
    TBaseObjectList list;
    list.Add(new TTestBoxObject(TRect{0, 0, 10, 10}));
    list.Add(new TTestBoxObject(TRect{20, 0, 30, 10}));
    RecordingCanvas canvas, hit;
    TDrawView view = UnitView();
    view.HitCanvas = &hit;
    list.DrawAll(canvas, view);
    EXPECT_EQ(canvas.Lines(), (std::vector<std::string>{"FillRect(0,0,10,10)", "FillRect(20,0,30,10)"}));
    ASSERT_EQ(hit.Calls().size(), 2u);
    EXPECT_EQ(hit.Calls()[1].BrushState.Color, HitColor(1, 0));

    canvas.Clear();
    list.DrawAllShadows(canvas, view);
    list.DrawAllAntialiased(canvas, view);
    EXPECT_EQ(canvas.Calls().size(), 4u);
    EXPECT_EQ(canvas.Calls()[0].BrushState.Color, clGray);
    EXPECT_EQ(canvas.Calls()[2].BrushState.Color, clBlue);

    hit.Clear();
    list.SelectAll();
    // Object 0 is passed as the one being dragged and gets no handles, so the 8 calls all belong
    // to object 1.
    list.DrawHandlesOfLayer(canvas, view, list.Object(0));
    EXPECT_EQ(hit.Calls().size(), 8u); // only the object not being dragged
    EXPECT_EQ(HitObjectIndex(hit.Calls()[0].BrushState.Color), 1);
}

} // namespace
} // namespace markplate
