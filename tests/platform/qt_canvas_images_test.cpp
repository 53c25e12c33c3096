/*
 * Checks how images and pattern brushes arrive on a canvas that paints on a QImage: plain and
 * smooth stretching, mirroring, blending, and a pattern under a transform. Each test paints on a
 * white image in an inner block, so the canvas is gone before a pixel is read. Copied pixels have
 * to match exactly; where rounding may differ, a small tolerance is allowed.
 */
#include "platform/qt_canvas.h"

#include "pixel_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace markplate {
namespace {

using test::ColorAt;
using test::WhiteImage;

// 2 x 2: red, lime / blue, black; the fourth byte says fully transparent, which a copy ignores.
QImage Quad(QImage::Format format = QImage::Format_ARGB32) {
    QImage image(2, 2, format);
    image.setPixel(0, 0, 0x00FF0000u);
    image.setPixel(1, 0, 0x0000FF00u);
    image.setPixel(0, 1, 0x000000FFu);
    image.setPixel(1, 1, 0x00000000u);
    return image;
}

TEST(QtCanvasImages, PlainStretchDuplicatesPixelsAndIgnoresTheFourthByte) {
    QImage image = WhiteImage(6, 6);
    {
        QtCanvas canvas(image);
        canvas.StretchDraw({1, 1, 5, 5}, Quad(), false);
    }
    // Each source pixel covers a block of 2 x 2: red takes columns and rows 1 to 2, black 3 to 4.
    // The right and bottom edges are exclusive, so (5, 5) stays white like (0, 0).
    struct Case {
        int x, y;
        TColor color;
    } cases[] = {{1, 1, clRed},  {2, 2, clRed},   {3, 1, clLime},  {4, 2, clLime},  {1, 3, clBlue},
                 {2, 4, clBlue}, {3, 3, clBlack}, {4, 4, clBlack}, {0, 0, clWhite}, {5, 5, clWhite}};
    for (const Case& c : cases)
        EXPECT_EQ(ColorAt(image, c.x, c.y), c.color) << c.x << "," << c.y;
}

TEST(QtCanvasImages, ReversedRectangleMirrorsTheImage) {
    QImage image = WhiteImage(2, 2);
    {
        QtCanvas canvas(image);
        // Both axes are reversed, which amounts to half a turn: red moves from the top left to the
        // bottom right.
        canvas.StretchDraw({2, 2, 0, 0}, Quad(QImage::Format_RGB32), false);
    }
    EXPECT_EQ(ColorAt(image, 0, 0), clBlack);
    EXPECT_EQ(ColorAt(image, 1, 0), clBlue);
    EXPECT_EQ(ColorAt(image, 0, 1), clLime);
    EXPECT_EQ(ColorAt(image, 1, 1), clRed);
}

TEST(QtCanvasImages, SmoothStretchAveragesWhenShrinking) {
    // Black and white columns shrunk to a quarter of the width: grey, not one of the two.
    QImage stripes(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            stripes.setPixel(x, y, x % 2 ? 0xFFFFFFFFu : 0xFF000000u);
    QImage smooth = WhiteImage(2, 2), plain = WhiteImage(2, 2);
    {
        QtCanvas a(smooth), b(plain);
        a.StretchDraw({0, 0, 2, 2}, stripes, true);
        b.StretchDraw({0, 0, 2, 2}, stripes, false);
    }
    // Four source columns, two black and two white, fall on each target column, so the average is
    // about 127.5.
    EXPECT_NEAR(GetRValue(ColorAt(smooth, 0, 0)), 128, 8);
    TColor nearest = ColorAt(plain, 0, 0);
    // Without smoothing the pixel has to be one taken from the source; which of the two columns is
    // picked does not matter.
    EXPECT_TRUE(nearest == clBlack || nearest == clWhite);
}

TEST(QtCanvasImages, AlphaBlendWithConstantOpacity) {
    QImage black(1, 1, QImage::Format_RGB32);
    black.fill(0xFF000000u);
    QImage image = WhiteImage(4, 1);
    {
        QtCanvas canvas(image);
        canvas.AlphaBlend({0, 0, 1, 1}, black, 255, false);
        canvas.AlphaBlend({1, 0, 2, 1}, black, 128, false);
        canvas.AlphaBlend({2, 0, 3, 1}, black, 0, false);
    }
    EXPECT_EQ(ColorAt(image, 0, 0), clBlack);
    // Black at opacity 128 leaves 127/255 of the white, that is 127.
    EXPECT_NEAR(GetGValue(ColorAt(image, 1, 0)), 127, 2);
    EXPECT_EQ(ColorAt(image, 2, 0), clWhite);
}

TEST(QtCanvasImages, AlphaBlendWithPremultipliedPixels) {
    // Opaque red, half-covering black (premultiplied: 0x80000000), fully transparent.
    QImage source(3, 1, QImage::Format_ARGB32_Premultiplied);
    source.setPixel(0, 0, 0xFFFF0000u);
    source.setPixel(1, 0, 0x80000000u);
    source.setPixel(2, 0, 0x00000000u);
    QImage image = WhiteImage(3, 2);
    {
        QtCanvas canvas(image);
        canvas.AlphaBlend({0, 0, 3, 1}, source, 255, true);
        // The second row applies a constant opacity of 128 on top of the alpha each pixel already
        // has.
        canvas.AlphaBlend({0, 1, 3, 2}, source, 128, true);
    }
    EXPECT_EQ(ColorAt(image, 0, 0), clRed);
    EXPECT_NEAR(GetRValue(ColorAt(image, 1, 0)), 127, 2);
    EXPECT_EQ(ColorAt(image, 2, 0), clWhite);
    // Half-opaque red over white keeps the red channel at 255, since both colours have it full,
    // while green falls to about 127.
    TColor halfRed = ColorAt(image, 0, 1);
    EXPECT_EQ(GetRValue(halfRed), 255);
    EXPECT_NEAR(GetGValue(halfRed), 127, 2);
    // The two opacities multiply: 128/255 * 128/255 is about 0.25, so a quarter of the white is
    // lost and about 191 remains.
    EXPECT_NEAR(GetRValue(ColorAt(image, 1, 1)), 191, 3);
}

TEST(QtCanvasImages, PatternStaysOnDevicePixelsUnderATransform) {
    // Half a turn about (5, 5) moves the rectangle onto itself; the tiles must not move with it.
    QImage image = WhiteImage(10, 10);
    {
        QtCanvas canvas(image);
        canvas.SetWorldTransform(XForm::Rotation(3.14159265358979323846, 5, 5));
        canvas.SetBrush(Brush::HandleBrush());
        // To cover the whole image, the corner (-5, -5) has to land on (10, 10) and (5, 5) on (0,
        // 0).
        canvas.FillRect({-5, -5, 5, 5});
    }
    // The brush paints a checkerboard of single pixels, black where x + y is even: (0, 0) is black
    // and (1, 0) white. ASSERT stops at the first wrong pixel instead of reporting up to 100.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(ColorAt(image, x, y), (x + y) % 2 == 0 ? clBlack : clWhite) << x << "," << y;
}

} // namespace
} // namespace markplate
