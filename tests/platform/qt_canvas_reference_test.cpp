// A canvas on a 32-bit image takes shortcuts (one-pixel lines stored straight into the pixels). On a pixmap
// it takes none, so that is the reference: the same drawing on both must give the same pixels, whatever the
// image format, clipping (the canvas's own or the painter's) and transform.
#include "platform/qt_canvas.h"

#include "gui_application.h"
#include "pixel_helpers.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace markplate {
namespace {

using Drawing = std::function<void(Canvas&)>;

// The three ramps stay below 256 (at most 63 * 4 = 252, 47 * 5 = 235 and 110 * 2 = 220), so
// nothing wraps and no two pixels share a colour. A pixel that is misplaced, blended or wrongly
// left alone therefore shows against its neighbours.
QImage Background(QImage::Format format) {
    QImage image(64, 48, format);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 5, (x + y) * 2));
    return image;
}

// Where the two canvases differ, as "x,y" of the first differing pixel, or empty.
std::string FirstDifference(const QImage& a, const QImage& b) {
    // The scan goes row by row over the size of a, so b must be at least as large. pixel() gives
    // the colour in one common form, whatever format the image stores.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return std::to_string(x) + "," + std::to_string(y);
    // Callers compare the result with "", so a failure message shows the coordinates of the pixel
    // at fault.
    return {};
}

// Runs the drawing on four formats, each with and without a painter clip, and on two surfaces each
// time. That makes 16 calls, so a drawing must not depend on what an earlier call left behind.
void ExpectSamePixelsAsReference(const char* what, const Drawing& draw) {
    // A QPixmap can only be made once the GUI application exists.
    test::EnsureGuiApplication();
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32,
                                  QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB888})
        for (const bool painterClip : {false, true}) {
            // Columns 6 to 55 and rows 4 to 39: a margin stays free on all four sides, so drawing
            // that ignores the clip is seen whichever way it runs out.
            const QRect band(6, 4, 50, 36);
            QImage fast = Background(format);
            // Taken before anything is drawn, so both surfaces start from the same gradient.
            QPixmap reference = QPixmap::fromImage(fast);
            {
                QPainter painter(&fast);
                if (painterClip)
                    painter.setClipRect(band);
                // Two ways into the canvas: through a painter that already clips, or directly on
                // the image.
                if (painterClip) {
                    QtCanvas canvas(painter);
                    draw(canvas);
                } else {
                    // An image can have only one active painter, so this one has to let go before
                    // the canvas opens its own.
                    painter.end();
                    QtCanvas canvas(fast);
                    draw(canvas);
                }
            }
            {
                QPainter painter(&reference);
                if (painterClip)
                    painter.setClipRect(band);
                // Declared after the painter it borrows, so it is destroyed first. The block then
                // ends the painter before the pixmap is read back.
                QtCanvas canvas(painter);
                draw(canvas);
            }
            // The pixmap may hold its pixels in another format, so it is converted to the format
            // under test before the comparison.
            EXPECT_EQ(FirstDifference(fast, reference.toImage().convertToFormat(format)), "")
                << what << ", format " << format << (painterClip ? ", clipped painter" : "");
        }
}

// A curve's way of drawing: a long run of short lines, many of them a pixel long or none.
void Steps(Canvas& c, int x0, int y0, int count) {
    c.MoveTo(x0, y0);
    // Steps vary in length and sometimes turn back: point 8 lies at x0 + 8 + 2 = x0 + 10, while
    // point 9, a multiple of three, lies at x0 + 9. The height wobbles by up to 6 while it climbs
    // one pixel every two steps.
    for (int i = 1; i <= count; ++i)
        c.LineTo(x0 + i + (i % 3 == 0 ? 0 : i / 4), y0 + (i * i) % 7 - i / 2);
}

TEST(QtCanvasReference, OnePixelLinesMatchThePainter) {
    const struct Case {
        const char* what;
        Drawing draw;
    } cases[] = {
        {"short steps",
         [](Canvas& c) {
             c.SetPen(Pen{PenStyle::Solid, clRed, 1});
             Steps(c, 2, 30, 50);
         }},
        {"width 0, lines in every direction and dots",
         [](Canvas& c) {
             c.SetPen(Pen{PenStyle::Solid, RGB(10, 200, 30), 0});
             // The ends form a 4 by 4 grid around the centre, from (6, 2) for i = 0 to (45, 35)
             // for i = 15. For i = 10 both offsets are 0, so that line has no length.
             for (int i = 0; i < 16; ++i) {
                 // LineTo leaves the pen at its end, so each ray has to be started from the centre
                 // again.
                 c.MoveTo(32, 24);
                 c.LineTo(32 + (i % 4 - 2) * 13, 24 + (i / 4 - 2) * 11);
             }
             c.MoveTo(5, 5);
             c.LineTo(5, 5);
         }},
        {"partly and wholly off the surface",
         [](Canvas& c) {
             c.SetPen(Pen{PenStyle::Solid, clBlue, 1});
             // This line enters the surface near (0, 3) and leaves it near (63, 31). The next one
             // starts at (200, 90) and is still near y = 90 when it passes below the surface, and
             // the last stays right of column 63.
             c.MoveTo(-100, -40);
             c.LineTo(200, 90);
             c.LineTo(-1000000, 20);
             c.MoveTo(70, 0);
             c.LineTo(90, 40);
         }},
        {"inside a clip rectangle",
         [](Canvas& c) {
             // The steps start at (0, 20), left of the clip, and run in and out of it.
             c.SetClipRect({10, 8, 40, 30});
             c.SetPen(Pen{PenStyle::Solid, clBlack, 1});
             Steps(c, 0, 20, 60);
             c.ResetClip();
             // Nothing moves the pen after Steps, which ended at (60, -8), so this line comes from
             // above the surface and touches it only near its end.
             c.LineTo(0, 0);
         }},
        {"turned",
         [](Canvas& c) {
             // The origin goes to (30, 10) and everything turns by 0.4 radians. The start (0, 10)
             // lands near (26.1, 19.2), so points no longer fall on whole pixels.
             c.SetWorldTransform(XForm::Rotation(0.4, 30, 10));
             c.SetPen(Pen{PenStyle::Solid, clFuchsia, 1});
             Steps(c, 0, 10, 30);
         }},
        {"polyline, polygon, Bezier and arc outlines",
         [](Canvas& c) {
             c.SetPen(Pen{PenStyle::Solid, clNavy, 1});
             // Without a fill only the outline of the polygon is compared.
             c.SetBrush(Brush::ClearBrush());
             // Four points also make exactly one Bezier segment: start, two control points and
             // end.
             const std::vector<TPoint> points{{3, 3}, {60, 10}, {20, 44}, {50, 40}};
             c.Polyline(points);
             c.Polygon(std::vector<TPoint>{{10, 30}, {30, 5}, {55, 45}});
             c.PolyBezier(points);
             c.Arc(5, 5, 50, 40, 50, 5, 5, 40);
         }},
        {"lines between wide lines, fills and text",
         [](Canvas& c) {
             c.SetPen(Pen{PenStyle::Solid, clRed, 3});
             c.MoveTo(0, 0);
             c.LineTo(40, 30);
             c.SetPen(Pen{PenStyle::Solid, clGreen, 1});
             c.LineTo(60, 2);
             c.SetBrush(Brush::SolidBrush(clYellow));
             // The square covers part of the wide red line, and the later thin line to (0, 47)
             // crosses the square. The pixels agree only if lines, fills and text land in the
             // order they were drawn.
             c.FillRect({20, 20, 30, 30});
             c.SetFont(Font{"Arial", 12});
             c.TextOut(4, 40, "Ab");
             c.LineTo(0, 47);
             c.SetPen(Pen{PenStyle::Solid, clWhite, 3});
             c.LineTo(63, 47);
         }},
    };
    for (const Case& c : cases)
        ExpectSamePixelsAsReference(c.what, c.draw);
}

// A rectangle with a three-pixel pen, as the hit map draws shapes, against Qt's own stroke of the outline
// through the border pixels' centres with round joins, over the fill.
TEST(QtCanvasReference, ThreePixelRectangleOutlinesMatchTheirStroke) {
    test::EnsureGuiApplication();
    const TColor ink = RGB(7, 0, 0);
    // The first box is 3 by 3, so its borders overlap and leave no inside, and the last is one
    // pixel wide, so its outline collapses to a line. Two others hang over the edges of the
    // surface.
    const TRect boxes[] = {{10, 10, 13, 13}, {10, 10, 13, 14}, {10, 10, 14, 13}, {20, 5, 25, 10},
                           {3, 4, 40, 11},   {-5, -7, 9, 6},   {50, 30, 90, 70}, {30, 20, 31, 40}};
    const struct Fill {
        const char* what;
        Brush brush;
    } fills[] = {{"filled with the pen's colour", Brush::SolidBrush(ink)},
                 {"clear inside", Brush::ClearBrush()},
                 {"filled with another colour", Brush::SolidBrush(clYellow)}};
    for (const TRect& box : boxes)
        for (const Fill& fill : fills)
            for (const bool clipped : {false, true}) {
                const QRect clip(12, 6, 30, 30);
                QImage drawn = Background(QImage::Format_RGB32);
                QImage expected = drawn.copy();
                {
                    QtCanvas canvas(drawn);
                    // QRect::right() is the last column inside (12 + 30 - 1 = 41), while a TRect
                    // ends one past it, hence the + 1.
                    if (clipped)
                        canvas.SetClipRect({clip.left(), clip.top(), clip.right() + 1, clip.bottom() + 1});
                    canvas.SetPen(Pen{PenStyle::Solid, ink, 3});
                    canvas.SetBrush(fill.brush);
                    canvas.Rectangle(box);
                }
                {
                    QPainter painter(&expected);
                    if (clipped)
                        painter.setClipRect(clip);
                    QPainterPath outline;
                    // The path runs through pixel centres. For the box from 20 to 25 it goes from
                    // 20.5 to 24.5, and three pixels of pen cover columns 19 to 21 and 23 to 25,
                    // leaving only column 22 to the fill.
                    outline.addRect(QRectF(box.Left + 0.5, box.Top + 0.5, box.Width() - 1, box.Height() - 1));
                    if (fill.brush.Style == BrushStyle::Solid)
                        painter.fillPath(outline,
                                         QColor(GetRValue(fill.brush.Color), GetGValue(fill.brush.Color),
                                                GetBValue(fill.brush.Color)));
                    // The colour repeats the parts of ink, so the two must be changed together.
                    painter.strokePath(outline,
                                       QPen(QColor(7, 0, 0), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                }
                EXPECT_EQ(FirstDifference(drawn, expected), "")
                    << box.Left << "," << box.Top << "," << box.Right << "," << box.Bottom << ", "
                    << fill.what << (clipped ? ", clipped" : "");
            }
}

// Level and upright lines with a three-pixel pen, as the hit map draws connectors, against Qt's own stroke
// with round caps; slanted lines and dots are stroked by Qt on both sides.
TEST(QtCanvasReference, ThreePixelStraightLinesMatchTheirStroke) {
    test::EnsureGuiApplication();
    // The first two are one line in both directions, which must look alike. Others lie along the
    // top row and the right column, where part of the pen's width falls off the surface.
    const TPoint lines[][2] = {{{10, 10}, {11, 10}}, {{11, 10}, {10, 10}}, {{10, 10}, {10, 12}},
                               {{30, 40}, {30, 5}},  {{5, 20}, {60, 20}},  {{-10, 0}, {70, 0}},
                               {{63, -5}, {63, 50}}, {{20, 20}, {20, 20}}, {{4, 4}, {30, 17}}};
    for (const auto& line : lines)
        for (const bool clipped : {false, true}) {
            const QRect clip(12, 6, 30, 30);
            QImage drawn = Background(QImage::Format_RGB32);
            QImage expected = drawn.copy();
            {
                QtCanvas canvas(drawn);
                if (clipped)
                    canvas.SetClipRect({clip.left(), clip.top(), clip.right() + 1, clip.bottom() + 1});
                canvas.SetPen(Pen{PenStyle::Solid, RGB(7, 0, 0), 3});
                canvas.MoveTo(line[0].X, line[0].Y);
                canvas.LineTo(line[1].X, line[1].Y);
            }
            {
                QPainter painter(&expected);
                if (clipped)
                    painter.setClipRect(clip);
                // The path ends in the centre of the last point's pixel, so a wide line includes
                // its end, unlike a one-pixel line.
                QPainterPath path(QPointF(line[0].X + 0.5, line[0].Y + 0.5));
                path.lineTo(QPointF(line[1].X + 0.5, line[1].Y + 0.5));
                painter.strokePath(path,
                                   QPen(QColor(7, 0, 0), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            }
            EXPECT_EQ(FirstDifference(drawn, expected), "")
                << line[0].X << "," << line[0].Y << " to " << line[1].X << "," << line[1].Y
                << (clipped ? ", clipped" : "");
        }
}

} // namespace
} // namespace markplate
