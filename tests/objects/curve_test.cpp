/*
 * Checks curve objects from their point list to the strokes they draw, the edits they allow and
 * the polygons they turn into. Curve builds the object; recording canvases then show the calls,
 * whose number tells how finely a curve type is stepped, while one test compares real pixels with
 * those of DrawEveryStep. FPoints is the state that everything shares: FRect follows from it, and
 * handles, records, scaling and conversion read or change it. The last tests convert closed curves
 * and groups of lines to polygons and expect an exception for input that does not qualify.
 */
#include "line_test_support.h"

#include "model/group_object.h"
#include "model/polygon_object.h"
#include "objects/curve_line_object.h"
#include "objects/straight_line_object.h"
#include "persistence/mem_stream.h"
#include "platform/qt_canvas.h"

#include <QImage>

#include <gtest/gtest.h>

namespace markplate {
namespace {

using testing::CallsOf;
using testing::ScreenView;

// Fields are set directly, so UpdateBounds has to follow to make FRect match the points. The list
// may be empty, as in one of the conversion cases.
std::unique_ptr<TCurveLineObject> Curve(std::vector<TPoint> Points, uint8_t Type) {
    auto curve = TBaseObject::CreateNew<TCurveLineObject>();
    curve->FPoints = std::move(Points);
    curve->FCurveType = Type;
    curve->UpdateBounds();
    return curve;
}

size_t CountOf(const RecordingCanvas& C, const std::string& Op) {
    return CallsOf(C, {Op}).size();
}

TEST(Curve, CatmullRomTakesFiftyStepsPerInchOfChord) {
    // The first chord is one inch and gets 50 steps. The second is 100 units: floor(100 / 64008 x
    // 50) = 0 steps, which still leaves the line to its end point. That line repeats (96, 0)
    // because 100 units are less than a fifth of a pixel.
    auto curve = Curve({{0, 0}, {UnitsPerInch, 0}, {UnitsPerInch, 100}}, ctCatmullRom);
    RecordingCanvas c;
    curve->Draw(c, ScreenView(), 0);
    auto lines = CallsOf(c, {"MoveTo", "LineTo"});
    // The move, 49 interpolated points and the end of the first span, then the short span's end.
    ASSERT_EQ(lines.size(), 1u + 50u + 1u);
    EXPECT_EQ(lines[0], "MoveTo(0,0)");
    EXPECT_EQ(lines[50], "LineTo(96,0)");
    EXPECT_EQ(lines[51], "LineTo(96,0)");
    // Step 25 of 50 is the spline at t = 0.5 with the start as its own predecessor.
    TFloatPoint half = CatmullRom(TFloatPoint{0, 0}, TFloatPoint{0, 0}, TFloatPoint{UnitsPerInch, 0},
                                  TFloatPoint{UnitsPerInch, 100}, 0.5);
    TPoint d = FloatToDevice(ScreenView(), half.X, half.Y);
    EXPECT_EQ(lines[25], "LineTo(" + std::to_string(d.X) + "," + std::to_string(d.Y) + ")");
}

TEST(Curve, ClosedCatmullRomWrapsAroundTheDistinctPoints) {
    const TPoint p0{0, 0}, p1{UnitsPerInch, 0}, p2{UnitsPerInch, UnitsPerInch};
    auto curve = Curve({p0, p1, p2, p0}, ctCatmullRom);
    ASSERT_TRUE(curve->IsClosed());
    RecordingCanvas c;
    curve->Draw(c, ScreenView(), 0);
    auto lines = CallsOf(c, {"LineTo"});
    // Spans of 50, 50 and floor(1.414 x 50) = 70 steps.
    ASSERT_EQ(lines.size(), 50u + 50u + 70u);
    // The closing point repeats the first and is not a node of its own. The point before p0 is
    // therefore p2, and with three distinct points p2 is also the second one after p0, which is
    // why it is passed twice.
    TFloatPoint first = CatmullRom(IntToFloatPoint(p2), IntToFloatPoint(p0), IntToFloatPoint(p1),
                                   IntToFloatPoint(p2), 1.0 / 50);
    TPoint d = FloatToDevice(ScreenView(), first.X, first.Y);
    EXPECT_EQ(lines[0], "LineTo(" + std::to_string(d.X) + "," + std::to_string(d.Y) + ")");
    EXPECT_EQ(lines.back(), "LineTo(0,0)");
}

// Every step of a Catmull-Rom curve as one line each, the way the curve is defined, for comparison.
void DrawEveryStep(Canvas& C, const TDrawView& View, const std::vector<TPoint>& P) {
    C.MoveTo(UnitsToDevice(View, P[0]).X, UnitsToDevice(View, P[0]).Y);
    for (size_t k = 0; k + 1 < P.size(); ++k) {
        // At the open ends the missing neighbour is replaced by the end point itself: the first
        // span uses P[0] twice and the last span the final point twice. There is no wrapping for
        // closed curves.
        const TFloatPoint a = IntToFloatPoint(P[k == 0 ? 0 : k - 1]), b = IntToFloatPoint(P[k]);
        const TFloatPoint c = IntToFloatPoint(P[k + 1]),
                          d = IntToFloatPoint(P[std::min(k + 2, P.size() - 1)]);
        // The cap is applied to the double, before the cast. A chord of 1e9 units would ask for
        // about 781,000 steps and gets 65536; one under a fiftieth of an inch gets 0, so the loop
        // is skipped and only the end is drawn.
        const int steps =
            static_cast<int>(std::min(std::floor(FloatDistance(b, c) / UnitsPerInch * 50), 65536.0));
        for (int i = 1; i < steps; ++i) {
            const TFloatPoint q = CatmullRom(a, b, c, d, static_cast<double>(i) / steps);
            const TPoint device = FloatToDevice(View, q.X, q.Y);
            C.LineTo(device.X, device.Y);
        }
        C.LineTo(UnitsToDevice(View, P[k + 1]).X, UnitsToDevice(View, P[k + 1]).Y);
    }
}

TEST(Curve, HugeSpansCostTheirVisiblePixelsNotTheirSteps) {
    // Spans of tens of thousands of inches split into the most steps a span takes, seen (a) from so far
    // away that the curve is a few pixels and (b) so close that most spans pass outside the surface. The
    // pixels are those of drawing every step; the strokes are few.
    const int32_t far = 1'000'000'000;
    // The last point is (9, 0) and not (0, 0), which keeps the curve open, as DrawEveryStep needs.
    // Even the shortest chord, about 0.6e9 units, is over the limit of steps.
    const std::vector<TPoint> points{{0, 0}, {far, far / 4}, {far / 2, far}, {-far / 3, far / 2}, {9, 0}};
    struct Case {
        const char* name;
        double scale;
        int32_t offsetX, offsetY;
    };
    // Each case gives pixels per unit and an offset in pixels. The last one subtracts the second
    // point's own device position and adds 32, which puts that point in the middle of the 64 x 64
    // surface.
    const Case cases[] = {
        {"far away", 40.0 / far, 10, 10},
        {"partly outside, many steps to a pixel", 60.0 / far, -20, -5},
        {"close up", 96.0 / UnitsPerInch, 20, 20},
        {"close up on the second point", 96.0 / UnitsPerInch,
         32 - static_cast<int32_t>(far * 96.0 / UnitsPerInch),
         32 - static_cast<int32_t>(far / 4 * 96.0 / UnitsPerInch)},
    };
    for (const Case& test : cases) {
        auto curve = Curve(points, ctCatmullRom);
        curve->FLineWidth = 3 * 889; // a wide pen: three pixels at this scale
        TDrawView view = ScreenView();
        view.ScaleX = view.ScaleY = test.scale;
        view.OffsetX = test.offsetX;
        view.OffsetY = test.offsetY;
        QImage drawn(64, 64, QImage::Format_RGB32), expected(64, 64, QImage::Format_RGB32);
        drawn.fill(Qt::white);
        expected.fill(Qt::white);
        {
            QtCanvas canvas(drawn);
            curve->Draw(canvas, view, 0);
        }
        {
            QtCanvas canvas(expected);
            // Draw chooses its own pen, so the same one has to be set by hand here, with the width
            // scaled and rounded. At 40 px to 1e9 units it rounds to 0.
            canvas.SetPen(Pen{PenStyle::Solid, curve->FLineColor, Round(curve->FLineWidth * test.scale)});
            DrawEveryStep(canvas, view, points);
        }
        EXPECT_EQ(drawn, expected) << test.name;
        QImage blank(64, 64, QImage::Format_RGB32);
        blank.fill(Qt::white);
        EXPECT_NE(drawn, blank) << test.name << ": the curve crosses the surface";

        RecordingCanvas clipped;
        clipped.SetClipRect(TRect{0, 0, 64, 64});
        curve->Draw(clipped, view, 0);
        EXPECT_LT(CountOf(clipped, "LineTo"), 20'000u) << test.name << ": of about 220,000 steps";
    }
}

TEST(Curve, TwoPointsDrawOneStraightLineWhateverTheType) {
    struct Case {
        uint8_t type;
        std::vector<std::string> calls;
    };
    // The two array types fill up to four points, one cubic piece, by repeating the last, so (96,
    // 48) appears three times. The type 9, which has no drawing of its own, is treated like line
    // segments.
    const Case cases[] = {
        {ctCatmullRom, {"MoveTo(0,0)", "LineTo(96,48)"}},
        {ctLegacy, {"MoveTo(0,0)", "LineTo(96,48)"}},
        {ctBezier, {"PolyBezier(0,0;96,48;96,48;96,48)"}},
        {ctLineSegments, {"Polyline(0,0;96,48;96,48;96,48)"}},
        {9, {"Polyline(0,0;96,48;96,48;96,48)"}},
    };
    for (const Case& test : cases) {
        auto curve = Curve({{0, 0}, {UnitsPerInch, UnitsPerInch / 2}}, test.type);
        RecordingCanvas c;
        curve->Draw(c, ScreenView(), 0);
        EXPECT_EQ(CallsOf(c, {"MoveTo", "LineTo", "PolyBezier", "Polyline"}), test.calls) << int(test.type);
    }
}

TEST(Curve, BezierArrayIsPaddedWithTheLastPoint) {
    auto curve = Curve({{0, 0}, {667, 0}, {1334, 667}, {2001, 667}, {2668, 1334}}, ctBezier);
    RecordingCanvas c, hit;
    curve->Draw(c, ScreenView(dmEdit, &hit), 5);
    // Cubic pieces share their ends, so an array holds 3n + 1 points: five points are filled up to
    // seven. 667 units come to one pixel, hence 2668 to x = 4.
    const std::string expected = "PolyBezier(0,0;1,0;2,1;3,1;4,2;4,2;4,2)";
    EXPECT_EQ(CallsOf(c, {"PolyBezier"}), std::vector<std::string>{expected});
    EXPECT_EQ(CallsOf(hit, {"PolyBezier"}), std::vector<std::string>{expected});
    EXPECT_EQ(hit.Calls().back().PenState.Width, 3);
    EXPECT_EQ(hit.Calls().back().PenState.Color, TColor{5});
    // The base pass draws only the hit area; the fine pass is always needed.
    RecordingCanvas base, baseHit;
    curve->Draw(base, ScreenView(dmAntialiasBase, &baseHit), 5);
    EXPECT_EQ(CountOf(base, "PolyBezier"), 0u);
    EXPECT_EQ(CountOf(baseHit, "PolyBezier"), 1u);
    EXPECT_TRUE(curve->FNeedsFinePass);
}

TEST(Curve, LegacyDrawsThirtyTwoStepsPerSpanThroughInsertedMidpoints) {
    struct Case {
        std::vector<TPoint> points;
        size_t spans;
    };
    const Case cases[] = {
        {{{0, 0}, {6400, 6400}, {12800, 0}}, 4},                            // two midpoints added
        {{{0, 0}, {6400, 6400}, {12800, 0}, {19200, 6400}}, 4},             // one midpoint added
        {{{0, 0}, {6400, 6400}, {12800, 0}, {19200, 6400}, {25600, 0}}, 4}, // as they are
        {{{0, 0}, {6400, 6400}, {12800, 0}, {19200, 6400}, {25600, 0}, {32000, 0}, {38400, 9}}, 6},
    };
    for (const Case& test : cases) {
        auto curve = Curve(test.points, ctLegacy);
        RecordingCanvas c;
        curve->Draw(c, ScreenView(), 0);
        auto lines = CallsOf(c, {"LineTo"});
        // A span lies between two neighbouring nodes. Three or four points are brought up to five
        // nodes, so they give 4 x 32 = 128 lines just as five points do; seven points give 6 x 32
        // = 192.
        ASSERT_EQ(lines.size(), test.spans * 32) << test.points.size();
        TPoint last = UnitsToDevice(ScreenView(), test.points.back());
        EXPECT_EQ(lines.back(), "LineTo(" + std::to_string(last.X) + "," + std::to_string(last.Y) + ")");
        // Every span ends on an entry: the interpolation passes through its nodes.
        TPoint second = UnitsToDevice(ScreenView(), test.points[1]);
        // Index 31 is the last of the first span's 32 steps. Three points are left out because an
        // inserted midpoint can come before the second point.
        if (test.points.size() >= 4) {
            EXPECT_EQ(lines[31 + 32 * 0 + 0], lines[31]);
            EXPECT_EQ(lines[31], "LineTo(" + std::to_string(second.X) + "," + std::to_string(second.Y) + ")");
        }
    }
}

TEST(Curve, FewerThanTwoPointsDrawNothingButTheirLabel) {
    for (size_t n : {0u, 1u}) {
        auto curve = TBaseObject::CreateNew<TCurveLineObject>();
        curve->FPoints.assign(n, TPoint{100, 100});
        curve->FRect = TRect{0, 0, 1000, 1000};
        RecordingCanvas c, hit;
        curve->Draw(c, ScreenView(dmEdit, &hit), 1);
        EXPECT_EQ(CountOf(c, "LineTo") + CountOf(c, "Polyline") + CountOf(c, "PolyBezier"), 0u);
        curve->FSelected = true;
        RecordingCanvas handles;
        curve->DrawHandles(handles, ScreenView(), 0);
        EXPECT_EQ(CountOf(handles, "FrameRect"), n);
        TMemStream stream;
        curve->SaveToStream(stream);
        stream.Seek(0);
        TCurveLineObject loaded;
        loaded.LoadFromStreamVersion(stream, kDiagramFileVersion);
        EXPECT_EQ(loaded.FPoints.size(), n);
    }
}

TEST(Curve, HandlesNumberThePoints) {
    auto curve = Curve({{0, 0}, {6667, 0}, {6667, 6667}}, ctLineSegments);
    curve->FSelected = true;
    RecordingCanvas c, hit;
    curve->DrawHandles(c, ScreenView(dmEdit, &hit), 2);
    // 6667 units come to 10 px, and a handle reaches from 4 px before its point to 5 past it: 10 -
    // 4 = 6 and 10 + 5 = 15.
    EXPECT_EQ(
        CallsOf(c, {"FrameRect"}),
        (std::vector<std::string>{"FrameRect(-4,-4,5,5)", "FrameRect(6,-4,15,5)", "FrameRect(6,6,15,15)"}));
    ASSERT_EQ(hit.Calls().size(), 3u);
    EXPECT_EQ(hit.Calls()[2].BrushState.Color, HitColor(2, 3));
}

TEST(Curve, InsertingAPointDuplicatesTheDraggedOneUpTo255) {
    auto curve = Curve({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}}, ctCatmullRom);
    // Points are numbered from 1. The call copies the point at index 2 and returns the number 4,
    // so that dragging on with that handle leaves the original in place. For the first point the
    // number stays 1, and the copy behind it is the one that remains.
    EXPECT_EQ(curve->InsertPoint(3), 4);
    ASSERT_EQ(curve->FPoints.size(), 6u);
    EXPECT_EQ(curve->FPoints[2], curve->FPoints[3]);
    EXPECT_EQ(curve->FPoints[4], (TPoint{30, 0}));
    EXPECT_EQ(curve->InsertPoint(1), 1);
    EXPECT_EQ(curve->FPoints[0], curve->FPoints[1]);

    curve->FPoints.assign(kMaxCurvePoints, TPoint{5, 5});
    try {
        curve->InsertPoint(2);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "No more points allowed");
    }
    EXPECT_EQ(curve->FPoints.size(), 255u);
    // A full curve still draws and saves.
    RecordingCanvas c;
    curve->Draw(c, ScreenView(), 0);
    TMemStream stream;
    curve->SaveToStream(stream);
}

TEST(Curve, MovingSnapsTheDisplacementAndHandlesSnapThePoint) {
    auto curve = Curve({{3, 7}, {250, 130}}, ctCatmullRom);
    TPoint moved;
    // The displacement is rounded to the grid of 100, not the resulting points: 149 and 51 both
    // become 100, so the curve keeps its shape and its odd coordinates.
    curve->MoveHandle(149, 51, moved, 0, TPoint{100, 100}, hBody);
    EXPECT_EQ(moved, (TPoint{100, 100}));
    EXPECT_EQ(curve->FPoints, (std::vector<TPoint>{{103, 107}, {350, 230}}));
    EXPECT_EQ(curve->FRect, (TRect{103, 107, 350, 230}));
    // hMoveOffset applies the displacement unrounded: 103 + 149 = 252 and 107 + 51 = 158. The
    // second point goes to (499, 281).
    curve->MoveHandle(149, 51, moved, 0, TPoint{100, 100}, hMoveOffset);
    EXPECT_EQ(curve->FPoints[0], (TPoint{252, 158}));
    // A single handle snaps the place where its point lands: 499 + 10 = 509 goes to 500 and 281 +
    // 10 = 291 to 300.
    curve->MoveHandle(10, 10, moved, 0, TPoint{100, 100}, 2);
    EXPECT_EQ(curve->FPoints[1], (TPoint{500, 300}));
    EXPECT_EQ(curve->FRect, (TRect{252, 158, 500, 300}));
    // The curve has no point 9, so the reported displacement is zero and not the one left by the
    // previous call.
    curve->MoveHandle(10, 10, moved, 0, TPoint{100, 100}, 9);
    EXPECT_EQ(moved, (TPoint{0, 0}));

    // A curve being drawn takes its first two points from its rectangle.
    auto fresh = TBaseObject::CreateNew<TCurveLineObject>();
    fresh->FRect = TRect{10, 20, 10, 20};
    fresh->MoveHandle(30, 40, moved, 0, TPoint{1, 1}, 2);
    EXPECT_EQ(fresh->FPoints, (std::vector<TPoint>{{10, 20}, {40, 60}}));
}

TEST(Curve, ScaleRotateAndMirrorMoveEveryPoint) {
    auto curve = Curve({{0, 0}, {100, 50}, {200, 0}}, ctBezier);
    curve->ScaleBy(TPoint{0, 0}, 1.5, 2);
    EXPECT_EQ(curve->FPoints, (std::vector<TPoint>{{0, 0}, {150, 100}, {300, 0}}));
    EXPECT_EQ(curve->FRect, (TRect{0, 0, 300, 100}));
    // Mirroring negates y about the origin, and the rectangle comes back ordered, with Top = -100
    // and Bottom = 0. The half turn below works on the mirrored points, taking (150, -100) to
    // (-150, 100).
    curve->RotateFlip(false, true, TPoint{0, 0}, 0);
    EXPECT_EQ(curve->FPoints, (std::vector<TPoint>{{0, 0}, {150, -100}, {300, 0}}));
    EXPECT_EQ(curve->FRect, (TRect{0, -100, 300, 0}));
    curve->RotateFlip(false, false, TPoint{0, 0}, 3.14159265358979323846);
    EXPECT_EQ(curve->FPoints, (std::vector<TPoint>{{0, 0}, {-150, 100}, {-300, 0}}));
    EXPECT_EQ(curve->FRect, (TRect{-300, 0, 0, 100}));
}

TEST(Curve, RecordAndDefaults) {
    auto curve = Curve({{1, 2}, {3, 4}, {-5, 6}}, ctBezier);
    EXPECT_EQ(curve->FName, "CurveLine");
    EXPECT_EQ(curve->FLineWidth, 666);
    EXPECT_TRUE(curve->FLinkPoints.empty());
    EXPECT_EQ(curve->GetPropertyMask(), 0x1046A0F1u);
    EXPECT_EQ(curve->GetProperty(propNoSideAnchors), TPropertyValue(0));
    EXPECT_EQ(curve->ClassTag(), TClassTag::CurveLine);
    TMemStream stream;
    curve->SaveToStream(stream);
    stream.Seek(0);
    TCurveLineObject loaded;
    loaded.LoadFromStreamVersion(stream, kDiagramFileVersion);
    EXPECT_EQ(loaded.FPoints, curve->FPoints);
    EXPECT_EQ(loaded.FCurveType, ctBezier);
    EXPECT_EQ(loaded.FRect, curve->FRect);
    auto copy = curve->Clone();
    EXPECT_EQ(static_cast<TCurveLineObject&>(*copy).FPoints, curve->FPoints);
    EXPECT_EQ(static_cast<TCurveLineObject&>(*copy).FCurveType, ctBezier);
}

TEST(CurveToPolygon, LineSegmentsSimplifyToTheirCorners) {
    auto curve = Curve({{0, 0}, {100, 0}, {200, 0}, {200, 100}, {0, 0}}, ctLineSegments);
    curve->FLineColor = clRed;
    auto polygon = curve->ConvertToPolygon();
    // (100, 0) lies on the straight run from (0, 0) to (200, 0) and drops out, as does the
    // repeated closing point. The rest are fractions of the 200 x 100 box, so (200, 100) becomes
    // (1, 1).
    EXPECT_EQ(polygon->FLinkPoints, (TFloatPointArray{{0, 0}, {1, 0}, {1, 1}}));
    EXPECT_EQ(polygon->FRect, (TRect{0, 0, 200, 100}));
    EXPECT_EQ(polygon->FLineColor, clRed);
    EXPECT_EQ(polygon->FName, "CurveLine") << "the curve's properties, its name among them";
}

TEST(CurveToPolygon, ClosedCatmullRomFollowsTheSpline) {
    const int32_t s = UnitsPerInch;
    auto curve = Curve({{0, 0}, {s, 0}, {s, s}, {0, s}, {0, 0}}, ctCatmullRom);
    auto polygon = curve->ConvertToPolygon();
    // Four spans of 50 steps; the spline bulges beyond the square, so the box is wider than it.
    EXPECT_GT(polygon->FLinkPoints.size(), 100u);
    EXPECT_LT(polygon->FRect.Left, 0);
    EXPECT_GT(polygon->FRect.Right, s);
    // The box has to be measured on the spline, not on the curve's own points; otherwise the
    // bulges would give fractions below 0 or above 1.
    for (const TFloatPoint& p : polygon->FLinkPoints) {
        EXPECT_GE(p.X, 0);
        EXPECT_LE(p.X, 1);
    }
}

TEST(CurveToPolygon, OnlyClosedCatmullRomOrLineSegmentsWithFourPoints) {
    const std::string message = "Curve must be closed Catmull-Rom spline or line segments";
    const TPoint square[] = {{0, 0}, {100, 0}, {100, 100}, {0, 0}};
    struct Case {
        std::vector<TPoint> points;
        uint8_t type;
    };
    // Conversion needs a repeated first point, at least four points, one of the two allowed types
    // and an enclosed area. The failures share one message, whose text is compared below.
    const Case cases[] = {
        {{square[0], square[1], square[2], {0, 100}}, ctLineSegments}, // open
        {{square, square + 4}, ctLegacy},
        {{square, square + 4}, ctBezier},
        {{{0, 0}, {100, 0}, {0, 0}}, ctLineSegments},           // three points
        {{{0, 0}, {100, 0}, {200, 0}, {0, 0}}, ctLineSegments}, // flat: encloses nothing
        {{}, ctCatmullRom},
    };
    for (const Case& test : cases) {
        auto curve = Curve(test.points, test.type);
        try {
            curve->ConvertToPolygon();
            ADD_FAILURE() << "converted " << test.points.size() << " points of type " << int(test.type);
        } catch (const Exception& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
}

TEST(LineGroupToPolygon, ConnectedStraightLinesBecomeAPolygon) {
    auto makeLine = [](TRect R, bool Arrow) -> std::unique_ptr<TBaseObject> {
        std::unique_ptr<TStraightLineObject> line;
        if (Arrow)
            line = TBaseObject::CreateNew<TArrowObject>();
        else
            line = TBaseObject::CreateNew<TStraightLineObject>();
        line->FRect = R;
        line->FLineColor = clBlue;
        return line;
    };
    TGroupObject group;
    group.FMembers.Add(makeLine({0, 0, 1000, 0}, false));
    group.FMembers.Add(makeLine({1000, 500, 1000, 0}, true)); // arrows count as straight lines
    group.FMembers.Add(makeLine({1000, 500, 0, 0}, false));
    // Members may be joined at either end and in any order. The walk goes from (0, 0) along the
    // third line to (1000, 500), along the second to (1000, 0) and back along the first; in the
    // 1000 x 500 box that is (0, 0), (1, 1), (1, 0).
    auto polygon = ConvertToPolygon(group);
    // From the first start the walk takes the first other member touching it: the closing line.
    EXPECT_EQ(polygon->FRect, (TRect{0, 0, 1000, 500}));
    EXPECT_EQ(polygon->FLinkPoints, (TFloatPointArray{{0, 0}, {1, 1}, {1, 0}}));
    EXPECT_EQ(polygon->FLineColor, clBlue);
    EXPECT_EQ(polygon->FName, "Polygon");

    // A curve on the way is not a straight line.
    TGroupObject mixed;
    // The outline is closed just as above, so the refusal comes from the curve's class alone, even
    // though a curve of two points draws one straight line.
    mixed.FMembers.Add(makeLine({0, 0, 1000, 0}, false));
    mixed.FMembers.Add(Curve({{0, 0}, {1000, 500}}, ctLineSegments));
    mixed.FMembers.Add(makeLine({1000, 500, 1000, 0}, false));
    try {
        ConvertToPolygon(mixed);
        ADD_FAILURE() << "converted a curve";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "All objects in group must be simple lines");
    }
}

} // namespace
} // namespace markplate
