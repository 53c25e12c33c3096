/*
 * Pins down the integer, rectangle, point, angle and curve helpers with worked values. Rounding
 * ties go to the even neighbour, and inputs that are zero, negative or extreme mark the limits of
 * what the helpers accept. The tests share nothing but the constant pi.
 */
#include "model/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace markplate {
namespace {

constexpr double pi = std::numbers::pi;

TEST(GeometryTest, IntegerHelpers) {
    struct Case {
        const char* Name;
        // The three helpers have the same signature, so one table can drive them; Name only serves
        // the failure message.
        int32_t (*Function)(int32_t, int32_t);
        int32_t V, M, Result;
    } cases[] = {
        {"SnapToMultiple", SnapToMultiple, 5, 10, 0}, // ties to even
        {"SnapToMultiple", SnapToMultiple, 15, 10, 20},
        {"SnapToMultiple", SnapToMultiple, 14, 10, 10},
        {"SnapToMultiple", SnapToMultiple, -15, 10, -20},
        {"SnapToMultiple", SnapToMultiple, 2519, 2520, 2520},
        {"SnapToMultiple", SnapToMultiple, 7, 0, 7}, // no grid
        {"RoundDownToMultiple", RoundDownToMultiple, -15, 10, -10},
        {"RoundDownToMultiple", RoundDownToMultiple, 15, 10, 10},
        {"RoundDownToMultiple", RoundDownToMultiple, INT32_MIN, -1, INT32_MIN},
        {"RoundUpToMultiple", RoundUpToMultiple, 11, 10, 20},
        {"RoundUpToMultiple", RoundUpToMultiple, 20, 10, 20},
        {"RoundUpToMultiple", RoundUpToMultiple, 5, 0, 5},
    };
    // For -15 and 10, snapping takes -1.5 to the even -2 and gives -20, while rounding down goes
    // towards zero to -10. INT32_MIN with -1 matters because that quotient does not fit into 32
    // bits.
    for (const Case& c : cases)
        EXPECT_EQ(c.Function(c.V, c.M), c.Result) << c.Name << "(" << c.V << ", " << c.M << ")";

    EXPECT_EQ(EnsureRange(-5, 0, 10), 0);
    EXPECT_EQ(EnsureRange(15, 0, 10), 10);
    EXPECT_EQ(EnsureRange(5, 0, 10), 5);
    EXPECT_EQ(AlignUp4(13), 16);
    EXPECT_EQ(AlignUp4(12), 12);
    EXPECT_EQ(AlignUp8(9), 16);
    EXPECT_EQ(AlignUp8(0), 0);
}

TEST(GeometryTest, Rectangles) {
    TRect r{10, 20, 30, 40};
    ExtendRect(r, TRect{0, 25, 35, 30});
    EXPECT_EQ(r, (TRect{0, 20, 35, 40}));
    TRect zero{};
    ExtendRect(zero, TRect{5, 5, 6, 6}); // an empty rectangle still counts with its corner at 0
    EXPECT_EQ(zero, (TRect{0, 0, 6, 6}));

    TRect flipped{30, 40, 10, 20};
    // Source and target are the same object, so no side may be overwritten before it has been
    // read.
    NormalizeRect(flipped, flipped);
    EXPECT_EQ(flipped, (TRect{10, 20, 30, 40}));

    EXPECT_TRUE(IsZeroRect(TRect{}));
    EXPECT_FALSE(IsZeroRect(TRect{0, 0, 0, 1}));
    EXPECT_EQ(RoundFloatRect({0.5, 1.5, 2.5, -0.5}), (TRect{0, 2, 2, 0}));
    // The last two arguments act as a size: 0.5 + 2.0 = 2.5 rounds to 2, and 1.4 + 2.2 = 3.6 to 4.
    EXPECT_EQ(FloatBounds(0.5, 1.4, 2.0, 2.2), (TRect{0, 1, 2, 4}));
}

TEST(GeometryTest, PointsAndDistances) {
    EXPECT_EQ(RoundFloatPoint({2.5, 3.5}), (TPoint{2, 4}));
    EXPECT_EQ(OffsetPoint({1, 2}, {10, 20}), (TPoint{11, 22}));
    EXPECT_DOUBLE_EQ(PointDistance({0, 0}, {3, 4}), 5);
    EXPECT_DOUBLE_EQ(VectorLength({-3, 4}), 5);

    struct Case {
        TFloatPoint P, A, B;
        double Distance;
    } cases[] = {
        {{5, 5}, {0, 0}, {10, 0}, 5},  // beside the segment
        {{-3, 4}, {0, 0}, {10, 0}, 5}, // before its start
        {{13, 4}, {0, 0}, {10, 0}, 5}, // past its end
        {{3, 4}, {0, 0}, {0, 0}, 5},   // a point: distance to A
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(DistanceToSegment(c.P, c.A, c.B), c.Distance);

    TFloatPoint turned = RotatePoint({2, 1}, {1, 1}, pi / 2); // x turns towards y (down on screen)
    EXPECT_NEAR(turned.X, 1, 1e-12);
    EXPECT_NEAR(turned.Y, 2, 1e-12);
}

TEST(GeometryTest, Angles) {
    // The expected angles are those of atan2(Y, X), except that the zero vector gives pi / 2
    // instead of 0.
    struct Case {
        TFloatPoint V;
        double Angle;
    } cases[] = {
        {{0, 0}, pi / 2}, {{0, -1}, -pi / 2}, {{-1, 0}, pi}, {{1, 1}, pi / 4}, {{-1, -1}, -3 * pi / 4}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(VectorAngle(c.V), c.Angle) << c.V.X << "," << c.V.Y;

    EXPECT_DOUBLE_EQ(NormalizeAngle(-pi / 2), 3 * pi / 2);
    EXPECT_DOUBLE_EQ(NormalizeAngle(5 * pi), pi);
    EXPECT_DOUBLE_EQ(NormalizeAngle(0), 0);
    // The range is half open: a full turn must not come back as 2 * pi.
    EXPECT_LT(NormalizeAngle(2 * pi), 2 * pi);
    EXPECT_GE(NormalizeAngle(-1e300), 0); // no endless loop for huge angles

    // The remainder keeps the sign of the dividend, unlike NormalizeAngle.
    EXPECT_NEAR(FloatMod(370, 360), 10, 1e-9);
    EXPECT_NEAR(FloatMod(-370, 360), -10, 1e-9);
    EXPECT_DOUBLE_EQ(FloatMod(90, 360), 90);
}

TEST(GeometryTest, CatmullRomRunsFromBToC) {
    EXPECT_DOUBLE_EQ(CatmullRom(0, 1, 2, 3, 0), 1);
    EXPECT_DOUBLE_EQ(CatmullRom(0, 1, 2, 3, 1), 2);
    EXPECT_DOUBLE_EQ(CatmullRom(0, 1, 2, 3, 0.5), 1.5); // evenly spaced points give a straight line
    // With t = 0.5 the spline gives 0.5 * (0.5 + 4 * 0.25 - 3 * 0.125) = 0.5625.
    EXPECT_DOUBLE_EQ(CatmullRom(0, 0, 1, 0, 0.5), 0.5625);
    // The point version interpolates X and Y separately with the same parameter.
    TFloatPoint p =
        CatmullRom(TFloatPoint{0, 0}, TFloatPoint{1, 10}, TFloatPoint{2, 20}, TFloatPoint{3, 30}, 0.25);
    EXPECT_DOUBLE_EQ(p.X, 1.25);
    EXPECT_DOUBLE_EQ(p.Y, 12.5);
}

} // namespace
} // namespace markplate
