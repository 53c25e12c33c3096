/*
 * Checks the pixel image class byte by byte: how it sizes its block, converts between 8, 16, 24
 * and 32 bits per pixel, copies, pastes, fills and draws. Most tests build a tiny image from
 * literal bytes, run one operation and compare the raw rows, and the palette where there is one,
 * with values worked out by hand. Colours are stored blue, green, red in pixels and palette
 * entries, while RGB() takes red first, so expected bytes and expected colours read in opposite
 * orders. Failures are checked for their message and for what the image holds afterwards: a failed
 * New leaves it empty, a refused conversion leaves it as it was. The tests share no state, but
 * steps inside one test often build on the image left by the step before.
 */
#include "raster/linear_bitmap.h"

#include "platform/metafile.h"
#include "platform/qt_canvas.h"
#include "platform/recording_canvas.h"
#include "raster/fast_bitmap.h"
#include "raster_test_helpers.h"

#include <gtest/gtest.h>

#include <QImage>

namespace markplate {
namespace {

using testing::BytesOf;
using testing::ExpectBitmapError;
using testing::ExpectEmpty;
using testing::ImageFromBytes;
using testing::PaletteOf;

// A BytesPerLine of 0 asks for rows of exactly width x pixel size, without rounding up to four
// bytes: 5 pixels of 24 bits give 15, not 16. A larger value such as 16 is taken as it is, and
// Size() then counts the padding too. The extra byte lies beyond Size(), so code that walks the
// image by Size() does not see it.
TEST(LinearBitmapTest, NewAllocatesRowsAndOneByteMore) {
    struct Case {
        int32_t Width, Height, Format, BytesPerLine;
        int32_t PixelSize, ExpectedBytesPerLine;
    };
    const Case cases[] = {
        {5, 3, pf8bit, 0, 1, 5},   {5, 3, pf16bit, 0, 2, 10},  {5, 3, pf24bit, 0, 3, 15},
        {5, 3, pf32bit, 0, 4, 20}, {5, 3, pf24bit, 16, 3, 16}, {1, 1, pf24bit, 0, 3, 3},
    };
    for (const Case& c : cases) {
        TLinearBitmap image;
        image.New(c.Width, c.Height, c.Format, c.BytesPerLine);
        EXPECT_TRUE(image.Present());
        EXPECT_EQ(image.PixelSize(), c.PixelSize);
        EXPECT_EQ(image.BytesPerLine(), c.ExpectedBytesPerLine);
        EXPECT_EQ(image.Size(), c.ExpectedBytesPerLine * c.Height);
        // The palette exists for 8-bit images and is null for the other formats in the table, so
        // callers can test the pointer instead of the format.
        EXPECT_EQ(image.Palette() != nullptr, c.Format == pf8bit);
        EXPECT_EQ(image.ScanLine(2), image.Map() + 2 * c.ExpectedBytesPerLine);
        EXPECT_EQ(image.PixelAddress(1, 2), image.Map() + 2 * c.ExpectedBytesPerLine + c.PixelSize);
        // A 32-bit read at the last pixel stays inside the block (the sanitizer checks the extra byte).
        image.Map()[image.Size()] = 0xAB;
        EXPECT_EQ(image.Map()[image.Size()], 0xAB);
    }
}

// Each case starts from a valid 3 x 3 image, so finding it empty afterwards shows that the failing
// New dropped the old contents and did not merely leave a fresh object alone.
TEST(LinearBitmapTest, NewRejectsBadSizesAndFormatsAndLeavesTheImageEmpty) {
    struct Case {
        int32_t Width, Height, Format, BytesPerLine;
        const char* Error;
    };
    // The format is judged before the size: 0 x 0 with format 2 reports the format. The large
    // cases need arithmetic wider than 32 bits: 65536 x 65536 is 2^32, which would wrap to 0, and
    // 2147483646 x 2 would wrap to -4. INT32_MAX x INT32_MAX x 4 exceeds even a signed 64-bit
    // number. A row length of 14 fails because five 24-bit pixels need 15 bytes.
    const Case cases[] = {
        {0, 5, pf24bit, 0, "Invalid bitmap size"},
        {5, 0, pf24bit, 0, "Invalid bitmap size"},
        {-1, 5, pf8bit, 0, "Invalid bitmap size"},
        {5, -7, pf32bit, 0, "Invalid bitmap size"},
        {5, 5, 4, 0, "Unsupported pixel format"},
        {5, 5, pfCustom, 0, "Unsupported pixel format"},
        {5, 5, pf1bit, 0, "Unsupported pixel format"},
        {5, 5, -6, 0, "Unsupported pixel format"},
        {5, 5, 300, 0, "Unsupported pixel format"},
        {0, 0, 2, 0, "Unsupported pixel format"},
        {65536, 65536, pf24bit, 0, "Out of memory"},
        {46341, 46341, pf8bit, 0, "Out of memory"}, // 2147488281 bytes
        {INT32_MAX, INT32_MAX, pf32bit, 0, "Out of memory"},
        {2147483646, 1, pf16bit, 0, "Out of memory"},
        {5, 5, pf24bit, 14, "Invalid bitmap size"},
        {5, 5, pf24bit, -20, "Invalid bitmap size"},
        {16, 200000000, pf8bit, 16, "Out of memory"}, // padded rows beyond the limit
    };
    for (const Case& c : cases) {
        TLinearBitmap image(3, 3, pf8bit);
        ExpectBitmapError([&] { image.New(c.Width, c.Height, c.Format, c.BytesPerLine); }, c.Error);
        ExpectEmpty(image);
    }
    // The largest block an image may have is accepted by the size rule (not allocated here).
    TLinearBitmap image;
    ExpectBitmapError([&] { image.New(2147483647, 1, pf8bit, 0); }, "Out of memory");
}

// Asking again for the same width, height and format is a no-op: same address, same bytes, and the
// old row length of 16 even though 0 was passed. Callers can therefore rely neither on a cleared
// image nor on unpadded rows after New.
TEST(LinearBitmapTest, NewWithTheSameSizeAndFormatKeepsTheBlock) {
    TLinearBitmap image;
    image.New(4, 3, pf24bit, 16);
    uint8_t* map = image.Map();
    image.ScanLine(1)[2] = 77;
    image.New(4, 3, pf24bit, 0);
    EXPECT_EQ(image.Map(), map);
    EXPECT_EQ(image.BytesPerLine(), 16);
    EXPECT_EQ(image.ScanLine(1)[2], 77);
    // Here 16 is the natural row length, 4 pixels x 4 bytes, and not the earlier padding carried
    // over; the pixel format shows that the image really changed.
    image.New(4, 3, pf32bit, 0);
    EXPECT_EQ(image.BytesPerLine(), 16);
    EXPECT_EQ(image.PixelFormat(), pf32bit);
    // The palette follows the format in both directions: it appears with 8 bits and is gone again
    // after the change to 24 bits.
    image.New(4, 3, pf8bit, 0);
    EXPECT_NE(image.Palette(), nullptr);
    image.New(2, 2, pf24bit, 0);
    EXPECT_EQ(image.Palette(), nullptr);
    image.Dispose();
    ExpectEmpty(image);
}

TEST(LinearBitmapTest, SetPixelFormatConvertsIntoAnUnpaddedBlock) {
    // 8 bits through the palette.
    TLinearBitmap indexed = ImageFromBytes(2, 1, pf8bit, {0, 2});
    // Palette entries take three bytes each, so entry 2 starts at byte 6.
    indexed.Palette()[6] = 10; // entry 2 = blue 10, green 20, red 30
    indexed.Palette()[7] = 20;
    indexed.Palette()[8] = 30;
    indexed.SetPixelFormat(pf24bit);
    // Index 0 comes out black and index 2 as the entry just set. The result has no palette any
    // more, so the original indices cannot be recovered from it.
    EXPECT_EQ(BytesOf(indexed), (std::vector<uint8_t>{0, 0, 0, 10, 20, 30}));
    EXPECT_EQ(indexed.Palette(), nullptr);

    // 16-bit grey by its significant (second) byte.
    TLinearBitmap grey = ImageFromBytes(2, 1, pf16bit, {0xFF, 0x12, 0x00, 0xFE});
    grey.SetPixelFormat(pf24bit);
    EXPECT_EQ(BytesOf(grey), (std::vector<uint8_t>{0x12, 0x12, 0x12, 0xFE, 0xFE, 0xFE}));

    // 32 bits keep the first three bytes; to 32 bits the fourth byte is 0.
    TLinearBitmap wide = ImageFromBytes(2, 1, pf32bit, {1, 2, 3, 4, 5, 6, 7, 8});
    // The fourth bytes 4 and 8 are lost on the way down to 24 bits, so going back up yields 0 for
    // both; a round trip through 24 bits does not preserve them.
    wide.SetPixelFormat(pf24bit);
    EXPECT_EQ(BytesOf(wide), (std::vector<uint8_t>{1, 2, 3, 5, 6, 7}));
    wide.SetPixelFormat(pf32bit);
    EXPECT_EQ(BytesOf(wide), (std::vector<uint8_t>{1, 2, 3, 0, 5, 6, 7, 0}));

    // The palette was not touched here, and index 200 becomes 200, 200, 200: an image made by the
    // helper starts with a grey ramp.
    TLinearBitmap indexedTo32 = ImageFromBytes(1, 1, pf8bit, {200});
    indexedTo32.SetPixelFormat(pf32bit);
    EXPECT_EQ(BytesOf(indexedTo32), (std::vector<uint8_t>{200, 200, 200, 0}));

    // Padding goes away.
    TLinearBitmap padded;
    // Two 32-bit pixels need 8 bytes, so each row carries 4 bytes of padding. Converted rows are 2
    // x 3 = 6 bytes and the whole block 12, which shows that the old row length is not carried
    // over.
    padded.New(2, 2, pf32bit, 12);
    padded.Clear(9);
    padded.SetPixelFormat(pf24bit);
    EXPECT_EQ(padded.BytesPerLine(), 6);
    EXPECT_EQ(padded.Size(), 12);
}

TEST(LinearBitmapTest, ConversionTo8BitsUsesTheColourCube) {
    // Blue, green, red in, expected index out: (red and $E0) + (green div 32) x 4 + (blue shr 6).
    TLinearBitmap colour =
        ImageFromBytes(5, 1, pf24bit, {0, 0, 0, 255, 255, 255, 0, 0, 255, 64, 100, 37, 192, 31, 224});
    colour.SetPixelFormat(pf8bit);
    EXPECT_EQ(BytesOf(colour), (std::vector<uint8_t>{0, 255, 224, 1 + 12 + 32, 3 + 0 + 224}));
    const uint8_t* palette = colour.Palette();
    // Entry i: red = round(((i shr 5) and 7) x 255 / 7), green likewise from bits 2..4, blue = (i and 3)
    // x 85.
    struct Entry {
        int Index;
        uint8_t Blue, Green, Red;
    };
    // Entry 10110011 binary splits into red 5, green 4, blue 3: 5 x 255 / 7 = 182.1 gives 182, 4 x
    // 255 / 7 = 145.7 gives 146, and 3 x 85 = 255. The other entries cover both ends and values
    // that round up, such as 72.9 to 73, so truncation would fail.
    for (Entry e :
         {Entry{0, 0, 0, 0}, Entry{255, 255, 255, 255}, Entry{0b00100101, 85, 36, 36},
          Entry{0b01001010, 170, 73, 73}, Entry{0b10110011, 255, 146, 182}, Entry{0b11011100, 0, 255, 219}}) {
        EXPECT_EQ(palette[3 * e.Index], e.Blue) << e.Index;
        EXPECT_EQ(palette[3 * e.Index + 1], e.Green) << e.Index;
        EXPECT_EQ(palette[3 * e.Index + 2], e.Red) << e.Index;
    }

    // Grey does not go through the cube: the second byte of each pixel becomes the index and the
    // palette is a plain ramp, which keeps all 256 levels where the cube would merge them.
    TLinearBitmap grey = ImageFromBytes(2, 1, pf16bit, {0x34, 0x80, 0xFF, 0x07});
    grey.SetPixelFormat(pf8bit);
    EXPECT_EQ(BytesOf(grey), (std::vector<uint8_t>{0x80, 0x07}));
    EXPECT_TRUE(IsGreyRamp(grey.Palette()));
}

// 16 bits is a format New accepts but not one to convert to. Unlike a failing New, a refused
// conversion keeps the pixels. Converting to the format the image already has keeps the block, so
// pointers into it stay valid, and an empty image stays empty without an error.
TEST(LinearBitmapTest, SetPixelFormatRejectsOtherTargetsAndIgnoresEmptyImages) {
    TLinearBitmap image = ImageFromBytes(1, 1, pf24bit, {1, 2, 3});
    for (int32_t format : {int32_t{pf16bit}, int32_t{pfCustom}, int32_t{pf1bit}, 99})
        ExpectBitmapError([&] { image.SetPixelFormat(format); }, "Unsupported pixel format");
    EXPECT_EQ(BytesOf(image), (std::vector<uint8_t>{1, 2, 3}));
    uint8_t* map = image.Map();
    image.SetPixelFormat(pf24bit);
    EXPECT_EQ(image.Map(), map);
    TLinearBitmap empty;
    empty.SetPixelFormat(pf32bit);
    ExpectEmpty(empty);
}

// Assign makes a deep copy, palette included, into a block of its own. Assigning an empty image
// empties the target rather than failing.
TEST(LinearBitmapTest, AssignCopiesImagesAndEmptiness) {
    TLinearBitmap source = testing::RandomImage(7, 5, pf8bit, 1);
    TLinearBitmap copy;
    copy.Assign(source);
    EXPECT_EQ(copy.Width(), 7);
    EXPECT_EQ(copy.PixelFormat(), pf8bit);
    EXPECT_EQ(BytesOf(copy), BytesOf(source));
    EXPECT_EQ(PaletteOf(copy), PaletteOf(source));
    EXPECT_NE(copy.Map(), source.Map());

    TLinearBitmap empty;
    copy.Assign(empty);
    ExpectEmpty(copy);

    TLinearBitmap viaCopyConstructor(source);
    EXPECT_EQ(BytesOf(viaCopyConstructor), BytesOf(source));
    // Assigning an image to itself must leave it intact; code that released the target's block
    // before reading the source would lose the pixels here.
    source.Assign(source);
    EXPECT_EQ(BytesOf(source), BytesOf(viaCopyConstructor));
}

// Overrides nothing but the class name, so assigning to it runs the inherited behaviour, and the
// name can be recognised in the error text.
class NotAnImage : public TAssignObject {
public:
    std::string ClassName() const override { return "TNotAnImage"; }
};

// The message names the source first and the target second, whichever side refuses. The image
// keeps its pixels after both failures.
TEST(LinearBitmapTest, AssignOfAnUnknownClassFailsWithBothClassNames) {
    TLinearBitmap image = ImageFromBytes(1, 1, pf24bit, {1, 2, 3});
    NotAnImage other;
    try {
        image.Assign(other);
        FAIL();
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "Cannot assign TNotAnImage to TLinearBitmap");
    }
    try {
        other.Assign(image);
        FAIL();
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "Cannot assign TLinearBitmap to TNotAnImage");
    }
    EXPECT_EQ(BytesOf(image), (std::vector<uint8_t>{1, 2, 3}));
}

// The width of 5 matters: QImage aligns its rows to four bytes, so an 8-bit row takes 8 bytes
// there and 5 here, and a 24-bit row 16 and 15. Copying the block in one piece would shift every
// row after the first; the copy has to go row by row.
TEST(LinearBitmapTest, PlatformBitmapRoundTrips) {
    for (int32_t format : {int32_t{pf8bit}, int32_t{pf24bit}, int32_t{pf32bit}}) {
        TLinearBitmap source = testing::RandomImage(5, 3, format, 7);
        QImage image;
        source.AssignTo(image);
        EXPECT_EQ(image.width(), 5);
        EXPECT_EQ(image.height(), 3);
        TLinearBitmap back(image);
        EXPECT_EQ(back.PixelFormat(), format);
        EXPECT_EQ(BytesOf(back), BytesOf(source));
        if (format == pf8bit) {
            EXPECT_EQ(PaletteOf(back), PaletteOf(source));
        }
    }
    // 24 bits reach the platform as blue, green, red bytes, so the colours survive.
    TLinearBitmap colour = ImageFromBytes(1, 1, pf24bit, {10, 20, 30});
    QImage image;
    colour.AssignTo(image);
    EXPECT_EQ(image.pixel(0, 0), qRgb(30, 20, 10));
}

// The second byte of each pixel becomes an index, 0x40 and 0xC0, and the colour table maps it to
// the equal grey. The low bytes 0x00 and 0xFF have no effect, not even by rounding.
TEST(LinearBitmapTest, SixteenBitGreyReachesThePlatformAsEightBits) {
    TLinearBitmap grey = ImageFromBytes(2, 1, pf16bit, {0x00, 0x40, 0xFF, 0xC0});
    QImage image;
    grey.AssignTo(image);
    ASSERT_EQ(image.format(), QImage::Format_Indexed8);
    EXPECT_EQ(image.pixelIndex(0, 0), 0x40);
    EXPECT_EQ(image.pixelIndex(1, 0), 0xC0);
    EXPECT_EQ(image.pixel(1, 0), qRgb(0xC0, 0xC0, 0xC0));
}

// AssignTo from an empty image leaves its target alone, whereas Assign from an empty image empties
// it. A caller cannot tell from the QImage alone that nothing was copied.
TEST(LinearBitmapTest, CopyingAnEmptyImageLeavesThePlatformBitmapUnchanged) {
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    TLinearBitmap().AssignTo(image);
    EXPECT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.pixel(2, 1), qRgb(1, 2, 3));
}

// The two pixels use indices 1 and 0 in that order, so a copy that ignored the colour table or the
// pixel order would swap the colours. The table has 2 entries but the palette must hold 256, hence
// the checks on the first missing entry and on the very last byte.
TEST(LinearBitmapTest, PlatformPalettesAreReadWithBlackAndGreyDefaults) {
    QImage shortTable(2, 1, QImage::Format_Indexed8);
    shortTable.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
    shortTable.setPixel(0, 0, 1);
    shortTable.setPixel(1, 0, 0);
    TLinearBitmap image(shortTable);
    EXPECT_EQ(image.GetPixel(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(image.GetPixel(1, 0), RGB(255, 0, 0));
    EXPECT_EQ(image.Palette()[3 * 2], 0); // missing entries are black
    EXPECT_EQ(image.Palette()[3 * 255 + 2], 0);

    QImage greyscale(2, 1, QImage::Format_Grayscale8);
    greyscale.fill(90);
    TLinearBitmap grey(greyscale);
    EXPECT_EQ(grey.PixelFormat(), pf8bit);
    EXPECT_TRUE(grey.IsGrayScale());
    EXPECT_EQ(grey.GetPixel(1, 0), RGB(90, 90, 90));

    // Other formats arrive as 24 bits.
    QImage other(2, 2, QImage::Format_RGB16);
    other.fill(QColor(255, 0, 0));
    TLinearBitmap converted(other);
    EXPECT_EQ(converted.PixelFormat(), pf24bit);
    EXPECT_EQ(converted.GetPixel(1, 1), RGB(255, 0, 0));

    // A null QImage has no size, so it is refused the way New refuses a zero width, instead of
    // giving an empty image.
    ExpectBitmapError([] { TLinearBitmap fromNothing{QImage()}; }, "Invalid bitmap size");
}

// The right edge of the rectangle is exclusive, so columns 0 and 1 are red and column 3 shows the
// white laid down before drawing. An empty picture has no size: the call fails and the image loses
// the picture it held before.
TEST(LinearBitmapTest, VectorPicturesAreDrawnIntoAWhiteColourImage) {
    MetafileRecorder recorder(4, 3);
    recorder.GetCanvas().SetBrushColor(RGB(255, 0, 0));
    recorder.GetCanvas().FillRect(TRect{0, 0, 2, 3});
    const Metafile picture = recorder.Finish();
    TLinearBitmap image;
    image.Assign(picture);
    EXPECT_EQ(image.PixelFormat(), pf24bit);
    EXPECT_EQ(image.Width(), 4);
    EXPECT_EQ(image.Height(), 3);
    EXPECT_EQ(image.GetPixel(1, 2), RGB(255, 0, 0));
    EXPECT_EQ(image.GetPixel(3, 0), clWhite);
    ExpectBitmapError([&] { image.Assign(Metafile()); }, "Invalid bitmap size");
    ExpectEmpty(image);
}

// The same addresses turn up in the target, so nothing was copied, and the source ends empty so
// that each block keeps a single owner. The target's former pixels, format and size are replaced.
// A QImage handed over is likewise null afterwards.
TEST(LinearBitmapTest, TakeOverMovesTheBlocks) {
    TLinearBitmap source = testing::RandomImage(3, 2, pf8bit, 3);
    const std::vector<uint8_t> bytes = BytesOf(source);
    uint8_t* map = source.Map();
    uint8_t* palette = source.Palette();
    TLinearBitmap target = ImageFromBytes(1, 1, pf24bit, {1, 2, 3});
    target.TakeOver(source);
    ExpectEmpty(source);
    EXPECT_EQ(target.Map(), map);
    EXPECT_EQ(target.Palette(), palette);
    EXPECT_EQ(target.Width(), 3);
    EXPECT_EQ(BytesOf(target), bytes);

    QImage platform(2, 2, QImage::Format_RGB32);
    platform.fill(qRgb(4, 5, 6));
    target.TakeOver(platform);
    EXPECT_TRUE(platform.isNull());
    EXPECT_EQ(target.GetPixel(1, 1), RGB(4, 5, 6));
}

// Width and Height limit how much of the source is used, counted from its top left corner, and
// what falls outside either image is cut off. At (2,1) just 1, 2 and 4, 5 fit. At (-1,-1) the
// first row and column fall off, so 5 and 6 land at the top left. The last case would overflow if
// Y + Height were added in 32 bits.
TEST(LinearBitmapTest, PasteImageCopiesTheOverlap) {
    const TLinearBitmap source = ImageFromBytes(3, 2, pf8bit, {1, 2, 3, 4, 5, 6});
    struct Case {
        int32_t X, Y, Width, Height;
        std::vector<uint8_t> Expected; // 4 x 3 target, filled with 0
    };
    const Case cases[] = {
        {0, 0, 3, 2, {1, 2, 3, 0, 4, 5, 6, 0, 0, 0, 0, 0}},
        {2, 1, 3, 2, {0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 4, 5}},
        {-1, -1, 3, 2, {5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {1, 1, 2, 1, {0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0}},
        {0, 0, 10, 10, {1, 2, 3, 0, 4, 5, 6, 0, 0, 0, 0, 0}},
        {4, 0, 3, 2, std::vector<uint8_t>(12, 0)},
        {-3, 0, 3, 2, std::vector<uint8_t>(12, 0)},
        {INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX, std::vector<uint8_t>(12, 0)},
    };
    for (const Case& c : cases) {
        TLinearBitmap target(4, 3, pf8bit);
        target.Clear(0);
        target.PasteImage(source, c.X, c.Y, c.Width, c.Height);
        EXPECT_EQ(BytesOf(target), c.Expected) << c.X << "," << c.Y;
    }
    TLinearBitmap colour(4, 3, pf24bit);
    // Pasting does not convert: an 8-bit source into a 24-bit target is an error.
    ExpectBitmapError([&] { colour.PasteImage(source, 0, 0, 3, 2); }, "Unsupported pixel format");
}

// The mask works on single bytes, not whole pixels, and any value other than 0 counts as set. The
// first mask pixel 0, 9, 0 lets through just the green byte 2 and leaves 0xEE on both sides; the
// second copies 4, 5, 6 whole. At x = -1 source and mask are clipped together, so the second pixel
// lands in column 0 with its own mask bytes.
TEST(LinearBitmapTest, PasteMaskedCopiesBytesWhereTheMaskIsSet) {
    const TLinearBitmap source = ImageFromBytes(2, 1, pf24bit, {1, 2, 3, 4, 5, 6});
    const TLinearBitmap mask = ImageFromBytes(2, 1, pf24bit, {0, 9, 0, 1, 1, 1});
    TLinearBitmap target(3, 1, pf24bit);
    target.Clear(0xEE);
    target.PasteMasked(source, mask, 1, 0);
    EXPECT_EQ(BytesOf(target), (std::vector<uint8_t>{0xEE, 0xEE, 0xEE, 0xEE, 2, 0xEE, 4, 5, 6}));
    target.Clear(0xEE);
    target.PasteMasked(source, mask, -1, 0);
    EXPECT_EQ(BytesOf(target), (std::vector<uint8_t>{4, 5, 6, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));

    const TLinearBitmap smallMask = ImageFromBytes(1, 1, pf24bit, {1, 1, 1});
    ExpectBitmapError([&] { target.PasteMasked(source, smallMask, 0, 0); }, "Invalid bitmap size");
    const TLinearBitmap greyMask = ImageFromBytes(2, 1, pf16bit, {1, 1, 1, 1});
    ExpectBitmapError([&] { target.PasteMasked(source, greyMask, 0, 0); }, "Unsupported pixel format");
}

// Coordinates outside the image read the nearest edge pixel: (-5,1) becomes (0,1) with bytes 7, 8,
// 9, which is RGB(9, 8, 7). An empty image has no edge pixel to fall back on and raises an error.
// 16-bit images are refused, though they can be converted and filled.
TEST(LinearBitmapTest, GetPixelClampsAndReadsThroughThePalette) {
    TLinearBitmap colour = ImageFromBytes(2, 2, pf24bit, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    EXPECT_EQ(colour.GetPixel(0, 0), RGB(3, 2, 1));
    EXPECT_EQ(colour.GetPixel(-5, 1), RGB(9, 8, 7));
    EXPECT_EQ(colour.GetPixel(9, 9), RGB(12, 11, 10));
    TLinearBitmap indexed = ImageFromBytes(1, 1, pf8bit, {42});
    EXPECT_EQ(indexed.GetPixel(0, 0), RGB(42, 42, 42));
    TLinearBitmap wide = ImageFromBytes(1, 1, pf32bit, {1, 2, 3, 4});
    EXPECT_EQ(wide.GetPixel(0, 0), RGB(3, 2, 1));
    TLinearBitmap grey = ImageFromBytes(1, 1, pf16bit, {0, 0});
    ExpectBitmapError([&] { grey.GetPixel(0, 0); }, "Unsupported pixel format");
    ExpectBitmapError([] { TLinearBitmap().GetPixel(0, 0); }, "Invalid bitmap size");
}

TEST(LinearBitmapTest, SetPixelPrefersTheEntryAtTheRedValueThenTheNearest) {
    TLinearBitmap indexed = ImageFromBytes(1, 1, pf8bit, {0});
    uint8_t* palette = indexed.Palette();
    // Entries 5 and 9 both hold (blue 1, green 2, red 9); entry 9 is the one whose index is the red value.
    auto setEntry = [&](int i, uint8_t b, uint8_t g, uint8_t r) {
        palette[3 * i] = b;
        palette[3 * i + 1] = g;
        palette[3 * i + 2] = r;
    };
    setEntry(5, 1, 2, 9);
    setEntry(9, 1, 2, 9);
    // Both entries match exactly, and a plain search from 0 would stop at 5; the result 9 shows
    // that the entry at the red value is tried first. In a grey ramp this finds a grey at once.
    indexed.SetPixel(0, 0, RGB(9, 2, 1));
    EXPECT_EQ(indexed.ScanLine(0)[0], 9);
    // Not at its red index: the lowest exact entry.
    setEntry(9, 0, 0, 0);
    indexed.SetPixel(0, 0, RGB(9, 2, 1));
    EXPECT_EQ(indexed.ScanLine(0)[0], 5);
    // No exact entry: the nearest, the lowest index winning a tie (entries 200 and 201 are equally far).
    for (int i = 0; i < 256; ++i)
        setEntry(i, 0, 0, 0);
    // Both candidates differ from the wanted colour by 10 in red alone, one above and one below.
    // The black entries are far off, including entry 100, which sits at the red value and must not
    // be taken without an exact match.
    setEntry(201, 100, 100, 110);
    setEntry(200, 100, 100, 90);
    indexed.SetPixel(0, 0, RGB(100, 100, 100));
    EXPECT_EQ(indexed.ScanLine(0)[0], 200);

    TLinearBitmap colour = ImageFromBytes(2, 1, pf32bit, {0, 0, 0, 77, 0, 0, 0, 0});
    // The fourth byte 77 survives, since SetPixel writes the three colour bytes alone. Writing
    // outside the image is ignored, while GetPixel reads the nearest pixel for the same
    // coordinates.
    colour.SetPixel(0, 0, RGB(1, 2, 3));
    colour.SetPixel(2, 0, RGB(9, 9, 9));  // outside: ignored
    colour.SetPixel(-1, 0, RGB(9, 9, 9)); // outside: ignored
    EXPECT_EQ(BytesOf(colour), (std::vector<uint8_t>{3, 2, 1, 77, 0, 0, 0, 0}));
}

TEST(LinearBitmapTest, ClearToColourFillsByFormat) {
    TLinearBitmap colour(2, 1, pf24bit);
    colour.ClearToColour(RGB(10, 20, 30));
    EXPECT_EQ(BytesOf(colour), (std::vector<uint8_t>{30, 20, 10, 30, 20, 10}));
    colour.ClearToColour(0);
    EXPECT_EQ(BytesOf(colour), std::vector<uint8_t>(6, 0));
    // Formats without colour get (2 red + 3 green + blue + 3) div 6.
    TLinearBitmap indexed(2, 1, pf8bit);
    // The sum is 113, and 113 div 6 = 18. That level is stored as the index itself without a
    // palette search, so it looks grey as long as the palette is a ramp. White gives 1533 div 6 =
    // 255, so the added 3 does not push it past a byte.
    indexed.ClearToColour(RGB(10, 20, 30));
    EXPECT_EQ(BytesOf(indexed), (std::vector<uint8_t>{(20 + 60 + 30 + 3) / 6, 18}));
    indexed.ClearToColour(clWhite);
    EXPECT_EQ(BytesOf(indexed), (std::vector<uint8_t>{255, 255}));
    TLinearBitmap grey(1, 1, pf16bit);
    // Pure blue gives (255 + 3) div 6 = 43. The level goes into both bytes of the pixel, so the
    // significant byte holds it.
    grey.ClearToColour(RGB(0, 0, 255));
    EXPECT_EQ(BytesOf(grey), (std::vector<uint8_t>{43, 43}));
    // 32-bit images get the colour itself, the fourth byte 0.
    TLinearBitmap wide(1, 1, pf32bit);
    wide.ClearToColour(RGB(255, 0, 0));
    EXPECT_EQ(BytesOf(wide), (std::vector<uint8_t>{0, 0, 255, 0}));
}

// 8-bit images are judged by the whole palette and not by the entries in use, 16-bit ones count as
// grey by their format, and 24-bit ones need three equal bytes in every pixel. A 32-bit image is
// not grey even with equal bytes, and neither is an empty one.
TEST(LinearBitmapTest, IsGrayScaleByFormat) {
    EXPECT_FALSE(TLinearBitmap().IsGrayScale());
    TLinearBitmap indexed = ImageFromBytes(2, 1, pf8bit, {0, 0});
    EXPECT_TRUE(indexed.IsGrayScale());
    indexed.Palette()[3 * 200 + 1] = 201; // one entry off the ramp, unused by the pixels
    EXPECT_FALSE(indexed.IsGrayScale());
    EXPECT_TRUE(ImageFromBytes(1, 1, pf16bit, {1, 2}).IsGrayScale());
    EXPECT_TRUE(ImageFromBytes(2, 1, pf24bit, {5, 5, 5, 9, 9, 9}).IsGrayScale());
    EXPECT_FALSE(ImageFromBytes(2, 1, pf24bit, {5, 5, 5, 9, 9, 8}).IsGrayScale());
    EXPECT_FALSE(ImageFromBytes(1, 1, pf32bit, {5, 5, 5, 5}).IsGrayScale());
}

TEST(LinearBitmapTest, PackRowsRemovesPadding) {
    TLinearBitmap image;
    image.New(2, 2, pf24bit, 8);
    // Each value tells its row and column, so the result shows where it came from: row 1 moves
    // from offset 8 to offset 6, and the padding values 6, 7, 16 and 17 disappear. Packing rows
    // that have no padding keeps the block where it is.
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 8; ++i)
            image.ScanLine(y)[i] = static_cast<uint8_t>(10 * y + i);
    image.PackRows();
    EXPECT_EQ(image.BytesPerLine(), 6);
    EXPECT_EQ(image.Size(), 12);
    EXPECT_EQ(BytesOf(image), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15}));
    uint8_t* map = image.Map();
    image.PackRows();
    EXPECT_EQ(image.Map(), map);
}

TEST(LinearBitmapTest, DrawStretchedTransfersTheWholeImageInColour) {
    TLinearBitmap indexed = ImageFromBytes(2, 1, pf8bit, {0, 1});
    indexed.Palette()[3] = 255; // entry 1 = blue
    indexed.Palette()[4] = 0;
    indexed.Palette()[5] = 0;
    QImage target(4, 2, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        QtCanvas canvas(target);
        // Each source pixel covers a 2 x 2 area of the target. With smoothing off the edge between
        // columns 1 and 2 stays sharp, so exact colours can be compared; the inner block ends the
        // canvas before the pixels are read.
        indexed.DrawStretched(canvas, TRect{0, 0, 4, 2}, false);
    }
    EXPECT_EQ(target.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(target.pixel(1, 1), qRgb(0, 0, 0));
    EXPECT_EQ(target.pixel(2, 0), qRgb(0, 0, 255));
    EXPECT_EQ(target.pixel(3, 1), qRgb(0, 0, 255));

    RecordingCanvas recorder;
    // An empty image records no drawing call at all. The 16-bit image that follows is recorded as
    // one call with the rectangle as left, top, right, bottom, the full source size 3 x 2, and the
    // last argument shown as "smooth".
    TLinearBitmap().DrawStretched(recorder, TRect{0, 0, 4, 2}, true);
    EXPECT_TRUE(recorder.Lines().empty());
    ImageFromBytes(3, 2, pf16bit, std::vector<uint8_t>(12, 0))
        .DrawStretched(recorder, TRect{1, 2, 7, 6}, true);
    EXPECT_EQ(recorder.Lines(), (std::vector<std::string>{"StretchDraw(1,2,7,6,3x2,smooth)"}));
}

} // namespace
} // namespace markplate
