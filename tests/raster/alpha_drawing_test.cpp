#include "raster/alpha_drawing.h"

#include "platform/qt_canvas.h"
#include "platform/recording_canvas.h"
#include "raster_test_helpers.h"

#include <gtest/gtest.h>

namespace markplate {
namespace {

using testing::ExpectBitmapError;
using testing::ImageFromBytes;

TEST(AlphaDrawingTest, PremultiplyScalesChannelsAndStoresTheOpacity) {
    // Top row: (blue 255, green 128, red 1) at opacity 128 and 0; bottom row at 255 and 1.
    const TLinearBitmap image =
        ImageFromBytes(2, 2, pf24bit, {255, 128, 1, 10, 20, 30, 200, 100, 50, 255, 255, 255});
    const TLinearBitmap alpha = ImageFromBytes(2, 2, pf8bit, {128, 0, 255, 1});
    std::unique_ptr<TFastBitmap> bitmap = PremultiplyAlpha(image, alpha);
    ASSERT_EQ(bitmap->PixelFormat(), pf32bit);
    // Image row 0 is memory row 1 (the top row of a bottom-up bitmap).
    const uint8_t* top = bitmap->MemoryRow(1);
    const uint8_t* bottom = bitmap->MemoryRow(0);
    // round(128 x 255 / 255) = 128, round(128 x 128 / 255) = round(64.25) = 64, round(128 / 255) = 1.
    EXPECT_EQ(std::vector<uint8_t>(top, top + 8), (std::vector<uint8_t>{128, 64, 1, 128, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(bottom, bottom + 8),
              (std::vector<uint8_t>{200, 100, 50, 255, 1, 1, 1, 1}));
}

TEST(AlphaDrawingTest, PremultiplyChecksTheMask) {
    const TLinearBitmap image = ImageFromBytes(2, 1, pf24bit, {1, 2, 3, 4, 5, 6});
    ExpectBitmapError([&] { PremultiplyAlpha(image, ImageFromBytes(1, 1, pf8bit, {0})); },
                      "Invalid bitmap size");
    ExpectBitmapError(
        [&] {
            PremultiplyAlpha(image, ImageFromBytes(2, 1, pf16bit, {0, 0, 0, 0}));
        },
        "Unsupported pixel format");
    EXPECT_TRUE(PremultiplyAlpha(TLinearBitmap(), TLinearBitmap())->Empty());
}

TEST(AlphaDrawingTest, BlendedDrawingGoesThroughTheCanvas) {
    TFastBitmap bitmap(3, 2, pf32bit, clWhite);
    RecordingCanvas recorder;
    DrawBlended(bitmap, recorder, TRect{1, 1, 7, 5}, 128);
    DrawPremultiplied(bitmap, recorder, TRect{0, 0, 3, 2}, 255);
    EXPECT_EQ(recorder.Lines(), (std::vector<std::string>{"AlphaBlend(1,1,7,5,3x2,128,constant)",
                                                          "AlphaBlend(0,0,3,2,3x2,255,perpixel)"}));
    TFastBitmap colour(1, 1, pf24bit, clWhite);
    ExpectBitmapError(
        [&] {
            DrawPremultiplied(colour, recorder, TRect{0, 0, 1, 1}, 255);
        },
        "Unsupported pixel format");
}

TEST(AlphaDrawingTest, PremultipliedPixelsBlendOverTheSurface) {
    // A red image, fully opaque on the left, transparent on the right, drawn at full opacity.
    const TLinearBitmap red = ImageFromBytes(2, 1, pf24bit, {0, 0, 255, 0, 0, 255});
    const TLinearBitmap alpha = ImageFromBytes(2, 1, pf8bit, {255, 0});
    std::unique_ptr<TFastBitmap> bitmap = PremultiplyAlpha(red, alpha);
    QImage target(2, 1, QImage::Format_RGB32);
    target.fill(qRgb(0, 0, 255));
    {
        QtCanvas canvas(target);
        DrawPremultiplied(*bitmap, canvas, TRect{0, 0, 2, 1}, 255);
    }
    EXPECT_EQ(target.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(1, 0), qRgb(0, 0, 255));

    // Constant opacity ignores the fourth byte: the transparent pixel's stored colour (black) covers the
    // blue.
    target.fill(qRgb(0, 0, 255));
    {
        QtCanvas canvas(target);
        DrawBlended(*bitmap, canvas, TRect{0, 0, 2, 1}, 255);
    }
    EXPECT_EQ(target.pixel(1, 0), qRgb(0, 0, 0)); // the premultiplied colour of a transparent pixel
}

} // namespace
} // namespace markplate
