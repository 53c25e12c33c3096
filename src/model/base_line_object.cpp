#include "model/base_line_object.h"

#include "persistence/stream.h"

namespace markplate {

TBaseLineObject::TBaseLineObject() {
    if (FLinkPoints.empty())
        FLinkPoints = {FloatPoint(0, 0), FloatPoint(1, 1)};
}

std::unique_ptr<TBaseObject> TBaseLineObject::CreateBlank() const {
    return std::make_unique<TBaseLineObject>();
}

int32_t TBaseLineObject::OutlineOverhang() const {
    if (FLineColor == clNone)
        return 0;
    return static_cast<int32_t>((int64_t{FLineWidth} + 1) / 2);
}

TRect TBaseLineObject::GetBounds() const {
    TRect r = FRect.Normalized();
    const int32_t grow = OutlineOverhang();
    return TRect{r.Left - grow, r.Top - grow, r.Right + grow, r.Bottom + grow};
}

TPropertyMask TBaseLineObject::GetPropertyMask() const {
    return TTextObject::GetPropertyMask() | PropertyBit(propLineWidth) | PropertyBit(propLineColor);
}

TPropertyValue TBaseLineObject::GetProperty(int Id) const {
    switch (Id) {
    case propLineWidth:
        return FLineWidth;
    case propLineColor:
        return FLineColor;
    default:
        return TTextObject::GetProperty(Id);
    }
}

void TBaseLineObject::SetProperty(int Id, const TPropertyValue& Value) {
    switch (Id) {
    case propLineWidth:
        FLineWidth = Value.AsInt();
        break;
    case propLineColor:
        FLineColor = Value.AsColor();
        break;
    default:
        TTextObject::SetProperty(Id, Value);
        break;
    }
}

void TBaseLineObject::SaveToStream(TBaseStream& Stream) const {
    TTextObject::SaveToStream(Stream);
    Stream.WriteInt32(FLineWidth);
    Stream.WriteUInt32(FLineColor);
}

void TBaseLineObject::LoadFromStreamVersion(TBaseStream& Stream, int Version) {
    TTextObject::LoadFromStreamVersion(Stream, Version);
    FLineWidth = Stream.ReadInt32();
    FLineColor = Stream.ReadUInt32();
}

void WriteFloatPoints(TBaseStream& Stream, const TFloatPointArray& Points) {
    for (const TFloatPoint& p : Points) {
        Stream.WriteDouble(p.X);
        Stream.WriteDouble(p.Y);
    }
}

TFloatPointArray ReadFloatPoints(TBaseStream& Stream, int Count) {
    TFloatPointArray points;
    // Read point by point: a damaged count must not allocate more than the stream can deliver.
    for (int index = 0; index < Count; ++index) {
        const double x = Stream.ReadDouble();
        const double y = Stream.ReadDouble();
        points.push_back(FloatPoint(x, y));
    }
    return points;
}

void WriteCountedFloatPoints(TBaseStream& Stream, const TFloatPointArray& Points) {
    if (Points.size() > UINT16_MAX)
        throw Exception("Too many link points");
    Stream.WriteUInt16(static_cast<uint16_t>(Points.size()));
    WriteFloatPoints(Stream, Points);
}

TFloatPointArray ReadCountedFloatPoints(TBaseStream& Stream) {
    const int count = Stream.ReadUInt16();
    return ReadFloatPoints(Stream, count);
}

} // namespace markplate
