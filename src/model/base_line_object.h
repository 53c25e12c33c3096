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

    void SaveToStream(TBaseStream& Stream) const override;
    TPropertyValue GetProperty(int Id) const override;
    void SetProperty(int Id, const TPropertyValue& Value) override;
    std::unique_ptr<TBaseObject> CreateBlank() const override;
    // FRect grown on every side by half the line width (nothing without an outline).
    TRect GetBounds() const override;
    TPropertyMask GetPropertyMask() const override;
    void LoadFromStreamVersion(TBaseStream& Stream, int Version) override;

protected:
    // How far the outline reaches beyond FRect, in units.
    int32_t OutlineOverhang() const;
};

// Float point lists as files store them: each point as two float64, X then Y.
void WriteFloatPoints(TBaseStream& Stream, const TFloatPointArray& Points);
TFloatPointArray ReadFloatPoints(TBaseStream& Stream, int Count);
// The counted form of group, polygon and picture records: a uint16 count, then the points. Writing more
// than 65535 points raises "Too many link points".
void WriteCountedFloatPoints(TBaseStream& Stream, const TFloatPointArray& Points);
TFloatPointArray ReadCountedFloatPoints(TBaseStream& Stream);

} // namespace markplate
