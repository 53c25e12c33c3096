/*
 * Adds an outline colour and width to the text object: both are offered as properties and visited
 * after the text object's own record fields, and together they decide how far the bounds reach
 * beyond FRect.
 */
#include "model/base_line_object.h"
#include "model/record_fields.h"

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
    // Half the width, rounded up: 3 gives 2, and so does 4. The sum is taken in 64 bits so that
    // the largest width does not overflow.
    return static_cast<int32_t>((int64_t{FLineWidth} + 1) / 2);
}

TRect TBaseLineObject::GetBounds() const {
    // Swapped sides are put in order first; otherwise the growth would shrink the box.
    TRect r = FRect.Normalized();
    const int32_t grow = OutlineOverhang();
    return TRect{Saturate(int64_t{r.Left} - grow), Saturate(int64_t{r.Top} - grow),
                 Saturate(int64_t{r.Right} + grow), Saturate(int64_t{r.Bottom} + grow)};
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

void TBaseLineObject::VisitRecord(TRecordFields& F) {
    TTextObject::VisitRecord(F);
    F.Int32("FLineWidth", FLineWidth);
    F.Color("FLineColor", FLineColor);
}

} // namespace markplate
