// Filled shapes with any number of vertices, which are at the same time their link points.
#pragma once

#include "model/shape_object.h"

#include <vector>

namespace markplate {

class TPolygonObject : public TShapeObject {
public:
    // The vertices in device pixels, as computed by the last Draw.
    std::vector<TPoint> FDevicePoints;

    std::string ClassName() const override { return "TPolygonObject"; }

    // Link points (the vertices): at least two, or "Polygon must have at least two points" and no change.
    void SetProperty(int Id, const TPropertyValue& Value) override;
    std::unique_ptr<TBaseObject> CreateBlank() const override;
    void Draw(Canvas& C, const TDrawView& View, int Index) override;
    TPropertyMask GetPropertyMask() const override;
    void RotateFlip(bool MirrorX, bool MirrorY, TPoint Center, double Angle) override;
    TClassTag ClassTag() const override { return TClassTag::Polygon; }
    void VisitRecord(TRecordFields& Fields) override;

    // Moves the rectangle in to the vertices where they do not reach its edges, so that they span 0 to 1.
    void FitToVertices();
};

} // namespace markplate
