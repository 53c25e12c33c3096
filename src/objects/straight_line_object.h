// Straight lines ("Draw line") and arrows ("Draw arrow"): one body between the two ends, dashes, line end
// symbols and a label.
#pragma once

#include "objects/base_connector_object.h"

namespace markplate {

class TStraightLineObject : public TBaseConnectorObject {
public:
    std::string ClassName() const override { return "TStraightLineObject"; }

    // A template's symbol styles are dropped (their sizes stay): a plain line never inherits arrows.
    void InitNew(const TBaseObject* Template) override;
    std::unique_ptr<TBaseObject> CreateBlank() const override;
    void Draw(Canvas& C, const TDrawView& View, int Index) override;
    // The line with its end symbols and hit stroke; none with a label.
    std::optional<TRect> BodyExtent(const TDrawView& View, Canvas& Measure) const override;
    // The fine pass: symbols, and the bodies the base pass left out.
    void DrawAntialiased(Canvas& C, const TDrawView& View) override;
    TClassTag ClassTag() const override { return TClassTag::StraightLine; }
};

class TArrowObject : public TStraightLineObject {
public:
    std::string ClassName() const override { return "TArrowObject"; }
    // Width 666 and an "Arrow 3" end of size 2, then the template.
    void InitNew(const TBaseObject* Template) override;
    std::unique_ptr<TBaseObject> CreateBlank() const override;
};

} // namespace markplate
