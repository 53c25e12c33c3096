/*
 * Checks that Round takes a long double to the nearest int32_t with ties going to even, whatever
 * the floating-point rounding mode, and clamps values beyond the range.
 */
#include "platform/rounding.h"

#include <gtest/gtest.h>

#include <cfenv>

namespace markplate {
namespace {

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
    struct Case {
        long double value;
        int32_t expected;
    } cases[] = {{0.5L, 0},   {1.5L, 2},   {2.5L, 2},    {-0.5L, 0}, {-1.5L, -2},
                 {-2.5L, -2}, {2.4999L, 2}, {2.5001L, 3}, {-2.6L, -3}, {7.0L, 7}};
    for (const auto& c : cases)
        EXPECT_EQ(Round(c.value), c.expected) << static_cast<double>(c.value);
}

TEST(Rounding, IgnoresTheCurrentRoundingModeAndSaturates) {
    int saved = std::fegetround();
    // Rounding that followed this mode would turn 2.5 into 3 and -3.5 into -3, so both checks
    // below would catch it.
    std::fesetround(FE_UPWARD);
    EXPECT_EQ(Round(2.5L), 2);
    EXPECT_EQ(Round(-3.5L), -4);
    // The mode outlives the test body; left upward, it would affect later tests on this thread.
    std::fesetround(saved);
    EXPECT_EQ(Round(1e300L), INT32_MAX);
    EXPECT_EQ(Round(-1e300L), INT32_MIN);
    // NaN compares with neither limit, so it has its own fixed result instead of saturating.
    EXPECT_EQ(Round(NAN), 0);
}

} // namespace
} // namespace markplate
