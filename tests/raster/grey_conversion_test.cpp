/*
 * These tests fix the exact grey values that colour images turn into, starting from the tables and
 * rounding that the conversion rests on. With a gamma other than 1, channels are made linear,
 * weighted, summed on a scale of 256 steps per level and encoded back through a table. With gamma
 * 1, 24-bit pixels take a plain integer weighting instead, while palette entries keep the weighted
 * formula. Results are 8-bit images with a grey ramp palette, and they must be identical whether
 * the work runs on one thread or several.
 */
#include "raster/grey_conversion.h"

#include "platform/rounding.h"
#include "raster/gamma_tables.h"
#include "raster/parallel_for.h"
#include "raster_test_helpers.h"

#include <gtest/gtest.h>

namespace markplate {
namespace {

using testing::BytesOf;
using testing::ExpectBitmapError;
using testing::ImageFromBytes;

TEST(GammaTablesTest, LinearAndEncodeTablesHaveTheirEnds) {
    const TLinearTable linear = MakeLinearTable(2.2f);
    EXPECT_EQ(linear[0], 0.0f);
    EXPECT_FLOAT_EQ(linear[255], 255.0f);
    EXPECT_NEAR(linear[128], 255.0 * std::pow(128 / 255.0, 2.2), 1e-4);
    const std::vector<uint8_t> encode = MakeEncodeTable(2.2f);
    // The index is a linear value x 256, so the table runs from 0 to 255 x 256 = 65280 inclusive.
    ASSERT_EQ(encode.size(), 65281u);
    EXPECT_EQ(encode[0], 0);
    EXPECT_EQ(encode[65280], 255);
    // 19512 / 65280 is about 0.2989; raised to 1 / 2.2 and multiplied by 255 it gives about 147.3,
    // stored as 147.
    EXPECT_EQ(encode[19512], 147);
    // Gamma 1 encodes a linear value x 256 back to the nearest byte, halves to even.
    const std::vector<uint8_t> plain = MakeEncodeTable(1.0f);
    EXPECT_EQ(plain[256 * 100], 100);
    EXPECT_EQ(plain[256 * 100 + 128], 100); // 100.5
    EXPECT_EQ(plain[256 * 101 + 128], 102); // 101.5
}

// Halves go to the even neighbour: 0.5 gives 0 but 1.5 gives 2. RoundNonNegative is tried on
// values from zero up, RoundPixel on their negatives as well, which must mirror the positive
// results.
TEST(GammaTablesTest, PixelRoundingTakesHalvesToEven) {
    const std::pair<double, int32_t> cases[] = {{0, 0},           {0.5, 0},         {1.5, 2},
                                                {2.5, 2},         {2.4999, 2},      {2.5001, 3},
                                                {65279.5, 65280}, {65278.5, 65278}, {19512.192, 19512}};
    for (auto [value, expected] : cases) {
        EXPECT_EQ(RoundNonNegative(value), expected) << value;
        EXPECT_EQ(RoundPixel(value), expected) << value;
        EXPECT_EQ(RoundPixel(-value), -expected) << -value;
    }
    // RoundPixel must agree with the general Round, including just below a half and on larger
    // values.
    for (double value : {-3.5, -2.5, -0.5, 0.49999999, 1e6 + 0.5, -7.25, 123456.75})
        EXPECT_EQ(RoundPixel(value), Round(value)) << value;
}

// Equal channels must come back unchanged, as 128 does here, which holds only while the three
// weights add up to 256.
TEST(GreyConversionTest, GammaCorrectLuminanceOfThePrimaries) {
    struct Case {
        uint8_t Blue, Green, Red, Grey;
    };
    // Pure red: Enc[round(255 x 76.5184)] = Enc[19512] = 147.
    const Case cases[] = {{0, 0, 255, 147}, {0, 255, 0, 200},     {255, 0, 0, 95},
                          {0, 0, 0, 0},     {255, 255, 255, 255}, {128, 128, 128, 128}};
    for (const Case& c : cases) {
        TLinearBitmap grey;
        ConvertToGrey(ImageFromBytes(1, 1, pf24bit, {c.Blue, c.Green, c.Red}), grey, 2.2f);
        EXPECT_EQ(grey.PixelFormat(), pf8bit);
        EXPECT_TRUE(IsGreyRamp(grey.Palette()));
        EXPECT_EQ(BytesOf(grey)[0], c.Grey) << int(c.Blue) << "," << int(c.Green) << "," << int(c.Red);
    }
}

TEST(GreyConversionTest, GammaOneWeighsTwoRedThreeGreenOneBlueRoundingHalvesToEven) {
    struct Case {
        uint8_t Blue, Green, Red, Grey;
    };
    // Grey is (2 x red + 3 x green + blue) / 6, so green 5 gives 15 / 6 = 2.5 and rounds down to
    // the even 2, while green 7 gives 3.5 and rounds up to 4.
    const Case cases[] = {
        {0, 1, 0, 0},    // 3 / 6 = 0.5
        {0, 3, 0, 2},    // 1.5
        {0, 5, 0, 2},    // 2.5
        {0, 7, 0, 4},    // 3.5
        {0, 0, 3, 1},    // 6 / 6
        {4, 0, 0, 1},    // 0.67
        {0, 0, 255, 85}, //
        {255, 255, 255, 255},
    };
    std::vector<uint8_t> bytes;
    for (const Case& c : cases)
        bytes.insert(bytes.end(), {c.Blue, c.Green, c.Red});
    TLinearBitmap grey;
    ConvertToGrey(ImageFromBytes(static_cast<int32_t>(std::size(cases)), 1, pf24bit, bytes), grey, 1.0f);
    const std::vector<uint8_t> result = BytesOf(grey);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(result[i], cases[i].Grey) << i;
}

TEST(GreyConversionTest, ThreadsGiveTheSameResultAsOneThread) {
    const TLinearBitmap source = testing::RandomImage(301, 157, pf24bit, 11);
    // Gamma 2.2 and gamma 1 use different pixel formulas, so each is compared across threads.
    for (float gamma : {2.2f, 1.0f}) {
        SetParallelForEnabled(false);
        TLinearBitmap single;
        ConvertToGrey(source, single, gamma);
        SetParallelForEnabled(true);
        SetParallelForProcessorCount(4);
        TLinearBitmap parallel;
        ConvertToGrey(source, parallel, gamma);
        // The count goes back to 0 before the check, so the forced 4 does not carry over into
        // later tests.
        SetParallelForProcessorCount(0);
        EXPECT_EQ(BytesOf(parallel), BytesOf(single));
    }
}

TEST(GreyConversionTest, InPlaceConversionByFormat) {
    // 8 bits keep their block; entries go through the gamma formula, pixels through their entry.
    TLinearBitmap indexed = ImageFromBytes(3, 1, pf8bit, {7, 8, 7});
    uint8_t* palette = indexed.Palette();
    palette[21] = 0, palette[22] = 0, palette[23] = 255; // entry 7: pure red
    palette[24] = 0, palette[25] = 1, palette[26] = 0;   // entry 8: green 1
    uint8_t* map = indexed.Map();
    ConvertToGreyInPlace(indexed, 2.2f);
    // The same block address means pixels were rewritten where they lay. Green 1 is so dark once
    // linear that entry 8 becomes 0.
    EXPECT_EQ(indexed.Map(), map);
    EXPECT_EQ(BytesOf(indexed), (std::vector<uint8_t>{147, 0, 147}));
    EXPECT_TRUE(IsGreyRamp(indexed.Palette()));
    // With gamma 1 the palette still takes the weighted formula: red 255 gives round(255 x 76.5184 / 256).
    TLinearBitmap indexedPlain = ImageFromBytes(1, 1, pf8bit, {7});
    indexedPlain.Palette()[21] = 0, indexedPlain.Palette()[22] = 0, indexedPlain.Palette()[23] = 255;
    ConvertToGreyInPlace(indexedPlain, 1.0f);
    // 255 x 76.5184 / 256 is about 76.2. A pure red 24-bit pixel gives 85 at gamma 1, so the two
    // paths are not interchangeable.
    EXPECT_EQ(BytesOf(indexedPlain)[0], 76);

    // The fourth byte of each pixel, 9 here, has no effect on the grey.
    TLinearBitmap wide = ImageFromBytes(2, 1, pf32bit, {0, 0, 255, 9, 255, 255, 255, 9});
    ConvertToGreyInPlace(wide, 2.2f);
    EXPECT_EQ(wide.PixelFormat(), pf8bit);
    EXPECT_EQ(BytesOf(wide), (std::vector<uint8_t>{147, 255}));

    TLinearBitmap grey16 = ImageFromBytes(1, 1, pf16bit, {0, 0});
    ExpectBitmapError([&] { ConvertToGreyInPlace(grey16, 2.2f); }, "Unsupported pixel format");
    // An empty bitmap is refused with the same error as an unsupported format, so callers must
    // handle it before converting in place.
    TLinearBitmap empty;
    ExpectBitmapError([&] { ConvertToGreyInPlace(empty, 2.2f); }, "Unsupported pixel format");
}

TEST(GreyConversionTest, NonColourSourcesAreCopiedThenConverted) {
    TLinearBitmap source = ImageFromBytes(2, 1, pf8bit, {0, 255});
    source.Palette()[0] = 0, source.Palette()[1] = 0, source.Palette()[2] = 255; // entry 0: red
    TLinearBitmap dest;
    ConvertToGrey(source, dest, 2.2f);
    // Pixel 255 still points at white in the default palette and stays 255; pixel 0 follows its
    // red entry to 147.
    EXPECT_EQ(BytesOf(dest), (std::vector<uint8_t>{147, 255}));
    EXPECT_EQ(BytesOf(source), (std::vector<uint8_t>{0, 255})); // the source is untouched

    // Source and destination may be the same object: the colour pixel is read correctly although
    // the result replaces it.
    TLinearBitmap self = ImageFromBytes(1, 1, pf24bit, {0, 0, 255});
    ConvertToGrey(self, self, 2.2f);
    EXPECT_EQ(BytesOf(self), (std::vector<uint8_t>{147}));
}

} // namespace
} // namespace markplate
