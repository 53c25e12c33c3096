#include "render/apply_to_image.h"

#include "model/rectangle_object.h"
#include "raster/plugin_linear_bitmap.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace markplate {
namespace {

constexpr int32_t kWidth = 40;
constexpr int32_t kHeight = 30;
// Filled rectangles drawn at one pixel per page unit; the outline takes the fill colour too, so every
// pixel from the left/top edge to the right/bottom edge holds it.
constexpr TRect kRedBox{5, 5, 15, 12};
constexpr TRect kGreyBox{20, 5, 30, 12};
constexpr TColor kRed = 0x0000FF;
constexpr TColor kGreyOne = 0x010101;

struct Drawing {
    TDiagramContainer document;

    explicit Drawing(std::initializer_list<std::pair<TRect, TColor>> boxes = {{kRedBox, kRed},
                                                                              {kGreyBox, kGreyOne}}) {
        document.New();
        for (const auto& [rect, colour] : boxes)
            AddBox(rect, colour);
    }
    void AddBox(TRect rect, TColor colour) {
        auto box = TBaseObject::CreateNew<TRectangleObject>();
        box->FRect = rect;
        box->FFillColor = colour;
        box->FLineColor = colour;
        box->FLineWidth = 1;
        document.Page(0)->Layer(0)->Add(std::move(box));
    }
};

TApplyOptions PixelScale() {
    TApplyOptions options;
    options.Scale = 1.0;
    return options;
}

bool Inside(TRect rect, int32_t x, int32_t y) {
    return x >= rect.Left && x <= rect.Right && y >= rect.Top && y <= rect.Bottom;
}

// A palette of grey levels with some entries replaced by colours (red, green, blue bytes).
std::vector<uint8_t> GreyPaletteWith(std::initializer_list<std::pair<int, std::array<uint8_t, 3>>> entries) {
    std::vector<uint8_t> palette(DefaultGreyPalette(), DefaultGreyPalette() + PaletteBytes);
    for (const auto& [index, rgb] : entries) {
        palette[3 * index] = rgb[2];
        palette[3 * index + 1] = rgb[1];
        palette[3 * index + 2] = rgb[0];
    }
    return palette;
}

TLinearBitmap PaletteImage(const std::vector<uint8_t>& palette, uint8_t fill) {
    TLinearBitmap image(kWidth, kHeight, pf8bit);
    image.SetPalette(palette.data());
    image.Clear(fill);
    return image;
}

// What an 8-bit image must hold after the drawing: the index inside each box, the fill elsewhere.
struct PaletteCase {
    const char* Name;
    std::vector<uint8_t> Palette;
    uint8_t Fill;
    uint8_t InRedBox;
    uint8_t InGreyBox;
};

TEST(ApplyToImage, EightBitImagesChangeOnlyDrawnPixels) {
    const PaletteCase cases[] = {
        // The grey ramp: gamma-correct luminance of red (147); untouched level-1 pixels stay 1, which the
        // luminance formula would turn into 0.
        {"grey ramp around level 1", GreyPaletteWith({}), 1, 147, 1},
        // A drawn pure grey keeps its level too.
        {"grey ramp under level 1", GreyPaletteWith({}), 50, 147, 1},
        // One colour entry makes it a palette image: nearest colours, not the grey conversion.
        {"grey ramp with a red entry", GreyPaletteWith({{200, {255, 0, 0}}}), 1, 200, 1},
        // Index 9 repeats the colour of index 3: untouched pixels keep 9, a drawn colour finds the lowest.
        {"repeated colours", GreyPaletteWith({{3, {0, 0, 255}}, {9, {0, 0, 255}}, {4, {250, 0, 0}}}), 9, 4,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Drawing drawing;
        TLinearBitmap image = PaletteImage(c.Palette, c.Fill);
        const TChangeMask mask = ApplyToImage(drawing.document, 0, image, PixelScale());
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const uint8_t expected = Inside(kRedBox, x, y)    ? c.InRedBox
                                         : Inside(kGreyBox, x, y) ? c.InGreyBox
                                                                  : c.Fill;
                ASSERT_EQ(*image.PixelAddress(x, y), expected) << x << "," << y;
                // Drawing the colour a pixel already has is not a change.
                const bool fillIsGreyOne = std::memcmp(&c.Palette[3 * c.Fill], "\1\1\1", 3) == 0;
                ASSERT_EQ(mask.Changed(x, y),
                          Inside(kRedBox, x, y) || (Inside(kGreyBox, x, y) && !fillIsGreyOne))
                    << x << "," << y;
            }
        EXPECT_EQ(std::memcmp(image.Palette(), c.Palette.data(), PaletteBytes), 0);
    }
}

// The host's rows are longer than their pixels; the padding and the bytes around the block stay as the
// host left them, and only drawn pixels change.
TEST(ApplyToImage, WritesTheHostsColourPixelsInPlace) {
    const int32_t bytesPerLine = 3 * kWidth + 5;
    std::vector<uint8_t> memory(static_cast<size_t>(bytesPerLine) * kHeight + 64, 0xAB);
    uint8_t* pixels = memory.data() + 32;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            uint8_t* pixel = pixels + y * bytesPerLine + 3 * x;
            pixel[0] = static_cast<uint8_t>(x);
            pixel[1] = static_cast<uint8_t>(y);
            pixel[2] = 7;
        }
    const std::vector<uint8_t> before = memory;
    TPluginImage record{kWidth, kHeight, bytesPerLine, HostFormatBgr24, pixels, nullptr, nullptr};
    TPluginLinearBitmap host(record);

    Drawing drawing;
    const TChangeMask mask = ApplyToImage(drawing.document, 0, host, PixelScale());
    EXPECT_EQ(host.Map(), pixels);
    int64_t changed = 0;
    for (size_t i = 0; i < memory.size(); ++i) {
        const ptrdiff_t offset = static_cast<ptrdiff_t>(i) - 32;
        const int32_t y = offset >= 0 ? static_cast<int32_t>(offset / bytesPerLine) : -1;
        const int32_t column = offset >= 0 ? static_cast<int32_t>(offset % bytesPerLine) : -1;
        if (y < 0 || y >= kHeight || column >= 3 * kWidth) {
            ASSERT_EQ(memory[i], before[i]) << "outside the pixels at " << offset;
            continue;
        }
        const int32_t x = column / 3;
        const uint8_t red[3] = {0, 0, 255}, grey[3] = {1, 1, 1};
        if (Inside(kRedBox, x, y))
            ASSERT_EQ(memory[i], red[column % 3]);
        else if (Inside(kGreyBox, x, y))
            ASSERT_EQ(memory[i], grey[column % 3]);
        else
            ASSERT_EQ(memory[i], before[i]) << x << "," << y;
        changed += memory[i] != before[i];
    }
    EXPECT_GT(changed, 0);
    EXPECT_EQ(mask.Count(), (11 * 8) * 2);
}

// With covered pixels marked: a pixel the drawing covered with its own colour keeps its index (also when
// a lower index holds the same colour) unless that entry may not be drawn with.
TEST(ApplyToImage, CoveredPixelsMoveOnlyOffEntriesThatMayNotBeDrawn) {
    // Entry 2 is red but may not be drawn with (a transparent entry of a file); entry 5 is nearly red;
    // entries 3 and 9 are the same blue.
    const auto palette =
        GreyPaletteWith({{2, {255, 0, 0}}, {5, {250, 0, 0}}, {3, {0, 0, 255}}, {9, {0, 0, 255}}});
    constexpr TRect kBlueBox{5, 18, 15, 25};
    Drawing drawing({{kRedBox, kRed}, {kBlueBox, 0xFF0000}});
    TLinearBitmap image = PaletteImage(palette, 2);
    for (int32_t y = kBlueBox.Top - 1; y <= kBlueBox.Bottom + 1; ++y)
        std::memset(image.PixelAddress(0, y), 9, kWidth);
    TApplyOptions options = PixelScale();
    options.DrawableEntries = std::bitset<PaletteEntries>().set().reset(2);
    options.MarkCoveredPixels = true;
    const TChangeMask mask = ApplyToImage(drawing.document, 0, image, options);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const bool blueRows = y >= kBlueBox.Top - 1 && y <= kBlueBox.Bottom + 1;
            const uint8_t expected = Inside(kRedBox, x, y) ? 5 : blueRows ? 9 : 2;
            ASSERT_EQ(*image.PixelAddress(x, y), expected) << x << "," << y;
            ASSERT_EQ(mask.Changed(x, y), Inside(kRedBox, x, y) || Inside(kBlueBox, x, y)) << x << "," << y;
        }
}

TEST(ApplyToImage, RefusesWhatItCannotWriteAndLeavesTheImage) {
    Drawing drawing;
    TLinearBitmap colour(kWidth, kHeight, pf32bit);
    colour.Clear(0x5A);
    EXPECT_THROW(ApplyToImage(drawing.document, 0, colour, PixelScale()), ELinearBitmap);
    TLinearBitmap empty;
    EXPECT_THROW(ApplyToImage(drawing.document, 0, empty, PixelScale()), ELinearBitmap);
    TLinearBitmap image(kWidth, kHeight, pf24bit);
    image.Clear(0x5A);
    EXPECT_THROW(ApplyToImage(drawing.document, 1, image, PixelScale()), Exception);
    for (int32_t i = 0; i < image.Size(); ++i)
        ASSERT_EQ(image.Map()[i], 0x5A);
    for (int32_t i = 0; i < colour.Size(); ++i)
        ASSERT_EQ(colour.Map()[i], 0x5A);
}

// Antialiasing smooths only where the plain drawing would change pixels; far from the drawing nothing
// moves.
TEST(ApplyToImage, AntialiasingKeepsPixelsAwayFromTheDrawing) {
    Drawing drawing({{{8, 8, 30, 20}, kRed}});
    TLinearBitmap image(kWidth, kHeight, pf24bit);
    image.Clear(0xC8);
    TApplyOptions options = PixelScale();
    options.Antialias = true;
    const TChangeMask mask = ApplyToImage(drawing.document, 0, image, options);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const bool near = x >= 7 && x <= 31 && y >= 7 && y <= 21;
            if (!near) {
                ASSERT_FALSE(mask.Changed(x, y)) << x << "," << y;
                ASSERT_EQ(image.GetPixel(x, y), 0xC8C8C8u);
            }
        }
    EXPECT_EQ(image.GetPixel(15, 15), kRed);
}

} // namespace
} // namespace markplate
