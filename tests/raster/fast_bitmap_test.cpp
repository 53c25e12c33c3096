/*
 * These tests pin down the memory layout of a bitmap that wraps a QImage and is read both as raw
 * bytes and through a canvas. Rows are numbered two ways over the same pixels: ScanLine counts
 * from the top of the image, MemoryRow from the bottom. Most tests change the surface one way, by
 * painting, resizing, assigning or converting, and check it another way, so a slip in row order,
 * channel order or padding shows up as a wrong byte.
 */
#include "raster/fast_bitmap.h"

#include "platform/qt_canvas.h"
#include "raster/linear_bitmap.h"
#include "raster_test_helpers.h"

#include <gtest/gtest.h>

namespace markplate {
namespace {

using testing::ExpectBitmapError;

TEST(FastBitmapTest, RowsArePaddedToWholeWords) {
    struct Case {
        int32_t Width, Format, BytesPerLine;
    };
    // A line takes width x bytes per pixel, rounded up to a multiple of 4: five 24-bit pixels need
    // 15 bytes and get 16, while five 8-bit pixels need 5 and get 8.
    const Case cases[] = {{1, pf8bit, 4},   {5, pf8bit, 8},   {8, pf8bit, 8},  {1, pf24bit, 4},
                          {3, pf24bit, 12}, {5, pf24bit, 16}, {1, pf32bit, 4}, {7, pf32bit, 28}};
    for (const Case& c : cases) {
        TFastBitmap bitmap(c.Width, 3, c.Format, clWhite);
        EXPECT_EQ(bitmap.Width(), c.Width);
        EXPECT_EQ(bitmap.Height(), 3);
        EXPECT_EQ(bitmap.PixelFormat(), c.Format);
        EXPECT_EQ(bitmap.BytesPerLine(), c.BytesPerLine) << c.Width << " " << c.Format;
    }
}

TEST(FastBitmapTest, MemoryRowsCountFromTheBottomImageRow) {
    TFastBitmap bitmap(2, 3, pf32bit, RGB(10, 20, 30));
    EXPECT_EQ(bitmap.MemoryRow(0), bitmap.ScanLine(2));
    EXPECT_EQ(bitmap.MemoryRow(2), bitmap.ScanLine(0));
    EXPECT_EQ(bitmap.Bits(), bitmap.MemoryRow(0));
    // Created pixels hold the colour as blue, green, red.
    const uint8_t* pixel = bitmap.MemoryRow(1);
    EXPECT_EQ(pixel[0], 30);
    EXPECT_EQ(pixel[1], 20);
    EXPECT_EQ(pixel[2], 10);
    // What a canvas paints in the top row is memory row Height - 1.
    {
        QtCanvas canvas(bitmap.Image());
        canvas.SetPixel(1, 0, RGB(0, 0, 255));
    }
    // Byte 4 is the blue of the second pixel, at four bytes a pixel. It changes in the top row,
    // while the bottom row keeps the blue 30 it was created with.
    EXPECT_EQ(bitmap.MemoryRow(2)[4], 255);
    EXPECT_EQ(bitmap.MemoryRow(0)[4], 30);
}

TEST(FastBitmapTest, QtCanvasPaintsOnTheSurface) {
    TFastBitmap bitmap(6, 4, pf32bit, clWhite);
    {
        // The inner block destroys the canvas before the surface is read, so the checks see
        // finished painting.
        QtCanvas canvas(bitmap.Image());
        canvas.SetPen(Pen{PenStyle::Clear, clBlack, 1});
        canvas.SetBrushColor(RGB(255, 0, 0));
        canvas.FillRect(TRect{1, 1, 3, 3});
    }
    EXPECT_EQ(bitmap.Image().pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(bitmap.Image().pixel(2, 2), qRgb(255, 0, 0));
    EXPECT_EQ(bitmap.Image().pixel(3, 3), qRgb(255, 255, 255));
    // Image row 2 of 4 is memory row 1, and byte 2 of pixel 2 is its red. The rectangle's right
    // and bottom edges are exclusive, so pixel (3, 3) stays white.
    EXPECT_EQ(bitmap.MemoryRow(4 - 1 - 2)[2 * 4 + 2], 255);
}

TEST(FastBitmapTest, SetSizeKeepsTheTopLeftAndFillsWithTheBrush) {
    TFastBitmap bitmap(2, 2, pf24bit, RGB(1, 2, 3));
    bitmap.ScanLine(0)[0] = 99;
    bitmap.SetBrushColour(RGB(7, 8, 9));
    // Size and format change in one call: the bottom row is dropped, the two old top pixels are
    // converted with their values kept, and the new third column takes the brush colour.
    bitmap.SetSize(3, 1, pf32bit);
    EXPECT_EQ(bitmap.PixelFormat(), pf32bit);
    EXPECT_EQ(bitmap.Width(), 3);
    EXPECT_EQ(bitmap.Height(), 1);
    EXPECT_EQ(bitmap.BytesPerLine(), 12);
    EXPECT_EQ(bitmap.ScanLine(0)[0], 99);
    EXPECT_EQ(bitmap.Image().pixel(1, 0), qRgb(1, 2, 3));
    EXPECT_EQ(bitmap.Image().pixel(2, 0), qRgb(7, 8, 9));
    bitmap.SetSize(3, 2); // keeps the format
    EXPECT_EQ(bitmap.PixelFormat(), pf32bit);
    EXPECT_EQ(bitmap.Image().pixel(0, 1), qRgb(7, 8, 9));
}

// The fourth byte is cleared too, hence 12 bytes for a row of three pixels.
TEST(FastBitmapTest, ZeroFillClearsFourBytesPerPixel) {
    TFastBitmap bitmap(3, 2, pf32bit, clWhite);
    bitmap.ZeroFill();
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 12; ++i)
            ASSERT_EQ(bitmap.ScanLine(y)[i], 0);
}

TEST(FastBitmapTest, OtherFormatsAreRefused) {
    ExpectBitmapError([] { TFastBitmap(2, 2, pf16bit, clWhite); }, "Unsupported pixel format");
    TFastBitmap bitmap;
    // The format check also guards images handed in from outside, not just sizes and formats given
    // as numbers.
    ExpectBitmapError([&] { bitmap.SetImage(QImage(2, 2, QImage::Format_RGB16)); },
                      "Unsupported pixel format");
    ExpectBitmapError([&] { bitmap.SetSize(2, 2, pf1bit); }, "Unsupported pixel format");
    ExpectBitmapError([] { TFastBitmap(-1, 2, pf32bit, clWhite); }, "Invalid bitmap size");
}

TEST(FastBitmapTest, AssignCopiesRowsOrSharesTheImage) {
    TFastBitmap source(3, 2, pf32bit, RGB(5, 6, 7));
    TFastBitmap same(3, 2, pf32bit, clBlack);
    const uchar* bits = same.Image().constBits();
    same.Assign(source);
    EXPECT_EQ(same.Image().constBits(), bits); // rows copied into the existing surface
    EXPECT_EQ(same.Image().pixel(2, 1), qRgb(5, 6, 7));

    // Size and format differ here, so the target takes on those of the source.
    TFastBitmap other(1, 1, pf24bit, clBlack);
    other.Assign(source);
    EXPECT_EQ(other.Width(), 3);
    EXPECT_EQ(other.PixelFormat(), pf32bit);
    other.ScanLine(0)[0] = 1; // writing does not change the source
    EXPECT_EQ(source.ScanLine(0)[0], 7);
}

TEST(FastBitmapTest, LinearImagesArriveWithTheirPaletteAndConvertTo32Bits) {
    // Palette entries are three bytes in blue, green, red order, so entry 1 starts at byte 3.
    TLinearBitmap indexed = testing::ImageFromBytes(2, 1, pf8bit, {0, 1});
    indexed.Palette()[3] = 200; // entry 1: blue 200
    indexed.Palette()[4] = 0;
    indexed.Palette()[5] = 0;
    TFastBitmap bitmap;
    indexed.AssignTo(bitmap);
    EXPECT_EQ(bitmap.PixelFormat(), pf8bit);
    bitmap.SetPixelFormat(pf32bit);
    EXPECT_EQ(bitmap.PixelFormat(), pf32bit);
    EXPECT_EQ(bitmap.Image().pixel(1, 0), qRgb(0, 0, 200));
    bitmap.SetPixelFormat(pf24bit);
    TLinearBitmap back;
    back.Assign(bitmap);
    EXPECT_EQ(back.PixelFormat(), pf24bit);
    // Two 24-bit pixels come back as six bytes, without the padding that fills a bitmap line to 8.
    EXPECT_EQ(testing::BytesOf(back), (std::vector<uint8_t>{0, 0, 0, 200, 0, 0}));
}

} // namespace
} // namespace markplate
