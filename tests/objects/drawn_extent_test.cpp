// An object's drawn extent must hold every pixel its drawing changes: each object of a table covering every
// class is drawn alone on a large white canvas and hit map, in the editor's modes, its shadow pass and its
// handles, and no pixel outside the extent may change.
#include "line_test_support.h"
#include "platform/gui_application.h"

#include "model/drawn_extent.h"
#include "model/ellipse_object.h"
#include "model/flowchart_object.h"
#include "model/group_object.h"
#include "model/polygon_object.h"
#include "model/text_object.h"
#include "objects/axis_line_object.h"
#include "objects/bitmap_object.h"
#include "objects/curve_line_object.h"
#include "objects/line_styles.h"
#include "objects/straight_line_object.h"
#include "platform/qt_canvas.h"

#include <gtest/gtest.h>

#include <QImage>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace markplate {
namespace {

using testing::Px;
using testing::ScreenView;

using test::EnsureGuiApplication;

constexpr int kCanvasWidth = 900;
constexpr int kCanvasHeight = 700;

// Lets the table below give positions in pixels. The corners are not sorted, so a line can run
// upwards or to the left.
TRect PixelRect(int Left, int Top, int Right, int Bottom) {
    return TRect{Left * Px, Top * Px, Right * Px, Bottom * Px};
}

std::unique_ptr<TTextObject> Text(TRect R, const std::string& Markup, float Angle = 0) {
    auto text = TBaseObject::CreateNew<TTextObject>();
    text->FRect = R;
    text->FText = Markup;
    text->FAngle = Angle;
    return text;
}

// Clears the text so that a figure has no label unless its entry sets one. The fill colour differs
// from white, or its pixels would not count as changed. T needs the text, line width, fill and
// gradient fields set here.
template <class T> std::unique_ptr<T> Shape(TRect R, int32_t LineWidth, TColor Gradient = clNone) {
    auto shape = TBaseObject::CreateNew<T>();
    shape->FRect = R;
    shape->FText.clear();
    shape->FLineWidth = LineWidth;
    shape->FFillColor = clLime;
    shape->FGradientColor = Gradient;
    return shape;
}

// R holds the two ends rather than a sorted box. Start and End are values from MakeLineEnd, or 0
// as in the group entry below.
std::unique_ptr<TStraightLineObject> Line(TRect R, int32_t LineWidth, int32_t Start, int32_t End,
                                          int32_t Style = lsSolid) {
    auto line = TBaseObject::CreateNew<TStraightLineObject>();
    line->FRect = R;
    line->FText.clear();
    line->FLineWidth = LineWidth;
    line->FLineStart = Start;
    line->FLineEnd = End;
    line->FLineStyle = Style;
    return line;
}

std::unique_ptr<TCurveLineObject> Curve(std::vector<TPoint> PixelPoints, uint8_t Type, int32_t LineWidth) {
    auto curve = TBaseObject::CreateNew<TCurveLineObject>();
    curve->FText.clear();
    for (const TPoint& p : PixelPoints)
        curve->FPoints.push_back(TPoint{p.X * Px, p.Y * Px});
    curve->FCurveType = Type;
    curve->FLineWidth = LineWidth;
    // The caller gives points and no box, so the box is worked out here, after the points, type
    // and width have been set.
    curve->UpdateBounds();
    return curve;
}

// Make builds a new object at each call, because the test selects the object it has drawn and the
// next view must start from an unselected one.
struct Case {
    const char* Label;
    std::function<std::unique_ptr<TBaseObject>()> Make;
};

// Most entries are chosen so that the drawing leaves the object's own box, through overflowing
// text, thick pens, arrowheads, curves or outlying vertices. An extent that merely repeated the
// box would fail on them.
std::vector<Case> Objects() {
    return {
        {"plain text", [] { return Text(PixelRect(100, 100, 260, 140), "Label"); }},
        {"markup overflowing a small box",
         [] {
             // The box is only 30 by 10 pixels, while the text has five lines and a first word
             // that cannot be broken, so it runs out both sideways and downwards.
             return Text(
                 PixelRect(200, 200, 230, 210),
                 "\\BVeryLongWordThatCannotBreak\\b\\n\\H3\\Iitalic overhang\\i\\h\\nline\\nline\\nline");
         }},
        {"text turned by 30 degrees",
         [] { return Text(PixelRect(150, 150, 330, 190), "\\BTurned\\b text, long enough", 0.5236f); }},
        {"text turned by a quarter",
         [] { return Text(PixelRect(300, 120, 340, 320), "Running down the box\\nand more", 1.5708f); }},
        {"centred text with a margin",
         [] {
             auto text = Text(PixelRect(120, 300, 200, 330), "\\C0000ffcentred\\C000000 words here");
             // Centred and bottom-aligned text grows away from other edges than text that starts
             // at the top left.
             text->FTextXAlign = taCenter;
             text->FTextYAlign = tvBottom;
             return text;
         }},
        {"empty text", [] { return Text(PixelRect(100, 100, 160, 130), ""); }},
        {"rectangle, thick pen, gradient",
         [] { return Shape<TRectangleObject>(PixelRect(100, 100, 220, 190), 12 * Px, clBlue); }},
        {"rounded rectangle",
         [] {
             auto shape = Shape<TRectangleObject>(PixelRect(120, 120, 300, 200), 5 * Px);
             // The radius of 30 pixels fits the box of 180 by 80, so the corners are truly round
             // and the sides keep a straight part.
             shape->FCornerRadius = 30 * Px;
             return shape;
         }},
        {"labelled rectangle, its text overflowing",
         [] {
             auto shape = Shape<TRectangleObject>(PixelRect(150, 150, 190, 170), 7 * Px, clRed);
             shape->FText = "\\BA label much wider than its box\\b\\nand a second line\\nand a third";
             return shape;
         }},
        {"labelled ellipse",
         [] {
             auto shape = Shape<TEllipseObject>(PixelRect(200, 200, 260, 240), 3 * Px);
             // Turning the label as well makes the extent depend on the rotated text and not just
             // on the ellipse and its pen.
             shape->FText = "\\IEllipse label running out\\i";
             shape->FAngle = 0.3f;
             return shape;
         }},
        {"ellipse, thick pen", [] { return Shape<TEllipseObject>(PixelRect(150, 100, 260, 300), 9 * Px); }},
        {"slanted flowchart symbol",
         [] {
             auto shape = Shape<TFlowchartObject>(PixelRect(200, 200, 320, 320), 4 * Px);
             shape->FKind = fkSlantRight;
             return shape;
         }},
        {"polygon with vertices beyond its box",
         [] {
             auto shape = Shape<TPolygonObject>(PixelRect(200, 200, 300, 300), 3 * Px);
             // Vertices are fractions of the box. With sides of 100 pixels, 1.6 lies 160 pixels
             // from the left edge and -0.3 lies 30 pixels to the left of it. This entry goes
             // through SetProperty, while the next two polygons assign the field directly.
             shape->SetProperty(propLinkPoints, TFloatPointArray{{0, 0}, {1.6, 0.4}, {0.5, 1.5}, {-0.3, 1}});
             return shape;
         }},
        {"polygon read with a vertex far beyond its box, which is not a whole number of pixels wide",
         [] {
             // As a file may hold it: the vertices are not fitted to the box, and each device pixel of
             // rounding in the box's width moves the far vertex by sixty.
             auto shape = Shape<TPolygonObject>(TRect{67001, 67001, 67001 + 6677, 67001 + 6677}, 3 * Px);
             // The third vertex lies 60 x 6677 = 400620 units to the right of the box's left edge.
             shape->FLinkPoints = {{0, 0}, {1, 0}, {60, 1}};
             return shape;
         }},
        {"polygon read with a negative line width, its vertices short of its box",
         [] {
             // Growing the extent by a width of -60 pixels would shrink it instead. The vertices
             // lie well inside the box, between 172 and 205 pixels across and 166 and 198 down, so
             // the box and the outline give different extents.
             auto shape = Shape<TPolygonObject>(PixelRect(150, 150, 260, 230), -60 * Px);
             shape->FLinkPoints = {{0.2, 0.2}, {0.5, 0.3}, {0.3, 0.6}};
             return shape;
         }},
        {"thick line with arrows",
         [] {
             return Line(PixelRect(150, 400, 400, 250), 6 * Px, MakeLineEnd(leDoubleArrow, 5),
                         MakeLineEnd(leArrow3, 4));
         }},
        {"line with balls",
         [] {
             // Both ends have x = 300, so the box has no width at all. Everything visible comes
             // from the pen and the line ends.
             return Line(PixelRect(300, 300, 300, 100), 3 * Px, MakeLineEnd(leBall, 6),
                         MakeLineEnd(leDiamond, 6));
         }},
        {"dashed line",
         [] {
             return Line(PixelRect(100, 120, 500, 480), 2 * Px, MakeLineEnd(leMany, 3),
                         MakeLineEnd(leStop, 3), 0x41);
         }},
        {"double line with arrows",
         [] {
             // Runs from right to left, so Left is greater than Right. An extent taken from the
             // unsorted corners would be inside out.
             return Line(PixelRect(420, 150, 180, 330), 8 * Px, MakeLineEnd(leArrow2, 3),
                         MakeLineEnd(leUmlIsA, 4), lsDouble);
         }},
        {"axis line with rounded corners and arrows",
         [] {
             auto line = TBaseObject::CreateNew<TAxisLineObject>();
             line->FRect = PixelRect(120, 400, 380, 150);
             line->FText.clear();
             line->FLineWidth = 5 * Px;
             line->FCornerRadius = 20 * Px;
             line->FLineStart = MakeLineEnd(leBall, 4);
             line->FLineEnd = MakeLineEnd(leDoubleArrow, 4);
             // Down leads away from the other end, which lies above at 150, so the path cannot
             // stay within the box of its two ends.
             line->FDirections = {ldDown, ldLeft};
             return line;
         }},
        {"dashed axis line turning back",
         [] {
             auto line = TBaseObject::CreateNew<TAxisLineObject>();
             line->FRect = PixelRect(100, 300, 500, 320);
             line->FText.clear();
             line->FLineWidth = 2 * Px;
             line->FLineStyle = 0x22;
             line->FLineEnd = MakeLineEnd(leArrow1, 3);
             // Both directions are up while the ends differ by only 20 pixels in height, which
             // sends the line above its box.
             line->FDirections = {ldUp, ldUp};
             return line;
         }},
        {"Catmull-Rom curve swinging wide",
         [] {
             // A Catmull-Rom curve passes through its points and can swing past them, so the box
             // around the points is not enough.
             return Curve({{100, 300}, {140, 100}, {180, 400}, {220, 120}, {260, 300}}, ctCatmullRom, 4 * Px);
         }},
        {"Bezier curve",
         [] {
             // A Bezier curve stays within the hull of its control points, but its pen of 7 pixels
             // still reaches past the path.
             return Curve({{100, 300}, {400, 100}, {100, 100}, {300, 350}}, ctBezier, 7 * Px);
         }},
        {"legacy curve",
         [] {
             return Curve({{150, 150}, {350, 200}, {200, 380}, {380, 380}}, ctLegacy, 2 * Px);
         }},
        {"group of a shape, a text and a line",
         [] {
             auto group = TBaseObject::CreateNew<TGroupObject>();
             group->FMembers.Add(Shape<TRectangleObject>(PixelRect(150, 150, 250, 230), 6 * Px, clRed));
             group->FMembers.Add(Text(PixelRect(160, 240, 190, 250), "\\BOverflowing group text"));
             group->FMembers.Add(Line(PixelRect(140, 260, 330, 330), 3 * Px, 0, MakeLineEnd(leArrow3, 3)));
             // This is exactly the box around the three members' own boxes. The text overflows its
             // box of 30 by 10 pixels, so the group's extent has to come from what its members
             // draw.
             group->FRect = PixelRect(140, 150, 330, 330);
             return group;
         }},
        {"opaque picture",
         [] {
             // RGB32 has no transparency, which keeps this picture among those that can tell their
             // extent. It is stretched from 40 by 30 to a box of 90 by 80 pixels.
             QImage image(40, 30, QImage::Format_RGB32);
             image.fill(qRgb(10, 90, 200));
             auto picture = TBitmapObject::CreateFromImage(TLinearBitmap(image));
             picture->FRect = PixelRect(210, 160, 300, 240);
             return picture;
         }},
    };
}

// The first pixel of Image outside Extent that is not white, as text; empty when there is none.
std::string PixelOutside(const QImage& Image, const TRect& Extent) {
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x) {
            // Right and bottom do not belong to the extent: one from 10 to 20 covers the pixels 10
            // to 19.
            const bool inside = x >= Extent.Left && x < Extent.Right && y >= Extent.Top && y < Extent.Bottom;
            // The mask drops the top byte, which holds no colour in this format.
            if (!inside && (Image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                return std::to_string(x) + ", " + std::to_string(y);
        }
    return {};
}

TEST(DrawnExtent, HoldsEveryPixelTheDrawingChanges) {
    // Qt needs a GUI application object before text can be drawn on an image.
    EnsureGuiApplication();
    const testing::ScopedLineFactory factory;
    struct View {
        double Scale;
        int32_t OffsetX, OffsetY;
        TDrawMode Mode;
    };
    // The views vary the scale, the sign of the offsets and the mode, so rounding to device pixels
    // differs from one to the next. A scale of 96 / UnitsPerInch shows up as 1 in the trace.
    const View views[] = {
        {96.0 / UnitsPerInch, 40, 30, dmEdit},
        {96.0 / UnitsPerInch, -20, 10, dmEditLinks},
        {1.7 * 96.0 / UnitsPerInch, -150, -120, dmEdit},
        {0.5 * 96.0 / UnitsPerInch, 3, 7, dmInactive},
    };
    for (const Case& c : Objects()) {
        for (const View& v : views) {
            SCOPED_TRACE(std::string(c.Label) + ", scale " + std::to_string(v.Scale * UnitsPerInch / 96.0) +
                         ", mode " + std::to_string(v.Mode));
            std::unique_ptr<TBaseObject> object = c.Make();
            QImage image(kCanvasWidth, kCanvasHeight, QImage::Format_RGB32);
            QImage hit(kCanvasWidth, kCanvasHeight, QImage::Format_RGB32);
            // A new QImage has undefined contents, so both must be made white before changed
            // pixels can be searched for.
            image.fill(Qt::white);
            hit.fill(Qt::white);
            // Declared outside the block because the checks need it after the canvases are gone.
            std::optional<TRect> extent;
            {
                // The inner block ends the life of both canvases before the pixels are read and
                // the images are filled again.
                QtCanvas canvas(image);
                QtCanvas hitCanvas(hit);
                TDrawView view = ScreenView(v.Mode, &hitCanvas);
                view.ScaleX = view.ScaleY = v.Scale;
                view.OffsetX = v.OffsetX;
                view.OffsetY = v.OffsetY;
                // Asked before anything is drawn, so the answer cannot depend on what the drawing
                // did.
                extent = object->DrawnExtent(view, canvas);
                // Stops the test when there is no extent, since it is dereferenced below.
                ASSERT_TRUE(extent.has_value()) << "every class in the table can tell its extent";
                object->Draw(canvas, view, 7);
                // The shadow pass draws with the origin moved by the shadow distance.
                TDrawView shadow = view;
                shadow.Mode = dmShadow;
                // The shadow pass gets no hit canvas, so the hit map is checked for what Draw puts
                // there and nothing else.
                shadow.HitCanvas = nullptr;
                // Maps the shadow distance through the unmoved view. The result is the position on
                // the device where the shadow's origin falls, so it is assigned to the offsets and
                // not added to them.
                const TPoint origin = UnitsToDevice(view, TPoint{ShadowDistance, ShadowDistance});
                shadow.OffsetX = origin.X;
                shadow.OffsetY = origin.Y;
                // Draws onto the same image as the object, so one extent has to hold the figure
                // and its shadow together.
                object->DrawShadow(canvas, shadow);
            }
            // Comparing with an empty string makes a failure print the coordinates of the first
            // stray pixel.
            EXPECT_EQ(PixelOutside(image, *extent), "") << "canvas";
            EXPECT_EQ(PixelOutside(hit, *extent), "") << "hit map";
            // A selected object's handles lie within the handle reach of it.
            image.fill(Qt::white);
            hit.fill(Qt::white);
            {
                QtCanvas canvas(image);
                QtCanvas hitCanvas(hit);
                TDrawView view = ScreenView(v.Mode, &hitCanvas);
                view.ScaleX = view.ScaleY = v.Scale;
                view.OffsetX = v.OffsetX;
                view.OffsetY = v.OffsetY;
                // Selected only now, so that the first pass drew the object unselected.
                object->FSelected = true;
                object->DrawHandles(canvas, view, 7);
            }
            // Uses the extent from the first pass, widened by the handle reach, so handles need no
            // extent of their own.
            const TRect reach = ExtentGrown(*extent, TBaseObject::kHandleReach);
            EXPECT_EQ(PixelOutside(image, reach), "") << "handles";
            EXPECT_EQ(PixelOutside(hit, reach), "") << "handles on the hit map";
        }
    }
}

// A figure at the edge of the coordinate range, its pen and a link point reaching past it: the positions
// stop at the limit instead of wrapping round to the far side, which would turn the extent inside out.
TEST(DrawnExtent, StopsAtTheCoordinateLimit) {
    EnsureGuiApplication();
    QImage image(10, 10, QImage::Format_RGB32);
    // Nothing is drawn in this test, so a tiny image is enough to ask for the extent.
    QtCanvas canvas(image);
    const TDrawView view = ScreenView(dmEditLinks);
    // Leaves 1000 units up to the largest coordinate, far less than half the pen width of 600000
    // that is set below.
    constexpr int32_t kFar = INT32_MAX - 1000;
    auto shape = Shape<TRectangleObject>(TRect{kFar - 5000, kFar - 5000, kFar, kFar}, 600000);
    // A link point at 3e6 times a box side of 5000 lies 15 thousand million units away, about
    // seven times what 32 bits can hold.
    shape->SetProperty(propLinkPoints, TFloatPointArray{{0.5, 0.5}, {3e6, 3e6}});
    const std::optional<TRect> extent = shape->DrawnExtent(view, canvas);
    ASSERT_TRUE(extent.has_value());
    const TPoint limit = UnitsToDevice(view, TPoint{INT32_MAX, INT32_MAX});
    // The box's corner, less the pen (about 1350 pixels here).
    const TPoint corner = UnitsToDevice(view, TPoint{kFar - 5000, kFar - 5000});
    EXPECT_LT(extent->Left, corner.X);
    EXPECT_LT(extent->Top, corner.Y);
    // The pen moves the left and top edges out by about 1350 pixels, so 2000 allows for it while
    // still catching an edge that has jumped to the far side.
    EXPECT_GT(extent->Left, corner.X - 2000);
    EXPECT_GT(extent->Top, corner.Y - 2000);
    // The right and bottom edges are not part of the extent, so they must lie beyond the limit for
    // the last position to be inside.
    EXPECT_GT(extent->Right, limit.X);
    EXPECT_GT(extent->Bottom, limit.Y);
}

// Classes whose drawing cannot be bounded without drawing it answer that they cannot tell: a label in a
// figure whose pen extent is not known beforehand, a picture the canvas blends, a group holding either.
TEST(DrawnExtent, UnknownWhereTheDrawingIsNotBounded) {
    EnsureGuiApplication();
    const testing::ScopedLineFactory factory;
    QImage image(10, 10, QImage::Format_RGB32);
    QtCanvas canvas(image);
    const TDrawView view = ScreenView(dmEdit);
    auto labelled = Shape<TFlowchartObject>(PixelRect(10, 10, 50, 50), Px);
    // The label makes the difference: the table above holds a flowchart symbol without text, and
    // that one does tell its extent.
    labelled->FText = "label";
    EXPECT_FALSE(labelled->DrawnExtent(view, canvas).has_value());
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    auto translucent = TBitmapObject::CreateFromImage(TLinearBitmap(picture));
    // With this alpha the picture is blended with what lies under it, unlike the opaque picture in
    // the table.
    translucent->FAlpha = 100;
    EXPECT_FALSE(translucent->DrawnExtent(view, canvas).has_value());
    auto group = TBaseObject::CreateNew<TGroupObject>();
    group->FMembers.Add(std::move(labelled));
    // One member without a known extent is enough to leave the whole group without one.
    EXPECT_FALSE(group->DrawnExtent(view, canvas).has_value());
}

} // namespace
} // namespace markplate
