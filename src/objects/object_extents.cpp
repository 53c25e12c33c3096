// What the line, curve and picture classes can reach when drawn (see TBaseObject::DrawnExtent).
#include "model/draw_view.h"
#include "model/drawn_extent.h"
#include "model/units.h"
#include "objects/axis_line_object.h"
#include "objects/bitmap_object.h"
#include "objects/curve_line_object.h"
#include "objects/line_styles.h"
#include "objects/straight_line_object.h"
#include "platform/rounding.h"

#include <algorithm>
#include <cmath>

namespace markplate {

namespace {

// How far an end symbol of Value reaches from its tip, in device pixels, for a line of LineWidth units.
int64_t LineEndReach(const TDrawView& View, int32_t Value, int32_t LineWidth) {
    if (Value == 0)
        return 0;
    const int size = LineEndSize(Value);
    // The longest symbol runs four steps back along the line and one across; a ball's radius is the size
    // times the line width.
    const double step = size * UnitsPerPoint * std::fabs(View.ScaleX);
    const double ball = static_cast<double>(size) * LineWidth * std::fabs(View.ScaleX);
    return static_cast<int64_t>(std::ceil(std::max(5 * step, ball))) + 2;
}

// How far a line's stroke reaches beyond its route: the end symbols, and the pen (a double line moves an
// arrow's tip out by most of the pen's width).
int64_t StrokeReach(const TDrawView& View, TColor LineColor, int32_t LineWidth, int32_t LineStart,
                    int32_t LineEnd) {
    const int64_t pen = LineColor == clNone ? 2 : Round(static_cast<long double>(LineWidth) * View.ScaleX);
    const int64_t ends =
        std::max(LineEndReach(View, LineStart, LineWidth), LineEndReach(View, LineEnd, LineWidth));
    return ends + 2 * std::max<int64_t>(pen, 3) + 3;
}

} // namespace

std::optional<TRect> TStraightLineObject::BodyExtent(const TDrawView& View, Canvas&) const {
    if (!FText.empty())
        return std::nullopt;
    const TPoint ends[2] = {GetEndPoint(1), GetEndPoint(2)};
    return ExtentGrown(DevicePointsExtent(View, ends),
                       StrokeReach(View, FLineColor, FLineWidth, FLineStart, FLineEnd));
}

std::optional<TRect> TAxisLineObject::BodyExtent(const TDrawView& View, Canvas&) const {
    if (!FText.empty())
        return std::nullopt;
    const TPoint p1 = UnitsToDevice(View, GetEndPoint(1));
    const TPoint p2 = UnitsToDevice(View, GetEndPoint(2));
    std::vector<TPoint> corners{p1, p2};
    auto collect = [&](TPoint From, TPoint Corner, TPoint To, bool) {
        corners.insert(corners.end(), {From, Corner, To});
    };
    // The device route as solid lines take it (a rounded corner stays inside its corner's box), and the
    // route in units as dashed lines take it.
    TPoint box{0, 0};
    if (FCornerRadius != 0) {
        box.X =
            std::min(std::abs(p2.X - p1.X), Round(static_cast<long double>(FCornerRadius) * View.ScaleX * 2));
        box.Y =
            std::min(std::abs(p2.Y - p1.Y), Round(static_cast<long double>(FCornerRadius) * View.ScaleY * 2));
    }
    Route(TRoutePath{p1, p2, box, View.ScaleX, View.ScaleY}, collect);
    // Each corner covers its pixel; a corner at the end of the 32-bit range stays there.
    const auto pixel = [](TPoint P) {
        return TRect{P.X, P.Y, Saturate(int64_t{P.X} + 1), Saturate(int64_t{P.Y} + 1)};
    };
    TRect extent = pixel(p1);
    for (const TPoint& p : corners)
        extent = ExtentUnion(extent, pixel(p));
    std::vector<TPoint> unitCorners;
    Route(TRoutePath{GetEndPoint(1), GetEndPoint(2), TPoint{0, 0}, 1, 1},
          [&](TPoint From, TPoint Corner, TPoint To, bool) {
              unitCorners.insert(unitCorners.end(), {From, Corner, To});
          });
    extent = ExtentUnion(extent, DevicePointsExtent(View, unitCorners));
    return ExtentGrown(extent, StrokeReach(View, FLineColor, FLineWidth, FLineStart, FLineEnd));
}

std::optional<TRect> TCurveLineObject::BodyExtent(const TDrawView& View, Canvas&) const {
    if (!FText.empty())
        return std::nullopt;
    if (FPoints.empty())
        return ExtentGrown(RectToDevice(View, FRect), 1);
    TRect box = DevicePointsExtent(View, FPoints);
    // A span between two points bends out by at most a sixth of the distance between its neighbours: half
    // the larger side of the points' box is room to spare for every curve kind.
    const int64_t bulge = std::max<int64_t>(int64_t{box.Right} - box.Left, int64_t{box.Bottom} - box.Top) / 2;
    const int64_t pen = FLineColor == clNone ? 0 : Round(static_cast<long double>(FLineWidth) * View.ScaleX);
    box = ExtentUnion(box, RectToDevice(View, FRect).Normalized());
    return ExtentGrown(box, bulge + std::max<int64_t>(pen, 3) + 3);
}

std::optional<TRect> TBitmapObject::BodyExtent(const TDrawView& View, Canvas&) const {
    // A masked or translucent picture is blended by the canvas: not bounded here.
    if (HasUsableMask() || FAlpha != 255)
        return std::nullopt;
    return ExtentGrown(RectToDeviceInclusive(View, FRect), 2);
}

} // namespace markplate
