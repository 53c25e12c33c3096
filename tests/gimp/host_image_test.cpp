// The host image record the bridge builds from a layer, and how it finds what the session changed.
#include "gimp/host_image.h"

#include <gtest/gtest.h>

#include <cstring>

namespace markplate::gimp {
namespace {

TEST(HostImage, RecordDescribesTheBridgesOwnPixels) {
    HostImage rgb(5, 3, HostFormatBgr24);
    EXPECT_EQ(rgb.Record().Width, 5);
    EXPECT_EQ(rgb.Record().Height, 3);
    EXPECT_EQ(rgb.Record().BytesPerLine, 15);
    EXPECT_EQ(rgb.Record().PixelFormat, HostFormatBgr24);
    EXPECT_EQ(rgb.Record().Pixels, rgb.Row(0));
    EXPECT_EQ(rgb.Row(2) - rgb.Row(0), 30);
    EXPECT_EQ(rgb.Record().Palette, nullptr);

    HostImage grey(7, 2, HostFormatIndexed8);
    EXPECT_EQ(grey.Record().BytesPerLine, 7);
    EXPECT_EQ(grey.Record().Palette, nullptr); // null means the grey ramp
}

TEST(HostImage, RefusesLayersBeyondTheProtocolsSizes) {
    struct Case {
        int32_t Width, Height, Format;
        const char* Reason;
    };
    const Case cases[] = {
        {0, 10, HostFormatBgr24, "empty"},
        {10, -1, HostFormatIndexed8, "empty"},
        // 3 bytes x 30000 x 30000 is beyond 2 GB; refused before anything is allocated.
        {30000, 30000, HostFormatBgr24, "too large"},
        {524288, 5000, HostFormatIndexed8, "too large"},
        {10, 10, HostFormatBgrx32, "Unsupported pixel format"},
    };
    for (const Case& c : cases) {
        try {
            HostImage image(c.Width, c.Height, c.Format);
            ADD_FAILURE() << c.Width << " x " << c.Height << " accepted";
        } catch (const EHostImage& error) {
            EXPECT_NE(std::string(error.what()).find(c.Reason), std::string::npos) << error.what();
        }
    }
    // The largest layer GIMP makes in one dimension still fits when the other is small.
    EXPECT_NO_THROW(HostImage(524288, 1, HostFormatBgr24));
}

TEST(HostImage, ColourMapBecomesThePaletteInBlueGreenRedPaddedWithTheFirstEntry) {
    HostImage image(2, 2, HostFormatIndexed8);
    const uint8_t colours[] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    image.SetColourMap(colours, 3);
    ASSERT_NE(image.Record().Palette, nullptr);
    const auto* palette = static_cast<const uint8_t*>(image.Record().Palette);
    const uint8_t expectedStart[] = {30, 20, 10, 60, 50, 40, 90, 80, 70, 30, 20, 10};
    EXPECT_EQ(std::memcmp(palette, expectedStart, sizeof expectedStart), 0);
    EXPECT_EQ(palette[3 * 255], 30);
    EXPECT_EQ(palette[3 * 255 + 2], 10);
    EXPECT_FALSE(image.ColourMapChanged());
    static_cast<uint8_t*>(image.Record().Palette)[3 * 200] = 99; // past the map: not a change
    EXPECT_FALSE(image.ColourMapChanged());
    static_cast<uint8_t*>(image.Record().Palette)[3 * 2 + 1] = 99;
    EXPECT_TRUE(image.ColourMapChanged());

    EXPECT_THROW(image.SetColourMap(colours, 0), EHostImage);
    EXPECT_THROW(image.SetColourMap(colours, 257), EHostImage);
}

TEST(HostImage, ChangedSpanCoversTheFirstToTheLastChangedPixelOfARow) {
    HostImage image(6, 4, HostFormatBgr24);
    std::memset(image.Row(0), 50, size_t(image.BytesPerLine()) * 4);
    image.KeepOriginal();
    image.Row(1)[3 * 2 + 1] = 51; // green of pixel 2
    image.Row(1)[3 * 4 + 2] = 0;  // red of pixel 4
    image.Row(2)[0] = 0;          // blue of the first pixel
    image.Row(3)[3 * 5 + 2] = 9;  // red of the last pixel

    EXPECT_FALSE(image.ChangedSpan(0).has_value());
    struct Case {
        int32_t Row, First, End;
    };
    for (const Case c : {Case{1, 2, 5}, Case{2, 0, 1}, Case{3, 5, 6}}) {
        const auto span = image.ChangedSpan(c.Row);
        ASSERT_TRUE(span.has_value()) << c.Row;
        EXPECT_EQ(span->First, c.First) << c.Row;
        EXPECT_EQ(span->End, c.End) << c.Row;
    }
    EXPECT_TRUE(image.PixelChanged(2, 1));
    EXPECT_FALSE(image.PixelChanged(3, 1));
    EXPECT_TRUE(image.PixelChanged(4, 1));

    // Covered pixels count as changed even with their bytes as they were.
    TChangeMask covered(6, 4);
    covered.Mark(1, 0);
    covered.Mark(5, 1);
    covered.Mark(3, 1);
    image.MarkCovered(covered);
    for (const Case c : {Case{0, 1, 2}, Case{1, 2, 6}, Case{2, 0, 1}}) {
        const auto span = image.ChangedSpan(c.Row);
        ASSERT_TRUE(span.has_value()) << c.Row;
        EXPECT_EQ(span->First, c.First) << c.Row;
        EXPECT_EQ(span->End, c.End) << c.Row;
    }
    EXPECT_TRUE(image.PixelChanged(3, 1));
    EXPECT_FALSE(image.PixelChanged(0, 0));
    EXPECT_THROW(image.MarkCovered(TChangeMask(5, 4)), EHostImage);
}

TEST(HostImage, OverWhiteShowsTransparentColoursAsTheyLookOnWhite) {
    struct Case {
        int Channel, Alpha, Shown;
    };
    for (const Case c :
         {Case{0, 0, 255}, Case{0, 255, 0}, Case{200, 255, 200}, Case{0, 128, 127}, Case{100, 51, 224}})
        EXPECT_EQ(OverWhite(c.Channel, c.Alpha), c.Shown) << c.Channel << " " << c.Alpha;
}

TEST(HostImage, IndexesPastTheColourMapComeBackToTheImagesOwnColours) {
    HostImage image(5, 1, HostFormatIndexed8);
    const uint8_t colours[] = {0, 0, 0, 255, 255, 255, 200, 0, 0};
    image.SetColourMap(colours, 3);
    auto* palette = static_cast<uint8_t*>(image.Record().Palette);
    // Entry 40 holds white (blue, green, red); entry 41 a dark red the map lacks; 42 repeats entry 0.
    std::memset(palette + 3 * 40, 255, 3);
    palette[3 * 41] = 0, palette[3 * 41 + 1] = 0, palette[3 * 41 + 2] = 150;
    const uint8_t indexes[] = {2, 40, 41, 42, 1};
    std::memcpy(image.Row(0), indexes, 5);
    image.KeepIndexesInColourMap();
    const uint8_t expected[] = {2, 1, 2, 0, 1};
    EXPECT_EQ(std::memcmp(image.Row(0), expected, 5), 0);
}

} // namespace
} // namespace markplate::gimp
