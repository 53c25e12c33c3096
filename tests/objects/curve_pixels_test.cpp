// Curves drawn on images (where the canvas stores one-pixel lines straight into the pixels) against the
// same curves drawn on pixmaps (where every line goes through the painter): canvas and hit map must match
// pixel for pixel.
#include "line_test_support.h"

#include "objects/curve_line_object.h"
#include "platform/gui_application.h"
#include "platform/qt_canvas.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

namespace markplate {
namespace {

using testing::Px;
using testing::ScreenView;

struct Drawn {
    QImage Main;
    QImage Hit;
};

// The curve drawn in edit mode with a hit map, onto images or (Reference) onto pixmaps.
Drawn DrawCurve(TCurveLineObject& Curve, const TDrawView& View, bool Reference) {
    // All surfaces start out opaque white in either mode, so a difference can only come from the
    // strokes.
    QImage main(80, 60, QImage::Format_RGB32), hit(80, 60, QImage::Format_RGB32);
    main.fill(Qt::white);
    hit.fill(Qt::white);
    if (!Reference) {
        QtCanvas canvas(main);
        QtCanvas hitCanvas(hit);
        TDrawView view = View;
        // The view is copied because each mode brings its own hit canvas, which lives only as long
        // as this block.
        view.HitCanvas = &hitCanvas;
        Curve.Draw(canvas, view, 7);
        return {main, hit};
    }
    QPixmap mainPixmap = QPixmap::fromImage(main), hitPixmap = QPixmap::fromImage(hit);
    {
        // The painters must be finished before the pixmaps are read back, so they live in a block
        // of their own; the canvases are declared after them and are destroyed first.
        QPainter mainPainter(&mainPixmap), hitPainter(&hitPixmap);
        QtCanvas canvas(mainPainter);
        QtCanvas hitCanvas(hitPainter);
        TDrawView view = View;
        view.HitCanvas = &hitCanvas;
        Curve.Draw(canvas, view, 7);
    }
    // A pixmap may come back in another format, and images of different formats do not compare
    // equal, so both are brought to the format of the directly drawn ones.
    return {mainPixmap.toImage().convertToFormat(QImage::Format_RGB32),
            hitPixmap.toImage().convertToFormat(QImage::Format_RGB32)};
}

TEST(CurvePixels, ImageAndPixmapDrawingsAgree) {
    // QPixmap needs a GUI application object, which plain images do not.
    test::EnsureGuiApplication();
    const std::vector<TPoint> wavy{
        {2 * Px, 50 * Px}, {20 * Px, 3 * Px}, {45 * Px, 55 * Px}, {70 * Px, 8 * Px}};
    const std::vector<TPoint> offSurface{{-40 * Px, 30 * Px},
                                         {30 * Px, -20 * Px},
                                         {60 * Px, 90 * Px},
                                         {120 * Px, 20 * Px},
                                         {40 * Px, 30 * Px}};
    // Repeating the first point as the last is what closes a curve.
    const std::vector<TPoint> closed{
        {10 * Px, 10 * Px}, {70 * Px, 12 * Px}, {50 * Px, 50 * Px}, {12 * Px, 45 * Px}, {10 * Px, 10 * Px}};
    const struct Case {
        const char* what;
        std::vector<TPoint> points;
        uint8_t type;
        int32_t width; // units
        double zoom;
    } cases[] = {
        {"Catmull-Rom, thin", wavy, ctCatmullRom, 666, 1},
        {"Catmull-Rom, wide", wavy, ctCatmullRom, 4 * Px, 1},
        {"Catmull-Rom, zoomed out to a few pixels", wavy, ctCatmullRom, 666, 0.1},
        {"Catmull-Rom, partly off the surface", offSurface, ctCatmullRom, 666, 1},
        {"Catmull-Rom, closed", closed, ctCatmullRom, 0, 1},
        {"legacy", wavy, ctLegacy, 666, 1},
        {"Bezier", wavy, ctBezier, 666, 1},
        {"line segments, off the surface", offSurface, ctLineSegments, 666, 1},
    };
    for (const Case& c : cases) {
        auto curve = TBaseObject::CreateNew<TCurveLineObject>();
        curve->FPoints = c.points;
        curve->FCurveType = c.type;
        curve->FLineWidth = c.width;
        curve->FLineColor = RGB(200, 30, 60);
        // The points were written straight into the field, so the bounds have to be brought up to
        // date by hand before drawing.
        curve->UpdateBounds();
        TDrawView view = ScreenView(dmEdit);
        // The zoom scales the points while the offset stays in pixels: at 0.1 the curve shrinks
        // towards the corner and is then moved 3 px to the right.
        view.ScaleX *= c.zoom;
        view.ScaleY *= c.zoom;
        view.OffsetX = 3;
        const Drawn drawn = DrawCurve(*curve, view, false);
        const Drawn reference = DrawCurve(*curve, view, true);
        EXPECT_EQ(drawn.Main, reference.Main) << c.what;
        EXPECT_EQ(drawn.Hit, reference.Hit) << c.what;
        QImage blank(80, 60, QImage::Format_RGB32);
        blank.fill(Qt::white);
        // Two empty pictures would agree as well, so the main drawing must also differ from a
        // blank one.
        EXPECT_NE(drawn.Main, blank) << c.what << ": the curve shows";
    }
}

} // namespace
} // namespace markplate
