// Flowchart symbols: eight outlines chosen by FKind; any other kind draws a plain rectangle.
#pragma once

#include "model/shape_object.h"

#include <span>

namespace markplate {

enum TFlowchartKind : int32_t {
    fkSideBars = 17,
    fkRounded1 = 33,
    fkRounded2 = 34,
    fkRounded3 = 35,
    fkSlantRight = 49,
    fkSlantLeft = 50,
    fkOddRounded1 = 65,
    fkOddRounded2 = 81,
};

struct TFlowchartKindName {
    int32_t Kind;
    const char* Name;
};

// The kinds with the names shown in the "Layout" list, in that order.
std::span<const TFlowchartKindName> FlowchartKinds();
// The name of a kind, or an empty string for a kind outside the table.
std::string FlowchartKindName(int32_t Kind);

class TFlowchartObject : public TShapeObject {
public:
    int32_t FKind = 0;

    // CreateNew, then the kind, named after it when the kind is known.
    static std::unique_ptr<TFlowchartObject> CreateFlowchart(int32_t Kind);

    std::string ClassName() const override { return "TFlowchartObject"; }

    TPropertyValue GetProperty(int Id) const override;
    void SetProperty(int Id, const TPropertyValue& Value) override;
    std::unique_ptr<TBaseObject> CreateBlank() const override;
    // Slanted kinds reach beyond FRect on both sides, the hollow odd kind on the right.
    TRect GetBounds() const override;
    void Draw(Canvas& C, const TDrawView& View, int Index) override;
    TPropertyMask GetPropertyMask() const override;
    TClassTag ClassTag() const override { return TClassTag::Flowchart; }
    void VisitRecord(TRecordFields& Fields) override;

    // The outline polygon of the slanted and odd kinds for the device rectangle R (empty for the others).
    std::vector<TPoint> OutlinePolygon(const TRect& R) const;
};

} // namespace markplate
