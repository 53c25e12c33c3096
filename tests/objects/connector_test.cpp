/*
 * Checks how axis lines choose their route and how it reaches the canvas. The routing tests call
 * Route with plain points and collect its pieces, each with a start, a corner and an end; the
 * connector tests draw on recording canvases and compare the recorded calls as text. Directions
 * live in FDirections, set by hand through Axis or worked out by MoveHandle and SetLink. Drawing
 * has a base pass and a fine pass, DrawAntialiased, and some tests check which strokes belong to
 * which.
 */
#include "line_test_support.h"

#include "objects/axis_line_object.h"

#include <gtest/gtest.h>

namespace markplate {
namespace {

using testing::CallsOf;
using testing::MakeRectangle;
using testing::ScreenView;

// Device pixels: one unit per pixel makes the route's coordinates readable.
TDrawView UnitView(TDrawMode Mode = dmOutput, Canvas* Hit = nullptr) {
    TDrawView view;
    view.ScaleX = view.ScaleY = 1;
    view.Mode = Mode;
    view.HitCanvas = Hit;
    return view;
}

// Writes the fields directly, so the directions stay as given. R holds the start in Left, Top and
// the end in Right, Bottom and need not be ordered: {10, 50, 110, 40} runs upwards.
std::unique_ptr<TAxisLineObject> Axis(TRect R, uint8_t D1, uint8_t D2) {
    auto line = TBaseObject::CreateNew<TAxisLineObject>();
    line->FRect = R;
    line->FDirections = {D1, D2};
    return line;
}

// Flattens the pieces that Route reports into one list. A start is added only with MoveFirst,
// since otherwise it is the previous piece's end. The corner counts only if the piece turns: from
// (0, 0) to (100, 60) it is kept, from (0, 0) to (48, 0) it is dropped.
std::vector<TPoint> RouteOf(const TAxisLineObject& Line, const TRoutePath& Path) {
    std::vector<TPoint> points;
    Line.Route(Path, [&](TPoint From, TPoint Corner, TPoint To, bool MoveFirst) {
        if (MoveFirst)
            points.push_back(From);
        if (From.X != To.X && From.Y != To.Y)
            points.push_back(Corner);
        points.push_back(To);
    });
    return points;
}

TEST(Routing, PiecesByDirectionsWithDetourMargins) {
    struct Case {
        TPoint start, end;
        uint8_t d1, d2;
        std::vector<TPoint> route;
    };
    // The expected routes include the midpoint where two pieces meet, such as (60, 30) halfway
    // between x = 10 and x = 110. The margin grows with the distance: 200 between the ends of the
    // third case gives 200 div 10 = 20, hence the detour to x = 70.
    const Case cases[] = {
        // Both leave upwards: m = max(round(2 x 889 x 3 x 96 / 64008), 0, 100 div 10) = 10.
        {{10, 50}, {110, 40}, ldUp, ldUp, {{10, 50}, {10, 30}, {60, 30}, {110, 30}, {110, 40}}},
        // Opposite vertical directions: through the middle height.
        {{0, 0}, {100, 60}, ldDown, ldUp, {{0, 0}, {0, 30}, {50, 30}, {100, 30}, {100, 60}}},
        // Both leave right with equal x: the detour goes max(x) + m to the right and back.
        {{50, 0}, {50, 200}, ldRight, ldRight, {{50, 0}, {70, 0}, {70, 100}, {70, 200}, {50, 200}}},
        // Mixed: one corner.
        {{0, 0}, {100, 60}, ldRight, ldUp, {{0, 0}, {100, 0}, {100, 60}}},
        {{0, 0}, {100, 60}, ldDown, ldLeft, {{0, 0}, {0, 60}, {100, 60}}},
    };
    for (const Case& test : cases) {
        auto line = Axis(TRect{}, test.d1, test.d2);
        line->FLineEnd = MakeLineEnd(leArrow3, 2);
        const double scale = 96.0 / UnitsPerInch;
        auto route = RouteOf(*line, TRoutePath{test.start, test.end, TPoint{0, 0}, scale, scale});
        // Straight pieces that continue one another are merged for the comparison.
        std::vector<TPoint> corners;
        // Only a point equal to the one before it is dropped; midpoints on a straight run stay, as
        // (70, 100) does.
        for (TPoint p : route)
            if (corners.empty() || corners.back() != p)
                corners.push_back(p);
        EXPECT_EQ(corners, test.route) << int(test.d1) << "," << int(test.d2);
    }
}

TEST(Routing, SolidPainterDrawsTheExampleRoute) {
    auto line = Axis(TRect{10, 50, 110, 40}, ldUp, ldUp);
    line->FLineEnd = MakeLineEnd(leNone, 2);
    // The margin is measured at 96 dpi while the positions are taken as they are.
    RecordingCanvas c;
    line->Route(TRoutePath{{10, 50}, {110, 40}, {0, 0}, 1, 96.0 / UnitsPerInch},
                [&](TPoint From, TPoint Corner, TPoint To, bool MoveFirst) {
                    if (MoveFirst)
                        c.MoveTo(From.X, From.Y);
                    if (From.X != To.X && From.Y != To.Y)
                        c.LineTo(Corner.X, Corner.Y);
                    c.LineTo(To.X, To.Y);
                });
    EXPECT_EQ(CallsOf(c, {"MoveTo", "LineTo"}),
              (std::vector<std::string>{"MoveTo(10,50)", "LineTo(10,30)", "LineTo(60,30)", "LineTo(110,30)",
                                        "LineTo(110,40)"}));
}

// Free ends facing each other route through the middle: two pieces on one horizontal line.
TEST(Connector, FreeAlignedEndsDrawOneSegmentAndSymbolsPointIntoTheObject) {
    auto line = TBaseObject::CreateNew<TConnectorObject>();
    TPoint moved;
    line->FRect = TRect{0, 0, 0, 0};
    // Dragging handle 2 by one inch makes a horizontal line of 96 px and sets the directions from
    // the new position. The ends then face each other, and the two pieces meet at x = 48.
    line->MoveHandle(UnitsPerInch, 0, moved, 0, TPoint{1, 1}, 2);
    EXPECT_EQ(line->FDirections[0], ldRight);
    EXPECT_EQ(line->FDirections[1], ldLeft);
    RecordingCanvas c, hit;
    line->Draw(c, ScreenView(dmEdit, &hit), 4);
    EXPECT_EQ(CallsOf(c, {"MoveTo", "LineTo"}),
              (std::vector<std::string>{"MoveTo(0,0)", "LineTo(48,0)", "LineTo(96,0)"}));
    EXPECT_EQ(CallsOf(c, {"Polygon"}), std::vector<std::string>{"Polygon(96,0;91,3;93,0;91,-3)"});
    EXPECT_EQ(CallsOf(hit, {"MoveTo", "LineTo"}),
              (std::vector<std::string>{"MoveTo(0,0)", "LineTo(48,0)", "LineTo(96,0)"}));
    EXPECT_EQ(hit.Calls().back().PenState.Width, 3);
    EXPECT_EQ(line->FName, "Connector");
    EXPECT_EQ(line->FFillColor, TColor{0});
    EXPECT_EQ(line->GetPropertyMask(), 0x6BFDDu);
    EXPECT_EQ(line->ClassTag(), TClassTag::AxisLine);
}

TEST(Connector, DirectionsOfGluedEnds) {
    TBaseObjectList list;
    auto* rect = MakeRectangle(TRect{0, 0, 10, 10}).release();
    list.Add(rect);
    rect->SetProperty(
        propLinkPoints,
        TFloatPointArray{{0.02, 0.5}, {0.5, 0.5}, {0.97, 0.3}, {0.5, 0.01}, {0.3, 0.99}, {0.45, 0.8}});
    struct Case {
        int point;
        TPoint otherEnd; // the free end, which leaves towards the glued one
        uint8_t otherExpected;
        uint8_t expected;
    };
    // Link points are fractions of the 10 x 10 rectangle, and a glued end leaves on the side where
    // its point lies as seen from the centre. The free end at (200, 100) is mainly to the side of
    // the rectangle and leaves left; at (5, 200) it is straight below and leaves up.
    const Case cases[] = {
        {0, {200, 100}, ldLeft, ldLeft},
        {2, {200, 100}, ldLeft, ldRight},
        {3, {200, 100}, ldLeft, ldUp},
        {4, {200, 100}, ldLeft, ldDown},
        // The centre: up when the other end leaves sideways, left otherwise.
        {1, {200, 100}, ldLeft, ldUp},
        {1, {5, 200}, ldUp, ldLeft},
        // (4, 8) against the centre (5, 5): more below than aside.
        {5, {200, 100}, ldLeft, ldDown},
    };
    for (const Case& test : cases) {
        auto* line = Axis(TRect{100, 100, test.otherEnd.X, test.otherEnd.Y}, ldUp, ldUp).release();
        list.Add(line);
        line->SetLink(1, rect, test.point);
        EXPECT_EQ(line->FDirections[1], test.otherExpected) << test.point;
        EXPECT_EQ(line->FDirections[0], test.expected) << test.point;
    }
}

TEST(Connector, CornerRadiusOnlyForSolidAndDoubleStyles) {
    auto line = Axis(TRect{0, 0, 100, 100}, ldRight, ldDown);
    line->SetProperty(propLineStyle, 0x21);
    line->SetProperty(propCornerRadius, 500);
    EXPECT_EQ(line->FCornerRadius, 0);
    line->SetProperty(propLineStyle, lsDouble);
    // The style has to allow a radius before one is set: under 0x21 the same call left it at 0.
    // Switching back afterwards gives the fine pass a dashed line that still had a radius to lose.
    line->SetProperty(propCornerRadius, 500);
    EXPECT_EQ(line->GetProperty(propCornerRadius), TPropertyValue(500));
    line->SetProperty(propLineStyle, 0x21);
    RecordingCanvas c;
    line->DrawAntialiased(c, ScreenView());
    EXPECT_EQ(line->FCornerRadius, 0) << "the fine pass drops the radius of a dashed line";
    EXPECT_EQ(line->FLineStyle, 0x21);
}

TEST(Connector, RoundedCornerJoinsTheShortenedLegs) {
    // From (0, 0) right, down into (100, 60): one corner at (100, 0). Radius 10 units at scale 1:
    // box 20 x 20, ex = 20, ey = 20, hx = hy = 9.
    auto line = Axis(TRect{0, 0, 100, 60}, ldRight, ldUp);
    line->FCornerRadius = 10;
    RecordingCanvas c;
    line->Draw(c, UnitView(), 0);
    // Each leg stops 9 short of the corner, at 100 - 9 = 91 and 0 + 9 = 9, and the arc closes the
    // gap.
    EXPECT_EQ(CallsOf(c, {"MoveTo", "LineTo", "Arc"}),
              (std::vector<std::string>{"MoveTo(0,0)", "LineTo(91,0)", "Arc(80,0,101,21,100,9,91,0)",
                                        "MoveTo(100,9)", "LineTo(100,60)"}));
    RecordingCanvas base;
    line->Draw(base, UnitView(dmAntialiasBase), 0);
    EXPECT_TRUE(CallsOf(base, {"Arc"}).empty()) << "arcs wait for the fine pass";
    EXPECT_FALSE(line->FNeedsFinePass);
    RecordingCanvas fine;
    line->DrawAntialiased(fine, UnitView());
    EXPECT_EQ(CallsOf(fine, {"LineTo", "Arc"}), std::vector<std::string>{"Arc(80,0,101,21,100,9,91,0)"});
}

TEST(Connector, DashedRoutesStartEveryPieceWithADash) {
    auto line = Axis(TRect{0, 0, 20000, 20000}, ldRight, ldUp);
    line->FLineStyle = 0x22; // dash 3556, gap 7112
    RecordingCanvas c;
    // In pixels, a dash ends at 3556 units (5), the next runs from 10668 (16) to 14224 (21), and a
    // third would start at 21336, past the end. Carried round the corner, that third dash would
    // begin 1336 units, or 2 px, down the second piece; the restart puts a dash right at its
    // beginning.
    line->Draw(c, ScreenView(), 0);
    // Two pieces of 20000 units (30 px): each begins with a dash.
    EXPECT_EQ(CallsOf(c, {"MoveTo", "LineTo"}),
              (std::vector<std::string>{"MoveTo(0,0)", "LineTo(5,0)", "MoveTo(16,0)", "LineTo(21,0)",
                                        "MoveTo(30,0)", "LineTo(30,5)", "MoveTo(30,16)", "LineTo(30,21)"}));
}

TEST(Connector, DoubleStyleLeavesEverythingToTheFinePass) {
    auto line = Axis(TRect{0, 0, UnitsPerInch, 0}, ldRight, ldLeft);
    line->FLineStyle = lsDouble;
    // About 6 px at screen scale, of which the inner line in the fill colour takes 3.
    line->FLineWidth = 6 * 667;
    line->FFillColor = clYellow;
    RecordingCanvas base;
    line->Draw(base, ScreenView(dmAntialiasBase), 0);
    EXPECT_TRUE(CallsOf(base, {"LineTo"}).empty());
    EXPECT_TRUE(line->FNeedsFinePass);
    RecordingCanvas fine;
    line->DrawAntialiased(fine, ScreenView());
    auto strokes = CallsOf(fine, {"LineTo"});
    ASSERT_EQ(strokes.size(), 4u); // two pieces, outer line and inner line
    int inner = 0;
    for (const RecordedCall& call : fine.Calls())
        if (call.Op == "LineTo" && call.PenState.Color == clYellow && call.PenState.Width == 3)
            ++inner;
    EXPECT_EQ(inner, 2);
}

} // namespace
} // namespace markplate
