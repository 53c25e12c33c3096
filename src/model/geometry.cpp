/*
 * Stateless arithmetic behind the drawing objects: rectangles, distances, angles, curves and grid
 * snapping. Real results become integer coordinates through Round, and the distance functions
 * build on one another down to SquaredLength.
 */
#include "model/geometry.h"

#include "platform/rounding.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace markplate {

void ExtendRect(TRect& R, const TRect& R2) {
    R.Left = std::min(R.Left, R2.Left);
    R.Top = std::min(R.Top, R2.Top);
    R.Right = std::max(R.Right, R2.Right);
    R.Bottom = std::max(R.Bottom, R2.Bottom);
}

void NormalizeRect(const TRect& Src, TRect& Dst) {
    Dst = Src.Normalized();
}

bool IsZeroRect(const TRect& R) {
    return R.Left == 0 && R.Top == 0 && R.Right == 0 && R.Bottom == 0;
}

TRect RoundFloatRect(const TFloatRect& FR) {
    return {Round(FR.Left), Round(FR.Top), Round(FR.Right), Round(FR.Bottom)};
}

TRect FloatBounds(double X, double Y, double W, double H) {
    // The far edges round the sum, not the size, so a rectangle that starts where another ends
    // shares its edge. X = 0.4 and W = 0.4 give 0 and 1.
    return {Round(X), Round(Y), Round(X + W), Round(Y + H)};
}

TRect PointsBounds(std::span<const TPoint> Points) {
    TRect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const TPoint& p : Points) {
        r.Left = std::min(r.Left, p.X);
        r.Top = std::min(r.Top, p.Y);
        r.Right = std::max(r.Right, p.X);
        r.Bottom = std::max(r.Bottom, p.Y);
    }
    return r;
}

TPoint RoundFloatPoint(const TFloatPoint& F) {
    return {Round(F.X), Round(F.Y)};
}

double VectorLength(const TFloatPoint& V) {
    return std::sqrt(SquaredLength(V));
}

double FloatDistance(const TFloatPoint& A, const TFloatPoint& B) {
    return VectorLength(SubFloatPoints(A, B));
}

double PointDistance(const TPoint& A, const TPoint& B) {
    return FloatDistance(IntToFloatPoint(A), IntToFloatPoint(B));
}

double DistanceToSegment(const TFloatPoint& P, const TFloatPoint& A, const TFloatPoint& B) {
    TFloatPoint direction = SubFloatPoints(B, A);
    double squared = SquaredLength(direction);
    // t is where P projects onto the line, as a fraction of A-B, and is then limited to the
    // segment. For A (0, 0), B (10, 0) and P (15, 0), t is 1.5, so B is nearest and the distance
    // is 5.
    double t = squared > 0 ? DotProduct(SubFloatPoints(P, A), direction) / squared : 0;
    TFloatPoint nearest = t <= 0 ? A : t >= 1 ? B : AddFloatPoints(A, ScaleFloatPoint(direction, t));
    return FloatDistance(P, nearest);
}

TFloatPoint RotatePoint(const TFloatPoint& P, const TFloatPoint& Center, double Angle) {
    double c = std::cos(Angle);
    double s = std::sin(Angle);
    TFloatPoint d = SubFloatPoints(P, Center);
    return {Center.X + c * d.X - s * d.Y, Center.Y + s * d.X + c * d.Y};
}

double VectorAngle(const TFloatPoint& V) {
    if (V.X == 0)
        return V.Y >= 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
    return std::atan2(V.Y, V.X);
}

double NormalizeAngle(double A) {
    constexpr double turn = 2 * std::numbers::pi;
    if (!std::isfinite(A))
        return 0;
    // Adding turns one by one would take forever for huge angles; whole turns are removed by fmod.
    A = std::fmod(A, turn);
    while (A < 0)
        A += turn;
    // A tiny negative angle plus a turn can round to exactly one turn; this step brings it back to
    // 0 and keeps the result below a turn.
    A -= turn * std::floor(A / turn);
    return A >= turn ? A - turn : A;
}

double FloatMod(double X, double M) {
    double quotient = X / M;
    // For X = -7 and M = 4 the quotient is -1.75, its fraction -0.75 and the result -3.
    return M * (quotient - std::trunc(quotient));
}

double CatmullRom(double A, double B, double C, double D, double T) {
    double t2 = T * T;
    double t3 = t2 * T;
    // The weights reduce to B at T = 0 and to C at T = 1, so neighbouring pieces join.
    return 0.5 * (2 * B + (C - A) * T + (2 * A - 5 * B + 4 * C - D) * t2 + (3 * B - A - 3 * C + D) * t3);
}

TFloatPoint CatmullRom(const TFloatPoint& A, const TFloatPoint& B, const TFloatPoint& C, const TFloatPoint& D,
                       double T) {
    return {CatmullRom(A.X, B.X, C.X, D.X, T), CatmullRom(A.Y, B.Y, C.Y, D.Y, T)};
}

int32_t RoundUpToMultiple(int32_t V, int32_t M) {
    // Every value is a multiple of 1 and -1 (and INT32_MIN % -1 would trap); 0 has no multiples.
    if (M == 0 || M == 1 || M == -1)
        return V;
    int32_t remainder = V % M;
    // For example 13 with M = 8 leaves 5 and gives 13 + 8 - 5 = 16.
    return remainder == 0 ? V : V + M - remainder;
}

int32_t RoundDownToMultiple(int32_t V, int32_t M) {
    if (M == 0 || M == 1 || M == -1)
        return V;
    return V - V % M;
}

int32_t SnapToMultiple(int32_t V, int32_t M) {
    if (M == 0)
        return V;
    // Halves go to the even multiple: with M = 10, 5 snaps to 0 and 15 to 20. The product is taken
    // in long double, so it cannot overflow 32 bits.
    return Round(static_cast<long double>(M) * Round(static_cast<long double>(V) / M));
}

} // namespace markplate
