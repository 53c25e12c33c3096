#include "model/drawn_extent.h"

#include "model/base_line_object.h"
#include "model/draw_view.h"
#include "model/ellipse_object.h"
#include "model/group_object.h"
#include "model/rectangle_object.h"
#include "model/shape_object.h"
#include "model/units.h"
#include "platform/rounding.h"

#include <algorithm>
#include <vector>

namespace markplate {

TRect ExtentUnion(const TRect& A, const TRect& B) {
    return TRect{std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
                 std::max(A.Bottom, B.Bottom)};
}

std::optional<TRect> ExtentUnion(const std::optional<TRect>& A, const std::optional<TRect>& B) {
    if (!A || !B)
        return std::nullopt;
    return ExtentUnion(*A, *B);
}

TRect ExtentGrown(const TRect& R, int64_t Grow) {
    const TRect r = R.Normalized();
    return TRect{Saturate(r.Left - Grow), Saturate(r.Top - Grow), Saturate(r.Right + Grow),
                 Saturate(r.Bottom + Grow)};
}

bool ExtentsMeet(const TRect& A, const TRect& B) {
    return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

TRect DeviceBox(std::span<const TPoint> DevicePoints) {
    if (DevicePoints.empty())
        return TRect{};
    TRect r{DevicePoints.front().X, DevicePoints.front().Y, DevicePoints.front().X, DevicePoints.front().Y};
    for (const TPoint& p : DevicePoints)
        r = ExtentUnion(r, TRect{p.X, p.Y, p.X, p.Y});
    r.Right = Saturate(int64_t{r.Right} + 1);
    r.Bottom = Saturate(int64_t{r.Bottom} + 1);
    return r;
}

TRect DevicePointsExtent(const TDrawView& View, std::span<const TPoint> Points) {
    std::vector<TPoint> device;
    device.reserve(Points.size());
    for (const TPoint& unit : Points)
        device.push_back(UnitsToDevice(View, unit));
    return DeviceBox(device);
}

// --- The base: body, its shadow and the link point marks ---

std::optional<TRect> TBaseObject::BodyExtent(const TDrawView&, Canvas&) const {
    return std::nullopt;
}

std::optional<TRect> TBaseObject::DrawnExtent(const TDrawView& View, Canvas& Measure) const {
    std::optional<TRect> body = BodyExtent(View, Measure);
    if (!body)
        return std::nullopt;
    TRect extent = *body;
    // The shadow pass draws the same figure with the origin moved by the shadow distance; a move of the
    // origin moves every device position by the same whole pixels, text layout included.
    const TPoint shadowOrigin = UnitsToDevice(View, TPoint{ShadowDistance, ShadowDistance});
    const int64_t dx = int64_t{shadowOrigin.X} - View.OffsetX;
    const int64_t dy = int64_t{shadowOrigin.Y} - View.OffsetY;
    extent = ExtentUnion(extent, TRect{Saturate(body->Left + dx), Saturate(body->Top + dy),
                                       Saturate(body->Right + dx), Saturate(body->Bottom + dy)});
    if (!FLinkPoints.empty()) {
        // The red crosses reach 3 pixels from each link point.
        std::vector<TPoint> points;
        for (size_t i = 0; i < FLinkPoints.size(); ++i)
            points.push_back(LinkPointPosition(static_cast<int>(i)));
        extent = ExtentUnion(extent, ExtentGrown(DevicePointsExtent(View, points), 4));
    }
    return extent;
}

} // namespace markplate

// --- Model classes ---

namespace markplate {

std::optional<TRect> TBaseLineObject::BodyExtent(const TDrawView&, Canvas&) const {
    return std::nullopt;
}

std::optional<TRect> TShapeObject::BodyExtent(const TDrawView& View, Canvas&) const {
    if (!FText.empty())
        return std::nullopt;
    return FigureExtent(View);
}

TRect TShapeObject::FigureAndTextExtent(const TDrawView& View, Canvas& Measure) const {
    const int32_t pen = FLineColor == clNone ? 0 : Round(static_cast<long double>(FLineWidth) * View.ScaleX);
    return ExtentUnion(FigureExtent(View), TextExtent(View, Measure, 2 * pen));
}

std::optional<TRect> TRectangleObject::BodyExtent(const TDrawView& View, Canvas& Measure) const {
    return FigureAndTextExtent(View, Measure);
}

std::optional<TRect> TEllipseObject::BodyExtent(const TDrawView& View, Canvas& Measure) const {
    return FigureAndTextExtent(View, Measure);
}

TRect TShapeObject::FigureExtent(const TDrawView& View) const {
    // A negative line width read from a file turns the outline's bounds inwards; the handles and the
    // fill still reach the rectangle itself.
    TRect extent =
        ExtentUnion(RectToDevice(View, GetBounds()).Normalized(), RectToDevice(View, FRect).Normalized());
    if (!FLinkPoints.empty()) {
        // A polygon's vertices are placed in the device rectangle: far outside it, they drift from the
        // link points' own device positions by up to the rounding of its sides times their distance.
        extent = ExtentUnion(extent, DeviceBox(DeviceLinkPoints(View)));
    }
    const int64_t pen = FLineColor == clNone ? 0 : Round(static_cast<long double>(FLineWidth) * View.ScaleX);
    // The hit area is stroked at least 3 pixels wide.
    return ExtentGrown(extent, std::max<int64_t>(pen, 3) + 3);
}

std::optional<TRect> TGroupObject::BodyExtent(const TDrawView& View, Canvas& Measure) const {
    TDrawView memberView = View;
    memberView.Mode = std::max(View.Mode, dmInactive);
    // The box holds the handles and the link point marks' anchors.
    TRect extent = ExtentGrown(RectToDevice(View, FRect), 1);
    for (int32_t i = 0; i < FMembers.Count(); ++i) {
        const std::optional<TRect> member = FMembers.Object(i)->BodyExtent(memberView, Measure);
        if (!member)
            return std::nullopt;
        extent = ExtentUnion(extent, *member);
    }
    return extent;
}

} // namespace markplate
