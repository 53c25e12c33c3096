// Routed lines made of horizontal and vertical pieces ("Draw connector"): leaving directions at the
// ends, the orthogonal route with detours, rounded corners and the painters that draw a route.
#pragma once

#include "objects/base_connector_object.h"

#include <array>
#include <functional>

namespace markplate {

// Directions in which a route leaves an end.
enum TLeaveDirection : uint8_t {
    ldUp = 0,
    ldDown = 1,
    ldLeft = 2,
    ldRight = 3,
};

// What a route is computed over: the two ends, the corner box and the scale of the coordinates.
struct TRoutePath {
    TPoint Start;
    TPoint End;
    TPoint CornerBox; // (rx, ry)
    // Device pixels per unit of the path's coordinates, for the detour margin; 1 when the path is
    // given in units.
    double ScaleX = 1;
    double ScaleY = 1;
};

// Draws one route piece: From -> Corner -> To, or From -> To when they share an x or a y.
using TRoutePainter = std::function<void(TPoint From, TPoint Corner, TPoint To, bool MoveFirst)>;

class TAxisLineObject : public TBaseConnectorObject {
public:
    std::array<uint8_t, 2> FDirections = {ldUp, ldUp}; // ends 1 and 2
    int32_t FCornerRadius = 0;                         // units; 0 = sharp corners

    std::string ClassName() const override { return "TAxisLineObject"; }

    void VisitRecord(TRecordFields& Fields) override;
    TPropertyValue GetProperty(int Id) const override;
    void SetProperty(int Id, const TPropertyValue& Value) override;
    bool LinkedObjectChanged(TBaseObject* Obj) override;
    void ResolveLinkIndexes() override;
    std::unique_ptr<TBaseObject> CreateBlank() const override;
    void Draw(Canvas& C, const TDrawView& View, int Index) override;
    void DrawAntialiased(Canvas& C, const TDrawView& View) override;
    // The route's pieces with their corners and end symbols; none with a label.
    std::optional<TRect> BodyExtent(const TDrawView& View, Canvas& Measure) const override;
    TPropertyMask GetPropertyMask() const override;
    void MoveHandle(int32_t DX, int32_t DY, TPoint& Moved, uint8_t Flags, TPoint Grid, int Handle) override;
    TClassTag ClassTag() const override { return TClassTag::AxisLine; }
    void SetLink(int EndNo, TBaseObject* Obj, int PointIndex) override;
    // Only the name and the keys: a routed line has no one length and angle.
    std::string DragHint(int Unit) const override;

    // Recomputes the direction in which end EndNo leaves.
    void UpdateDirection(int EndNo);
    // Splits the path into one, two or three pieces and hands each to Painter.
    void Route(const TRoutePath& Path, const TRoutePainter& Painter) const;

private:
    // Updates the ends that are free or glued to another axis line.
    void UpdateFreeDirections();
    void PaintSolidPiece(Canvas& C, const TDrawView& View, TPoint CornerBox, TPoint From, TPoint Corner,
                         TPoint To, bool MoveFirst) const;
};

class TConnectorObject : public TAxisLineObject {
public:
    std::string ClassName() const override { return "TConnectorObject"; }
    // Width 666 and an "Arrow 3" end of size 2, then the template.
    void InitNew(const TBaseObject* Template) override;
    std::unique_ptr<TBaseObject> CreateBlank() const override;
};

} // namespace markplate
