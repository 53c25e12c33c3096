/*
 * Checks the relation between a font's size and its signed pixel height, the rounding of MulDiv,
 * and the name test that selects the symbol codes.
 */
#include "platform/font.h"

#include <gtest/gtest.h>

namespace markplate {
namespace {

TEST(Font, SizeAndHeightConvertThroughTheResolution) {
    // The size is -height * 72 / ppi, rounded: -13 at 96 gives 9.75, hence 10. A positive height
    // gives a negative size.
    struct Case {
        int32_t height, ppi, size;
    } cases[] = {{-13, 96, 10}, {-16, 96, 12}, {-11, 96, 8}, {-100, 600, 12}, {13, 96, -10}, {-1, 96, 1}};
    for (const Case& c : cases) {
        Font font;
        font.Height = c.height;
        font.PixelsPerInch = c.ppi;
        EXPECT_EQ(font.Size(), c.size) << c.height << " at " << c.ppi;
    }
    Font font;
    font.SetSize(10);
    EXPECT_EQ(font.Height, -13);
    font.PixelsPerInch = 1200;
    // 12 * 1200 / 72 is exactly 200, stored as a negative height.
    font.SetSize(12);
    EXPECT_EQ(font.Height, -200);
}

TEST(Font, MulDivRoundsHalvesAwayFromZero) {
    EXPECT_EQ(MulDiv(1, 3, 2), 2);
    EXPECT_EQ(MulDiv(-1, 3, 2), -2);
    EXPECT_EQ(MulDiv(5, 1, 3), 2);
    // The product does not fit in 32 bits, so the intermediate result has to be wider.
    EXPECT_EQ(MulDiv(INT32_MAX, 2, 2), INT32_MAX);
    // A zero divisor yields 0 instead of a division fault.
    EXPECT_EQ(MulDiv(7, 7, 0), 0);
}

TEST(Font, OnlyTheSymbolNameSelectsTheSymbolCodes) {
    Font font;
    for (const char* name : {"Symbol", "symbol", "SYMBOL"}) {
        font.Name = name;
        EXPECT_TRUE(font.IsSymbol()) << name;
    }
    for (const char* name : {"Arial", "Symbols", "", "Symbo"}) {
        font.Name = name;
        EXPECT_FALSE(font.IsSymbol()) << name;
    }
}

} // namespace
} // namespace markplate
