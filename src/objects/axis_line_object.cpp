/*
 * Implements a connector whose path runs only horizontally and vertically between its two ends.
 * Each end has a leaving direction in FDirections, worked out again when links, end points or
 * record data change. Route reads these directions and cuts the path into one or two pieces with
 * one corner each, which it hands to a painter callback. Drawing passes it different painters for
 * solid lines, dashed lines and the hit canvas, so all of them follow the same route. Directions
 * must therefore be current before drawing starts.
 */
#include "objects/axis_line_object.h"

#include "model/draw_view.h"
#include "model/record_fields.h"
#include "model/units.h"
#include "persistence/stream.h"
#include "platform/canvas.h"
#include "platform/rounding.h"

#include <algorithm>
#include <cstdlib>

namespace markplate {

namespace {

// Relies on the numeric order of the directions: the vertical ones go up to ldDown and the
// horizontal ones come after it.
bool IsVertical(uint8_t Direction) {
    return Direction <= ldDown;
}

bool RoundsCorners(int32_t Style) {
    return Style == lsSolid || Style == lsDouble;
}

// Subtracts in 64 bits and caps the result, so 2000000000 and -2000000000 give INT32_MAX instead
// of overflowing.
int32_t Distance(int32_t A, int32_t B) {
    return static_cast<int32_t>(std::min<int64_t>(std::llabs(int64_t{A} - B), INT32_MAX));
}

// The pixel one step away from Tip in the leaving direction.
TPoint StepFrom(TPoint Tip, uint8_t Direction) {
    switch (Direction) {
    case ldUp:
        return TPoint{Tip.X, Tip.Y - 1};
    case ldDown:
        return TPoint{Tip.X, Tip.Y + 1};
    case ldLeft:
        return TPoint{Tip.X - 1, Tip.Y};
    default:
        return TPoint{Tip.X + 1, Tip.Y};
    }
}

// The quarter of the ellipse in the box spanned by the two corners (both inclusive) that runs from
// point A to point B, whichever way round.
void QuarterArc(Canvas& C, TPoint BoxA, TPoint BoxB, TPoint A, TPoint B) {
    // The added one turns the inclusive corners into the exclusive right and bottom edges that Arc
    // is given; the centre below takes it off again.
    int32_t left = std::min(BoxA.X, BoxB.X), right = std::max(BoxA.X, BoxB.X) + 1;
    int32_t top = std::min(BoxA.Y, BoxB.Y), bottom = std::max(BoxA.Y, BoxB.Y) + 1;
    // Twice the centre, to stay in integers.
    int64_t cx2 = int64_t{left} + right - 1, cy2 = int64_t{top} + bottom - 1;
    int64_t ax = 2 * int64_t{A.X} - cx2, ay = 2 * int64_t{A.Y} - cy2;
    int64_t bx = 2 * int64_t{B.X} - cx2, by = 2 * int64_t{B.Y} - cy2;
    // The arc primitive runs counterclockwise on the screen (y down): from A to B when B lies a
    // quarter turn counterclockwise of A, that is when the screen cross product is negative.
    bool ccw = ax * by - ay * bx < 0;
    if (ccw)
        C.Arc(left, top, right, bottom, A.X, A.Y, B.X, B.Y);
    else
        C.Arc(left, top, right, bottom, B.X, B.Y, A.X, A.Y);
}

} // namespace

// ---- Records and properties ----

void TAxisLineObject::VisitRecord(TRecordFields& F) {
    TBaseConnectorObject::VisitRecord(F);
    // Records before version 14 carry no radius, so their corners are square.
    if (F.Version() >= 14)
        F.Int32("FCornerRadius", FCornerRadius);
    else
        FCornerRadius = 0;
    // The directions are not visited as fields here. They are derived again when the visit fills
    // the object and stay untouched otherwise.
    if (!F.Fills())
        return;
    // Until the glue is resolved both ends count as free.
    UpdateDirection(1);
    UpdateDirection(2);
}

TPropertyValue TAxisLineObject::GetProperty(int Id) const {
    if (Id == propCornerRadius)
        return FCornerRadius;
    return TBaseConnectorObject::GetProperty(Id);
}

void TAxisLineObject::SetProperty(int Id, const TPropertyValue& Value) {
    switch (Id) {
    case propCornerRadius:
        // The style in force at this moment decides: a radius set while the style cannot round is
        // stored as 0, so the style has to be set first.
        FCornerRadius = RoundsCorners(FLineStyle) ? Value.AsInt() : 0;
        break;
    case propStartPoint:
    case propEndPoint:
        TBaseConnectorObject::SetProperty(Id, Value);
        UpdateDirection(Id == propStartPoint ? 1 : 2);
        break;
    default:
        TBaseConnectorObject::SetProperty(Id, Value);
        break;
    }
}

TPropertyMask TAxisLineObject::GetPropertyMask() const {
    return 0x6BFDD;
}

std::unique_ptr<TBaseObject> TAxisLineObject::CreateBlank() const {
    return std::make_unique<TAxisLineObject>();
}

// ---- Gluing and directions ----

void TAxisLineObject::SetLink(int EndNo, TBaseObject* Obj, int PointIndex) {
    // The base call comes first because UpdateDirection reads the object and link point of this
    // end.
    TBaseConnectorObject::SetLink(EndNo, Obj, PointIndex);
    UpdateDirection(EndNo);
}

bool TAxisLineObject::LinkedObjectChanged(TBaseObject* Obj) {
    bool glued = TBaseConnectorObject::LinkedObjectChanged(Obj);
    UpdateFreeDirections();
    return glued;
}

void TAxisLineObject::ResolveLinkIndexes() {
    TBaseConnectorObject::ResolveLinkIndexes();
    UpdateDirection(1);
    UpdateDirection(2);
}

void TAxisLineObject::MoveHandle(int32_t DX, int32_t DY, TPoint& Moved, uint8_t Flags, TPoint Grid,
                                 int Handle) {
    TBaseConnectorObject::MoveHandle(DX, DY, Moved, Flags, Grid, Handle);
    // Both ends are refreshed, not just the dragged one, because a free end takes its direction
    // from the whole of FRect.
    if (Handle == 1 || Handle == 2)
        UpdateFreeDirections();
}

// Refreshes the ends whose direction depends on the line's own rectangle: unattached ones and
// those glued to another axis line. An end on any other object follows its link point and is
// skipped.
void TAxisLineObject::UpdateFreeDirections() {
    for (int endNo = 1; endNo <= 2; ++endNo) {
        const TBaseObject* obj = End(endNo).Obj;
        if (obj == nullptr || dynamic_cast<const TAxisLineObject*>(obj) != nullptr)
            UpdateDirection(endNo);
    }
}

// Picks the leaving direction of one end. A free end heads along the longer side of FRect towards
// its middle; a glued end leaves on the side of the object where its link point lies.
void TAxisLineObject::UpdateDirection(int EndNo) {
    TConnectorEnd& e = End(EndNo);
    uint8_t& direction = FDirections[EndNo == 1 ? 0 : 1];
    if (e.Obj != nullptr &&
        (e.PointIndex < 0 || static_cast<size_t>(e.PointIndex) >= e.Obj->FLinkPoints.size())) {
        // The link point is gone. The object also forgets this line now, so that nothing is left
        // pointing at it should the line be freed first.
        e.Obj->RemoveLinkedConnector(this);
        // Cleared only after the call through the pointer; from here on the end is treated as
        // free.
        e.Obj = nullptr;
        e.ObjIndex = -1;
    }
    const TPoint p = GetEndPoint(EndNo);
    if (e.Obj == nullptr || dynamic_cast<const TAxisLineObject*>(e.Obj) != nullptr) {
        const int64_t x1 = FRect.Left, y1 = FRect.Top, x2 = FRect.Right, y2 = FRect.Bottom;
        // With a rectangle from (0,0) to (100,40), the end at X 0 leaves right and the end at X
        // 100 leaves left. Equal sides count as vertical.
        if (std::llabs(x1 - x2) > std::llabs(y1 - y2))
            direction = p.X < (x1 + x2) / 2 ? ldRight : ldLeft;
        else
            direction = p.Y < (y1 + y2) / 2 ? ldDown : ldUp;
        return;
    }
    const TFloatPoint& f = e.Obj->FLinkPoints[static_cast<size_t>(e.PointIndex)];
    // X is tested before Y, so a link point in a corner, such as (0,0), leaves sideways.
    if (f.X < 0.05) {
        direction = ldLeft;
    } else if (f.X > 0.95) {
        direction = ldRight;
    } else if (f.Y < 0.05) {
        direction = ldUp;
    } else if (f.Y > 0.95) {
        direction = ldDown;
    } else {
        const TPoint lp = e.Obj->LinkPointPosition(e.PointIndex);
        const TRect& r = e.Obj->FRect;
        const TPoint c{Midpoint(r.Left, r.Right), Midpoint(r.Top, r.Bottom)};
        if (lp == c) {
            // A centre point favours no side, so this end is set at right angles to the other
            // end's direction as stored at that moment. The result can depend on which end is
            // updated first.
            uint8_t other = FDirections[EndNo == 1 ? 1 : 0];
            direction = other == ldLeft || other == ldRight ? ldUp : ldLeft;
        } else if (std::llabs(int64_t{lp.X} - c.X) > std::llabs(int64_t{lp.Y} - c.Y)) {
            // With the centre at (50,50), a link point at (30,45) is 20 away across and 5 down, so
            // it leaves left.
            direction = lp.X < c.X ? ldLeft : ldRight;
        } else {
            direction = lp.Y >= c.Y ? ldDown : ldUp;
        }
    }
}

// ---- Routing ----

void TAxisLineObject::Route(const TRoutePath& Path, const TRoutePainter& Painter) const {
    const int32_t x1 = Path.Start.X, y1 = Path.Start.Y, x2 = Path.End.X, y2 = Path.End.Y;
    const uint8_t d1 = FDirections[0], d2 = FDirections[1];
    const int s = std::max(LineEndSize(FLineStart), LineEndSize(FLineEnd));
    if (IsVertical(d1) && IsVertical(d2)) {
        const int32_t mx = Midpoint(x1, x2);
        int32_t my;
        if (d1 != d2) {
            // The ends leave in opposite vertical directions, so the crossing leg lies halfway
            // between them.
            my = Midpoint(y1, y2);
        } else {
            // Both ends leave the same way, so the path goes beyond the farther one. The margin
            // leaves room for the line ends and the rounded corner, and grows with the distance
            // between the ends.
            int32_t m = std::max(
                {Round(s * UnitsPerPoint * Path.ScaleY * 3), Path.CornerBox.Y, Distance(x1, x2) / 10});
            // From (0,100) to (200,60), both leaving up and the tenth being largest, the margin is
            // 20 and the crossing leg lies at Y 40.
            my = d1 == ldUp ? std::min(y1, y2) - m : std::max(y1, y2) + m;
        }
        const TPoint middle{mx, my};
        Painter(Path.Start, TPoint{x1, my}, middle, true);
        // MoveFirst is false because this piece continues from the middle, where the first one
        // stopped.
        Painter(middle, TPoint{x2, my}, Path.End, false);
    } else if (!IsVertical(d1) && !IsVertical(d2)) {
        const int32_t my = Midpoint(y1, y2);
        int32_t mx;
        if (d1 != d2) {
            mx = Midpoint(x1, x2);
        } else {
            int32_t m = std::max(
                {Round(s * UnitsPerPoint * Path.ScaleX * 3), Path.CornerBox.X, Distance(y1, y2) / 10});
            mx = d1 == ldLeft ? std::min(x1, x2) - m : std::max(x1, x2) + m;
        }
        const TPoint middle{mx, my};
        Painter(Path.Start, TPoint{mx, y1}, middle, true);
        Painter(middle, TPoint{mx, y2}, Path.End, false);
    } else if (!IsVertical(d1)) {
        Painter(Path.Start, TPoint{x2, y1}, Path.End, true);
    } else {
        Painter(Path.Start, TPoint{x1, y2}, Path.End, true);
    }
}

void TAxisLineObject::PaintSolidPiece(Canvas& C, const TDrawView& View, TPoint CornerBox, TPoint From,
                                      TPoint Corner, TPoint To, bool MoveFirst) const {
    const bool hidden = FLineStyle == lsBodyHidden;
    if (MoveFirst)
        C.MoveTo(From.X, From.Y);
    // Without a difference in both axes there is no corner, and one straight line is enough.
    if (From.X == To.X || From.Y == To.Y) {
        if (!hidden)
            C.LineTo(To.X, To.Y);
        return;
    }
    int32_t ex = 0, ey = 0, hx = 0, hy = 0;
    if (FCornerRadius != 0) {
        // The signs follow the direction of travel. With a box width of 10, going right gives ex
        // 10 and hx 4, going left -10 and -4. Without a radius all four stay 0 and the legs meet
        // at the corner.
        ex = To.X < From.X ? -CornerBox.X : CornerBox.X;
        ey = To.Y < From.Y ? -CornerBox.Y : CornerBox.Y;
        hx = To.X < From.X ? ex / 2 + 1 : ex / 2 - 1;
        hy = To.Y < From.Y ? ey / 2 + 1 : ey / 2 - 1;
    }
    const bool arc = FCornerRadius != 0 && View.Mode != dmAntialiasBase;
    if (Corner.X == From.X) {
        // From (0,0) via (0,50) to (80,50) with a 10 by 10 box, the first leg stops at (0,46), the
        // second starts at (4,50), and the arc's box spans (0,40) to (10,50).
        const TPoint legEnd{Corner.X, Corner.Y - hy};
        const TPoint legStart{Corner.X + hx, Corner.Y};
        if (!hidden)
            C.LineTo(legEnd.X, legEnd.Y);
        if (arc)
            QuarterArc(C, TPoint{Corner.X, Corner.Y - ey}, TPoint{Corner.X + ex, Corner.Y}, legEnd, legStart);
        // The pen is placed explicitly because the arc may have been skipped and a hidden body
        // draws no first leg.
        C.MoveTo(legStart.X, legStart.Y);
    } else {
        const TPoint legEnd{Corner.X - hx, Corner.Y};
        const TPoint legStart{Corner.X, Corner.Y + hy};
        if (!hidden)
            C.LineTo(legEnd.X, legEnd.Y);
        if (arc)
            QuarterArc(C, TPoint{Corner.X - ex, Corner.Y}, TPoint{Corner.X, Corner.Y + ey}, legEnd, legStart);
        C.MoveTo(legStart.X, legStart.Y);
    }
    if (!hidden)
        C.LineTo(To.X, To.Y);
}

// ---- Drawing ----

void TAxisLineObject::Draw(Canvas& C, const TDrawView& View, int Index) {
    DrawLabel(C, View, Index);
    FNeedsFinePass = false;
    int32_t w = 0;
    if (FLineColor != clNone)
        w = Round(static_cast<long double>(FLineWidth) * View.ScaleX);
    // The width is also 0 when the line has no colour or rounds to less than a pixel. Such lines,
    // and double ones, are only flagged in this mode.
    if (View.Mode == dmAntialiasBase && (w == 0 || FLineStyle == lsDouble)) {
        FNeedsFinePass = true;
        return;
    }
    if (FLineColor == clNone)
        C.SetPenStyle(PenStyle::Clear);
    else
        C.SetPen(Pen{PenStyle::Solid, FLineColor, w});

    const TPoint p1 = UnitsToDevice(View, GetEndPoint(1));
    const TPoint p2 = UnitsToDevice(View, GetEndPoint(2));
    const bool solid = FLineStyle == lsSolid || FLineStyle == lsDouble || FLineStyle == lsBodyHidden;
    TPoint box{0, 0};
    if (solid) {
        if (FCornerRadius != 0) {
            // The box is twice the radius, but never larger than the gap between the ends: 20
            // pixels shrink to 12 when the ends are 12 apart.
            box.X = std::min(Distance(p2.X, p1.X),
                             Round(static_cast<long double>(FCornerRadius) * View.ScaleX * 2));
            box.Y = std::min(Distance(p2.Y, p1.Y),
                             Round(static_cast<long double>(FCornerRadius) * View.ScaleY * 2));
        }
        const TRoutePath path{p1, p2, box, View.ScaleX, View.ScaleY};
        auto painter = [&](TPoint From, TPoint Corner, TPoint To, bool MoveFirst) {
            PaintSolidPiece(C, View, box, From, Corner, To, MoveFirst);
        };
        Route(path, painter);
        if (FLineStyle == lsDouble) {
            // A narrower stroke in the fill colour covers the middle of the first one. At width 8
            // it is 4 wide, leaving about 2 on each side. The line pen is then restored for the
            // line ends.
            C.SetPen(Pen{PenStyle::Solid, FFillColor, w / 2});
            Route(path, painter);
            C.SetPen(Pen{PenStyle::Solid, FLineColor, w});
        }
    } else {
        // Dashed lines are routed in internal units, hence the scale of 1, and DrawDashed is given
        // the view. MoveFirst is ignored since each call names both its points.
        const TRoutePath path{GetEndPoint(1), GetEndPoint(2), TPoint{0, 0}, 1, 1};
        Route(path, [&](TPoint From, TPoint Corner, TPoint To, bool) {
            if (From.X != To.X && From.Y != To.Y) {
                DrawDashed(C, View, IntToFloatPoint(From), IntToFloatPoint(Corner));
                DrawDashed(C, View, IntToFloatPoint(Corner), IntToFloatPoint(To));
            } else {
                DrawDashed(C, View, IntToFloatPoint(From), IntToFloatPoint(To));
            }
        });
    }

    if (FLineStart != 0)
        DrawLineEnd(C, View, FLineStart, StepFrom(p1, FDirections[0]), p1);
    if (FLineEnd != 0)
        DrawLineEnd(C, View, FLineEnd, StepFrom(p2, FDirections[1]), p2);

    DrawLabelBackground(C, View, Index);

    if (View.HitCanvas != nullptr) {
        Canvas& hit = *View.HitCanvas;
        // Thin lines are widened to 3 pixels here so that they are easier to hit.
        int32_t width = FLineColor == clNone ? 0 : std::max(C.GetPen().Width, 3);
        hit.SetPen(Pen{PenStyle::Solid, HitColor(Index, 0), width});
        // The hit path uses the same route in pixels, but with square corners.
        Route(TRoutePath{p1, p2, box, View.ScaleX, View.ScaleY},
              [&hit](TPoint From, TPoint Corner, TPoint To, bool MoveFirst) {
                  if (MoveFirst)
                      hit.MoveTo(From.X, From.Y);
                  if (From.X != To.X && From.Y != To.Y)
                      hit.LineTo(Corner.X, Corner.Y);
                  hit.LineTo(To.X, To.Y);
              });
    }
}

void TAxisLineObject::DrawAntialiased(Canvas& C, const TDrawView& View) {
    const int32_t style = FLineStyle;
    // This changes the object itself: the radius stays 0 even if a rounding style is chosen later.
    if (!RoundsCorners(style))
        FCornerRadius = 0;
    DrawFinePass(C, View);
}

// ---- The connector tool's preset ----

void TConnectorObject::InitNew(const TBaseObject* Template) {
    InitArrowPreset(Template);
}

// Returns the derived type, since the inherited version would create a plain axis line.
std::unique_ptr<TBaseObject> TConnectorObject::CreateBlank() const {
    return std::make_unique<TConnectorObject>();
}

std::string TAxisLineObject::DragHint(int /*Unit*/) const {
    return FName + ". " + kLineDragHint;
}

} // namespace markplate
