#include "raster/plugin_linear_bitmap.h"

#include "raster/grey_conversion.h"
#include "raster/palette_mapping.h"
#include "raster_test_helpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

namespace markplate {
namespace {

using testing::BytesOf;
using testing::ExpectBitmapError;
using testing::ExpectEmpty;
using testing::ImageFromBytes;

// A host image in memory of exactly BytesPerLine x Height bytes (so the sanitizer sees any access
// outside it), with an optional palette of exactly 768 bytes.
struct HostImage {
    std::vector<uint8_t> Pixels;
    std::unique_ptr<std::vector<uint8_t>> PaletteMemory;
    TPluginImage Record{};

    HostImage(int32_t Width, int32_t Height, int32_t Format, int32_t BytesPerLine, bool WithPalette = false) {
        Pixels.resize(static_cast<size_t>(BytesPerLine) * Height);
        std::iota(Pixels.begin(), Pixels.end(), uint8_t{0});
        if (WithPalette) {
            PaletteMemory = std::make_unique<std::vector<uint8_t>>(PaletteBytes);
            for (int i = 0; i < PaletteBytes; ++i)
                (*PaletteMemory)[i] = static_cast<uint8_t>(255 - i / 3);
        }
        Record.Width = Width;
        Record.Height = Height;
        Record.BytesPerLine = BytesPerLine;
        Record.PixelFormat = Format;
        Record.Pixels = Pixels.data();
        Record.Palette = WithPalette ? PaletteMemory->data() : nullptr;
    }
    uint8_t* Row(int32_t y) { return Pixels.data() + static_cast<size_t>(y) * Record.BytesPerLine; }
};

TEST(PluginLinearBitmapTest, AttachesToTheHostsMemoryWithoutCopying) {
    struct Case {
        int32_t HostFormat;
        TPixelFormat Format;
        int32_t PixelSize;
    };
    for (Case c : {Case{1, pf8bit, 1}, Case{3, pf24bit, 3}, Case{4, pf32bit, 4}}) {
        HostImage host(3, 2, c.HostFormat, 3 * c.PixelSize + 2, c.HostFormat == 1);
        TPluginLinearBitmap adapter(host.Record);
        EXPECT_TRUE(adapter.Present());
        EXPECT_EQ(adapter.PixelFormat(), c.Format);
        EXPECT_EQ(adapter.PixelSize(), c.PixelSize);
        EXPECT_EQ(adapter.Map(), host.Pixels.data());
        EXPECT_EQ(adapter.HostMap(), host.Pixels.data());
        EXPECT_EQ(adapter.BytesPerLine(), host.Record.BytesPerLine);
        EXPECT_EQ(adapter.Size(), host.Record.BytesPerLine * 2);
        EXPECT_EQ(adapter.ScanLine(1), host.Row(1));
        if (c.Format == pf8bit) {
            EXPECT_EQ(adapter.Palette(), host.PaletteMemory->data());
        }
        adapter.Clear(0x5A); // all Size bytes, inside the host's block
        EXPECT_EQ(host.Pixels.back(), 0x5A);
    }
}

TEST(PluginLinearBitmapTest, NullHostPaletteGivesAnOwnedGreyRamp) {
    HostImage host(4, 2, 1, 4);
    {
        TPluginLinearBitmap adapter(host.Record);
        ASSERT_NE(adapter.Palette(), nullptr);
        EXPECT_TRUE(IsGreyRamp(adapter.Palette()));
        EXPECT_EQ(adapter.HostPalette(), nullptr);
        EXPECT_TRUE(adapter.IsGrayScale());
        EXPECT_EQ(adapter.GetPixel(3, 1), RGB(7, 7, 7));
    } // the ramp is freed here (the leak checker would see it otherwise); the host's pixels are not
    EXPECT_EQ(host.Record.Palette, nullptr);
    EXPECT_EQ(host.Pixels[7], 7);
}

TEST(PluginLinearBitmapTest, AttachRejectsUnusableRecordsAndStaysEmpty) {
    struct Case {
        int32_t Width, Height, Format, BytesPerLine;
        bool NullPixels;
        const char* Error;
    };
    const Case cases[] = {
        {0, 2, 3, 12, false, "Invalid bitmap size"},
        {4, 0, 3, 12, false, "Invalid bitmap size"},
        {-4, 2, 3, 12, false, "Invalid bitmap size"},
        {4, 2, 3, 12, true, "Invalid bitmap size"},
        {4, 2, 2, 12, false, "Unsupported pixel format"},
        {4, 2, 0x21, 12, false, "Unsupported pixel format"},
        {4, 2, 5, 12, false, "Unsupported pixel format"},
        {4, 2, 3, 11, false, "Invalid bitmap size"},  // rows shorter than the pixels
        {4, 2, 3, -12, false, "Invalid bitmap size"}, // rows running backwards
        {4, 2, 1, 3, false, "Invalid bitmap size"},
    };
    for (const Case& c : cases) {
        HostImage host(4, 2, 3, 12);
        host.Record.Width = c.Width;
        host.Record.Height = c.Height;
        host.Record.PixelFormat = c.Format;
        host.Record.BytesPerLine = c.BytesPerLine;
        if (c.NullPixels)
            host.Record.Pixels = nullptr;
        const std::vector<uint8_t> before = host.Pixels;
        TPluginLinearBitmap adapter;
        ExpectBitmapError([&] { adapter.AttachToHost(host.Record); }, c.Error);
        ExpectEmpty(adapter);
        EXPECT_EQ(adapter.HostMap(), nullptr);
        EXPECT_EQ(host.Pixels, before);
    }
    // A failed attach also drops an earlier one without touching its memory.
    HostImage first(2, 2, 3, 6);
    TPluginLinearBitmap adapter(first.Record);
    TPluginImage bad = first.Record;
    bad.Width = 0;
    ExpectBitmapError([&] { adapter.AttachToHost(bad); }, "Invalid bitmap size");
    ExpectEmpty(adapter);
}

TEST(PluginLinearBitmapTest, SameSizedResultIsWrittenIntoTheHostsMemory) {
    // 24 bits with padded rows: only the pixels change, the padding and the block stay.
    HostImage host(2, 2, 3, 8);
    TPluginLinearBitmap adapter(host.Record);
    const TLinearBitmap result = ImageFromBytes(2, 2, pf24bit, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    adapter.Assign(result);
    EXPECT_EQ(adapter.Map(), host.Pixels.data());
    EXPECT_EQ(adapter.BytesPerLine(), 8);
    EXPECT_EQ(host.Pixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 6, 7, 7, 8, 9, 10, 11, 12, 14, 15}));

    // 8 bits: the indexes go into the pixels, the palette into the host's palette memory.
    HostImage indexedHost(3, 1, 1, 4, true);
    TPluginLinearBitmap indexed(indexedHost.Record);
    TLinearBitmap indexedResult = ImageFromBytes(3, 1, pf8bit, {9, 8, 7});
    indexed.Assign(indexedResult);
    EXPECT_EQ(indexed.Map(), indexedHost.Pixels.data());
    EXPECT_EQ(indexedHost.Pixels, (std::vector<uint8_t>{9, 8, 7, 3}));
    EXPECT_TRUE(IsGreyRamp(indexedHost.PaletteMemory->data()));
}

TEST(PluginLinearBitmapTest, AnotherSizeOrFormatNeverReallocatesHostMemory) {
    HostImage host(2, 2, 3, 6);
    const std::vector<uint8_t> before = host.Pixels;
    TPluginLinearBitmap adapter(host.Record);
    adapter.Assign(ImageFromBytes(1, 1, pf24bit, {1, 2, 3}));
    EXPECT_NE(adapter.Map(), host.Pixels.data());
    EXPECT_EQ(adapter.Width(), 1);
    adapter.Assign(ImageFromBytes(2, 2, pf32bit, std::vector<uint8_t>(16, 1)));
    EXPECT_NE(adapter.Map(), host.Pixels.data());
    EXPECT_EQ(host.Pixels, before);
}

TEST(PluginLinearBitmapTest, ConversionsAndPackingMoveIntoAnOwnBlockAndLeaveTheHostAlone) {
    for (int step = 0; step < 4; ++step) {
        HostImage host(2, 2, 1, 4, true);
        const std::vector<uint8_t> pixels = host.Pixels;
        const std::vector<uint8_t> palette = *host.PaletteMemory;
        TPluginLinearBitmap adapter(host.Record);
        switch (step) {
        case 0:
            adapter.PackRows();
            EXPECT_EQ(adapter.BytesPerLine(), 2);
            EXPECT_EQ(BytesOf(adapter), (std::vector<uint8_t>{0, 1, 4, 5}));
            EXPECT_EQ(adapter.Palette(), host.PaletteMemory->data()); // the palette stays shared
            break;
        case 1:
            adapter.SetPixelFormat(pf24bit);
            EXPECT_EQ(adapter.GetPixel(1, 1), RGB(250, 250, 250)); // index 5
            EXPECT_EQ(adapter.Palette(), nullptr);
            break;
        case 2:
            adapter.DetachFromHost();
            adapter.ScanLine(0)[0] = 99;
            EXPECT_EQ(adapter.HostMap(), nullptr);
            break;
        case 3:
            ConvertToGreyInPlace(adapter, 1.0f); // 8 bits: in place, host palette becomes grey
            break;
        }
        if (step != 3) {
            EXPECT_NE(adapter.Map(), host.Pixels.data());
            EXPECT_EQ(host.Pixels, pixels);
            EXPECT_EQ(*host.PaletteMemory, palette);
        } else {
            EXPECT_EQ(adapter.Map(), host.Pixels.data());
            EXPECT_TRUE(IsGreyRamp(host.PaletteMemory->data()));
        }
        adapter.Dispose(); // frees the own block only; the sanitizer reports any free of host memory
        ExpectEmpty(adapter);
        EXPECT_EQ(host.Pixels.size(), 8u);
    }
}

TEST(PluginLinearBitmapTest, TakeOverNeverAdoptsHostMemory) {
    HostImage host(2, 1, 1, 2, true);
    auto adapter = std::make_unique<TPluginLinearBitmap>(host.Record);
    TLinearBitmap owner;
    owner.TakeOver(*adapter);
    ExpectEmpty(*adapter);
    EXPECT_NE(owner.Map(), host.Pixels.data());
    EXPECT_NE(owner.Palette(), host.PaletteMemory->data());
    EXPECT_EQ(BytesOf(owner), (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(owner.GetPixel(1, 0), RGB(254, 254, 254));
    adapter.reset();
    owner.Dispose(); // frees copies; freeing the host's vectors would be reported by the sanitizer

    // The adapter taking over an image gives up the host's memory and owns the new block.
    HostImage colourHost(2, 1, 3, 6);
    TPluginLinearBitmap colour(colourHost.Record);
    TLinearBitmap replacement = ImageFromBytes(1, 1, pf24bit, {1, 2, 3});
    colour.TakeOver(replacement);
    EXPECT_EQ(colour.HostMap(), nullptr);
    EXPECT_EQ(BytesOf(colour), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(colourHost.Pixels, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5}));
}

TEST(PluginLinearBitmapTest, ResultsReachAnEightBitHostThroughGreyAndPaletteMapping) {
    // Grey host: ConvertToGrey writes the grey values into the host's memory and the ramp into its palette.
    HostImage greyHost(2, 1, 1, 4);
    TPluginLinearBitmap grey(greyHost.Record);
    const TLinearBitmap drawn = ImageFromBytes(2, 1, pf24bit, {0, 0, 255, 255, 255, 255});
    ConvertToGrey(drawn, grey, 2.2f);
    EXPECT_EQ(grey.Map(), greyHost.Pixels.data());
    EXPECT_EQ(greyHost.Pixels, (std::vector<uint8_t>{147, 255, 2, 3}));

    // Colour palette host: MapToPalette on a copy, then Assign: indexes into the host, palette unchanged.
    HostImage paletteHost(2, 1, 1, 2, true);
    const std::vector<uint8_t> palette = *paletteHost.PaletteMemory;
    TPluginLinearBitmap indexed(paletteHost.Record);
    TLinearBitmap copy = ImageFromBytes(2, 1, pf24bit, {250, 250, 250, 2, 2, 2}); // entries 5 and 253
    MapToPalette(copy, indexed.Palette());
    indexed.Assign(copy);
    EXPECT_EQ(indexed.Map(), paletteHost.Pixels.data());
    EXPECT_EQ(paletteHost.Pixels, (std::vector<uint8_t>{5, 253}));
    EXPECT_EQ(*paletteHost.PaletteMemory, palette);
}

} // namespace
} // namespace markplate
