/*
 * Checks how numbers become text and text becomes numbers, feeding FormatResultLine, FormatFloat
 * and ParseDecimal fixed inputs and comparing exact strings or values. The functions are called
 * directly, so no symbol table or form is needed. The locale test is the one that touches
 * process-wide state, LC_NUMERIC.
 */
#include "expressions/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

namespace markplate {
namespace {

// In these cases Hex appears for non-zero whole values within the signed 32-bit range, and Bin
// stops between 255 and 256. -1 prints as its two's complement, FFFFFFFF. 1.00000001 still counts
// as whole, 1.0001 does not.
TEST(NumberText, ResultLines) {
    struct Case {
        long double Value;
        const char* Line;
    } cases[] = {
        {255, "255     Hex: FF     Bin: 11111111"},
        {256, "256     Hex: 100"},
        {1, "1     Hex: 1     Bin: 00000001"},
        {-1, "-1     Hex: FFFFFFFF"},
        {0, "0"},
        {0.5L, "0.5"},
        {-0.75L, "-0.75"},
        {1e-5L, "1.00000000000000E-5"},
        {-2.5e11L, "-2.50000000000000E+11"},
        {1234567.25L, "1,234,567.25"},
        {1234567, "1,234,567     Hex: 12D687"},
        {2147483647, "2,147,483,647     Hex: 7FFFFFFF"},
        {-2147483648.0L, "-2,147,483,648     Hex: 80000000"},
        {2147483648.0L, "2,147,483,648"},
        {1.00000001L, "1.00000001     Hex: 1     Bin: 00000001"},
        {1.0001L, "1.0001"},
        {1.0L / 3, "0.333333333333"},
        {10000000000.0L, "10,000,000,000"},
        {INFINITY, "INF"},
        {-INFINITY, "-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatResultLine(c.Value), c.Line) << static_cast<double>(c.Value);
}

TEST(NumberText, FormatFloatPatterns) {
    EXPECT_EQ(FormatFloat(3.14159L, "0.##"), "3.14");
    EXPECT_EQ(FormatFloat(2.5L, "0.##"), "2.5");
    EXPECT_EQ(FormatFloat(2, "0.##"), "2");
    // Rounding to two places leaves zero, and the minus sign goes with it.
    EXPECT_EQ(FormatFloat(-0.001L, "0.##"), "0");
    EXPECT_EQ(FormatFloat(-1.5L, "0.00"), "-1.50");
    EXPECT_EQ(FormatFloat(0.25L, "#.##"), ".25");
    EXPECT_EQ(FormatFloat(7, "000"), "007");
    EXPECT_EQ(FormatFloat(1234.5L, ",0.0"), "1,234.5");
    EXPECT_EQ(FormatFloat(1234.5L, "0.############"), "1234.5");
    EXPECT_EQ(FormatFloat(5, "0.0;(0.0)"), "5.0");
}

TEST(NumberText, ParseDecimalIsStrictAndLocaleFree) {
    // setlocale returns null and changes nothing when this locale is not installed; the next two
    // checks then run under the locale already in force.
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(ParseDecimal("1.5"), 1.5L);
    EXPECT_EQ(FormatFloat(1.5L, "0.##"), "1.5");
    if (previous)
        std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(ParseDecimal(".5"), 0.5L);
    EXPECT_EQ(ParseDecimal("5."), 5.0L);
    EXPECT_EQ(ParseDecimal("1e-3"), 0.001L);
    for (const char* bad : {"", ".", "e5", "1e", "1e+", "1.2.3", "1,5", "0x10", " 1", "1 ", "inf", "nan"})
        EXPECT_FALSE(ParseDecimal(bad).has_value()) << bad;
}

} // namespace
} // namespace markplate
