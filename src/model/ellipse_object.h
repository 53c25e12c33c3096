// Ellipses: a shape drawn as the ellipse in its rectangle, always with the default link points.
#pragma once

#include "model/shape_object.h"

namespace markplate {

class TEllipseObject : public TShapeObject {
public:
    std::string ClassName() const override { return "TEllipseObject"; }

    std::unique_ptr<TBaseObject> CreateBlank() const override;
    void Draw(Canvas& C, const TDrawView& View, int Index) override;
    // The figure and its text.
    std::optional<TRect> BodyExtent(const TDrawView& View, Canvas& Measure) const override;
    // No vertical alignment and no margin; only the limited horizontal alignment.
    TPropertyMask GetPropertyMask() const override;
    TClassTag ClassTag() const override { return TClassTag::Ellipse; }
};

} // namespace markplate
