/*
 * Draws lines and arrows onto a RecordingCanvas and compares the recorded calls, with their pen
 * and brush, to values worked out by hand for 96 dpi. Symbols at the ends, dash patterns, the base
 * and fine passes, hit areas, labels and handles are checked this way; one test paints a real
 * QImage and measures the ink of the label. The last tests cover defaults, bounds, rotation and
 * dragging without drawing. Throughout, a line's rectangle is stored from start to end and never
 * normalised, so a line drawn leftwards has Right below Left.
 */
#include "line_test_support.h"

#include "model/diagram.h"
#include "model/property_object.h"
#include "objects/straight_line_object.h"
#include "platform/gui_application.h"
#include "platform/qt_canvas.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace markplate {
namespace {

using testing::CallsOf;
using testing::Px;
using testing::ScreenView;

// A is the start and B the end. They go into the rectangle unsorted, as the order decides where
// the dashes begin and which end gets which symbol.
std::unique_ptr<TStraightLineObject> Line(TPoint A, TPoint B, int32_t Style = lsSolid) {
    auto line = TBaseObject::CreateNew<TStraightLineObject>();
    line->FRect = TRect{A.X, A.Y, B.X, B.Y};
    line->FLineStyle = Style;
    return line;
}

// The default arrow end has size 2, which is 2/72 inch or 2.67 px. From the tip at 96 the barbs
// lie two lengths back, 90.67 rounded to 91, and 2.67 to either side, rounded to 3; the notch lies
// one length back, 93.33 rounded to 93.
TEST(LineEnd, Arrow3AtOneInchIsTheNotchedPolygon) {
    auto arrow = TBaseObject::CreateNew<TArrowObject>();
    arrow->FRect = TRect{0, 0, UnitsPerInch, 0};
    RecordingCanvas c;
    arrow->Draw(c, ScreenView(), 1);
    EXPECT_EQ(CallsOf(c, {"Polygon"}), std::vector<std::string>{"Polygon(96,0;91,3;93,0;91,-3)"});
    EXPECT_EQ(CallsOf(c, {"MoveTo", "LineTo"}), (std::vector<std::string>{"MoveTo(0,0)", "LineTo(96,0)"}));
}

TEST(LineEnd, EverySymbolAtTheTipOfAHorizontalLine) {
    // Size 3 at 96 dpi: L = 4 px, so d = (4, 0) and n1 = (0, 4), n2 = (0, -4); the tip is (100, 10).
    struct Case {
        uint8_t code;
        std::vector<std::string> calls;
    };
    // Barbs sit at tip - 2d with n1 or n2 added: (92, 14) and (92, 6). The second head of the
    // double arrow takes tip - 2d = (92, 10) as its own tip. The circles span 6 px around (100,
    // 10), with right and bottom one further because those edges are exclusive. An unknown code
    // draws nothing, just like leNone.
    const Case cases[] = {
        {leStop, {"MoveTo(100,14)", "LineTo(100,6)"}},
        {leArrow1, {"MoveTo(92,14)", "LineTo(100,10)", "MoveTo(92,6)", "LineTo(100,10)"}},
        {leArrow2, {"Polygon(100,10;92,14;92,6)"}},
        {leUmlIsA, {"Polygon(100,10;92,14;92,6)"}},
        {leDiamond, {"Polygon(100,10;96,14;92,10;96,6)"}},
        {leUmlHasA, {"Polygon(100,10;96,14;92,10;96,6)"}},
        {leDoubleArrow, {"Polygon(100,10;92,14;92,6)", "Polygon(92,10;84,14;84,6)"}},
        {leMany, {"MoveTo(100,14)", "LineTo(92,10)", "MoveTo(100,6)", "LineTo(92,10)"}},
        // Radius = size x line width in pixels: 3 x 2 px.
        {leCircle, {"Ellipse(94,4,107,17)"}},
        {leBall, {"Ellipse(94,4,107,17)"}},
        {leNone, {}},
        {0x7F, {}},
    };
    TBaseConnectorObject* probe = nullptr;
    // The line's own rectangle is a single point: place and direction of the symbol come from the
    // two points handed to DrawLineEnd, (50, 10) towards (100, 10).
    auto line = Line({0, 0}, {0, 0});
    line->FLineWidth = 2 * Px;
    line->FLineColor = clRed;
    line->FFillColor = clBlue;
    probe = line.get();
    for (const Case& test : cases) {
        RecordingCanvas c;
        // The pen agrees with the line width of 2 px set above, as it would while the line is
        // being drawn.
        c.SetPen(Pen{PenStyle::Solid, clRed, 2});
        probe->DrawLineEnd(c, ScreenView(), MakeLineEnd(test.code, 3), TPoint{50, 10}, TPoint{100, 10});
        EXPECT_EQ(CallsOf(c, {"MoveTo", "LineTo", "Polygon", "Ellipse"}), test.calls) << int(test.code);
        // Every recorded call keeps the pen and brush in force when it was made, so the last call
        // shows how the symbol was filled.
        if (test.code == leArrow2 || test.code == leBall) {
            EXPECT_EQ(c.Calls().back().BrushState.Color, clRed) << "filled in the line colour";
        }
        if (test.code == leUmlIsA) {
            EXPECT_EQ(c.Calls().back().BrushState.Color, clBlue) << "the hollow symbols take the fill colour";
        }
        if (test.code == leCircle) {
            EXPECT_EQ(c.Calls().back().BrushState.Style, BrushStyle::Clear);
        }
    }
}

// Two equal ends give no direction to normalise, so the symbol falls back to pointing right. With
// L = 4 the barbs lie at x = 1 - 8 = -7 and y = 1 + 4 and 1 - 4.
TEST(LineEnd, CoincidentEndsPointAlongPlusX) {
    auto line = Line({1000, 1000}, {1000, 1000});
    line->FLineEnd = MakeLineEnd(leArrow2, 3);
    line->FLineStyle = 0x21;
    line->FLineWidth = Px / 2;
    RecordingCanvas c;
    line->Draw(c, ScreenView(), 0);
    // Device point (1, 1); the arrow points right; no dashes; the solid pixel is not set for dashed lines.
    EXPECT_EQ(CallsOf(c, {"Polygon", "LineTo", "SetPixel"}),
              std::vector<std::string>{"Polygon(1,1;-7,5;-7,-3)"});

    // A solid line without length still has to show: besides the stroke onto its own start, one
    // pixel is set in the line colour.
    auto solid = Line({1000, 1000}, {1000, 1000});
    RecordingCanvas s;
    solid->Draw(s, ScreenView(), 0);
    EXPECT_EQ(CallsOf(s, {"LineTo", "SetPixel"}),
              (std::vector<std::string>{"LineTo(1,1)", "SetPixel(1,1,$000000)"}));
}

// In the double style a pointed head is pushed past the line's end so that the wide body does not
// cover its tip, while a stop stays on the end itself.
TEST(LineEnd, DoubleStyleMovesArrowTipsButNotStops) {
    auto line = Line({0, 0}, {UnitsPerInch, 0}, lsDouble);
    line->FLineWidth = 8 * Px; // w0 = 8 px
    line->FFillColor = clYellow;
    line->FLineEnd = MakeLineEnd(leArrow2, 2);
    RecordingCanvas c;
    line->Draw(c, ScreenView(), 0);
    // The tip moves 0.9 x 8 = 7.2 px forward; the pen is (8 + 2) div 4 = 2 px for the head.
    auto polygons = CallsOf(c, {"Polygon"});
    ASSERT_EQ(polygons.size(), 1u);
    // The tip is 96 + 7.2 = 103.2. Size 2 gives a length of 2.67 px, so the barbs lie at 103.2 -
    // 5.33 = 97.87, rounded to 98, and 3 px to either side.
    EXPECT_EQ(polygons[0], "Polygon(103,0;98,3;98,-3)");
    const RecordedCall& head = c.Calls().back();
    EXPECT_EQ(head.PenState.Width, 2);
    EXPECT_EQ(head.BrushState.Color, clYellow);
    EXPECT_EQ(c.GetPen().Width, 8) << "the pen width comes back";

    // The stop keeps the full pen of 8 px and stands at x = 96. The inner line is stroked from the
    // end back to the start without a MoveTo of its own, which makes it the third call, index 2.
    line->FLineEnd = MakeLineEnd(leStop, 2);
    RecordingCanvas s;
    line->Draw(s, ScreenView(), 0);
    EXPECT_EQ(CallsOf(s, {"MoveTo", "LineTo"}),
              (std::vector<std::string>{"MoveTo(0,0)", "LineTo(96,0)", "LineTo(0,0)", "MoveTo(96,3)",
                                        "LineTo(96,-3)"}));
    EXPECT_EQ(s.Calls().back().PenState.Width, 8);
    // The inner line of the double style: the fill colour at half the width.
    EXPECT_EQ(s.Calls()[std::size_t(CallsOf(s, {"MoveTo"}).size())].PenState.Color, clYellow);
}

// Positions add up as fractions and are rounded for output. In style 0x41 the dot ends at 1.33,
// the gap at 4, the dash at 9.33, the next gap at 12 and the next dot at 13.33, which gives 1, 4,
// 9, 12 and 13. In style 0x11 the second dot runs from 2.67 to 4, and the gap after it ends
// exactly with the 3556 units, so no third dot starts.
TEST(Dashes, PatternRunsFromTheStartAndShortLinesAreOneDash) {
    struct Case {
        int32_t style;
        int32_t length; // units along x
        std::vector<std::string> calls;
    };
    // At 96 dpi: 889 units = 1.33 px, 1778 = 2.67 px, 3556 = 5.33 px.
    const Case cases[] = {
        {0x21, 2000, {"MoveTo(0,0)", "LineTo(3,0)"}}, // shorter than the first dash
        {0x11, 889, {"MoveTo(0,0)", "LineTo(1,0)"}},  // exactly one dot
        {0x11, 3556, {"MoveTo(0,0)", "LineTo(1,0)", "MoveTo(3,0)", "LineTo(4,0)"}},
        // Dot, gap, dash; the gap after it runs past the end, so nothing more.
        {0x41, 8000, {"MoveTo(0,0)", "LineTo(1,0)", "MoveTo(4,0)", "LineTo(9,0)"}},
        {0x41,
         9000,
         {"MoveTo(0,0)", "LineTo(1,0)", "MoveTo(4,0)", "LineTo(9,0)", "MoveTo(12,0)", "LineTo(13,0)"}},
        {0x77, 8000, {"MoveTo(0,0)", "LineTo(12,0)"}}, // unknown style: one plain line
    };
    for (const Case& test : cases) {
        auto line = Line({0, 0}, {test.length, 0}, test.style);
        RecordingCanvas c;
        line->Draw(c, ScreenView(), 0);
        EXPECT_EQ(CallsOf(c, {"MoveTo", "LineTo"}), test.calls) << std::hex << test.style;
    }
}

// The segments (a MoveTo and the LineTo after it) that reach into Area, as "x1,y1-x2,y2".
std::vector<std::string> SegmentsReaching(const RecordingCanvas& C, const TRect& Area) {
    // The pen position is followed by hand, since a LineTo records only where it goes.
    std::vector<std::string> segments;
    TPoint from;
    for (const RecordedCall& call : C.Calls()) {
        int x = 0, y = 0;
        // Calls whose arguments do not begin with two numbers cannot be strokes and are passed
        // over.
        if (std::sscanf(call.Args.c_str(), "%d,%d", &x, &y) != 2)
            continue;
        if (call.Op == "MoveTo") {
            from = TPoint{x, y};
        } else if (call.Op == "LineTo") {
            // This compares the segment's bounding box with the area, so a slanted segment that
            // just misses a corner may count as well. That does no harm when two recordings are
            // put through the same test. Right and bottom of the area are exclusive.
            if (std::max(from.X, x) >= Area.Left && std::min(from.X, x) < Area.Right &&
                std::max(from.Y, y) >= Area.Top && std::min(from.Y, y) < Area.Bottom)
                segments.push_back(std::to_string(from.X) + "," + std::to_string(from.Y) + "-" +
                                   std::to_string(x) + "," + std::to_string(y));
            // A LineTo leaves the pen at its end, from where a following LineTo goes on.
            from = TPoint{x, y};
        }
    }
    return segments;
}

TEST(Dashes, OnlyTheStretchOverTheSurfaceIsWalkedAndItsDashesStayPut) {
    // Lines thousands of pixels long drawn onto a canvas whose visible part is 200 x 150 pixels: the
    // dashes there are the very ones of the whole walk, and little else is drawn.
    const TRect surface{0, 0, 200, 150};
    // At about 667 units to the pixel this lies far outside the surface on either side, so a dash
    // pattern restarted at the surface's edge would be out of step with the real one.
    const int32_t far = 3000000; // units, about 4500 pixels
    struct Case {
        const char* name;
        TPoint a, b;
        bool visible;
    };
    const Case cases[] = {
        {"across", {-far, 70 * Px}, {far, 80 * Px}, true},
        {"diagonal down", {-far, -far}, {far, far}, true},
        {"diagonal up, leftwards", {far, -far + 100 * Px}, {-far, far + 100 * Px}, true},
        {"vertical", {50 * Px, far}, {50 * Px, -far}, true},
        {"from inside outwards", {20 * Px, 20 * Px}, {far, far / 2}, true},
        {"from far into the middle", {-far, 60 * Px}, {100 * Px, 60 * Px}, true},
        {"passing by", {-far, 300 * Px}, {far, 300 * Px}, false},
    };
    for (const Case& c : cases) {
        for (int32_t style : {0x11, 0x41, 0x51}) {
            auto line = Line(c.a, c.b, style);
            // The first canvas has no clip rectangle and records the whole walk, which serves as
            // the reference; the second may skip what lies outside the surface.
            RecordingCanvas whole, clipped;
            line->Draw(whole, ScreenView(), 0);
            clipped.SetClipRect(surface);
            line->Draw(clipped, ScreenView(), 0);
            const std::vector<std::string> shown = SegmentsReaching(whole, surface);
            EXPECT_EQ(shown.empty(), !c.visible) << c.name;
            // Equal lists mean the same dashes at the same pixels in the same order, so skipping
            // the lead-in has not shifted the pattern.
            EXPECT_EQ(SegmentsReaching(clipped, surface), shown) << c.name << " " << std::hex << style;
            // A dash costs two calls, a MoveTo and a LineTo, with 8 to spare for the rest. For the
            // line passing by, nothing is shown and those 8 are all it may use.
            EXPECT_LE(clipped.Calls().size(), 2 * shown.size() + 8) << c.name << " " << std::hex << style;
        }
    }
}

// The extent along each axis is 4294967294 units, which does not fit into 32 bits, so the length
// and the skipped part must be computed in a wider type.
TEST(Dashes, ALineAcrossTheWholeCoordinateRangeIsWalkedOnlyOverTheSurface) {
    // Corner to corner of the 32-bit range in dots of one point: millions of dots, of which about two
    // hundred cross the surface.
    auto line = Line({INT32_MIN + 1, INT32_MIN + 1}, {INT32_MAX, INT32_MAX}, 0x11);
    RecordingCanvas clipped;
    clipped.SetClipRect(TRect{0, 0, 200, 150});
    line->Draw(clipped, ScreenView(), 0);
    // The line crosses the surface from (0, 0) to (150, 150), about 212 px. A dot with its gap
    // takes 2.67 px, so some 80 dots are to be expected, clearly above 50, and at two calls each
    // well below 500.
    const std::vector<std::string> shown = SegmentsReaching(clipped, TRect{0, 0, 200, 150});
    EXPECT_GT(shown.size(), 50u);
    EXPECT_LT(clipped.Calls().size(), 500u);
}

// Drawing takes two passes. The base pass draws what runs straight along the pixels, here the
// horizontal body and the upright stop; the arrow head has slanted edges and waits for
// DrawAntialiased.
TEST(LineDrawing, BasePassKeepsStraightBodiesAndStopsFinePassAddsTheRest) {
    auto line = Line({0, 0}, {UnitsPerInch, 0});
    line->FLineStart = MakeLineEnd(leStop, 2);
    line->FLineEnd = MakeLineEnd(leArrow2, 2);
    RecordingCanvas base;
    line->Draw(base, ScreenView(dmAntialiasBase), 0);
    // At the start the symbol points the other way, from 96 towards 0, so the stop runs from -3 to
    // 3 instead of from 3 to -3.
    EXPECT_EQ(CallsOf(base, {"MoveTo", "LineTo", "Polygon"}),
              (std::vector<std::string>{"MoveTo(0,0)", "LineTo(96,0)", "MoveTo(0,-3)", "LineTo(0,3)"}));
    // The flag speaks of the body, not of the symbols: it stays false although the arrow head is
    // still to come.
    EXPECT_FALSE(line->FNeedsFinePass);
    RecordingCanvas fine;
    line->DrawAntialiased(fine, ScreenView(dmOutput));
    // The stop is drawn a second time, but no LineTo(96,0) appears: the finished body is not
    // repeated over the base pass.
    EXPECT_EQ(CallsOf(fine, {"LineTo", "Polygon"}),
              (std::vector<std::string>{"LineTo(0,3)", "Polygon(96,0;91,3;91,-3)"}));
    EXPECT_EQ(line->FLineStyle, lsSolid) << "the style comes back after the fine pass";

    // A sloped line leaves its body to the fine pass.
    auto sloped = Line({0, 0}, {UnitsPerInch, UnitsPerInch});
    RecordingCanvas b2;
    sloped->Draw(b2, ScreenView(dmAntialiasBase), 0);
    EXPECT_TRUE(sloped->FNeedsFinePass);
    // The base pass still makes its calls for a sloped body, but with a clear pen, so nothing
    // shows until the fine pass strokes it.
    EXPECT_EQ(b2.Calls().back().PenState.Style, PenStyle::Clear);
    RecordingCanvas f2;
    sloped->DrawAntialiased(f2, ScreenView(dmOutput));
    EXPECT_EQ(CallsOf(f2, {"LineTo"}), std::vector<std::string>{"LineTo(96,96)"});
}

// A line about one pixel wide would be hard to hit, so its stroke on the hit canvas is widened to
// 3. Without a colour the width is 0, which a pen draws as a single pixel.
TEST(LineDrawing, HitAreaIsAtLeastThreePixelsAndOneWithoutColour) {
    for (TColor colour : {clBlack, clNone}) {
        auto line = Line({0, 0}, {UnitsPerInch, 0});
        line->FLineColor = colour;
        RecordingCanvas c, hit;
        // The 7 is the object's index. It comes back as the colour on the hit canvas, so a pixel
        // read there tells which object was hit.
        line->Draw(c, ScreenView(dmEdit, &hit), 7);
        auto strokes = CallsOf(hit, {"MoveTo", "LineTo"});
        EXPECT_EQ(strokes, (std::vector<std::string>{"MoveTo(0,0)", "LineTo(96,0)"}));
        EXPECT_EQ(hit.Calls().back().PenState.Width, colour == clNone ? 0 : 3);
        EXPECT_EQ(hit.Calls().back().PenState.Color, TColor{7});
    }
}

TEST(LineDrawing, LabelGetsTheFillColourBackgroundUnlessItMatchesTheText) {
    auto line = Line({0, 0}, {UnitsPerInch, UnitsPerInch / 2});
    line->SetText("Hi");
    line->FFillColor = clYellow;
    RecordingCanvas c;
    line->Draw(c, ScreenView(), 0);
    auto fills = CallsOf(c, {"FillRect"});
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(CallsOf(c, {"TextOut"}).size(), 2u) << "drawn again on top";
    // Text on a background of its own colour could not be read, so white replaces the fill colour
    // in that case.
    line->FFillColor = line->FTextColor;
    RecordingCanvas w;
    line->Draw(w, ScreenView(), 0);
    for (const RecordedCall& call : w.Calls())
        if (call.Op == "FillRect") {
            EXPECT_EQ(call.BrushState.Color, clWhite);
        }
}

TEST(LineLabel, ALineDrawnLeftwardsKeepsItsLabelOnOneLine) {
    // The label box is the line's rectangle as stored. Drawn rightwards, 40 pixels leave 37 for "aaaa bb"
    // (49 pixels in the recording canvas's 13-pixel font), which breaks after the space; drawn leftwards
    // the width is negative, nothing breaks, and the label is centred on the ends' middle.
    TDiagramContainer document;
    document.New(); // automatic line breaks on
    TDrawView view = ScreenView();
    // The container gives the drawing access to the document and its setting for line breaks, on
    // which the rightwards case depends.
    view.Container = &document;
    struct Case {
        const char* name;
        TPoint a, b;
        std::vector<std::string> texts; // each drawn, then drawn again over its background
        std::string background;
    };
    // Rightwards, the second line stands 17 px below the first, at 113 after 96. Leftwards, the
    // middle of the ends is x = 120, and half of the 49 px text to its left gives 95.5, rounded to
    // 96. Both backgrounds enclose the text rather than the line.
    const Case cases[] = {
        {"rightwards",
         {100 * Px, 100 * Px},
         {140 * Px, 100 * Px},
         {"TextOut(106,96,\"aaaa \")", "TextOut(106,113,\"bb\")"},
         "FillRect(106,83,135,118)"},
        {"leftwards",
         {140 * Px, 100 * Px},
         {100 * Px, 100 * Px},
         {"TextOut(96,105,\"aaaa bb\")"},
         "FillRect(96,92,146,110)"},
    };
    for (const Case& c : cases) {
        auto line = Line(c.a, c.b);
        line->SetText("aaaa bb");
        RecordingCanvas canvas;
        line->Draw(canvas, view, 0);
        // All lines of the label are drawn first, then the background, then all of them again, so
        // the list of texts appears twice in full and not line by line.
        std::vector<std::string> expected = c.texts;
        expected.insert(expected.end(), c.texts.begin(), c.texts.end());
        EXPECT_EQ(CallsOf(canvas, {"TextOut"}), expected) << c.name;
        EXPECT_EQ(CallsOf(canvas, {"FillRect"}), std::vector<std::string>{c.background}) << c.name;
    }
}

TEST(LineLabel, LinkPointCrossesSitOnTheEndsOfALineDrawnUpwardsAndLeftwards) {
    // From upper right to lower left: the crosses are at the two ends, not at the other two corners.
    auto line = Line({300 * Px, 100 * Px}, {100 * Px, 200 * Px});
    RecordingCanvas canvas;
    line->Draw(canvas, ScreenView(dmEditLinks), 0);
    const std::vector<std::string> strokes = CallsOf(canvas, {"MoveTo", "LineTo"});
    // A cross takes two strokes, or four calls, so the first eight belong to the two link points.
    // The line's own strokes may follow and are left out of the comparison.
    ASSERT_GE(strokes.size(), 8u);
    EXPECT_EQ(
        std::vector<std::string>(strokes.begin(), strokes.begin() + 8),
        (std::vector<std::string>{"MoveTo(298,98)", "LineTo(303,103)", "MoveTo(302,98)", "LineTo(297,103)",
                                  "MoveTo(98,198)", "LineTo(103,203)", "MoveTo(102,198)", "LineTo(97,203)"}));
}

TEST(LineLabel, RealRenderOfALeftwardsArrowShowsItsLabelOnOneLine) {
    // Qt needs the application object before fonts can be used, so this comes before any font or
    // canvas is made.
    test::EnsureGuiApplication();
    TDiagramContainer document;
    document.New();
    Font font;
    font.SetSize(10);
    TDrawView view = ScreenView();
    view.Container = &document;
    view.Font = &font;
    // The red label's ink: one line of a 10-point font is under 20 pixels high, two lines are more.
    auto labelInk = [&](TPoint a, TPoint b) {
        auto arrow = TBaseObject::CreateNew<TArrowObject>();
        arrow->FRect = TRect{a.X, a.Y, b.X, b.Y};
        arrow->SetText("left right");
        arrow->FTextColor = clRed;
        // Line and head are blue so that the search for red below finds the label alone.
        arrow->FLineColor = clBlue;
        QImage image(240, 120, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The canvas lives in a block of its own, so that it is gone and painting has ended
            // before the pixels are read.
            QtCanvas canvas(image);
            arrow->Draw(canvas, view, 0);
        }
        // The box starts inside out. If no red pixel is found, Left stays above Right, and the
        // assertion further down stops the test before any width or height is computed.
        TRect ink{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                // The limits let strong red through and leave out the pale pixels at smoothed
                // letter edges, which would widen the box.
                if (qRed(pixel) > 200 && qGreen(pixel) < 100 && qBlue(pixel) < 100) {
                    ink.Left = std::min(ink.Left, x);
                    ink.Top = std::min(ink.Top, y);
                    // One is added so that right and bottom are exclusive and the differences are
                    // the true width and height.
                    ink.Right = std::max(ink.Right, x + 1);
                    ink.Bottom = std::max(ink.Bottom, y + 1);
                }
            }
        return ink;
    };
    // Both calls use the same two points 40 px apart and differ only in the order of the ends, so
    // the direction alone accounts for the different breaks.
    const TRect leftwards = labelInk({150 * Px, 60 * Px}, {110 * Px, 60 * Px});
    ASSERT_LT(leftwards.Left, leftwards.Right) << "the label is drawn";
    EXPECT_LT(leftwards.Bottom - leftwards.Top, 20);
    EXPECT_GT(leftwards.Right - leftwards.Left, 40) << "wider than the line: the words side by side";
    const TRect rightwards = labelInk({110 * Px, 60 * Px}, {150 * Px, 60 * Px});
    EXPECT_GT(rightwards.Bottom - rightwards.Top, 20) << "the same label breaks on a line drawn rightwards";
}

TEST(LineDrawing, HandlesFrameGluedEndsInGreen) {
    TBaseObjectList list;
    // release() hands the rectangle over to the list, which owns it from then on; the raw pointer
    // serves to set up the glue.
    auto* rect = testing::MakeRectangle(TRect{0, 0, 10 * Px, 10 * Px}).release();
    list.Add(rect);
    auto* line = Line({50 * Px, 50 * Px}, {90 * Px, 50 * Px}).release();
    list.Add(line);
    line->SetLink(1, rect, 2); // right middle: (10, 5) px
    line->FSelected = true;
    RecordingCanvas c, hit;
    line->DrawHandles(c, ScreenView(dmEdit, &hit), 3);
    // The glued end at (10, 5) gets two frames, one of 11 px around one of 9 px, while the free
    // end at (90, 50) gets the 9 px frame alone.
    EXPECT_EQ(
        CallsOf(c, {"FrameRect"}),
        (std::vector<std::string>{"FrameRect(5,0,16,11)", "FrameRect(6,1,15,10)", "FrameRect(86,46,95,55)"}));
    EXPECT_EQ(c.Calls()[0].BrushState.Color, GluedEndColor);
    // The hit colour encodes object index 3 and handle 2, the free end, whose handle is drawn
    // last.
    EXPECT_EQ(hit.Calls().back().BrushState.Color, HitColor(3, 2));
}

TEST(LineDefaults, StraightLinesDropTemplateSymbolsArrowsTakeThem) {
    TPropertyObject defaults;
    defaults.SetProperty(propLineEnd, MakeLineEnd(leArrow1, 5));
    defaults.SetProperty(propLineStart, MakeLineEnd(leBall, 4));
    defaults.SetProperty(propLineColor, clRed);
    auto line = TBaseObject::CreateNew<TStraightLineObject>(&defaults);
    // A line end packs the size into the high byte and the symbol into the low one. A straight
    // line clears the symbol but keeps the size, so size 5 leaves 0x500 and size 4 leaves 0x400.
    EXPECT_EQ(line->FLineEnd, 0x500);
    EXPECT_EQ(line->FLineStart, 0x400);
    EXPECT_EQ(line->FLineColor, clRed);
    EXPECT_EQ(line->FName, "StraightLine");
    auto arrow = TBaseObject::CreateNew<TArrowObject>(&defaults);
    EXPECT_EQ(arrow->FLineEnd, MakeLineEnd(leArrow1, 5));
    EXPECT_EQ(arrow->FName, "Arrow");

    auto plain = TBaseObject::CreateNew<TStraightLineObject>();
    EXPECT_EQ(plain->FLineWidth, 666);
    EXPECT_EQ(plain->FFillColor, clWhite);
    auto bare = TBaseObject::CreateNew<TArrowObject>();
    EXPECT_EQ(bare->FLineEnd, 0x233);
    EXPECT_EQ(bare->FFillColor, TColor{0});
    // An arrow reports the tag of the straight line, so the tag alone does not tell the two apart;
    // the difference lies in the defaults.
    EXPECT_EQ(bare->ClassTag(), TClassTag::StraightLine);
    EXPECT_EQ(bare->GetPropertyMask(), 0x6AFDDu);
    // Link points are fractions of the stored rectangle. As that is never normalised, (0, 0) is
    // the start and (1, 1) the end whichever way the line runs.
    EXPECT_EQ(bare->FLinkPoints, (TFloatPointArray{{0, 0}, {1, 1}}));
}

TEST(LineGeometry, BoundsRotationAndMirroringKeepTheEndsRoles) {
    auto line = Line({100, 300}, {0, 0});
    line->FLineWidth = 9;
    // The bounds are sorted although the rectangle is not, and grow by 5 on each side to cover
    // half the width of 9. Without a colour nothing is stroked, and the bounds shrink to the bare
    // ends.
    EXPECT_EQ(line->GetBounds(), (TRect{-5, -5, 105, 305}));
    line->FLineColor = clNone;
    EXPECT_EQ(line->GetBounds(), (TRect{0, 0, 100, 300}));
    line->RotateFlip(true, false, TPoint{0, 0}, 0);
    EXPECT_EQ(line->FRect, (TRect{-100, 300, 0, 0})) << "never normalised";
    // A quarter turn takes (x, y) to (-y, x), so the start (-100, 300) lands on (-300, -100) and
    // remains the start.
    line->RotateFlip(false, false, TPoint{0, 0}, 3.14159265358979323846 / 2);
    EXPECT_EQ(line->FRect, (TRect{-300, -100, 0, 0}));
}

// With Control held, the larger distance from the fixed end decides the direction, and the other
// coordinate is set back to that of the fixed end. In the second case the end would come to (250,
// 120): 250 is larger, so y becomes 0. In the third, (120, 249) turns vertical and 249 snaps to
// 250 on the grid of 50.
TEST(LineDragging, ControlMakesTheLineHorizontalOrVerticalTiesVertical) {
    struct Case {
        TPoint delta;
        TRect expected;
    };
    const Case cases[] = {
        {{100, 100}, {0, 0, 0, 200}}, // exactly diagonal: vertical
        {{150, 20}, {0, 0, 250, 0}},  // wider: horizontal, snapped x
        {{20, 149}, {0, 0, 0, 250}},  // higher: vertical, snapped y
    };
    for (const Case& test : cases) {
        auto line = Line({0, 0}, {100, 100});
        TPoint moved;
        line->MoveHandle(test.delta.X, test.delta.Y, moved, mfCtrl, TPoint{50, 50}, 2);
        EXPECT_EQ(line->FRect, test.expected);
        // The handle reports the distance really covered, not the one asked for: the diagonal case
        // asks for (100, 100) but ends at (0, 200), which is (-100, 100) from where it began.
        EXPECT_EQ(moved, (TPoint{test.expected.Right - 100, test.expected.Bottom - 100}));
    }
}

} // namespace
} // namespace markplate
