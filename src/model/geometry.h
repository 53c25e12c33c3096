// Point, vector, rectangle, angle and integer helpers shared by the drawing objects. Page geometry is
// in integer units with y growing downwards; angles are radians, positive turning x towards y.
#pragma once

#include "platform/geometry.h"

#include <cstdint>
#include <span>
#include <vector>

namespace markplate {

struct TFloatPoint {
    double X = 0;
    double Y = 0;

    friend bool operator==(const TFloatPoint&, const TFloatPoint&) = default;
};

// Link points and polygon vertices: fractions of an object's rectangle (0 = left or top edge, 1 = right
// or bottom edge), not limited to 0..1.
using TFloatPointArray = std::vector<TFloatPoint>;

struct TFloatRect {
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;

    friend bool operator==(const TFloatRect&, const TFloatRect&) = default;
};

// Rectangles.
// Grows R to cover R2 as well (componentwise minimum and maximum; empty rectangles are not special).
void ExtendRect(TRect& R, const TRect& R2);
// Dst gets Src with Left <= Right and Top <= Bottom.
void NormalizeRect(const TRect& Src, TRect& Dst);
bool IsZeroRect(const TRect& R);
TRect RoundFloatRect(const TFloatRect& FR);
// Left = round(X), Top = round(Y), Right = round(X + W), Bottom = round(Y + H).
TRect FloatBounds(double X, double Y, double W, double H);
// The smallest and largest coordinates of the points (Right and Bottom are the largest, not one past).
// No points give the inverted rectangle (max, max, min, min).
TRect PointsBounds(std::span<const TPoint> Points);

// Points and vectors.
inline TFloatPoint FloatPoint(double X, double Y) {
    return {X, Y};
}
inline TFloatPoint IntToFloatPoint(const TPoint& P) {
    return {double(P.X), double(P.Y)};
}
TPoint RoundFloatPoint(const TFloatPoint& F);
inline TPoint OffsetPoint(const TPoint& P, const TPoint& D) {
    return {P.X + D.X, P.Y + D.Y};
}
inline TFloatPoint AddFloatPoints(const TFloatPoint& A, const TFloatPoint& B) {
    return {A.X + B.X, A.Y + B.Y};
}
inline TFloatPoint SubFloatPoints(const TFloatPoint& A, const TFloatPoint& B) {
    return {A.X - B.X, A.Y - B.Y};
}
inline TFloatPoint ScaleFloatPoint(const TFloatPoint& F, double S) {
    return {F.X * S, F.Y * S};
}
inline double DotProduct(const TFloatPoint& A, const TFloatPoint& B) {
    return A.X * B.X + A.Y * B.Y;
}
inline double SquaredLength(const TFloatPoint& V) {
    return DotProduct(V, V);
}
double VectorLength(const TFloatPoint& V);
double FloatDistance(const TFloatPoint& A, const TFloatPoint& B);
double PointDistance(const TPoint& A, const TPoint& B);
// Distance from P to the segment A-B; a segment of length 0 measures the distance to A.
double DistanceToSegment(const TFloatPoint& P, const TFloatPoint& A, const TFloatPoint& B);
// P turned by Angle around Center.
TFloatPoint RotatePoint(const TFloatPoint& P, const TFloatPoint& Center, double Angle);
// The angle of V in (-pi, pi]; a vertical or zero vector gives +pi/2 (V.Y >= 0) or -pi/2.
double VectorAngle(const TFloatPoint& V);
// The same angle in [0, 2 pi).
double NormalizeAngle(double A);
// M times the fractional part of X / M, keeping the sign of X.
double FloatMod(double X, double M);
// Uniform Catmull-Rom interpolation between B and C at T in 0..1.
double CatmullRom(double A, double B, double C, double D, double T);
TFloatPoint CatmullRom(const TFloatPoint& A, const TFloatPoint& B, const TFloatPoint& C, const TFloatPoint& D,
                       double T);

// Integers.
inline int32_t EnsureRange(int32_t V, int32_t Lo, int32_t Hi) {
    return V < Lo ? Lo : V > Hi ? Hi : V;
}
// The middle of two coordinates, rounded towards zero, without overflowing.
inline int32_t Midpoint(int32_t A, int32_t B) {
    return static_cast<int32_t>((int64_t{A} + B) / 2);
}
// V limited to the 32-bit range: sums of far-away coordinates (damaged files) must not wrap around.
inline int32_t Saturate(int64_t V) {
    return V < INT32_MIN ? INT32_MIN : V > INT32_MAX ? INT32_MAX : static_cast<int32_t>(V);
}
inline int32_t AlignUp4(int32_t V) {
    return (V + 3) & ~3;
}
inline int32_t AlignUp8(int32_t V) {
    return (V + 7) & ~7;
}
// V when it is a multiple of M, else V + M - V mod M (mod truncating towards zero).
int32_t RoundUpToMultiple(int32_t V, int32_t M);
// V - V mod M: negative values move towards zero. Used to find the first grid dot.
int32_t RoundDownToMultiple(int32_t V, int32_t M);
// M * round(V / M), halves to even: the grid snap of every move and resize.
int32_t SnapToMultiple(int32_t V, int32_t M);
// SnapToMultiple on a grid. A spacing of 1 or less leaves V as it is (a zero spacing from damaged settings
// must not collapse every coordinate to 0).
inline int32_t SnapToGrid(int32_t V, int32_t Spacing) {
    return Spacing <= 1 ? V : SnapToMultiple(V, Spacing);
}

} // namespace markplate
