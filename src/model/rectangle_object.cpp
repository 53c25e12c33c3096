#include "model/rectangle_object.h"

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
    TShapeObject::Draw(C, View, Index);
}

void TRectangleObject::SaveToStream(TBaseStream& Stream) const {
    TShapeObject::SaveToStream(Stream);
    Stream.WriteInt32(FCornerRadius);
    if (FSharedLinkPoints) {
        Stream.WriteInt16(SharedLinkPointsCount);
        return;
    }
    if (FLinkPoints.size() > INT16_MAX)
        throw Exception("Too many link points");
    Stream.WriteInt16(static_cast<int16_t>(FLinkPoints.size()));
    WriteFloatPoints(Stream, FLinkPoints);
}

void TRectangleObject::LoadFromStreamVersion(TBaseStream& Stream, int Version) {
    TShapeObject::LoadFromStreamVersion(Stream, Version);
    FCornerRadius = Version >= 15 ? Stream.ReadInt32() : 0;
    const int count = Version >= 24 ? Stream.ReadInt16() : SharedLinkPointsCount;
    if (count < 0) {
        FLinkPoints = DefaultLinkPoints();
        FSharedLinkPoints = true;
    } else {
        FLinkPoints = ReadFloatPoints(Stream, count);
        FSharedLinkPoints = false;
    }
}

} // namespace markplate
