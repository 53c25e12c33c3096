// Reading back what has been drawn in a device rectangle: from an image as it is, from a device that keeps
// no pixels (an SVG recording) by drawing it again, and as a call in a recording.
#include "platform/metafile.h"
#include "platform/qt_canvas.h"
#include "platform/rasterising_canvas.h"
#include "platform/recording_canvas.h"

#include "gui_application.h"
#include "pixel_helpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace markplate {
namespace {

constexpr int kWidth = 60, kHeight = 40;

// A bit of everything an object draws, also through a rotating world transform, a clip and a pattern
// brush whose tiles are laid from the brush origin.
void DrawScene(Canvas& C) {
    C.SetPen(Pen{PenStyle::Solid, clBlue, 1});
    C.SetBrush(Brush::SolidBrush(clRed));
    C.Rectangle(5, 5, 30, 25);
    C.MoveTo(2, 38);
    C.LineTo(58, 20);
    const std::vector<TPoint> triangle{{40, 2}, {58, 18}, {36, 16}};
    C.Polygon(triangle);
    C.SetBrush(Brush::HandleBrush());
    C.SetBrushOrigin({1, 0});
    C.FillRect(TRect{32, 24, 44, 36});
    C.SetClipRect(TRect{0, 0, 50, 33});
    C.SetWorldTransform(XForm::Rotation(0.3, 20, 28));
    C.SetBrush(Brush::SolidBrush(clLime));
    C.Ellipse(-8, -6, 8, 6);
    C.ResetWorldTransform();
    C.ResetClip();
    C.SetPixel(59, 39, clYellow);
}

// The rectangle of Image as read back: Format_ARGB32, transparent outside the image.
QImage Expected(const QImage& Image, const TRect& Rect) {
    QImage result(Rect.Width(), Rect.Height(), QImage::Format_ARGB32);
    result.fill(Qt::transparent);
    for (int y = Rect.Top; y < Rect.Bottom; ++y)
        for (int x = Rect.Left; x < Rect.Right; ++x)
            if (Image.rect().contains(x, y))
                result.setPixel(x - Rect.Left, y - Rect.Top, Image.pixel(x, y) | 0xFF000000u);
    return result;
}

// Inside the surface, a part reaching past its edges, one wholly beside it.
const TRect kAreas[] = {{0, 0, kWidth, kHeight},
                        {20, 10, 45, 30},
                        {-10, -5, 12, 9},
                        {50, 30, 70, 50},
                        {kWidth + 5, 0, kWidth + 9, 4}};

TEST(ReadBack, AnImageGivesItsPixelsAsDrawnSoFar) {
    test::EnsureGuiApplication();
    QImage image = test::WhiteImage(kWidth, kHeight);
    QtCanvas canvas(image);
    canvas.SetBrush(Brush::SolidBrush(clRed));
    canvas.FillRect(TRect{0, 0, 10, 10});
    // Read while the canvas still paints: the first fill is there, the later one not yet.
    const QImage early = canvas.ReadBack(TRect{5, 5, 15, 15});
    canvas.SetBrush(Brush::SolidBrush(clBlue));
    canvas.FillRect(TRect{10, 10, 20, 20});
    ASSERT_EQ(early.size(), QSize(10, 10));
    EXPECT_EQ(early.format(), QImage::Format_ARGB32);
    EXPECT_EQ(early.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(early.pixel(9, 9), qRgb(255, 255, 255));
    DrawScene(canvas);
    for (const TRect& area : kAreas) {
        SCOPED_TRACE(::testing::Message()
                     << area.Left << "," << area.Top << "," << area.Right << "," << area.Bottom);
        EXPECT_EQ(canvas.ReadBack(area), Expected(image, area));
    }
    EXPECT_TRUE(canvas.ReadBack(TRect{5, 5, 5, 9}).isNull());
    EXPECT_TRUE(canvas.ReadBack(TRect{0, 0, 1 << 14, 1 << 14}).isNull()) << "beyond the read-back limit";
}

// An SVG recording keeps no pixels: the area is drawn again at the recording's resolution, as drawing
// onto an image of the whole surface would have made it; nothing drawn is transparent there.
TEST(ReadBack, ARecordingWithoutPixelsDrawsTheAreaAgain) {
    test::EnsureGuiApplication();
    QImage reference(kWidth, kHeight, QImage::Format_ARGB32);
    reference.fill(Qt::transparent);
    {
        QtCanvas canvas(reference);
        DrawScene(canvas);
    }
    MetafileRecorder recorder(kWidth, kHeight);
    DrawScene(recorder.GetCanvas());
    for (const TRect& area : kAreas) {
        SCOPED_TRACE(::testing::Message()
                     << area.Left << "," << area.Top << "," << area.Right << "," << area.Bottom);
        const QImage read = recorder.GetCanvas().ReadBack(area);
        ASSERT_EQ(read.size(), QSize(area.Width(), area.Height()));
        int different = 0;
        for (int y = 0; y < read.height(); ++y)
            for (int x = 0; x < read.width(); ++x) {
                const QPoint at(area.Left + x, area.Top + y);
                const QRgb expected = reference.rect().contains(at) ? reference.pixel(at) : 0;
                different += read.pixel(x, y) != expected;
            }
        EXPECT_EQ(different, 0);
    }
    // The recording itself is unchanged by reading.
    EXPECT_TRUE(recorder.Finish().IsValid());
}

TEST(ReadBack, ARecordingCanvasRecordsTheRequest) {
    RecordingCanvas canvas;
    canvas.FillRect(TRect{0, 0, 4, 4});
    const QImage read = canvas.ReadBack(TRect{1, 2, 11, 7});
    EXPECT_EQ(read.size(), QSize(10, 5));
    EXPECT_EQ(canvas.Lines(), (std::vector<std::string>{"FillRect(0,0,4,4)", "ReadBack(1,2,11,7)"}));
}

} // namespace
} // namespace markplate
