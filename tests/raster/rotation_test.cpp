/*
 * Tests the exact operations (mirror, flip, quarter turns) and RotateImage, which turns an image
 * by any angle in radians. Small images with numbered pixels make the exact results readable, and
 * these in turn serve as the reference for angles close to a quarter turn. The remaining tests pin
 * down output size, background filling, the choice between nearest and interpolated sampling, the
 * centre mapping, and independence from threading and whole turns.
 */
#include "raster/rotation.h"

#include "raster/parallel_for.h"
#include "raster_test_helpers.h"

#include <gtest/gtest.h>

#include <numbers>
#include <set>

namespace markplate {
namespace {

using testing::BytesOf;
using testing::ExpectBitmapError;
using testing::ImageFromBytes;
using testing::PaletteOf;

constexpr double Degree = std::numbers::pi / 180;

// 3 x 2 images, rows (1 2 3) and (4 5 6); in 24 bits each value v is the pixel (v, v + 10, v + 20).
TLinearBitmap Sample(int32_t Format) {
    std::vector<uint8_t> bytes;
    for (uint8_t v = 1; v <= 6; ++v) {
        if (Format == pf8bit)
            bytes.push_back(v);
        else
            bytes.insert(bytes.end(), {v, static_cast<uint8_t>(v + 10), static_cast<uint8_t>(v + 20)});
    }
    TLinearBitmap image = ImageFromBytes(3, 2, Format, bytes);
    if (Format == pf8bit)
        image.Palette()[5] = 99; // a colour palette, copied along
    return image;
}

// Reduces an image to one number per pixel so that both formats share the same expected lists. In
// 24 bits that is the blue byte, which Sample sets to v.
std::vector<uint8_t> Values(const TLinearBitmap& image) {
    std::vector<uint8_t> bytes = BytesOf(image);
    if (image.PixelFormat() == pf8bit)
        return bytes;
    std::vector<uint8_t> values;
    for (size_t i = 0; i < bytes.size(); i += 3)
        values.push_back(bytes[i]);
    return values;
}

TEST(RotationTest, MirrorFlipAndQuarterTurns) {
    struct Case {
        const char* Name;
        void (*Operation)(TLinearBitmap&);
        int32_t Width, Height;
        std::vector<uint8_t> Expected;
    };
    // Rotate90 turns counter-clockwise: the top right pixel 3 moves to the top left, giving rows
    // (3 6), (2 5), (1 4). Rotate270 is the clockwise quarter turn.
    const Case cases[] = {
        {"Mirror", Mirror, 3, 2, {3, 2, 1, 6, 5, 4}},       {"Flip", Flip, 3, 2, {4, 5, 6, 1, 2, 3}},
        {"Rotate180", Rotate180, 3, 2, {6, 5, 4, 3, 2, 1}}, {"Rotate90", Rotate90, 2, 3, {3, 6, 2, 5, 1, 4}},
        {"Rotate270", Rotate270, 2, 3, {4, 1, 5, 2, 6, 3}},
    };
    for (int32_t format : {int32_t{pf8bit}, int32_t{pf24bit}}) {
        for (const Case& c : cases) {
            TLinearBitmap image = Sample(format);
            const std::vector<uint8_t> palette = format == pf8bit ? PaletteOf(image) : std::vector<uint8_t>{};
            c.Operation(image);
            EXPECT_EQ(image.Width(), c.Width) << c.Name;
            EXPECT_EQ(image.Height(), c.Height) << c.Name;
            EXPECT_EQ(image.PixelFormat(), format);
            EXPECT_EQ(Values(image), c.Expected) << c.Name << " in format " << format;
            if (format == pf24bit) {
                // Values looks at blue alone, so this checks that the green and red bytes moved
                // along with it.
                EXPECT_EQ(image.GetPixel(0, 0), RGB(c.Expected[0] + 20, c.Expected[0] + 10, c.Expected[0]));
            } else {
                EXPECT_EQ(PaletteOf(image), palette) << c.Name;
            }
        }
    }
    // These operations accept an empty image and leave it empty, whereas RotateImage raises an
    // error for one.
    TLinearBitmap empty;
    Mirror(empty);
    Rotate90(empty);
    EXPECT_FALSE(empty.Present());
}

TEST(RotationTest, AnglesNearAQuarterTurnAreExactQuarterTurns) {
    struct Case {
        double Angle;
        void (*Expected)(TLinearBitmap&);
    };
    // A lambda without captures converts to the function pointer held in Case, standing for an
    // angle that changes nothing.
    auto nothing = [](TLinearBitmap&) {};
    // Negative angles and angles beyond a full turn are reduced first: -270 and 450 degrees both
    // act as 90. The tolerance covers at least 0.00005 radians, about 0.003 degrees.
    const Case cases[] = {
        {90.00001 * Degree, Rotate90}, {89.9999 * Degree, Rotate90},    {-270 * Degree, Rotate90},
        {450 * Degree, Rotate90},      {180.00002 * Degree, Rotate180}, {-180 * Degree, Rotate180},
        {270 * Degree, Rotate270},     {-90 * Degree, Rotate270},       {0.00005, nothing},
        {-0.00005, nothing},           {2 * std::numbers::pi, nothing}, {720 * Degree, nothing},
    };
    for (const Case& c : cases) {
        // A snapped angle moves pixels without resampling, so the bytes must match for either
        // gamma.
        for (float gamma : {2.2f, 1.0f}) {
            TLinearBitmap expected = Sample(pf24bit);
            c.Expected(expected);
            TLinearBitmap image = Sample(pf24bit);
            RotateImage(image, 0xFFFFFF, c.Angle, gamma);
            EXPECT_EQ(image.Width(), expected.Width()) << c.Angle / Degree;
            EXPECT_EQ(BytesOf(image), BytesOf(expected)) << c.Angle / Degree;
        }
    }
}

TEST(RotationTest, OutputIsJustLargeEnoughForTheTurnedCorners) {
    struct Case {
        int32_t Width, Height;
        double Degrees;
        int32_t NewWidth, NewHeight;
    };
    // Sizes are W |cos| + H |sin| by W |sin| + H |cos|, rounded to nearest. For 8 x 4 at 30
    // degrees that is 6.93 + 2 = 8.93, so 9, by 4 + 3.46 = 7.46, so 7. The absolute values make
    // -30 and 150 degrees give the same size.
    const Case cases[] = {{10, 10, 45, 14, 14}, {8, 4, 30, 9, 7}, {8, 4, -30, 9, 7},
                          {8, 4, 150, 9, 7},    {1, 1, 45, 1, 1}, {100, 1, 10, 99, 18}};
    for (const Case& c : cases) {
        TLinearBitmap image(c.Width, c.Height, pf24bit);
        image.ClearToColour(clBlack);
        RotateImage(image, 0xFFFFFF, c.Degrees * Degree, 2.2f);
        EXPECT_EQ(image.Width(), c.NewWidth) << c.Degrees;
        EXPECT_EQ(image.Height(), c.NewHeight) << c.Degrees;
    }
}

TEST(RotationTest, UncoveredPixelsGetTheBackgroundOrTheNearestEdge) {
    for (float gamma : {2.2f, 1.0f}) {
        // A negative background means there is none, and uncovered pixels repeat the nearest edge
        // pixel.
        for (int32_t background : {0xFFFFFF, -1}) {
            TLinearBitmap image(10, 10, pf24bit);
            image.ClearToColour(RGB(30, 20, 10));
            RotateImage(image, background, 45 * Degree, gamma);
            std::set<TColor> colours;
            for (int32_t y = 0; y < image.Height(); ++y)
                for (int32_t x = 0; x < image.Width(); ++x)
                    colours.insert(image.GetPixel(x, y));
            // A uniform image stays uniform inside; corners are background or, with -1, edge pixels.
            const std::set<TColor> expected = background < 0 ? std::set<TColor>{RGB(30, 20, 10)}
                                                             : std::set<TColor>{RGB(30, 20, 10), clWhite};
            // Comparing the whole set also rules out blends of image and background along the
            // edges.
            EXPECT_EQ(colours, expected) << gamma << " " << background;
            EXPECT_EQ(image.GetPixel(0, 0), background < 0 ? RGB(30, 20, 10) : clWhite);
        }
    }
    // On 8 bits the background is stored as (2 red + 3 green + blue + 3) div 6.
    TLinearBitmap grey(4, 4, pf8bit);
    grey.SetPalette(DefaultGreyPalette());
    grey.Clear(200);
    RotateImage(grey, RGB(0, 0, 255), 45 * Degree, 1.0f);
    // Pure blue gives 258 div 6 = 43; the first output pixel is a corner that the turned square
    // does not cover.
    EXPECT_EQ(BytesOf(grey)[0], (255 + 3) / 6);
}

TEST(RotationTest, SamplingRuleFollowsPaletteAndGamma) {
    // Left half black, right half white, 16 x 16.
    auto halves = [](bool greyPalette) {
        TLinearBitmap image(16, 16, pf8bit);
        image.SetPalette(DefaultGreyPalette());
        if (!greyPalette)
            image.Palette()[3 * 7] = 1; // one entry off the ramp: a colour palette
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                image.ScanLine(y)[x] = x < 8 ? 0 : 255;
        return image;
    };
    auto valuesOf = [](const TLinearBitmap& image) {
        std::vector<uint8_t> bytes = BytesOf(image);
        return std::set<uint8_t>(bytes.begin(), bytes.end());
    };
    // A colour palette takes nearest pixels: only source indexes and the background 0 appear.
    TLinearBitmap nearest = halves(false);
    RotateImage(nearest, 0, 30 * Degree, 2.2f);
    EXPECT_EQ(valuesOf(nearest), (std::set<uint8_t>{0, 255}));
    // Interpolation gives grey levels along the edge; in linear light they are brighter.
    TLinearBitmap plain = halves(true);
    // Halfway between 0 and 255, plain averaging gives about 128, while averaging light at gamma
    // 2.2 gives about 186.
    TLinearBitmap linear = halves(true);
    RotateImage(plain, 0, 30 * Degree, 1.0f);
    RotateImage(linear, 0, 30 * Degree, 2.2f);
    EXPECT_GT(valuesOf(plain).size(), 4u);
    EXPECT_GT(valuesOf(linear).size(), 4u);
    int64_t plainSum = 0;
    int64_t linearSum = 0;
    for (uint8_t v : BytesOf(plain))
        plainSum += v;
    for (uint8_t v : BytesOf(linear))
        linearSum += v;
    // Both results share the same geometry, so the larger sum comes from the brighter edge pixels
    // alone.
    EXPECT_GT(linearSum, plainSum);
}

TEST(RotationTest, CentresMapOntoEachOther) {
    // 45 degrees turns 2 x 2 into 3 x 3; the output centre samples source pixel (1, 1) exactly.
    for (float gamma : {1.0f, 2.2f}) {
        TLinearBitmap image = ImageFromBytes(2, 2, pf8bit, {0, 0, 0, 255});
        RotateImage(image, 0, 45 * Degree, gamma);
        ASSERT_EQ(image.Width(), 3);
        EXPECT_EQ(image.ScanLine(1)[1], 255) << gamma;
    }
    // A value below 255 shows that the pixel arrives with its full weight and is not merely
    // clamped at white.
    TLinearBitmap plain = ImageFromBytes(2, 2, pf8bit, {0, 0, 0, 200});
    RotateImage(plain, 0, 45 * Degree, 1.0f);
    EXPECT_EQ(plain.ScanLine(1)[1], 200);
    // Nearest pixels on doubled coordinates: the output centre is the source pixel (W div 2, H div 2).
    TLinearBitmap indexed = ImageFromBytes(5, 3, pf8bit, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    // One entry off the grey ramp makes this a colour palette, which selects nearest sampling.
    indexed.Palette()[0] = 50;
    RotateImage(indexed, -1, 30 * Degree, 2.2f);
    // The output is 6 x 5, so its centre (3, 2) takes source pixel (5 div 2, 3 div 2) = (2, 1),
    // the third value of the row 6..10.
    EXPECT_EQ(indexed.ScanLine(indexed.Height() / 2)[indexed.Width() / 2], 8);
}

TEST(RotationTest, ThreadsAndWholeTurnsGiveTheSameImage) {
    const TLinearBitmap colour = testing::RandomImage(120, 80, pf24bit, 3);
    // The random palette is not a grey ramp, so this source takes nearest pixels while the 24-bit
    // one can be interpolated, and both ways of sampling are compared.
    TLinearBitmap indexed = testing::RandomImage(120, 80, pf8bit, 4);
    for (const TLinearBitmap* source : {&colour, static_cast<const TLinearBitmap*>(&indexed)}) {
        for (float gamma : {2.2f, 1.0f}) {
            for (int32_t background : {0x808080, -1}) {
                // The serial result is the reference. Workers are switched on again before the
                // threaded run, and the processor count is forced to 4 so that the work is split
                // even on a machine with one core.
                SetParallelForEnabled(false);
                TLinearBitmap single(*source);
                RotateImage(single, background, 0.3, gamma);
                SetParallelForEnabled(true);
                SetParallelForProcessorCount(4);
                TLinearBitmap parallel(*source);
                RotateImage(parallel, background, 0.3, gamma);
                TLinearBitmap turned(*source);
                // Two whole turns less must come out byte for byte the same, despite the rounding
                // in the subtraction.
                RotateImage(turned, background, 0.3 - 4 * std::numbers::pi, gamma);
                // This test has no fixture to restore the processor count, so it does so itself.
                SetParallelForProcessorCount(0);
                EXPECT_EQ(BytesOf(parallel), BytesOf(single));
                EXPECT_EQ(BytesOf(turned), BytesOf(single));
            }
        }
    }
}

TEST(RotationTest, SixteenBitAndEmptyImagesAreRefused) {
    TLinearBitmap grey = ImageFromBytes(1, 1, pf16bit, {0, 0});
    // An angle of 0.5 is far from any quarter turn, so the call needs real resampling, which
    // 16-bit images do not get.
    ExpectBitmapError([&] { RotateImage(grey, 0, 0.5, 2.2f); }, "Unsupported pixel format");
    TLinearBitmap empty;
    ExpectBitmapError([&] { RotateImage(empty, 0, 0.5, 2.2f); }, "Unsupported pixel format");
    // The refusal must leave the image as it was, with its format and pixels intact.
    EXPECT_EQ(BytesOf(grey), (std::vector<uint8_t>{0, 0}));
}

} // namespace
} // namespace markplate
