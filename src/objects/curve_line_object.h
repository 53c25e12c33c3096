// Curves ("Draw curve") through a list of points: Catmull-Rom splines, the legacy piecewise cubic
// interpolation, Bezier chains and plain line segments; point handles, dragging and conversion of a
// closed curve to a polygon.
#pragma once

#include "model/base_line_object.h"

#include <vector>

namespace markplate {

class TPolygonObject;

// A curve holds at most this many points: handle numbers travel in 8 bits of a hit colour.
constexpr int kMaxCurvePoints = 255;

enum TCurveType : uint8_t {
    ctCatmullRom = 0,
    ctLegacy = 1,
    ctBezier = 2,
    ctLineSegments = 3,
};

class TCurveLineObject : public TBaseLineObject {
public:
    std::vector<TPoint> FPoints; // units, in drawing order
    uint8_t FCurveType = ctCatmullRom;

    // Create: no link points and no points.
    TCurveLineObject();

    std::string ClassName() const override { return "TCurveLineObject"; }

    // Also copies the point list when the source is a curve.
    void Assign(const TAssignObject& Source) override;
    void VisitRecord(TRecordFields& Fields) override;
    TPropertyValue GetProperty(int Id) const override;
    void SetProperty(int Id, const TPropertyValue& Value) override;
    void InitNew(const TBaseObject* Template) override;
    std::unique_ptr<TBaseObject> CreateBlank() const override;
    void Draw(Canvas& C, const TDrawView& View, int Index) override;
    void DrawHandles(Canvas& C, const TDrawView& View, int Index) override;
    // The points' box grown by what a span can bulge beyond it; none with a label.
    std::optional<TRect> BodyExtent(const TDrawView& View, Canvas& Measure) const override;
    TPropertyMask GetPropertyMask() const override;
    void MoveHandle(int32_t DX, int32_t DY, TPoint& Moved, uint8_t Flags, TPoint Grid, int Handle) override;
    void ScaleBy(TPoint Origin, double FX, double FY) override;
    void RotateFlip(bool MirrorX, bool MirrorY, TPoint Center, double Angle) override;
    TClassTag ClassTag() const override { return TClassTag::CurveLine; }

    // FRect = the bounding box of the points.
    void UpdateBounds();
    // First and last point equal.
    bool IsClosed() const;
    // Duplicates the dragged point for the editor and returns the handle to drag on; raises
    // "No more points allowed" at 255 points.
    int InsertPoint(int Handle);
    // A new polygon along a closed Catmull-Rom or line-segment curve; the caller owns it.
    bool CanConvertToPolygon() const override { return true; }
    std::unique_ptr<TPolygonObject> ConvertToPolygon() const override;
    // Its points show the move cursor.
    TCanvasCursor HandleCursor(int Handle) const override;
    std::string DragHint(int Unit) const override;
    // Two points at At; the creating drag pulls the second.
    void BeginCreate(TPoint At) override;
    int CreationHandle() const override { return 2; }
    bool CanInsertPoints() const override { return true; }
    int InsertPointAfter(int Handle) override;

private:
    // Hands every point of the drawn curve to Line (MoveFirst for the first).
    void DrawCurve(Canvas& C, const TDrawView& View, Canvas* Hit);
};

} // namespace markplate
