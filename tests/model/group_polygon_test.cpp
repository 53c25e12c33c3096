/*
 * Tests groups and polygons: resizing by anchors, rotation, link points, records, ungrouping, the
 * conversion of connected lines into a polygon, and the limit on nested groups. Most group tests
 * build boxes without outline, pass them through GroupOf and then work on the resulting group.
 * Copies and reads create objects by class tag, so a ScopedShapeFactory has to be alive while they
 * run. The nesting tests build groups in loops, up to and past the depth the reader accepts, and
 * check that both creation and reading stop at the same limit.
 */
#include "model/group_object.h"
#include "model/polygon_object.h"
#include "model/rectangle_object.h"

#include "model/diagram.h"
#include "model/ellipse_object.h"
#include "persistence/mem_stream.h"
#include "persistence/read_budget.h"
#include "platform/qt_canvas.h"
#include "platform/recording_canvas.h"
#include "test_objects.h"

#include "model/small_stack_thread.h"
#include "persistence/error_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace markplate {
namespace {

using testing::UnitView;

// A plain line with the class tag of straight lines: start (Left, Top), end (Right, Bottom).
class TTestStraightLine : public TBaseObject {
public:
    explicit TTestStraightLine(TRect R = {}) { FRect = R; }
    std::string ClassName() const override { return "TTestStraightLine"; }
    // The table in ScopedShapeFactory has no entry for tag 4, so these lines cannot be read back
    // from a record through it. The conversion tests use them directly in memory.
    TClassTag ClassTag() const override { return static_cast<TClassTag>(4); }
    std::unique_ptr<TBaseObject> CreateBlank() const override {
        return std::make_unique<TTestStraightLine>();
    }
};

// A rectangle without outline, so that its bounds are its rectangle.
std::unique_ptr<TBaseObject> Box(TRect R) {
    auto box = TBaseObject::CreateNew<TRectangleObject>();
    box->FRect = R;
    box->FLineColor = clNone;
    return box;
}

// Installs the table of the shape and group classes while it lives.
class ScopedShapeFactory {
public:
    ScopedShapeFactory() {
        // SetObjectFactory hands back the table that was installed before. Keeping it lets scopes
        // nest: GroupOf may install its own table inside a test that already holds one, and the
        // outer one is back in place afterwards.
        previous_ = SetObjectFactory([](int Tag) -> std::unique_ptr<TBaseObject> {
            switch (Tag) {
            case 2:
                return std::make_unique<TRectangleObject>();
            case 3:
                return std::make_unique<TEllipseObject>();
            case 8:
                return std::make_unique<TGroupObject>();
            case 9:
                return std::make_unique<TPolygonObject>();
            // A tag without an entry yields null instead of an object.
            default:
                return nullptr;
            }
        });
    }
    ~ScopedShapeFactory() { SetObjectFactory(previous_); }

private:
    TObjectFactory previous_;
};

// Puts the members into a temporary layer, selects them and groups them with the table installed.
// The layer dies on return, so the group has to own its members by then. The flag true gives
// scaling anchors to members that have none, while anchors set beforehand stay in force.
std::unique_ptr<TGroupObject> GroupOf(std::vector<std::unique_ptr<TBaseObject>> members) {
    TBaseObjectList layer;
    for (auto& member : members)
        layer.Add(std::move(member));
    layer.SelectAll();
    ScopedShapeFactory factory;
    return TGroupObject::CreateGroup(layer, true);
}

TEST(Group, DefaultAnchorsScaleMembersAboutTheOppositeSide) {
    std::vector<std::unique_ptr<TBaseObject>> members;
    members.push_back(Box(TRect{0, 0, 100, 100}));
    members.push_back(Box(TRect{100, 0, 200, 50}));
    auto group = GroupOf(std::move(members));
    ASSERT_EQ(group->FMembers.Count(), 2);
    EXPECT_EQ(group->FName, "Group");
    EXPECT_EQ(group->FRect, (TRect{0, 0, 200, 100}));
    EXPECT_EQ(group->FMembers.Object(0)->FAnchors, anScaleX | anScaleY);
    EXPECT_TRUE(group->FMembers.Object(1)->FSelected);

    // Dragging the right side by 200 doubles the width from 200 to 400 about the fixed left side.
    // The first box therefore goes from 0..100 to 0..200 and the second from 100..200 to 200..400;
    // the heights stay. The movement actually made is returned in moved.
    TPoint moved;
    group->MoveHandle(200, 0, moved, 0, TPoint{1, 1}, hRightMiddle);
    EXPECT_EQ(moved, (TPoint{200, 0}));
    EXPECT_EQ(group->FRect, (TRect{0, 0, 400, 100}));
    EXPECT_EQ(group->FMembers.Object(0)->FRect, (TRect{0, 0, 200, 100}));
    EXPECT_EQ(group->FMembers.Object(1)->FRect, (TRect{200, 0, 400, 50}));
}

TEST(Group, MembersFollowTheirAnchors) {
    struct Case {
        uint8_t anchors;
        int handle;
        int32_t dx;
        TRect expected;
    } cases[] = {
        {anLeft | anRight, hRightMiddle, 50, {10, 10, 140, 20}}, // stretches with either side
        {anLeft | anRight, hLeftMiddle, -50, {-40, 10, 90, 20}},
        {anRight, hRightMiddle, 50, {60, 10, 140, 20}}, // moves with its side
        {anRight, hLeftMiddle, -50, {10, 10, 90, 20}},  // the other side leaves it
        {anLeft, hLeftMiddle, -50, {-40, 10, 40, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        std::vector<std::unique_ptr<TBaseObject>> members;
        // The first box spans the frame 0..100, and the second, at 10..90, is the one checked.
        // With both anchors and the right side moved by 50, its left edge stays at 10 and its
        // right edge goes to 140. With only anRight it moves as a whole to 60..140 and keeps its
        // width of 80.
        members.push_back(Box(TRect{0, 0, 100, 100}));
        members.push_back(Box(TRect{10, 10, 90, 20}));
        members[0]->FAnchors = c.anchors;
        members[1]->FAnchors = c.anchors;
        auto group = GroupOf(std::move(members));
        TPoint moved;
        group->MoveHandle(c.dx, 0, moved, 0, TPoint{1, 1}, c.handle);
        EXPECT_EQ(group->FMembers.Object(1)->FRect, c.expected);
    }
}

TEST(Group, WithoutAnchorsOnlyAFrameAndNoResizeButItMoves) {
    ScopedShapeFactory factory;
    std::vector<std::unique_ptr<TBaseObject>> members;
    members.push_back(Box(TRect{0, 0, 10, 10}));
    members.push_back(Box(TRect{20, 20, 30, 30}));
    TBaseObjectList layer;
    for (auto& m : members)
        layer.Add(std::move(m));
    layer.SelectAll();
    // The flag false leaves the boxes without anchors, which GroupOf would not do, so the group is
    // made here directly.
    auto group = TGroupObject::CreateGroup(layer, false);
    group->FSelected = true;
    RecordingCanvas canvas, hit;
    TDrawView view = UnitView();
    view.HitCanvas = &hit;
    group->DrawHandles(canvas, view, 3);
    // The group covers 0..30 and the frame's far edges are exclusive, hence 31. Nothing goes to
    // the hit canvas, so there is no handle to grab.
    EXPECT_EQ(canvas.Lines(), std::vector<std::string>{"FrameRect(0,0,31,31)"});
    EXPECT_TRUE(hit.Calls().empty());
    // The loop relies on the eight resize handles having consecutive values from hTopLeft to
    // hRightMiddle.
    for (int handle = hTopLeft; handle <= hRightMiddle; ++handle) {
        // The starting value 9 shows that a refused resize still writes moved, as (0,0), rather
        // than leaving it alone.
        TPoint moved{9, 9};
        group->MoveHandle(5, 5, moved, 0, TPoint{1, 1}, handle);
        EXPECT_EQ(moved, (TPoint{0, 0}));
        EXPECT_EQ(group->FRect, (TRect{0, 0, 30, 30}));
    }
    TPoint moved;
    // The body handle shifts the group and its members alike, with no need for anchors: 20 + 5 =
    // 25 and 20 + 7 = 27.
    group->MoveHandle(5, 7, moved, 0, TPoint{1, 1}, hBody);
    EXPECT_EQ(group->FRect, (TRect{5, 7, 35, 37}));
    EXPECT_EQ(group->FMembers.Object(1)->FRect, (TRect{25, 27, 35, 37}));
}

TEST(Group, HandlesShownByTheUnionOfAnchors) {
    std::vector<std::unique_ptr<TBaseObject>> members;
    members.push_back(Box(TRect{0, 0, 10, 10}));
    members.push_back(Box(TRect{0, 0, 20, 20}));
    // One member offers only the right side and the other only the bottom. The group shows the
    // handles for both, and the corner as well, since it combines the two directions.
    members[0]->FAnchors = anRight;
    members[1]->FAnchors = anBottom;
    auto group = GroupOf(std::move(members));
    group->FSelected = true;
    RecordingCanvas canvas, hit;
    TDrawView view = UnitView();
    view.HitCanvas = &hit;
    // The handles are squares of 9 pixels around their points: 6..15 around the middle at 10 and
    // 16..25 around the edge at 20.
    group->DrawHandles(canvas, view, 1);
    // Bottom middle, right middle and the bottom-right corner.
    EXPECT_EQ(canvas.Lines(), (std::vector<std::string>{"FrameRect(6,16,15,25)", "FrameRect(16,6,25,15)",
                                                        "FrameRect(16,16,25,25)"}));
    EXPECT_EQ(hit.Calls().size(), 3u);
    // The index given to DrawHandles comes back as the first part of the hit colour and the handle
    // as the second.
    EXPECT_EQ(hit.Calls()[2].BrushState.Color, HitColor(1, hBottomRight));
}

TEST(Group, RecordKeepsMembersLinkPointsAndInnerBounds) {
    ScopedShapeFactory factory;
    auto rectangle = TBaseObject::CreateNew<TRectangleObject>();
    rectangle->FRect = {0, 0, 1000, 500};
    auto ellipse = TBaseObject::CreateNew<TEllipseObject>();
    ellipse->FRect = {2000, 0, 3000, 800};
    std::vector<std::unique_ptr<TBaseObject>> members;
    members.push_back(std::move(rectangle));
    members.push_back(std::move(ellipse));
    auto group = GroupOf(std::move(members));
    group->SetProperty(propLinkPoints, TFloatPointArray{{0, 0.5}, {1, 0.5}});
    // Inner bounds leave the outlines out, so the group's rectangle is the plain union of its
    // members, 0..3000 by 0..800.
    group->SetProperty(propInnerBounds, true);
    EXPECT_EQ(group->FRect, (TRect{0, 0, 3000, 800}));

    TMemStream stream;
    group->SaveToStream(stream);
    stream.Seek(0);
    TGroupObject copy;
    copy.LoadFromStreamVersion(stream, 26);
    // The reader must stop exactly at the end of the record; link points or members read in the
    // wrong layout would leave a difference.
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_TRUE(copy.FInnerBounds);
    EXPECT_EQ(copy.FRect, group->FRect);
    EXPECT_EQ(copy.FLinkPoints, group->FLinkPoints);
    ASSERT_EQ(copy.FMembers.Count(), 2);
    EXPECT_EQ(copy.FMembers.Object(1)->ClassName(), "TEllipseObject");
    EXPECT_TRUE(copy.FMembers.Object(0)->FSelected);

    // Outer bounds (the outline widths) do not equal the plain rectangles, so they load as outer.
    group->SetProperty(propInnerBounds, false);
    TMemStream outer;
    group->SaveToStream(outer);
    outer.Seek(0);
    TGroupObject outerCopy;
    outerCopy.LoadFromStreamVersion(outer, 26);
    EXPECT_FALSE(outerCopy.FInnerBounds);

    auto clone = group->Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->MemberList()->Count(), 2);
    EXPECT_EQ(clone->FRect, group->FRect);
}

TEST(Group, RotationKeepsTheLinkPointsOnThePageAndMirroringFlipsThem) {
    std::vector<std::unique_ptr<TBaseObject>> members;
    members.push_back(Box(TRect{0, 0, 100, 100}));
    members.push_back(Box(TRect{100, 0, 200, 100}));
    auto group = GroupOf(std::move(members));
    group->SetProperty(propLinkPoints, TFloatPointArray{{1, 0.5}, {0, 0}});
    const TFloatPoint center{100, 50};
    const double angle = std::numbers::pi / 2;
    // The expected positions are worked out before the turn, because RotateFlip changes both the
    // rectangle and the link points stored as fractions of it.
    std::vector<TPoint> expected;
    for (int index = 0; index < 2; ++index)
        expected.push_back(
            RoundFloatPoint(RotatePoint(IntToFloatPoint(group->LinkPointPosition(index)), center, angle)));
    group->RotateFlip(false, false, TPoint{100, 50}, angle);
    // A quarter turn about the centre (100,50) swaps the sides: 200 by 100 becomes 100 by 200,
    // which gives 50..150 across and -50..150 down.
    EXPECT_EQ(group->FRect, (TRect{50, -50, 150, 150}));
    EXPECT_EQ(group->FMembers.Object(0)->FRect.Width(), 100);
    for (int index = 0; index < 2; ++index)
        EXPECT_EQ(group->LinkPointPosition(index), expected[static_cast<size_t>(index)]) << index;

    // Mirroring across replaces the fraction X by 1 - X. With the angle 0 nothing is turned in
    // addition.
    const double before = group->FLinkPoints[1].X;
    group->RotateFlip(true, false, TPoint{100, 50}, 0);
    EXPECT_DOUBLE_EQ(group->FLinkPoints[1].X, 1 - before);
}

TEST(Group, EditTextFindsThePlainTextMemberFirst) {
    auto rectangle = TBaseObject::CreateNew<TRectangleObject>();
    rectangle->SetText("in the box");
    auto text = TTextObject::CreateWithText("caption");
    TGroupObject group;
    group.FMembers.Add(std::move(text));
    group.FMembers.Add(std::move(rectangle));
    EXPECT_EQ(group.GetProperty(propText).AsString(), "caption");
    // The group answers a request for its text but does not list the property in its mask.
    EXPECT_FALSE(HasProperty(group.GetPropertyMask(), propText));
    // ExtractObject hands over ownership, and reset destroys the caption at once. The next lookup
    // then falls through to the rectangle's text.
    group.FMembers.ExtractObject(0).reset();
    EXPECT_EQ(group.GetProperty(propText).AsString(), "in the box");
}

TEST(Group, UngroupAppendsTheMembersSelected) {
    ScopedShapeFactory factory;
    TBaseObjectList layer;
    layer.Add(Box(TRect{0, 0, 10, 10}));
    layer.Add(Box(TRect{20, 0, 30, 10}));
    layer.SelectAll();
    auto group = TGroupObject::CreateGroup(layer, true);
    // Boxes still selected in the layer are removed before the group is added, so the count of 3
    // at the end consists of the loose box and the two ungrouped members.
    layer.DeleteSelected();
    layer.Add(Box(TRect{50, 50, 60, 60}));
    layer.Add(std::move(group));
    layer.DeselectAll();
    // The loose box is at index 0 and the group at index 1. Only the group is selected, so the box
    // must keep both its place and its unselected state.
    layer.Object(1)->FSelected = true;
    UngroupSelected(layer);
    ASSERT_EQ(layer.Count(), 3);
    EXPECT_EQ(layer.Object(0)->FRect, (TRect{50, 50, 60, 60}));
    EXPECT_FALSE(layer.Object(0)->FSelected);
    EXPECT_EQ(layer.Object(1)->FRect, (TRect{0, 0, 10, 10}));
    EXPECT_EQ(layer.Object(2)->FRect, (TRect{20, 0, 30, 10}));
    EXPECT_TRUE(layer.Object(1)->FSelected && layer.Object(2)->FSelected);
}

TEST(Polygon, VerticesFitTheRectangleAndNeedTwoPoints) {
    auto polygon = TBaseObject::CreateNew<TPolygonObject>();
    polygon->FRect = {0, 0, 1000, 400};
    // Kept for comparison: the refused single point must leave the old vertices in place.
    const TFloatPointArray before = polygon->FLinkPoints;
    try {
        polygon->SetProperty(propLinkPoints, TFloatPointArray{{0.5, 0.5}});
        FAIL() << "a single point was accepted";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "Polygon must have at least two points");
    }
    EXPECT_EQ(polygon->FLinkPoints, before);

    // The vertices span a quarter to three quarters of 1000 by 400, so the rectangle shrinks to
    // 250..750 by 100..300. The fractions are then restated for the new rectangle, which leaves
    // the vertices where they were on the page.
    polygon->SetProperty(propLinkPoints, TFloatPointArray{{0.25, 0.25}, {0.75, 0.25}, {0.5, 0.75}});
    EXPECT_EQ(polygon->FRect, (TRect{250, 100, 750, 300}));
    EXPECT_EQ(polygon->FLinkPoints, (TFloatPointArray{{0, 0}, {1, 0}, {0.5, 1}}));

    // Vertices beyond the rectangle on both sides stay as they are.
    polygon->SetProperty(propLinkPoints, TFloatPointArray{{-0.5, 0}, {1.5, 1}});
    EXPECT_EQ(polygon->FRect, (TRect{250, 100, 750, 300}));
}

TEST(Polygon, DrawsThroughItsDevicePointsAndPaintsItsHitArea) {
    auto polygon = TBaseObject::CreateNew<TPolygonObject>();
    polygon->FRect = {10, 20, 110, 70};
    // These vertices already reach all four sides, so the rectangle stays. The second one lies at
    // x = 10 + 100 and y = 20 + 0.5 * 50 = 45.
    polygon->SetProperty(propLinkPoints, TFloatPointArray{{0, 0}, {1, 0.5}, {0, 1}});
    RecordingCanvas canvas, hit;
    TDrawView view = UnitView(dmEdit);
    view.HitCanvas = &hit;
    polygon->Draw(canvas, view, 5);
    EXPECT_EQ(canvas.Lines().front(), "Polygon(10,20;110,45;10,70)");
    EXPECT_EQ(hit.Lines().front(), "Polygon(10,20;110,45;10,70)");
    EXPECT_EQ(hit.Calls().front().PenState.Width, 666);

    // Unoutlined, plainly filled polygons close hairline gaps with a pen in the fill colour on output.
    polygon->FLineColor = clNone;
    polygon->FFillColor = clRed;
    canvas.Clear();
    polygon->Draw(canvas, UnitView(dmOutput), 0);
    const RecordedCall& output = canvas.Calls().front();
    EXPECT_EQ(output.PenState.Style, PenStyle::Solid);
    EXPECT_EQ(output.PenState.Color, clRed);

    // The first antialiasing pass draws the fill and only the axis-aligned edges.
    polygon->FLineColor = clBlack;
    polygon->FLineWidth = 1;
    canvas.Clear();
    polygon->Draw(canvas, UnitView(dmAntialiasBase), 0);
    // The closing edge from (10,70) to (10,20) is the only axis-aligned one, and SetPixel paints
    // its end point. The two slanted edges are left out, which is why FNeedsFinePass is set
    // afterwards.
    EXPECT_EQ(canvas.Lines(), (std::vector<std::string>{"Polygon(10,20;110,45;10,70)", "MoveTo(10,70)",
                                                        "LineTo(10,20)", "SetPixel(10,20,$000000)"}));
    EXPECT_TRUE(polygon->FNeedsFinePass);
}

TEST(Polygon, RotationTurnsTheVerticesAboutTheCentre) {
    auto polygon = TBaseObject::CreateNew<TPolygonObject>();
    polygon->FRect = {0, 0, 200, 100};
    // The corners (0,0), (200,0) and (200,100) turn about (100,50) to (150,-50), (150,150) and
    // (50,150). Across they span 50..150, which becomes the new width. Down they span -50..150
    // against the kept sides 0..100, so the fractions run from -0.5 to 1.5.
    polygon->SetProperty(propLinkPoints, TFloatPointArray{{0, 0}, {1, 0}, {1, 1}});
    polygon->RotateFlip(false, false, TPoint{100, 50}, std::numbers::pi / 2);
    // A quarter turn keeps the rectangle's own proportions: the turned vertices are fitted where they fall
    // short of its sides (x) and may stand beyond them where they overreach (y).
    EXPECT_EQ(polygon->FRect, (TRect{50, 0, 150, 100}));
    double loX = 1, hiX = 0, loY = 1, hiY = 0;
    for (const TFloatPoint& p : polygon->FLinkPoints) {
        loX = std::min(loX, p.X), hiX = std::max(hiX, p.X);
        loY = std::min(loY, p.Y), hiY = std::max(hiY, p.Y);
    }
    EXPECT_NEAR(loX, 0, 1e-9);
    EXPECT_NEAR(hiX, 1, 1e-9);
    EXPECT_NEAR(loY, -0.5, 1e-9);
    EXPECT_NEAR(hiY, 1.5, 1e-9);
    EXPECT_NEAR(polygon->FAngle, std::numbers::pi / 2, 1e-6);
}

TEST(PolygonConversion, SquareInAnyOrderAndTheErrors) {
    // Builds a group straight from start and end points, without CreateGroup, so neither a
    // selection nor an object table is needed.
    auto lines = [](std::vector<TRect> rects) {
        auto group = std::make_unique<TGroupObject>();
        for (const TRect& r : rects)
            group->FMembers.Add(std::make_unique<TTestStraightLine>(r));
        return group;
    };
    // Sides in mixed order and direction.
    auto square = lines({{0, 0, 100, 0}, {0, 100, 100, 100}, {100, 100, 100, 0}, {0, 0, 0, 100}});
    square->FMembers.Object(0)->FName = "TestStraightLine";
    auto polygon = ConvertToPolygon(*square);
    EXPECT_EQ(polygon->FRect, (TRect{0, 0, 100, 100}));
    EXPECT_EQ(polygon->FLinkPoints.size(), 4u);
    EXPECT_EQ(polygon->FName, "Polygon");

    struct Case {
        std::string name;
        std::unique_ptr<TGroupObject> group;
        std::string error;
    };
    // A case owns its group and can only be moved, so the vector is filled by push_back; an
    // initializer list would need copies.
    std::vector<Case> cases;
    cases.push_back({"two lines", lines({{0, 0, 1, 1}, {1, 1, 0, 0}}), "Too few lines to create polygon"});
    // Three lines are enough in number, but the ends at (0,0) and (100,0) do not meet.
    cases.push_back({"U", lines({{0, 0, 0, 100}, {0, 100, 100, 100}, {100, 100, 100, 0}}),
                     "Group must consist of connected lines"});
    auto mixed = lines({{0, 0, 100, 0}, {100, 0, 0, 100}});
    // The rectangle brings the group to three members, so it is refused for its kind and not for
    // its count.
    mixed->FMembers.Add(TBaseObject::CreateNew<TRectangleObject>());
    cases.push_back({"rectangle member", std::move(mixed), "All objects in group must be simple lines"});
    // These lines do close, from 0 to 100 to 50 and back to 0, but they enclose no area.
    cases.push_back({"all on one line", lines({{0, 0, 100, 0}, {100, 0, 50, 0}, {50, 0, 0, 0}}),
                     "Lines that all lie on one horizontal or vertical line cannot form a polygon"});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed conversion must leave the group with its members, so the count is compared
        // after the exception.
        const int32_t count = c.group->FMembers.Count();
        try {
            ConvertToPolygon(*c.group);
            ADD_FAILURE() << "no error";
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), c.error);
        }
        EXPECT_EQ(c.group->FMembers.Count(), count);
    }
}

// Groups Depth levels deep; each level holds a rectangle beside the next level, all scaling with the group.
std::unique_ptr<TGroupObject> NestedGroups(int Depth) {
    // Depth must be at least 1. With 0 the loop does not run, inner is still a rectangle, and the
    // cast to a group at the end would be invalid.
    std::unique_ptr<TBaseObject> inner = Box(TRect{0, 0, 100, 100});
    for (int level = 0; level < Depth; ++level) {
        auto group = std::make_unique<TGroupObject>();
        group->FName = group->DefaultName();
        // Each level's box starts one unit further out, so the outer groups grow a little: three
        // levels cover -2..100.
        auto box = Box(TRect{-level, -level, 50, 50});
        box->FAnchors = anScaleX | anScaleY;
        inner->FAnchors = anScaleX | anScaleY;
        group->FMembers.Add(std::move(box));
        // The inner group is added after the box and so sits at index 1. Walks to the innermost
        // member rely on this by following the last member of each group.
        group->FMembers.Add(std::move(inner));
        group->FMembers.SelectAll();
        group->UpdateGroupRect();
        inner = std::move(group);
    }
    // Ownership has to be released and wrapped again, because a base class unique_ptr does not
    // convert to one of the derived class.
    return std::unique_ptr<TGroupObject>(static_cast<TGroupObject*>(inner.release()));
}

TEST(GroupNesting, EveryWalkOverGroupsAtTheDeepestReadableNestingFitsAHostStack) {
    ScopedShapeFactory factory;
    const int depth = TReadLimits().Nesting;
    testing::RunOnSmallStack([depth] {
        TDiagramLayer layer;
        layer.Add(NestedGroups(depth));
        auto* top = static_cast<TGroupObject*>(layer.Object(0));
        // An ASSERT in here returns only from this lambda, not from the test around it.
        ASSERT_EQ(GroupNestingDepth(*top), depth);
        layer.SelectAll();

        // The images are declared outside the block, so they outlive the canvases that paint on
        // them.
        QImage screenImage(64, 64, QImage::Format_RGB32), hitImage(64, 64, QImage::Format_RGB32);
        {
            QtCanvas screen(screenImage), hit(hitImage);
            TDrawView view = UnitView(dmEditLinks);
            view.ScaleX = view.ScaleY = 0.25;
            view.HitCanvas = &hit;
            layer.DrawAll(screen, view);
            layer.DrawAllAntialiased(screen, view);
            layer.DrawAllShadows(screen, view);
            layer.DrawHandlesOfLayer(screen, view, nullptr);
        }
        // A hit on a member reports the outermost group, not the member itself.
        EXPECT_EQ(layer.FindAt(5, 5, 2, UnitView()), top);

        TPoint moved;
        top->MoveHandle(10, 10, moved, 0, TPoint{1, 1}, hBody);
        // The anchors set in NestedGroups let this resize pass through the levels. Without them it
        // would be refused and moved would be (0,0).
        top->MoveHandle(40, 0, moved, 0, TPoint{1, 1}, hRightMiddle);
        EXPECT_EQ(moved, (TPoint{40, 0}));
        top->ScaleBy(TPoint{0, 0}, 1.5, 0.5);
        top->RotateFlip(true, false, TPoint{0, 0}, 0);
        top->RotateFlip(false, false, TPoint{0, 0}, 0.3);
        layer.SetPropertyOnSelected(propFillColor, TPropertyValue(int32_t{clRed}), false);
        layer.AlignSelected(amLeft, TRect{0, 0, 10, 10});
        layer.EndDragSelected();

        // Descends through the last member of each group until it reaches something that is not a
        // group: the innermost box.
        const TBaseObject* innermost = top;
        while (const auto* group = dynamic_cast<const TGroupObject*>(innermost))
            innermost = group->FMembers.Object(group->FMembers.Count() - 1);
        int32_t index = -1;
        TBaseObjectList* list = nullptr;
        ASSERT_TRUE(layer.FindObject(innermost, index, list));
        EXPECT_EQ(index, 1);

        // Copies go through the records: saving, reading, cloning and the selection form.
        TMemStream stream;
        layer.SaveToStream(stream);
        stream.Seek(0);
        TDiagramLayer read;
        read.LoadFromStreamVersion(stream, kDiagramFileVersion);
        ASSERT_EQ(read.Count(), 1);
        EXPECT_EQ(GroupNestingDepth(*read.Object(0)), depth);
        EXPECT_EQ(GroupNestingDepth(*top->Clone()), depth);
        TDiagramLayer copies;
        copies.CopyObjectsFrom(layer, true);
        EXPECT_EQ(GroupNestingDepth(*copies.Object(0)), depth);
        copies.SelectAll();
        UngroupSelected(copies);
        // Ungrouping removes one level and leaves the box and the next group.
        EXPECT_EQ(copies.Count(), 2);

        // One level more could be saved but never read back, so it cannot be made.
        EXPECT_EQ(ErrorText([&] { TGroupObject::CreateGroup(layer, false); }),
                  "Groups nested too deeply (more than " + std::to_string(depth) + " levels)");
    });
}

// An object list record holding groups nested Depth deep around an empty group, in the layout of Version.
std::string NestedGroupRecord(int Depth, int Version) {
    TMemStream stream;
    stream.WriteUInt16(1);
    // Writes Depth + 1 group headers, outermost first; each holds one member except the last,
    // which is empty. A loop instead of recursion allows depths such as 50000.
    for (int level = 0; level <= Depth; ++level) {
        stream.WriteUInt8(8);
        WriteShortString("", stream);
        for (int32_t side : {0, 0, 10, 10})
            stream.WriteInt32(side);
        if (Version >= 13)
            stream.WriteUInt8(0);
        stream.WriteUInt16(level < Depth ? 1 : 0);
    }
    // Link points follow a group's members, so these counts pile up behind the innermost group.
    // They are all 0, which makes the order of the levels irrelevant.
    for (int level = 0; level <= Depth; ++level)
        if (Version >= 2)
            stream.WriteUInt16(0); // no link points
    return stream.ToBytes();
}

TEST(GroupNesting, ReadersOfEveryVersionRefuseGroupsNestedPastTheLimit) {
    ScopedShapeFactory factory;
    const int limit = TReadLimits().Nesting;
    // The versions cover the layouts the writer distinguishes: without link points, with them,
    // with the extra byte from 13 on, and the current one.
    for (int version : {1, 2, 13, kDiagramFileVersion}) {
        // With limit - 1 the record holds exactly limit groups and must load; with limit it holds
        // one too many. At 50000 the reader has to give up on the way down, with the same message.
        for (int depth : {limit - 1, limit, 50000}) {
            SCOPED_TRACE(::testing::Message() << "version " << version << " depth " << depth);
            TMemStream stream(NestedGroupRecord(depth, version));
            TBaseObjectList list;
            // The members of the outermost group sit at level 1, so Depth groups inside it make Depth + 1.
            const std::string error = ErrorText([&] { list.LoadFromStreamVersion(stream, version); });
            if (depth + 1 <= limit) {
                EXPECT_EQ(error, "(no error)");
                EXPECT_EQ(GroupNestingDepth(*list.Object(0)), depth + 1);
            } else {
                EXPECT_EQ(error, "Groups nested too deeply (more than " + std::to_string(limit) + " levels)");
            }
        }
    }
}

} // namespace
} // namespace markplate
