/*
 * Draws an ellipse by handing EllipseCorners to the shared rounded-figure routine, and narrows the
 * inherited alignment properties.
 */
#include "model/ellipse_object.h"

#include "model/units.h"

namespace markplate {

std::unique_ptr<TBaseObject> TEllipseObject::CreateBlank() const {
    return std::make_unique<TEllipseObject>();
}

TPropertyMask TEllipseObject::GetPropertyMask() const {
    return (TShapeObject::GetPropertyMask() & ~(PropertyBit(propTextYAlign) | PropertyBit(propTextMargin))) |
           PropertyBit(propLimitedXAlign);
}

void TEllipseObject::Draw(Canvas& C, const TDrawView& View, int Index) {
    const TRect r = RectToDeviceInclusive(View, FRect);
    DrawRoundedFigure(C, View, r, EllipseCorners, EllipseCorners);
    // The hit shape uses the same r as the figure, so the corners outside the ellipse stay out of
    // it.
    PaintHitArea(View, Index, [&](Canvas& hit) { hit.Ellipse(r); });
    TShapeObject::Draw(C, View, Index);
}

} // namespace markplate
