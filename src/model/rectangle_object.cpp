/*
 * Draws a sharp or rounded rectangle and carries its corner radius and link points through
 * properties and records. Draw scales the radius to pixels once and uses the same corner sizes for
 * the visible figure and the hit area. VisitRecord turns the shared link point state into a count
 * and back.
 */
#include "model/rectangle_object.h"
#include "model/record_fields.h"

#include "model/units.h"
#include "persistence/stream.h"

namespace markplate {

namespace {
// Rectangle records mark the shared default link points with this count.
constexpr int16_t SharedLinkPointsCount = -1;
} // namespace

std::unique_ptr<TBaseObject> TRectangleObject::CreateBlank() const {
    return std::make_unique<TRectangleObject>();
}

TPropertyMask TRectangleObject::GetPropertyMask() const {
    return TShapeObject::GetPropertyMask() | PropertyBit(propCornerRadius) | PropertyBit(propLinkPoints);
}

TPropertyValue TRectangleObject::GetProperty(int Id) const {
    if (Id == propCornerRadius)
        return FCornerRadius;
    return TShapeObject::GetProperty(Id);
}

void TRectangleObject::SetProperty(int Id, const TPropertyValue& Value) {
    if (Id == propCornerRadius)
        FCornerRadius = Value.AsInt();
    else
        TShapeObject::SetProperty(Id, Value);
}

void TRectangleObject::Draw(Canvas& C, const TDrawView& View, int Index) {
    const TRect r = RectToDeviceInclusive(View, FRect);
    int32_t cornerWidth = 0;
    int32_t cornerHeight = 0;
    if (FCornerRadius != 0) {
        // Corner sizes are full ellipse diameters, hence the factor 2: radius 100 at scale 0.1
        // gives 20 pixels. A tiny radius can round to 0 and then draws as sharp.
        cornerWidth = Round(static_cast<long double>(FCornerRadius) * View.ScaleX * 2);
        cornerHeight = Round(static_cast<long double>(FCornerRadius) * View.ScaleY * 2);
    }
    DrawRoundedFigure(C, View, r, cornerWidth, cornerHeight);
    PaintHitArea(View, Index, [&](Canvas& hit) {
        if (cornerWidth == 0 && cornerHeight == 0)
            hit.Rectangle(r);
        else
            hit.RoundRect(r.Left, r.Top, r.Right, r.Bottom, cornerWidth, cornerHeight);
    });
    // Runs after DrawRoundedFigure, which sets the pen extent the text layout depends on.
    TShapeObject::Draw(C, View, Index);
}

void TRectangleObject::VisitRecord(TRecordFields& F) {
    TShapeObject::VisitRecord(F);
    if (F.Version() >= 15)
        F.Int32("FCornerRadius", FCornerRadius);
    else
        FCornerRadius = 0;
    // Starts as shared, so a record older than version 24, which holds no points, ends up with the
    // defaults. When writing, three points of its own store 3 and the shared state stores -1.
    int16_t count = SharedLinkPointsCount;
    if (!F.Fills() && !FSharedLinkPoints) {
        if (FLinkPoints.size() > INT16_MAX)
            throw Exception("Too many link points");
        count = static_cast<int16_t>(FLinkPoints.size());
    }
    if (F.Version() >= 24)
        F.PointsOrDefault("FLinkPoints", "FLinkPointCount", count, FLinkPoints);
    if (!F.Fills())
        return;
    FSharedLinkPoints = count < 0;
    if (FSharedLinkPoints)
        FLinkPoints = DefaultLinkPoints();
}
} // namespace markplate
