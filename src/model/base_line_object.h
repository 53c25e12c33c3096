// The outline colour and width shared by shapes, lines and curves.
#pragma once

#include "model/text_object.h"

namespace markplate {

class TBaseLineObject : public TTextObject {
public:
    TColor FLineColor = clBlack; // clNone: no outline
    int32_t FLineWidth = 0;      // units

    // Create: an object without link points gets the two ends of a line, (0, 0) and (1, 1).
    TBaseLineObject();

    std::string ClassName() const override { return "TBaseLineObject"; }

    TPropertyValue GetProperty(int Id) const override;
    void SetProperty(int Id, const TPropertyValue& Value) override;
    std::unique_ptr<TBaseObject> CreateBlank() const override;
    // FRect grown on every side by half the line width (nothing without an outline).
    TRect GetBounds() const override;
    TPropertyMask GetPropertyMask() const override;
    void VisitRecord(TRecordFields& Fields) override;
    // None: each line or shape class answers for its own figure.
    std::optional<TRect> BodyExtent(const TDrawView& View, Canvas& Measure) const override;

protected:
    // How far the outline reaches beyond FRect, in units.
    int32_t OutlineOverhang() const;
};

} // namespace markplate
