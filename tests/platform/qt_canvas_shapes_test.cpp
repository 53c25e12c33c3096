/*
 * Draws small figures through a QtCanvas on an image in memory and checks exactly which pixels
 * changed. InkOf gives the bounds and number of the pixels that differ from the background, and
 * ColorAt looks at single ones. Painting has to be over before an image is read this way, so
 * canvases sit in inner blocks or are ended first. The rules held throughout are that right and
 * bottom edges are exclusive, that one-pixel lines leave out their end, and that edges are not
 * blended. The later tests turn to clipping, extreme coordinates, surfaces that cannot be painted
 * and painters lent by a caller.
 */
#include "platform/qt_canvas.h"

#include "gui_application.h"
#include "pixel_helpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace markplate {
namespace {

using test::ColorAt;
using test::InkOf;
using test::WhiteImage;

Pen SolidPen(TColor color, int32_t width = 1) {
    return Pen{PenStyle::Solid, color, width};
}
// With this pen a filled rectangle or polygon loses the right column and bottom row that an
// outline would cover.
Pen ClearPen() {
    return Pen{PenStyle::Clear, clBlack, 1};
}

// Pen and brush are both red, so border and fill count together as one block of ink.
TEST(QtCanvasShapes, FilledRectangleCoversExactlyItsPixels) {
    struct Case {
        const char* what;
        Pen pen;
        TRect expected;
    } cases[] = {
        {"pen width 1", SolidPen(clRed, 1), {0, 0, 10, 10}},
        {"pen width 0", SolidPen(clRed, 0), {0, 0, 10, 10}},
        {"clear pen: one pixel less right and bottom", ClearPen(), {0, 0, 9, 9}},
    };
    for (const Case& c : cases) {
        QImage image = WhiteImage(20, 20);
        {
            QtCanvas canvas(image);
            canvas.SetPen(c.pen);
            canvas.SetBrush(Brush::SolidBrush(clRed));
            canvas.Rectangle(0, 0, 10, 10);
        }
        test::Ink ink = InkOf(image);
        EXPECT_EQ(ink.bounds, c.expected) << c.what;
        // Bounds alone would not notice holes. The count must equal the whole area, 100 pixels
        // with a pen and 81 without.
        EXPECT_EQ(ink.count, c.expected.Width() * c.expected.Height()) << c.what;
    }
}

TEST(QtCanvasShapes, FillRectAndFrameRectUseTheBrushOnly) {
    QImage image = WhiteImage(20, 20);
    {
        QtCanvas canvas(image);
        // A wide blue pen is set on purpose: if either call used it, the ink count would grow and
        // blue would show up.
        canvas.SetPen(SolidPen(clBlue, 5));
        canvas.SetBrush(Brush::SolidBrush(clRed));
        canvas.FillRect({0, 0, 10, 10});
        canvas.SetBrush(Brush::SolidBrush(clLime));
        canvas.FrameRect({10, 10, 15, 14});
    }
    test::Ink ink = InkOf(image);
    // The fill gives 100 pixels. The frame is one pixel thick around a 5 by 4 box, so it gives 20
    // less the 3 by 2 inside, 14 in all.
    EXPECT_EQ(ink.count, 100 + (5 * 4 - 3 * 2));
    EXPECT_EQ(ColorAt(image, 9, 9), clRed);
    EXPECT_EQ(ColorAt(image, 10, 10), clLime);
    EXPECT_EQ(ColorAt(image, 14, 13), clLime);
    EXPECT_EQ(ColorAt(image, 12, 12), clWhite); // inside the frame
    // Just right of the frame and, in the next check, just below it: the edges 15 and 14 are
    // exclusive.
    EXPECT_EQ(ColorAt(image, 15, 13), clWhite);
    EXPECT_EQ(ColorAt(image, 10, 14), clWhite);
}

TEST(QtCanvasShapes, LineLeavesOutItsLastPixel) {
    // Pixels are listed in the direction of the line. Halves round up in the flat slope: on the
    // way to (4, 2), x = 1 has y = 0.5 and paints row 1, and x = 3 has y = 1.5 and paints row 2. A
    // line without length paints nothing.
    struct Case {
        TPoint from, to;
        std::vector<TPoint> pixels;
    } cases[] = {
        {{0, 0}, {5, 0}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
        {{5, 2}, {0, 2}, {{5, 2}, {4, 2}, {3, 2}, {2, 2}, {1, 2}}},
        {{3, 0}, {3, 3}, {{3, 0}, {3, 1}, {3, 2}}},
        {{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
        {{0, 0}, {4, 2}, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
        {{2, 2}, {2, 2}, {}},
    };
    for (const Case& c : cases) {
        QImage image = WhiteImage(8, 8);
        {
            QtCanvas canvas(image);
            canvas.SetPen(SolidPen(clBlack, 1));
            canvas.MoveTo(c.from.X, c.from.Y);
            canvas.LineTo(c.to.X, c.to.Y);
            // The pen stands on the end point although that pixel is not painted, so a following
            // line paints it as its first and joined lines have no gap.
            EXPECT_EQ(canvas.GetPenPos(), c.to);
        }
        std::vector<TPoint> painted;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (ColorAt(image, x, y) != clWhite)
                    painted.push_back({x, y});
        std::vector<TPoint> expected = c.pixels;
        // The image is scanned by rows, then columns, so the expected pixels need the same order.
        // A line drawn from right to left would otherwise fail on order alone.
        std::sort(expected.begin(), expected.end(),
                  [](TPoint a, TPoint b) { return a.Y != b.Y ? a.Y < b.Y : a.X < b.X; });
        EXPECT_EQ(painted, expected) << c.from.X << "," << c.from.Y << " -> " << c.to.X << "," << c.to.Y;
    }
}

TEST(QtCanvasShapes, WidePenCoversItsWidthAcrossTheLine) {
    QImage image = WhiteImage(20, 20);
    {
        QtCanvas canvas(image);
        canvas.SetPen(SolidPen(clBlack, 3));
        canvas.MoveTo(5, 10);
        canvas.LineTo(15, 10);
    }
    // Column 10 is the middle of the line, away from its caps, so only the width of the pen counts
    // here: row 10 and one row on each side.
    for (int y : {9, 10, 11})
        EXPECT_EQ(ColorAt(image, 10, y), clBlack) << y;
    EXPECT_EQ(ColorAt(image, 10, 8), clWhite);
    EXPECT_EQ(ColorAt(image, 10, 12), clWhite);
}

TEST(QtCanvasShapes, ColourPaintedIsReadBackExactly) {
    // Hit map colours: an object index in the low 16 bits, a handle number above.
    const TColor colors[] = {0x000000, 0x000001, 0x000002, 0x0100FE,
                             0x090017, 0x123456, 0xFFFFFE, RGB(1, 2, 3)};
    // Fills, ellipse, slanted wide line, single pixel and polygon are all drawn in one colour, so
    // any other colour than white betrays blending or rounding. 0xFFFFFE is only one step from the
    // white background.
    for (TColor color : colors) {
        QImage image = WhiteImage(40, 40);
        QtCanvas canvas(image);
        canvas.SetPen(SolidPen(color, 3));
        canvas.SetBrush(Brush::SolidBrush(color));
        canvas.FillRect({0, 0, 5, 5});
        canvas.Ellipse(10, 0, 20, 10);
        canvas.MoveTo(0, 20);
        canvas.LineTo(30, 35);
        canvas.SetPixel(39, 39, color);
        TPoint triangle[] = {{25, 0}, {39, 0}, {39, 14}};
        canvas.Polygon(triangle);
        // The canvas stays in scope below, so painting is ended here before the image is read.
        canvas.End();
        EXPECT_EQ(ColorAt(image, 2, 2), color);
        EXPECT_EQ(ColorAt(image, 15, 5), color);
        EXPECT_EQ(ColorAt(image, 39, 39), color);
        // Inside the triangle: its slanted side runs from (25, 0) to (39, 14), so at column 37 the
        // fill reaches down to about row 12.
        EXPECT_EQ(ColorAt(image, 37, 3), color);
        // No blended edge pixels: everything is either the colour or the white background.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                TColor seen = ColorAt(image, x, y);
                // ASSERT ends the test at the first wrong pixel instead of reporting up to 1600 of
                // them.
                ASSERT_TRUE(seen == color || seen == clWhite) << x << "," << y;
            }
    }
}

// A wide pen that a scaling transform makes narrower than a pixel still draws whole pixels of its colour
// (Qt would draw it with the opacity of its width).
TEST(QtCanvasShapes, PenNarrowerThanAPixelAfterScalingIsNotBlended) {
    // The pen of 2 shrinks to 0.25 or 0.2 of a pixel. The negative scale turns the figure by half
    // a turn, so a width taken from the signed factor would come out negative.
    for (double scale : {0.125, -0.125, 0.1}) {
        QImage image = WhiteImage(32, 32);
        {
            QtCanvas canvas(image);
            // The origin moves to the middle of the image. At 0.125 the rounded rectangle spans
            // 3.5 to 28.5, so both outlines stay on the surface.
            canvas.SetWorldTransform(XForm{scale, 0, 0, scale, 16, 16});
            canvas.SetPen(SolidPen(clBlack, 2));
            canvas.SetBrush(Brush::ClearBrush());
            canvas.RoundRect(-100, -100, 100, 100, 40, 40);
            canvas.Ellipse(-60, -60, 60, 60);
        }
        int inked = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const TColor seen = ColorAt(image, x, y);
                ASSERT_TRUE(seen == clBlack || seen == clWhite) << scale << ": " << x << "," << y;
                inked += seen == clBlack;
            }
        // Guards against outlines that vanish, which would pass the colour check above. At the
        // smallest scale the rounded rectangle still has sides of 20 pixels.
        EXPECT_GT(inked, 40) << scale;
    }
}

TEST(QtCanvasShapes, GetPixelReadsTheSurface) {
    QImage image = WhiteImage(4, 4);
    QtCanvas canvas(image);
    canvas.SetPixel(1, 2, 0x0A0B0C);
    // Read through the canvas while it is still open, so what was just drawn must already be
    // visible to it.
    EXPECT_EQ(canvas.GetPixel(1, 2), 0x0A0B0Cu);
    EXPECT_EQ(canvas.GetPixel(0, 0), clWhite);
    // Columns run from 0 to 3. Both the one before and the one after give the invalid colour
    // instead of reading outside the image.
    EXPECT_EQ(canvas.GetPixel(-1, 0), clInvalid);
    EXPECT_EQ(canvas.GetPixel(4, 0), clInvalid);
}

TEST(QtCanvasShapes, EllipsesAndRoundedRectanglesStayInsideTheirBox) {
    // Widths of 21, 22 and 23 put the centre on a pixel or between two, where rounding could push
    // a curve past one side of the box.
    for (bool rounded : {false, true})
        for (int width : {1, 2, 3}) {
            QImage image = WhiteImage(40, 40);
            {
                QtCanvas canvas(image);
                canvas.SetPen(SolidPen(clBlack));
                canvas.SetBrush(Brush::SolidBrush(clRed));
                if (rounded)
                    canvas.RoundRect(5, 7, 5 + 20 + width, 7 + 15, 8, 6);
                else
                    canvas.Ellipse(5, 7, 5 + 20 + width, 7 + 15);
            }
            test::Ink ink = InkOf(image);
            // Touches every side of the box but never its right column or bottom row.
            EXPECT_EQ(ink.bounds, (TRect{5, 7, 5 + 20 + width, 7 + 15})) << rounded << " " << width;
            EXPECT_EQ(ColorAt(image, 15, 14), clRed);
        }
}

TEST(QtCanvasShapes, PolygonOutlineReachesItsVerticesAndFillAloneDoesNot) {
    // The vertices are pixels at 0 and 10. An outline covers both, giving 11 * 11 = 121 pixels,
    // while the fill alone ends before 10 and gives 100.
    TPoint square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    QImage withPen = WhiteImage(20, 20);
    QImage withoutPen = WhiteImage(20, 20);
    {
        QtCanvas canvas(withPen);
        canvas.SetBrush(Brush::SolidBrush(clRed));
        canvas.SetPen(SolidPen(clBlack));
        canvas.Polygon(square);
    }
    {
        QtCanvas canvas(withoutPen);
        canvas.SetBrush(Brush::SolidBrush(clRed));
        canvas.SetPen(ClearPen());
        canvas.Polygon(square);
    }
    EXPECT_EQ(InkOf(withPen).bounds, (TRect{0, 0, 11, 11}));
    EXPECT_EQ(InkOf(withPen).count, 121);
    EXPECT_EQ(ColorAt(withPen, 10, 10), clBlack);
    EXPECT_EQ(ColorAt(withPen, 5, 5), clRed);
    EXPECT_EQ(InkOf(withoutPen).bounds, (TRect{0, 0, 10, 10}));
    EXPECT_EQ(InkOf(withoutPen).count, 100);
}

TEST(QtCanvasShapes, PolylineArcAndBezierFollowTheirPoints) {
    QImage image = WhiteImage(48, 48);
    {
        QtCanvas canvas(image);
        canvas.SetPen(SolidPen(clBlack));
        // The corner (10, 0) is painted because the second segment starts there. Only the very end
        // of the whole polyline is left out.
        TPoint corner[] = {{0, 0}, {10, 0}, {10, 10}};
        canvas.Polyline(corner);
        // All four points lie on one row, so the curve is a straight line whose pixels are known.
        TPoint straight[] = {{0, 20}, {5, 20}, {10, 20}, {15, 20}};
        canvas.PolyBezier(straight);
        // The upper right quarter of a circle, counterclockwise from east to north.
        canvas.Arc(20, 20, 41, 41, 40, 30, 30, 20);
    }
    EXPECT_EQ(ColorAt(image, 10, 0), clBlack);
    EXPECT_EQ(ColorAt(image, 10, 9), clBlack);
    EXPECT_EQ(ColorAt(image, 10, 10), clWhite); // last pixel left out
    for (int x = 0; x < 15; ++x)
        EXPECT_EQ(ColorAt(image, x, 20), clBlack) << x;
    EXPECT_EQ(ColorAt(image, 15, 20), clWhite);
    EXPECT_EQ(ColorAt(image, 40, 30), clBlack);
    EXPECT_EQ(ColorAt(image, 30, 20), clBlack);
    EXPECT_EQ(ColorAt(image, 20, 30), clWhite); // west: not on this quarter
    // The lower half must stay bare. Column 40 and row 30, where the arc starts, are left out of
    // the check.
    for (int y = 31; y < 40; ++y)
        for (int x = 20; x < 40; ++x)
            ASSERT_EQ(ColorAt(image, x, y), clWhite) << x << "," << y;
}

TEST(QtCanvasShapes, PatternBrushTilesFromItsOrigin) {
    // Moving the origin by (1, 0) swaps black and white. Moving it by (3, 5) shifts the pattern by
    // 8 steps in all, so it looks the same as from (0, 0).
    for (TPoint origin : {TPoint{0, 0}, TPoint{1, 0}, TPoint{3, 5}}) {
        QImage image = WhiteImage(12, 12);
        {
            QtCanvas canvas(image);
            canvas.SetBrush(Brush::HandleBrush());
            canvas.SetBrushOrigin(origin);
            canvas.FillRect({0, 0, 12, 12});
        }
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                // Left of or above the origin the sum is negative and its remainder may be -1.
                // Comparing with 0 still tells even from odd there, while comparing with 1 would
                // not.
                bool black = ((x - origin.X) + (y - origin.Y)) % 2 == 0;
                ASSERT_EQ(ColorAt(image, x, y), black ? clBlack : clWhite)
                    << "origin " << origin.X << "," << origin.Y << " at " << x << "," << y;
            }
    }
}

TEST(QtCanvasShapes, HandleFrameIsDottedAndSpansNineByNine) {
    QImage image = test::WhiteImage(20, 20);
    // The dots of the frame are black and white, so on a white image half of them could not be
    // told from the background.
    image.fill(0xFF808080u);
    {
        QtCanvas canvas(image);
        canvas.SetBrush(Brush::HandleBrush());
        canvas.FrameRect({10 - 4, 10 - 4, 10 + 5, 10 + 5});
    }
    test::Ink ink = InkOf(image, clGray);
    EXPECT_EQ(ink.bounds, (TRect{6, 6, 15, 15}));
    // The ring of a 9 by 9 square has 4 * 8 = 32 pixels. Black and white dots both count, as the
    // ink is measured against grey.
    EXPECT_EQ(ink.count, 32);
    EXPECT_EQ(ColorAt(image, 6, 6), clBlack);
    EXPECT_EQ(ColorAt(image, 7, 6), clWhite);
    EXPECT_EQ(ColorAt(image, 10, 10), clGray);
}

// The dots invert what lies beneath them, so a second drawing with the same rectangle takes the
// first one away. This works only if nothing changes those pixels in between.
TEST(QtCanvasShapes, FocusRectangleDrawnTwiceRestoresThePicture) {
    QImage image = WhiteImage(30, 30);
    {
        QtCanvas canvas(image);
        canvas.SetBrush(Brush::SolidBrush(0x336699));
        canvas.FillRect({0, 0, 15, 30});
    }
    // A deep copy, which the drawing below cannot change.
    QImage before = image.copy();
    {
        QtCanvas canvas(image);
        canvas.DrawFocusRect({5, 5, 25, 20});
    }
    EXPECT_NE(image, before);
    // Only every other pixel is inverted, those where x + y is even: (5, 5) turns to its
    // complement and white (23, 5) to black, while (24, 5) has an odd sum and stays.
    EXPECT_EQ(ColorAt(image, 5, 5), 0xFFFFFF ^ 0x336699u);
    EXPECT_EQ(ColorAt(image, 23, 5), clBlack);
    EXPECT_EQ(ColorAt(image, 24, 5), clWhite);
    EXPECT_EQ(ColorAt(image, 12, 12), 0x336699u); // inside untouched
    {
        QtCanvas canvas(image);
        canvas.DrawFocusRect({5, 5, 25, 20});
    }
    EXPECT_EQ(image, before);
}

TEST(QtCanvasShapes, ClipRectangleLimitsDrawing) {
    QImage image = WhiteImage(20, 20);
    {
        QtCanvas canvas(image);
        canvas.SetClipRect({5, 5, 10, 10});
        canvas.SetBrush(Brush::SolidBrush(clBlack));
        canvas.FillRect({0, 0, 20, 20});
        canvas.SetPen(SolidPen(clBlack));
        canvas.MoveTo(0, 15);
        canvas.LineTo(20, 15);
        canvas.ResetClip();
        canvas.SetPixel(0, 0, clBlack);
    }
    test::Ink ink = InkOf(image);
    // The fill leaves the 5 by 5 pixels of the clip and the line in row 15 leaves none. The single
    // pixel set after the clip is lifted makes 26.
    EXPECT_EQ(ink.count, 26);
    EXPECT_EQ(ColorAt(image, 0, 0), clBlack);
}

// A clip rectangle spanning the whole coordinate range lets everything through (its width must not
// overflow into a negative, empty one).
TEST(QtCanvasShapes, AClipOverTheWholeCoordinateRangeClipsNothing) {
    // The second clip is the closest case: its width is 2^30 + 2^30 = 2^31, one more than an
    // int32_t holds.
    for (TRect clip :
         {TRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, TRect{-(1 << 30), 0, 1 << 30, 20}}) {
        QImage image = WhiteImage(20, 20);
        {
            QtCanvas canvas(image);
            canvas.SetClipRect(clip);
            canvas.SetBrush(Brush::SolidBrush(clBlack));
            canvas.FillRect({0, 0, 20, 20});
        }
        EXPECT_EQ(InkOf(image).count, 400) << clip.Left;
    }
}

TEST(QtCanvasShapes, FarAwayCoordinatesAreClippedNotWalked) {
    QImage image = WhiteImage(16, 16);
    {
        QtCanvas canvas(image);
        canvas.SetPen(SolidPen(clBlack));
        canvas.SetBrush(Brush::SolidBrush(clRed));
        // These lines are about four billion pixels long, and the differences between their ends
        // do not fit 32 bits. Walking them pixel by pixel would take far too long.
        canvas.MoveTo(INT32_MIN + 1, 3);
        canvas.LineTo(INT32_MAX, 3);
        canvas.MoveTo(7, INT32_MIN);
        canvas.LineTo(7, INT32_MAX);
        canvas.MoveTo(INT32_MIN, INT32_MIN);
        canvas.LineTo(INT32_MAX, INT32_MAX);
        canvas.Ellipse(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
        canvas.Rectangle(-2000000000, -2000000000, 2000000000, 2000000000);
        TPoint wide[] = {{INT32_MIN, 0}, {INT32_MAX, 0}, {0, INT32_MAX}};
        canvas.Polygon(wide);
    }
    SUCCEED(); // reaching this point without hanging or crashing is the test
    QImage line = WhiteImage(16, 16);
    {
        QtCanvas canvas(line);
        canvas.SetPen(SolidPen(clBlack));
        canvas.MoveTo(-1000000000, 3);
        canvas.LineTo(1000000000, 3);
    }
    // Clipping must not lose the visible part: all 16 columns of row 3 are painted.
    EXPECT_EQ(InkOf(line).count, 16);
}

TEST(QtCanvasShapes, NullImageAndEndedCanvasDrawNothing) {
    QImage empty;
    // A null image has no pixels to paint on. Drawing calls do nothing, and reading a pixel gives
    // the invalid colour.
    QtCanvas canvas(empty);
    canvas.FillRect({0, 0, 10, 10});
    canvas.MoveTo(0, 0);
    canvas.LineTo(5, 5);
    EXPECT_EQ(canvas.GetPixel(0, 0), clInvalid);

    QImage image = WhiteImage(4, 4);
    QtCanvas ended(image);
    ended.End();
    // Calls after End are accepted and ignored, so code that holds on to a canvas does not have to
    // check whether it has ended.
    ended.SetBrush(Brush::SolidBrush(clBlack));
    ended.FillRect({0, 0, 4, 4});
    EXPECT_EQ(InkOf(image).count, 0);

    // A second canvas on a device that is still being painted draws nothing; once the first is gone,
    // painting works again.
    QImage shared = WhiteImage(4, 4);
    {
        // Qt allows only one active painter on a device, so the second canvas cannot start.
        QtCanvas first(shared);
        QtCanvas second(shared);
        second.SetBrush(Brush::SolidBrush(clBlack));
        second.FillRect({0, 0, 4, 4});
    }
    EXPECT_EQ(InkOf(shared).count, 0);
    {
        QtCanvas again(shared);
        again.SetBrush(Brush::SolidBrush(clBlack));
        again.FillRect({0, 0, 4, 4});
    }
    EXPECT_EQ(InkOf(shared).count, 16);
}

TEST(QtCanvasShapes, BorrowedPainterKeepsItsState) {
    QImage image = WhiteImage(10, 10);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::blue));
    // The fill below still lands on (0, 0) and not on (3, 3): the canvas draws in device
    // coordinates and not in those of the lent painter.
    painter.translate(3, 3);
    {
        QtCanvas canvas(painter);
        canvas.SetBrush(Brush::SolidBrush(clRed));
        canvas.FillRect({0, 0, 2, 2});
    }
    // Checked after the canvas is gone, when the painter must have its own pen and transform back.
    EXPECT_EQ(painter.pen().color(), QColor(Qt::blue));
    EXPECT_EQ(painter.transform(), QTransform::fromTranslate(3, 3));
    painter.end();
    EXPECT_EQ(ColorAt(image, 0, 0), clRed);

    // A painter that clips keeps clipping: a paint event's region is respected.
    QImage clipped = WhiteImage(10, 10);
    QPainter clipping(&clipped);
    clipping.setClipRect(QRect(2, 2, 3, 3));
    {
        QtCanvas canvas(clipping);
        canvas.SetBrush(Brush::SolidBrush(clRed));
        canvas.FillRect({0, 0, 10, 10});
        // A one-pixel line in row 8 lies outside the painter's clip, so it must leave nothing, and
        // the ink stays at 3 * 3 pixels.
        canvas.SetPen(Pen{PenStyle::Solid, clRed, 1});
        canvas.MoveTo(0, 8);
        canvas.LineTo(10, 8);
    }
    clipping.end();
    EXPECT_EQ(InkOf(clipped).bounds, (TRect{2, 2, 5, 5}));
    EXPECT_EQ(InkOf(clipped).count, 9);
}

} // namespace
} // namespace markplate
