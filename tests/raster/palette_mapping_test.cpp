/*
 * Checks how MapToPalette turns an image into 8-bit indexes, in place, either against a palette
 * passed in or, given null, against one built from the image's own colours. Expected indexes and
 * palettes are worked out by hand, with three bytes per entry in the order blue, green, red. The
 * cases run from lossless mapping through palette building, nearest match and remapping to the
 * formats that are converted first or refused.
 */
#include "raster/palette_mapping.h"

#include "raster_test_helpers.h"

#include <gtest/gtest.h>

#include <random>

namespace markplate {
namespace {

using testing::BytesOf;
using testing::ExpectBitmapError;
using testing::ImageFromBytes;
using testing::PaletteOf;

TEST(PaletteMappingTest, ImagesOfAtMost256ColoursAreReproducedExactly) {
    // 256 random colours spread over a 64 x 48 image.
    std::mt19937 random(5);
    std::vector<uint8_t> colours(3 * 256);
    for (auto& byte : colours)
        byte = static_cast<uint8_t>(random());
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 64 * 48; ++i) {
        size_t c = random() % 256;
        bytes.insert(bytes.end(), colours.begin() + 3 * c, colours.begin() + 3 * c + 3);
    }
    TLinearBitmap image = ImageFromBytes(64, 48, pf24bit, bytes);
    // MapToPalette overwrites its argument, so the comparison needs a copy taken before the call.
    const TLinearBitmap original(image);
    MapToPalette(image, nullptr);
    EXPECT_EQ(image.PixelFormat(), pf8bit);
    // Going back to 24 bits looks every index up in the built palette, so equal bytes prove
    // indexes and palette right together.
    image.SetPixelFormat(pf24bit);
    EXPECT_EQ(BytesOf(image), BytesOf(original));
}

TEST(PaletteMappingTest, BuiltPaletteListsColoursInMemoryOrderThenBlack) {
    TLinearBitmap image =
        ImageFromBytes(3, 2, pf24bit, {9, 9, 9, 1, 2, 3, 9, 9, 9, 4, 5, 6, 1, 2, 3, 0, 0, 0});
    MapToPalette(image, nullptr);
    // The black pixel gets 3, its own entry, although the filler entries after it are black as
    // well.
    EXPECT_EQ(BytesOf(image), (std::vector<uint8_t>{0, 1, 0, 2, 1, 3}));
    std::vector<uint8_t> expected(PaletteBytes, 0);
    const uint8_t first[] = {9, 9, 9, 1, 2, 3, 4, 5, 6, 0, 0, 0};
    std::copy(std::begin(first), std::end(first), expected.begin());
    EXPECT_EQ(PaletteOf(image), expected);

    // Beyond 256 colours the first 256 in memory order make the palette.
    std::vector<uint8_t> many;
    // Blue carries the low byte of i and green the high byte, so all 300 colours differ; number
    // 299 is (43, 1, 7).
    for (int i = 0; i < 300; ++i)
        many.insert(many.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 7});
    TLinearBitmap large = ImageFromBytes(300, 1, pf24bit, many);
    MapToPalette(large, nullptr);
    EXPECT_EQ(large.Palette()[3 * 255], 255);
    EXPECT_EQ(large.Palette()[3 * 255 + 1], 0);
    EXPECT_EQ(BytesOf(large)[299], 43); // blue 43, green 1 is nearest to entry 43 (blue 43, green 0)
}

TEST(PaletteMappingTest, NearestEntryLowestIndexOnATie) {
    std::vector<uint8_t> palette(PaletteBytes, 0);
    auto set = [&](int i, uint8_t b, uint8_t g, uint8_t r) {
        palette[3 * i] = b, palette[3 * i + 1] = g, palette[3 * i + 2] = r;
    };
    // White filler lies far from the samples, leaving entries 10, 20 and 30 to compete.
    for (int i = 0; i < 256; ++i)
        set(i, 255, 255, 255);
    set(10, 0, 0, 100); // red 100
    set(20, 0, 0, 120); // red 120
    set(30, 200, 200, 200);
    TLinearBitmap image = ImageFromBytes(4, 1, pf24bit, {0, 0, 110, 0, 0, 119, 190, 210, 200, 0, 0, 100});
    MapToPalette(image, palette.data());
    // Red 110 is 10 away from both entry 10 and entry 20, and the lower index wins; red 119 is
    // nearer to 120.
    EXPECT_EQ(BytesOf(image), (std::vector<uint8_t>{10, 20, 30, 10}));
    EXPECT_EQ(PaletteOf(image), palette);
}

TEST(PaletteMappingTest, EightBitImagesAreRemappedOnlyToAnotherPalette) {
    TLinearBitmap image = ImageFromBytes(3, 1, pf8bit, {0, 128, 255});
    uint8_t* map = image.Map();
    MapToPalette(image, nullptr);
    EXPECT_EQ(BytesOf(image), (std::vector<uint8_t>{0, 128, 255}));
    std::vector<uint8_t> same(DefaultGreyPalette(), DefaultGreyPalette() + PaletteBytes);
    MapToPalette(image, same.data());
    EXPECT_EQ(BytesOf(image), (std::vector<uint8_t>{0, 128, 255}));

    // Reversed ramp: entry i is 255 - i.
    std::vector<uint8_t> reversed(PaletteBytes);
    for (int i = 0; i < PaletteBytes; ++i)
        reversed[i] = static_cast<uint8_t>(255 - i / 3);
    MapToPalette(image, reversed.data());
    EXPECT_EQ(image.Map(), map);
    // Grey 128 sits at entry 255 - 128 = 127 of the reversed ramp.
    EXPECT_EQ(BytesOf(image), (std::vector<uint8_t>{255, 127, 0}));
    EXPECT_EQ(PaletteOf(image), reversed);
}

TEST(PaletteMappingTest, OtherFormatsFirstBecomeColourImages) {
    TLinearBitmap grey = ImageFromBytes(2, 1, pf16bit, {0, 10, 0, 200});
    MapToPalette(grey, nullptr);
    EXPECT_EQ(grey.PixelFormat(), pf8bit);
    // The second byte of a 16-bit sample is its high one, so bytes 0, 200 become grey 200.
    EXPECT_EQ(grey.GetPixel(1, 0), RGB(200, 200, 200));
    TLinearBitmap wide = ImageFromBytes(1, 1, pf32bit, {1, 2, 3, 4});
    MapToPalette(wide, nullptr);
    EXPECT_EQ(wide.GetPixel(0, 0), RGB(3, 2, 1));
    TLinearBitmap empty;
    ExpectBitmapError([&] { MapToPalette(empty, nullptr); }, "Unsupported pixel format");
}

} // namespace
} // namespace markplate
