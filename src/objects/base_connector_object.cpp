/*
 * Implements lines whose two ends can be glued to link points of other objects. Glue is kept on
 * both sides: the end holds the object and point index, and the object lists the line among its
 * connectors, so the code that makes or releases glue has to change both. When a glued object
 * changes, LinkedObjectChanged pulls the ends to their link points and passes the change on, with
 * FUpdatingLink stopping the echo between lines glued to each other. Saving and loading trade the
 * pointers for list indexes. The drawing half walks dash patterns in units and builds end symbols
 * from a direction vector in device pixels.
 */
#include "objects/base_connector_object.h"

#include "model/draw_view.h"
#include "model/object_list.h"
#include "model/record_fields.h"
#include "model/units.h"
#include "model/value_scope.h"
#include "persistence/stream.h"
#include "platform/canvas.h"
#include "platform/rounding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <utility>

namespace markplate {

namespace {

// The static cast rests on IsConnector alone: an object that answers true has to derive from
// TBaseConnectorObject.
TBaseConnectorObject* AsLine(TBaseObject* Obj) {
    return Obj != nullptr && Obj->IsConnector() ? static_cast<TBaseConnectorObject*>(Obj) : nullptr;
}

// The stretch of a line, as distances from its start along it, that can show on the canvas: the
// canvas's visible bounds, widened by the pen, in units. Everything when the canvas has no bounds or the
// view no usable scale; nothing when the line misses them.
struct VisibleStretch {
    double From = 0;
    double To = 0;
};

// Treats the line as A + U * s with s from 0 to Length and narrows s by the horizontal and then
// the vertical limits. U has to be a unit vector, or s would not be a distance. For example, with
// A.X = 0, U = (1, 0), Length 1000, scale 1, offset 0, pen width 1 and bounds from 100 to 300, the
// margin is 3 and the stretch is 97 to 303.
std::optional<VisibleStretch> FindVisibleStretch(const Canvas& C, const TDrawView& View, TFloatPoint A,
                                                 TFloatPoint U, double Length) {
    VisibleStretch stretch{0, Length};
    const std::optional<TRect> bounds = C.VisibleBounds();
    // The scales are tested as "not greater than zero" so that NaN is caught as well as zero and
    // negative values.
    if (!bounds || !(View.ScaleX > 0) || !(View.ScaleY > 0) || !std::isfinite(View.ScaleX) ||
        !std::isfinite(View.ScaleY))
        return stretch;
    const double margin = std::max(C.GetPen().Width, 1) + 2.0; // device pixels
    // Keeps s where Low <= Start + Step * s <= High.
    auto clip = [&](double Start, double Step, double Low, double High) {
        // The line runs parallel to these limits, so it lies between them for its whole length or
        // not at all. A To of -1 empties the stretch for good, because From starts at 0 and only
        // grows while To only shrinks.
        if (Step == 0) {
            if (Start < Low || Start > High)
                stretch.To = -1;
            return;
        }
        double s1 = (Low - Start) / Step;
        double s2 = (High - Start) / Step;
        // A line running towards smaller coordinates meets the high limit first.
        if (s1 > s2)
            std::swap(s1, s2);
        stretch.From = std::max(stretch.From, s1);
        stretch.To = std::min(stretch.To, s2);
    };
    // Takes the canvas limits back from device pixels to units, the reverse of scaling and then
    // adding the offset.
    clip(A.X, U.X, (bounds->Left - margin - View.OffsetX) / View.ScaleX,
         (bounds->Right + margin - View.OffsetX) / View.ScaleX);
    clip(A.Y, U.Y, (bounds->Top - margin - View.OffsetY) / View.ScaleY,
         (bounds->Bottom + margin - View.OffsetY) / View.ScaleY);
    if (!(stretch.From <= stretch.To))
        return std::nullopt;
    return stretch;
}

} // namespace

// Both ends let go first, so that no object keeps a pointer to this line in its list of
// connectors.
TBaseConnectorObject::~TBaseConnectorObject() {
    for (TConnectorEnd& e : FEnds) {
        if (e.Obj != nullptr)
            e.Obj->RemoveLinkedConnector(this);
        e.Obj = nullptr;
    }
    // The lines glued to this one learn of its end in the base destructor; until then this object is
    // still a line, so tell them here, while their glue can still be released properly.
    std::vector<TBaseObject*> connectors;
    // Emptying the member first keeps the loop independent of changes to it and leaves the base
    // destructor no line to tell a second time.
    connectors.swap(FLinkedConnectors);
    for (TBaseObject* connector : connectors)
        connector->LinkedObjectDestroyed(this);
}

// The defaults are set first, so that the template has the last word.
void TBaseConnectorObject::InitNew(const TBaseObject* Template) {
    FLineWidth = DefaultLineWidth;
    FFillColor = clWhite;
    FName = DefaultName();
    if (Template != nullptr)
        Assign(*Template);
}

// The corners of FRect are the two ends in order, so Left may exceed Right and Top may exceed
// Bottom. Normalizing the rectangle would change the direction of the line. An EndNo other than 1
// means the second end.
TPoint TBaseConnectorObject::GetEndPoint(int EndNo) const {
    return EndNo == 1 ? FRect.TopLeft() : FRect.BottomRight();
}

// Only stores the point: callers decide whether the end lets go of its glue and whether the lines
// glued to this one are told.
void TBaseConnectorObject::SetEndPoint(int EndNo, TPoint P) {
    if (EndNo == 1) {
        FRect.Left = P.X;
        FRect.Top = P.Y;
    } else {
        FRect.Right = P.X;
        FRect.Bottom = P.Y;
    }
}

bool TBaseConnectorObject::IsLinked(int EndNo) const {
    return End(EndNo).Obj != nullptr;
}

void TBaseConnectorObject::GetLink(int EndNo, TBaseObject*& Obj, int& PointIndex) const {
    Obj = End(EndNo).Obj;
    PointIndex = End(EndNo).PointIndex;
}

// ---- Records ----

void TBaseConnectorObject::SaveSelectionToStream(TBaseStream& Stream, const TBaseObjectList& List) const {
    // The selection form counts glued objects among the selected objects of List.
    WriteRecordFields(*this, Stream, &List);
}

// Serves both saving and loading; F.Fills() is true when the object takes its values from the
// record. Values with a narrower record form pass through local copies, and loading ends with
// indexes only, which ResolveLinkIndexes turns into pointers once the list is there.
void TBaseConnectorObject::VisitRecord(TRecordFields& F) {
    if (F.Fills()) {
        // Loading into an object that is glued somewhere starts it afresh.
        Unlink(1);
        Unlink(2);
    }
    TBaseLineObject::VisitRecord(F);
    const int version = F.Version();
    // The record holds 16 bits for these values, which is enough for a style code in the low byte
    // and a size in the high byte: size 2 adds 512 to the code.
    auto code = [](int32_t Value) { return static_cast<uint16_t>(Value); };
    uint16_t lineStart = code(FLineStart), lineEnd = code(FLineEnd), lineStyle = code(FLineStyle);
    F.UInt16("FLineStart", lineStart);
    F.UInt16("FLineEnd", lineEnd);
    if (version >= 9)
        F.UInt16("FLineStyle", lineStyle);
    else
        lineStyle = 0;
    if (version >= 18)
        F.Color("FFillColor", FFillColor);
    else
        FFillColor = clWhite;
    // The narrowed copies go back only on loading, so saving leaves the members as they were.
    if (F.Fills()) {
        FLineStart = lineStart;
        FLineEnd = lineEnd;
        FLineStyle = lineStyle;
    }
    // The selection form counts glued objects among the selected objects of its list.
    const TBaseObjectList* selection = F.Selection();
    F.Items("FEnds", "end", 2, [&](int Index) {
        TConnectorEnd& end = FEnds[static_cast<size_t>(Index)];
        int32_t objIndex = end.ObjIndex;
        // In the selection form the index is worked out from the pointer and the stored one is
        // left alone. Otherwise the stored ObjIndex goes out as it is, so StoreLinkIndexes has to
        // run before an object is saved.
        if (selection != nullptr)
            objIndex = end.Obj != nullptr ? selection->IndexAmongSelected(end.Obj) : -1;
        uint16_t pointIndex = static_cast<uint16_t>(end.PointIndex);
        F.Int32("ObjIndex", objIndex);
        // The index decides whether a point index follows. The test is for -1 exactly: after any
        // other negative index the field is still read, which keeps the reading in step with the
        // record.
        if (objIndex != -1)
            F.UInt16("PointIndex", pointIndex);
        else
            F.Absent("PointIndex");
        if (!F.Fills())
            return;
        // Unlink has already taken this line off the old object's list, so clearing the pointer
        // loses nothing.
        end.Obj = nullptr;
        // Any other negative index is as good as none.
        end.ObjIndex = objIndex < 0 ? -1 : objIndex;
        end.PointIndex = objIndex != -1 ? pointIndex : 0;
    });
}

// Shifts recorded indexes when the objects land behind others in a list: with Base 10, index 3
// becomes 13, while a free end stays at -1. The pointers are not touched, so this belongs before
// ResolveLinkIndexes.
void TBaseConnectorObject::OffsetLinkIndexes(int Base) {
    for (TConnectorEnd& e : FEnds)
        if (e.ObjIndex >= 0)
            e.ObjIndex += Base;
}

// ---- Properties ----

TPropertyValue TBaseConnectorObject::GetProperty(int Id) const {
    switch (Id) {
    case propStartPoint:
        return FRect.TopLeft();
    case propEndPoint:
        return FRect.BottomRight();
    case propFillColor:
        return FFillColor;
    case propLineStart:
        return FLineStart;
    case propLineEnd:
        return FLineEnd;
    case propLineStyle:
        return FLineStyle;
    default:
        return TBaseLineObject::GetProperty(Id);
    }
}

void TBaseConnectorObject::SetProperty(int Id, const TPropertyValue& Value) {
    switch (Id) {
    case propStartPoint:
    case propEndPoint: {
        int endNo = Id == propStartPoint ? 1 : 2;
        SetEndPoint(endNo, Value.AsPoint());
        // An end placed by hand has to let go, or the next change of the glued object would pull
        // it back. Unlink leaves the point just set where it is.
        Unlink(endNo);
        NotifyLinkedConnectors();
        break;
    }
    case propFillColor:
        FFillColor = Value.AsColor();
        break;
    case propLineStart:
        FLineStart = Value.AsInt();
        break;
    case propLineEnd:
        FLineEnd = Value.AsInt();
        break;
    case propLineStyle:
        FLineStyle = Value.AsInt();
        break;
    case propLinkPoints:
        // A line's link points are its two ends, always.
        break;
    default:
        TBaseLineObject::SetProperty(Id, Value);
        break;
    }
}

TPropertyMask TBaseConnectorObject::GetPropertyMask() const {
    return 0x6AFDD;
}

// ---- Gluing ----

void TBaseConnectorObject::SetLink(int EndNo, TBaseObject* Obj, int PointIndex) {
    // A line is never glued to itself: its ends would chase each other.
    if (Obj == nullptr || Obj == this || PointIndex < 0)
        return;
    // Both ends on the same link point would leave a line without length.
    const TConnectorEnd& other = End(EndNo == 1 ? 2 : 1);
    if (other.Obj == Obj && other.PointIndex == PointIndex)
        return;
    TConnectorEnd& e = End(EndNo);
    e.ObjIndex = FOwner != nullptr ? FOwner->IndexOf(Obj) : -1;
    // The old object has to drop this line while the pointer to it is still known.
    if (e.Obj != nullptr)
        e.Obj->RemoveLinkedConnector(this);
    e.Obj = Obj;
    e.PointIndex = PointIndex;
    Obj->AddLinkedConnector(this);
    // Moves the end onto the link point at once and tells the lines glued to this one.
    LinkedObjectChanged(Obj);
    // Two lines meeting end to end are glued to each other both ways.
    if (TBaseConnectorObject* line = AsLine(Obj); line != nullptr && PointIndex <= 1) {
        // Link points 0 and 1 of a line are its ends 1 and 2. Gluing end 2 of this line to point 0
        // of another therefore glues that line's end 1 to point 1 of this one. The nested call
        // stops there, because it finds this end already linked.
        int partnerEnd = PointIndex + 1;
        if (!line->IsLinked(partnerEnd))
            line->SetLink(partnerEnd, this, EndNo - 1);
    }
}

// The index is cleared even when there is no pointer, so that an end loaded but not yet resolved
// is released too. When the partner is a line, its ends glued to this one are released as well.
void TBaseConnectorObject::Unlink(int EndNo) {
    TConnectorEnd& e = End(EndNo);
    e.ObjIndex = -1;
    if (e.Obj == nullptr)
        return;
    TBaseObject* obj = e.Obj;
    obj->RemoveLinkedConnector(this);
    if (TBaseConnectorObject* line = AsLine(obj)) {
        // Has to be cleared before the partner is released: the partner's own Unlink looks for
        // ends glued to it and would otherwise come back to this one without end.
        e.Obj = nullptr;
        for (int partnerEnd = 1; partnerEnd <= 2; ++partnerEnd)
            if (line->End(partnerEnd).Obj == this)
                line->Unlink(partnerEnd);
    }
    e.Obj = nullptr;
}

// Pulls each end glued to Obj to its link point and then tells the lines glued to this one. Two
// lines glued to each other would pass the change back and forth forever; a call that arrives
// during the update returns true at once.
bool TBaseConnectorObject::LinkedObjectChanged(TBaseObject* Obj) {
    if (FUpdatingLink)
        return true;
    const ValueScope<bool> updating(FUpdatingLink, true);
    bool glued = false;
    for (int endNo = 1; endNo <= 2; ++endNo) {
        const TConnectorEnd& e = End(endNo);
        // The loop goes on after a match, since both ends may be glued to different points of the
        // same object.
        if (e.Obj == Obj && Obj != nullptr) {
            SetEndPoint(endNo, Obj->LinkPointPosition(e.PointIndex));
            glued = true;
        }
    }
    NotifyLinkedConnectors();
    return glued;
}

// Unlike Unlink this makes no call on Obj, which is being destroyed. The end points stay where
// they are.
void TBaseConnectorObject::LinkedObjectDestroyed(TBaseObject* Obj) {
    for (TConnectorEnd& e : FEnds)
        if (e.Obj == Obj) {
            e.Obj = nullptr;
            e.ObjIndex = -1;
        }
}

void TBaseConnectorObject::LinkPointRemoved(TBaseObject* Obj, int PointIndex) {
    for (int endNo = 1; endNo <= 2; ++endNo)
        if (End(endNo).Obj == Obj && End(endNo).PointIndex == PointIndex)
            Unlink(endNo);
}

// Refreshes the indexes from the pointers, since adding, removing or reordering objects in the
// list makes recorded ones stale. Ends without a pointer keep the index they have.
void TBaseConnectorObject::StoreLinkIndexes() {
    for (TConnectorEnd& e : FEnds)
        if (e.Obj != nullptr)
            e.ObjIndex = FOwner != nullptr ? FOwner->IndexOf(e.Obj) : -1;
}

// Turns recorded indexes back into pointers and enters this line in each target's list, so the
// objects it names must already be in the owning list. End points are not moved. An end with a
// negative index keeps its present glue.
void TBaseConnectorObject::ResolveLinkIndexes() {
    for (TConnectorEnd& e : FEnds) {
        if (e.ObjIndex < 0)
            continue;
        if (e.Obj != nullptr) {
            e.Obj->RemoveLinkedConnector(this);
            e.Obj = nullptr;
        }
        TBaseObject* target =
            FOwner != nullptr && e.ObjIndex < FOwner->Count() ? FOwner->Object(e.ObjIndex) : nullptr;
        // An index naming the line itself is as damaged as one beyond the list.
        if (target == nullptr || target == this) {
            e.ObjIndex = -1;
            continue;
        }
        e.Obj = target;
        target->AddLinkedConnector(this);
    }
}

// The first pass leaves lines out as targets, so an end that lies both on a shape's link point and
// on another line's end goes to the shape. The second pass takes every object, but finds only the
// ends that are still free.
bool ConnectLinks(TBaseObjectList& Layer) {
    bool connected = false;
    for (int pass = 0; pass < 2; ++pass) {
        for (int32_t i = 0; i < Layer.Count(); ++i) {
            TBaseObject* obj = Layer.Object(i);
            if ((pass == 0 && obj->IsConnector()) || obj->FLinkPoints.empty())
                continue;
            for (size_t j = 0; j < obj->FLinkPoints.size(); ++j) {
                TPoint p = obj->LinkPointPosition(static_cast<int>(j));
                for (int32_t k = 0; k < Layer.Count(); ++k) {
                    TBaseConnectorObject* line = AsLine(Layer.Object(k));
                    if (line == nullptr || line == obj)
                        continue;
                    int endNo = 0;
                    if (!line->IsLinked(1) && line->GetEndPoint(1) == p)
                        endNo = 1;
                    else if (!line->IsLinked(2) && line->GetEndPoint(2) == p)
                        endNo = 2;
                    if (endNo == 0)
                        continue;
                    line->SetLink(endNo, obj, static_cast<int>(j));
                    // SetLink may decline, for instance when the line's other end already sits on
                    // this very point, so the outcome is read back.
                    TBaseObject* glued = nullptr;
                    int index = -1;
                    line->GetLink(endNo, glued, index);
                    connected = connected || (glued == obj && index == static_cast<int>(j));
                }
            }
        }
    }
    return connected;
}

// ---- Geometry ----

void TBaseConnectorObject::MoveHandle(int32_t DX, int32_t DY, TPoint& Moved, uint8_t Flags, TPoint Grid,
                                      int Handle) {
    if (Handle == 1 || Handle == 2) {
        TPoint p = GetEndPoint(Handle);
        TPoint q = GetEndPoint(Handle == 1 ? 2 : 1);
        // Worked out in 64 bits, so that neither the sum nor the distances compared below can
        // overflow.
        int64_t x = int64_t{p.X} + DX;
        int64_t y = int64_t{p.Y} + DY;
        TPoint np;
        if ((Flags & mfCtrl) != 0) {
            // The greater distance from the other end picks the direction. With that end at (0, 0)
            // and the drag at (120, 30) the line becomes horizontal; equal distances make it
            // vertical.
            if (std::llabs(x - q.X) > std::llabs(y - q.Y))
                np = TPoint{SnapToGrid(static_cast<int32_t>(x), Grid.X), q.Y};
            else
                np = TPoint{q.X, SnapToGrid(static_cast<int32_t>(y), Grid.Y)};
        } else {
            np = TPoint{SnapToGrid(static_cast<int32_t>(x), Grid.X),
                        SnapToGrid(static_cast<int32_t>(y), Grid.Y)};
        }
        // Reports the movement after snapping, which may differ from DX and DY.
        Moved = TPoint{np.X - p.X, np.Y - p.Y};
        SetEndPoint(Handle, np);
        // Glue to another line is kept, and the partner is told so that it can follow; any other
        // object is let go. An end that snapped back to its place keeps its glue.
        if (Moved != TPoint{0, 0} && IsLinked(Handle)) {
            if (AsLine(End(Handle).Obj) != nullptr)
                NotifyLinkedConnectors();
            else
                Unlink(Handle);
        }
        return;
    }
    // Flags are passed as 0, so the modifier keys have no effect on handles other than the two
    // ends.
    TBaseLineObject::MoveHandle(DX, DY, Moved, 0, Grid, Handle);
    if (Handle != hBody || Moved == TPoint{0, 0})
        return;
    for (int endNo = 1; endNo <= 2; ++endNo) {
        const TConnectorEnd& e = End(endNo);
        if (e.Obj == nullptr)
            continue;
        TBaseConnectorObject* line = AsLine(e.Obj);
        // The partner's end at the matching point has to be glued back to this line. Such a pair
        // stays joined after the whole line is dragged, while every other glued end lets go,
        // because its link point does not follow.
        bool mutual = line != nullptr && e.PointIndex <= 1 && line->End(e.PointIndex + 1).Obj == this;
        if (!mutual)
            Unlink(endNo);
    }
}

// Turns the two ends first and mirrors them afterwards; the other order would give another result
// for most angles. Mirroring reflects about Center: with Center.X = 50, an end at 20 goes to 80.
// The ends are stored in their order, not as a normalized rectangle, to keep the direction.
void TBaseConnectorObject::RotateFlip(bool MirrorX, bool MirrorY, TPoint Center, double Angle) {
    TPoint a = FRect.TopLeft();
    TPoint b = FRect.BottomRight();
    if (Angle != 0) {
        TFloatPoint center = IntToFloatPoint(Center);
        a = RoundFloatPoint(RotatePoint(IntToFloatPoint(a), center, Angle));
        b = RoundFloatPoint(RotatePoint(IntToFloatPoint(b), center, Angle));
    }
    if (MirrorX) {
        a.X = 2 * Center.X - a.X;
        b.X = 2 * Center.X - b.X;
    }
    if (MirrorY) {
        a.Y = 2 * Center.Y - a.Y;
        b.Y = 2 * Center.Y - b.Y;
    }
    FRect = TRect{a.X, a.Y, b.X, b.Y};
    NotifyLinkedConnectors();
}

// ---- Drawing ----

void TBaseConnectorObject::DrawLabel(Canvas& C, const TDrawView& View, int Index) {
    // The label box is the line's rectangle as stored, start to end: a line drawn leftwards has a negative
    // width, so its label never wraps, and the link point crosses sit on the line's ends.
    TTextObject::Draw(C, View, Index);
}

// FTextRect must already hold the label's place on the canvas. White stands in when there is no
// fill colour or when it equals the text colour, which would make the label vanish.
void TBaseConnectorObject::DrawLabelBackground(Canvas& C, const TDrawView& View, int Index) {
    if (FText.empty())
        return;
    TColor fill = FFillColor == clNone || FFillColor == FTextColor ? clWhite : FFillColor;
    C.SetBrush(Brush::SolidBrush(fill));
    C.FillRect(FTextRect);
    DrawLabel(C, View, Index);
}

void TBaseConnectorObject::DrawDashed(Canvas& C, const TDrawView& View, TFloatPoint A, TFloatPoint B) const {
    auto device = [&](TFloatPoint p) { return FloatToDevice(View, p.X, p.Y); };
    if (FLineStyle == lsBodyHidden)
        return;
    // A double line is a full stroke with a second one of half the width drawn back over it in the
    // fill colour: width 8 leaves a stripe of 4 between two edges of 2. The pen is then set to its
    // full width in the line colour.
    if (FLineStyle == lsDouble) {
        TPoint a = device(A), b = device(B);
        Pen pen = C.GetPen();
        int32_t w0 = pen.Width;
        C.MoveTo(a.X, a.Y);
        C.LineTo(b.X, b.Y);
        C.SetPen(Pen{pen.Style, FFillColor, w0 / 2});
        C.LineTo(a.X, a.Y);
        C.SetPen(Pen{pen.Style, FLineColor, w0});
        return;
    }
    const TLineDashStyle* style = FindDashStyle(FLineStyle);
    // A style without an entry or without a dash length is drawn solid.
    if (style == nullptr || style->DashA <= 0) {
        TPoint a = device(A), b = device(B);
        C.MoveTo(a.X, a.Y);
        C.LineTo(b.X, b.Y);
        return;
    }
    TFloatPoint v = SubFloatPoints(B, A);
    double length = VectorLength(v);
    // Without a length there is no direction to scale, and the division below would be by zero.
    if (length == 0)
        return;
    TFloatPoint u = ScaleFloatPoint(v, 1 / length);
    // The pattern is walked only where it can show: a line whose ends lie far off the surface would
    // otherwise be walked dash by dash across all of its length. The walk starts at the last whole
    // pattern before the visible stretch, so every dash on the surface is where it always was.
    const std::optional<VisibleStretch> visible = FindVisibleStretch(C, View, A, u, length);
    if (!visible)
        return;
    const double dashes[2] = {static_cast<double>(style->DashA), static_cast<double>(style->DashB)};
    const double gap = style->Gap;
    // One pattern is dash A, gap, dash B, gap. Dashes of 300 and 100 with gaps of 100 make 600; if
    // the visible stretch begins at 1500, two whole patterns are skipped and the walk starts at
    // 1200, again with dash A.
    const double period = dashes[0] + dashes[1] + 2 * gap;
    double t = 0;
    TFloatPoint p = A;
    if (const double skipped = std::floor(visible->From / period); skipped >= 1) {
        t = skipped * period;
        p = AddFloatPoints(A, ScaleFloatPoint(u, t));
    }
    for (int dash = 0;; dash ^= 1) {
        if (t > visible->To)
            return; // this dash and all after it start beyond the visible stretch
        TPoint d = device(p);
        C.MoveTo(d.X, d.Y);
        t += dashes[dash];
        // The last dash is cut off at B itself, so the line ends exactly there; a line that ends
        // within a gap stops after its last full dash.
        if (t >= length) {
            TPoint b = device(B);
            C.LineTo(b.X, b.Y);
            return;
        }
        // Every point is taken from the start and the distance walked (whole units, summed exactly), so
        // that a walk begun further on, where the surface starts, puts its dashes on the same pixels.
        p = AddFloatPoints(A, ScaleFloatPoint(u, t));
        d = device(p);
        C.LineTo(d.X, d.Y);
        t += gap;
        if (t >= length)
            return;
        p = AddFloatPoints(A, ScaleFloatPoint(u, t));
    }
}

// The direction is scaled to length L, and n1 and n2 are its two perpendiculars of the same
// length; every polygon is built from multiples of them. For L = 10, a line arriving rightwards
// and Tip (100, 50), an arrow's back corners at(-2, n1) and at(-2, n2) are (80, 60) and (80, 40).
void TBaseConnectorObject::DrawLineEnd(Canvas& C, const TDrawView& View, int32_t Value, TPoint From,
                                       TPoint Tip) {
    const uint8_t style = LineEndCode(Value);
    const int size = LineEndSize(Value);
    const double L = size * UnitsPerPoint * View.ScaleX; // one size step is one point
    TFloatPoint d{static_cast<double>(Tip.X) - From.X, static_cast<double>(Tip.Y) - From.Y};
    double len = VectorLength(d);
    // Without a direction the symbol points to the right.
    if (len == 0)
        d = TFloatPoint{L, 0};
    else
        d = ScaleFloatPoint(d, L / len);
    // In this mode only a stop bar lying exactly along an axis is drawn. Leaving here is possible
    // without restoring anything, as the pen has not been changed yet.
    if (View.Mode == dmAntialiasBase && !(style == leStop && (d.X == 0 || d.Y == 0)))
        return;
    const TFloatPoint n1{-d.Y, d.X};
    const TFloatPoint n2{d.Y, -d.X};

    Pen pen = C.GetPen();
    const int32_t w0 = pen.Width;
    TColor fill = FLineColor;
    if (FLineStyle == lsDouble) {
        fill = FFillColor;
        if (style == leBall || style == leDiamond || style == leArrow2 || style == leArrow3 ||
            style == leDoubleArrow)
            C.SetPenWidth((w0 + 2) / 4);
        if ((style == leArrow2 || style == leArrow3 || style == leDoubleArrow) && L != 0) {
            // Since d has length L, this moves the tip forward by 0.9 of the pen width: 9 pixels
            // for a pen of 10.
            double f = 0.9 * w0 / L;
            Tip = TPoint{Tip.X + Round(d.X * f), Tip.Y + Round(d.Y * f)};
        }
    } else if (style == leUmlIsA || style == leUmlHasA) {
        fill = FFillColor;
    }

    // Vertex = Tip + a*d + b*n, each offset coordinate rounded on its own.
    auto at = [&](double a, const TFloatPoint* n) {
        double x = a * d.X + (n != nullptr ? n->X : 0);
        double y = a * d.Y + (n != nullptr ? n->Y : 0);
        return TPoint{Tip.X + Round(x), Tip.Y + Round(y)};
    };
    auto line = [&](TPoint a, TPoint b) {
        C.MoveTo(a.X, a.Y);
        C.LineTo(b.X, b.Y);
    };
    auto filled = [&](std::initializer_list<TPoint> points) {
        C.SetBrush(Brush::SolidBrush(fill));
        std::vector<TPoint> v(points);
        C.Polygon(v);
    };

    switch (style) {
    case leStop:
        line(at(0, &n1), at(0, &n2));
        break;
    case leCircle:
    case leBall: {
        // The radius follows from the line width, not from L: size 2, width 666 and scale 0.01
        // give 13.32, rounded to 13.
        int32_t r = Round(static_cast<long double>(size) * FLineWidth * View.ScaleX);
        if (style == leBall)
            C.SetBrush(Brush::SolidBrush(fill));
        else
            C.SetBrushStyle(BrushStyle::Clear);
        // The extra pixel makes the box 2r + 1 wide, with Tip as its middle pixel.
        C.Ellipse(Tip.X - r, Tip.Y - r, Tip.X + r + 1, Tip.Y + r + 1);
        break;
    }
    case leDiamond:
    case leUmlHasA:
        filled({Tip, at(-1, &n1), at(-2, nullptr), at(-1, &n2)});
        break;
    case leArrow1:
        line(at(-2, &n1), Tip);
        line(at(-2, &n2), Tip);
        break;
    case leArrow2:
    case leUmlIsA:
        filled({Tip, at(-2, &n1), at(-2, &n2)});
        break;
    case leArrow3:
        filled({Tip, at(-2, &n1), at(-1, nullptr), at(-2, &n2)});
        break;
    case leDoubleArrow:
        filled({Tip, at(-2, &n1), at(-2, &n2)});
        // The second arrow head has its tip on the middle of the first one's base.
        filled({at(-2, nullptr), at(-4, &n1), at(-4, &n2)});
        break;
    case leMany:
        line(at(0, &n1), at(-2, nullptr));
        line(at(0, &n2), at(-2, nullptr));
        break;
    default:
        break;
    }
    // Only the double style changes the pen width above, so only it has to put it back.
    if (FLineStyle == lsDouble)
        C.SetPenWidth(w0);
}

void TBaseConnectorObject::DrawHandles(Canvas& C, const TDrawView& View, int Index) {
    if (!FSelected)
        return;
    const TPoint ends[2] = {UnitsToDevice(View, GetEndPoint(1)), UnitsToDevice(View, GetEndPoint(2))};
    for (int endNo = 1; endNo <= 2; ++endNo) {
        if (!IsLinked(endNo))
            continue;
        TPoint p = ends[endNo - 1];
        C.SetBrush(Brush::SolidBrush(GluedEndColor));
        C.FrameRect(TRect{p.X - 5, p.Y - 5, p.X + 6, p.Y + 6});
    }
    // These numbers are the handle numbers that MoveHandle takes for the ends.
    const THandleSpot handles[] = {{1, ends[0]}, {2, ends[1]}};
    DrawHandleSquares(C, View, Index, handles);
}

void TBaseConnectorObject::DrawFinePass(Canvas& C, const TDrawView& View) {
    // FNeedsFinePass has to be read before the next statement sets it. With the body hidden
    // DrawDashed returns at once, which leaves the line ends.
    const ValueScope<int32_t> body(FLineStyle, FNeedsFinePass ? FLineStyle : lsBodyHidden);
    FNeedsFinePass = true;
    TTextObject::DrawAntialiased(C, View);
}

void TBaseConnectorObject::InitArrowPreset(const TBaseObject* Template) {
    FLineWidth = DefaultLineWidth;
    FLineEnd = MakeLineEnd(leArrow3, 2);
    FFillColor = 0; // the hollow symbols of an arrow are filled black
    FName = DefaultName();
    if (Template != nullptr)
        Assign(*Template);
}

std::string TBaseConnectorObject::DragHint(int Unit) const {
    const std::string unitName = " " + DisplayUnits[static_cast<size_t>(Unit)].ShortName;
    // Subtracted as doubles, since the difference of two 32-bit coordinates may not fit in 32
    // bits.
    const TFloatPoint v{double(FRect.Left) - FRect.Right, double(FRect.Top) - FRect.Bottom};
    const int32_t length = Round(std::hypot(v.X, v.Y));
    char degrees[32];
    std::snprintf(degrees, sizeof degrees, "%.1f", VectorAngle(v) * 180 / std::numbers::pi);
    return FName + " (L=" + FormatLength(length, Unit) + unitName + ", A=" + degrees + "\xB0)  " +
           kLineDragHint;
}

} // namespace markplate
