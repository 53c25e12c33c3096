// Rectangles with optional rounded corners and editable link points.
#pragma once

#include "model/shape_object.h"

namespace markplate {

class TRectangleObject : public TShapeObject {
public:
    int32_t FCornerRadius = 0; // units; 0 = sharp corners

    std::string ClassName() const override { return "TRectangleObject"; }

    TPropertyValue GetProperty(int Id) const override;
    void SetProperty(int Id, const TPropertyValue& Value) override;
    std::unique_ptr<TBaseObject> CreateBlank() const override;
    void Draw(Canvas& C, const TDrawView& View, int Index) override;
    // The figure and its text.
    std::optional<TRect> BodyExtent(const TDrawView& View, Canvas& Measure) const override;
    TPropertyMask GetPropertyMask() const override;
    TClassTag ClassTag() const override { return TClassTag::Rectangle; }
    void VisitRecord(TRecordFields& Fields) override;
};

} // namespace markplate
