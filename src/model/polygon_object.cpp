/*
 * Implements a filled shape whose vertices are link points stored as fractions of the object's
 * rectangle. New points or a rotation can leave the vertices short of a side, so both paths end in
 * FitToVertices, which adjusts rectangle and fractions together to keep the figure in place.
 * Drawing converts the fractions to device pixels and uses the same pixels for the figure and its
 * hit area.
 */
#include "model/polygon_object.h"
#include "model/record_fields.h"

#include "model/units.h"
#include "persistence/stream.h"

#include <cmath>

namespace markplate {

std::unique_ptr<TBaseObject> TPolygonObject::CreateBlank() const {
    return std::make_unique<TPolygonObject>();
}

TPropertyMask TPolygonObject::GetPropertyMask() const {
    return TShapeObject::GetPropertyMask() | PropertyBit(propLinkPoints);
}

void TPolygonObject::SetProperty(int Id, const TPropertyValue& Value) {
    if (Id != propLinkPoints) {
        TShapeObject::SetProperty(Id, Value);
        return;
    }
    const TFloatPointArray& points = Value.AsFloatPoints();
    if (points.size() < 2)
        throw Exception("Polygon must have at least two points");
    SetLinkPoints(points);
    FSharedLinkPoints = false;
    FitToVertices();
}

namespace {

// One axis of FitToVertices: Near and Far are the rectangle's sides, Coordinate picks X or Y.
template <class Coordinate>
void FitAxis(int32_t& Near, int32_t& Far, TFloatPointArray& Points, Coordinate coordinate) {
    if (Points.empty())
        return;
    double lo = coordinate(Points.front());
    double hi = lo;
    for (TFloatPoint& p : Points) {
        lo = std::min(lo, coordinate(p));
        hi = std::max(hi, coordinate(p));
    }
    // Vertices that reach or pass both sides leave this axis unchanged, even if they extend beyond
    // the rectangle.
    if (lo <= 0 && hi >= 1)
        return;
    // The size is taken before Near moves, because both sides are computed from the old extent.
    // With sides 100 and 300 and fractions 0.25 to 0.75, the sides become 150 and 250 and the
    // scale 2 maps the fractions to 0 and 1.
    const double size = static_cast<double>(Far) - Near;
    Near += Round(lo * size);
    Far -= Round(size * (1 - hi));
    // When all vertices share one coordinate, 1 / (hi - lo) would divide by zero. Any finite scale
    // then gives 0 for each vertex, and the two sides meet at that coordinate.
    const double scale = lo == hi ? hi : 1 / (hi - lo);
    for (TFloatPoint& p : Points)
        coordinate(p) = (coordinate(p) - lo) * scale;
}

} // namespace

void TPolygonObject::FitToVertices() {
    FitAxis(FRect.Left, FRect.Right, FLinkPoints, [](TFloatPoint& p) -> double& { return p.X; });
    FitAxis(FRect.Top, FRect.Bottom, FLinkPoints, [](TFloatPoint& p) -> double& { return p.Y; });
    NotifyLinkedConnectors();
}

void TPolygonObject::RotateFlip(bool MirrorX, bool MirrorY, TPoint Center, double Angle) {
    if (Angle != 0) {
        FAngle = static_cast<float>(FAngle + Angle);
        // A collapsed side counts as one unit so that the vertices stay finite.
        const double w = std::max(1.0, static_cast<double>(FRect.Right) - FRect.Left);
        const double h = std::max(1.0, static_cast<double>(FRect.Bottom) - FRect.Top);
        for (TFloatPoint& p : FLinkPoints) {
            // The turn is done in units around the rectangle's centre, since turning bare
            // fractions would distort a rectangle that is not square. At 200 by 100, the vertex
            // (1, 0.5) becomes (100, 0) before it is turned.
            const TFloatPoint turned =
                RotatePoint(FloatPoint(w * (p.X - 0.5), h * (p.Y - 0.5)), FloatPoint(0, 0), Angle);
            p = FloatPoint(turned.X / w + 0.5, turned.Y / h + 0.5);
        }
        // The rectangle keeps its size and only its centre travels around Center; the vertices
        // carry the turn itself.
        const TFloatPoint center{(static_cast<double>(FRect.Left) + FRect.Right) / 2,
                                 (static_cast<double>(FRect.Top) + FRect.Bottom) / 2};
        const TFloatPoint moved = RotatePoint(center, IntToFloatPoint(Center), Angle);
        const TPoint shift = RoundFloatPoint(SubFloatPoints(moved, center));
        FRect =
            TRect{FRect.Left + shift.X, FRect.Top + shift.Y, FRect.Right + shift.X, FRect.Bottom + shift.Y};
        FitToVertices();
    }
    // The angle is passed as 0 because the rotation has already been applied above.
    TTextObject::RotateFlip(MirrorX, MirrorY, Center, 0);
}

void TPolygonObject::Draw(Canvas& C, const TDrawView& View, int Index) {
    FDevicePoints = DeviceLinkPoints(View);
    DrawPolygonFigure(C, View, FDevicePoints, &FLinkPoints);
    if (!FDevicePoints.empty())
        PaintHitArea(View, Index, [&](Canvas& hit) { hit.Polygon(FDevicePoints); });
    TShapeObject::Draw(C, View, Index);
}

void TPolygonObject::VisitRecord(TRecordFields& F) {
    TShapeObject::VisitRecord(F);
    F.FloatPoints("FLinkPoints", FLinkPoints);
    // Only a visitor that fills fields has replaced the points; one that saves them must leave the
    // flag as it is.
    if (F.Fills())
        FSharedLinkPoints = false;
}
// Here rather than beside the base: destroying the null result needs the polygon class.
std::unique_ptr<TPolygonObject> TBaseObject::ConvertToPolygon() const {
    return nullptr;
}

} // namespace markplate
