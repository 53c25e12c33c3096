/*
 * Checks the conversions between stored lengths, display units, quarter points and device pixels,
 * mostly at the edges where rounding decides the result. The display units live in a shared table
 * that UsePixelDisplayUnit() changes, so the fixture resets it after each test. Decimal text
 * rounds halves away from zero, while quarter-point and device conversions round halves to even.
 */
#include "model/units.h"

#include <gtest/gtest.h>

namespace markplate {
namespace {

class UnitsTest : public ::testing::Test {
protected:
    void TearDown() override { ResetDisplayUnits(); }
};

TEST_F(UnitsTest, LengthsShowInTheDisplayUnits) {
    // In unit 0, 126 / 2520 = 0.05 shows as 0.1, and -100 gives about -0.04, which shows as 0.0
    // without a minus sign. Unit 3 has no decimals: 444 / 889 lies just under a half and 445 / 889
    // just over.
    struct Case {
        int32_t Length;
        int Unit;
        const char* Text;
    } cases[] = {
        {2520, 0, "1.0"}, {889, 3, "1"},      {0, 0, "0.0"},      {-2520, 0, "-1.0"},   {126, 0, "0.1"},
        {-100, 0, "0.0"}, {25200, 1, "1.00"}, {64008, 2, "1.00"}, {32004, 2, "0.50"},   {444, 3, "0"},
        {445, 3, "1"},    {213, 4, "1"},      {107, 5, "1"},      {529200, 0, "210.0"}, {2520, 9, "1.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatLength(c.Length, c.Unit), c.Text) << c.Length << " in unit " << c.Unit;

    EXPECT_EQ(DisplayToLength(1.0, 0), 2520);
    EXPECT_EQ(DisplayToLength(1.0, 4), 213);
    EXPECT_EQ(DisplayToLength(0.5, 2), 32004);
    EXPECT_DOUBLE_EQ(LengthToDisplay(25200, 1), 1.0);
}

TEST_F(UnitsTest, DecimalFormattingRoundsTheDecimalFormHalfAway) {
    // The double nearest to 0.15 lies slightly below it, so rounding the binary value would give
    // 0.1. 0.25 is an exact tie, which rounding to even would turn into 0.2.
    struct Case {
        double Value;
        int Decimals;
        const char* Text;
    } cases[] = {
        {0.15, 1, "0.2"},   {0.25, 1, "0.3"},
        {-0.25, 1, "-0.3"}, {2.5, 0, "3"},
        {0.5, 0, "1"},      {9.96, 1, "10.0"},
        {99.5, 0, "100"},   {0.004, 2, "0.00"},
        {1e-9, 2, "0.00"},  {123456.789, 2, "123456.79"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDecimal(c.Value, c.Decimals), c.Text) << c.Value;
}

TEST_F(UnitsTest, PixelUnitReplacesTheFirstDotsEntry) {
    // An inch is 64008 units: 64008 / 96 = 666.75 and 64008 / 120 = 533.4. Zero and negative
    // resolutions count as 96.
    struct Case {
        double PixelsPerInch;
        double Factor;
    } cases[] = {{96, 666.75}, {0, 666.75}, {-1, 666.75}, {120, 533.4}};
    for (const Case& c : cases) {
        EXPECT_EQ(UsePixelDisplayUnit(c.PixelsPerInch), 4);
        EXPECT_EQ(DisplayUnits[4].ShortName, "pixels");
        EXPECT_DOUBLE_EQ(DisplayUnits[4].Factor, c.Factor);
        // One image pixel at that resolution shows as 1.
        EXPECT_EQ(FormatLength(DisplayToLength(1, 4), 4), "1");
    }
    EXPECT_EQ(DisplayUnits[5].ShortName, "dots");
    ResetDisplayUnits();
    EXPECT_EQ(DisplayUnits[4].ShortName, "dots");
    EXPECT_DOUBLE_EQ(DisplayUnits[4].Factor, 213.36);
    EXPECT_EQ(DisplayUnits[2].ShortName, "\"");
}

TEST_F(UnitsTest, QuarterPoints) {
    // A point is 889 units, so a quarter point is 222.25.
    EXPECT_DOUBLE_EQ(LengthToQuarterPoints(889), 4);
    EXPECT_EQ(QuarterPointsToLength(3), 667);  // 666.75
    EXPECT_EQ(QuarterPointsToLength(2), 444);  // 444.5: halves to even
    EXPECT_EQ(QuarterPointsToLength(6), 1334); // 1333.5
}

TEST_F(UnitsTest, DeviceConversions) {
    TDrawView identity;
    identity.ScaleX = identity.ScaleY = 1;
    for (TPoint p : {TPoint{0, 0}, TPoint{123, -456}, TPoint{INT32_MAX, INT32_MIN}}) {
        EXPECT_EQ(DeviceToUnits(identity, UnitsToDevice(identity, p)), p);
    }
    EXPECT_EQ(RectToDeviceInclusive(identity, TRect{0, 0, 0, 0}), (TRect{0, 0, 1, 1}));

    TDrawView view;
    view.ScaleX = 0.5;
    view.ScaleY = 0.25;
    view.OffsetX = 10;
    view.OffsetY = -10;
    struct Case {
        TPoint Units, Device;
    } cases[] = {
        {{1, 2}, {10, -10}},  // 0.5 and 0.5 round to even 0
        {{3, 6}, {12, -8}},   // 1.5 -> 2
        {{-3, -2}, {8, -10}}, // -1.5 -> -2, -0.5 -> 0
        {{100, 100}, {60, 15}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnitsToDevice(view, c.Units), c.Device) << c.Units.X << "," << c.Units.Y;
        EXPECT_EQ(FloatToDevice(view, c.Units.X, c.Units.Y), c.Device);
    }
    // The fractions count: 1.2 * 0.5 = 0.6 rounds to 1, whereas a coordinate cut to 1 would give
    // 0.
    EXPECT_EQ(FloatToDevice(view, 1.2, 2.1), (TPoint{11, -9}));
    EXPECT_EQ(DeviceToUnits(view, {60, 15}), (TPoint{100, 100}));
    EXPECT_EQ(DeviceToUnits(view, {11, -10}), (TPoint{2, 0}));
    EXPECT_EQ(RectToDevice(view, TRect{0, 0, 100, 100}), (TRect{10, -10, 60, 15}));
    EXPECT_EQ(DeviceRectToUnits(view, TRect{10, -10, 60, 15}), (TRect{0, 0, 100, 100}));

    // An axis whose scale is 0 maps to 0 instead of being divided by it, and each axis is treated
    // separately.
    TDrawView flat;
    EXPECT_EQ(DeviceToUnits(flat, {5, 5}), (TPoint{0, 0}));
    flat.ScaleX = 1; // only ScaleY is 0
    EXPECT_EQ(DeviceToUnits(flat, {5, 5}), (TPoint{5, 0}));
}

} // namespace
} // namespace markplate
