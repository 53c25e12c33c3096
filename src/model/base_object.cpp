/*
 * Gives drawing objects their common behaviour: a box in FRect, link points stored as fractions of
 * that box, properties reached by number, and a list of connectors attached to the object. Copying
 * goes through the source's property mask, while saving and loading go through the record fields.
 * Moving, scaling and rotating change FRect first and then tell the connectors, whose answer
 * decides whether they stay in the list. That list holds plain pointers it does not own, so a
 * connector must be taken out before it is destroyed.
 */
#include "model/base_object.h"

#include "model/draw_view.h"
#include "model/record_fields.h"
#include "model/units.h"
#include "platform/canvas.h"
#include "platform/rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace markplate {

namespace {

// Scales the distance from Origin, so a coordinate equal to Origin stays put: 30 about 10 with
// factor 2 becomes 20 * 2 + 10 = 50. The subtraction is done in floating point because the
// difference of two far-apart coordinates may not fit in 32 bits.
int32_t ScaleCoordinate(int32_t Value, int32_t Origin, double Factor) {
    return Round(static_cast<long double>(Value - static_cast<double>(Origin)) * Factor + Origin);
}

// Moves the low or the high side of one axis by Delta, snapped to Grid, up to the other side but never past
// it; a symmetric resize moves the other side the opposite way, so the two meet in the middle. Returns how
// far the side moved.
int32_t MoveSide(int32_t& Low, int32_t& High, bool MoveLow, int32_t Delta, int32_t Grid, bool Symmetric) {
    int32_t moved;
    if (MoveLow) {
        // With sides 10 and 50 and a snapped target of 70, a plain resize stops at 50 and returns
        // 40. A symmetric one stops at 10 + 20 = 30, and the other side comes down by the same 20.
        // An odd size keeps one unit: 0 and 5 end as 2 and 3.
        const int32_t limit = Symmetric ? Low + (High - Low) / 2 : High;
        moved = std::min(SnapToGrid(Low + Delta, Grid), limit) - Low;
        Low += moved;
        if (Symmetric)
            High -= moved;
    } else {
        const int32_t limit = Symmetric ? High - (High - Low) / 2 : Low;
        moved = std::max(SnapToGrid(High + Delta, Grid), limit) - High;
        High += moved;
        if (Symmetric)
            Low -= moved;
    }
    return moved;
}

} // namespace

TBaseObject::TBaseObject() = default;

TBaseObject::~TBaseObject() {
    // Connectors may remove themselves from the list while they are told, so work on a copy.
    std::vector<TBaseObject*> connectors;
    // The swap leaves the member list empty, so a connector that calls RemoveLinkedConnector from
    // its handler finds nothing and does not disturb the loop. The derived parts of this object
    // are already destroyed here, so a connector may rely on no more than the base part.
    connectors.swap(FLinkedConnectors);
    for (TBaseObject* connector : connectors)
        connector->LinkedObjectDestroyed(this);
}

void TBaseObject::Assign(const TAssignObject& Source) {
    const auto* source = dynamic_cast<const TBaseObject*>(&Source);
    if (source == nullptr) {
        TStreamClass::Assign(Source);
        return;
    }
    if (source == this)
        return;
    // The mask is the source's, so its GetProperty is asked for what it claims to have. The target
    // may be of another class: the base SetProperty ignores numbers it does not know, which lets
    // the shared properties through.
    TPropertyMask mask = source->GetPropertyMask();
    for (int id = 0; id < kPropertyCount; ++id)
        if (HasProperty(mask, id))
            SetProperty(id, source->GetProperty(id));
    // The box is not a property and is copied separately. It comes last, so it replaces whatever a
    // property setter may have done to FRect. Selection and attached connectors are not copied
    // here.
    FRect = source->FRect;
}

void TBaseObject::SaveToStream(TBaseStream& Stream) const {
    WriteRecordFields(*this, Stream);
}

void TBaseObject::LoadFromStreamVersion(TBaseStream& Stream, int Version) {
    ReadRecordFields(*this, Stream, Version);
}

void TBaseObject::VisitRecord(TRecordFields& F) {
    F.ShortText("FName", FName);
    F.Rect("FRect", FRect);
    // Records below version 13 have no anchors. The field is then reset, so that an object loaded
    // from such a record does not keep the anchors it had before.
    if (F.Version() >= 13)
        F.UInt8("FAnchors", FAnchors);
    else
        FAnchors = 0;
}

TPropertyValue TBaseObject::GetProperty(int Id) const {
    switch (Id) {
    case propName:
        return FName;
    case propAnchors:
        return int32_t{FAnchors};
    case propLinkPoints:
        return FLinkPoints;
    default:
        // Reading an unknown property throws, whereas SetProperty ignores one; Assign depends on
        // that difference.
        throw EInvalidProperty("Invalid property for " + ClassName() + ": " + std::to_string(Id));
    }
}

void TBaseObject::SetProperty(int Id, const TPropertyValue& Value) {
    switch (Id) {
    case propName:
        FName = Value.AsString();
        break;
    case propAnchors:
        // Anchors are kept in eight bits, so values from 0 to 255 come back unchanged from
        // GetProperty.
        FAnchors = static_cast<uint8_t>(Value.AsInt());
        break;
    case propLinkPoints:
        SetLinkPoints(Value.AsFloatPoints());
        break;
    default:
        break;
    }
}

// The new points are in place before connectors hear of the lost ones. Going from four points to
// two reports index 2 and then 3; a list of equal or greater length reports nothing.
void TBaseObject::SetLinkPoints(const TFloatPointArray& Points) {
    size_t oldCount = FLinkPoints.size();
    FLinkPoints = Points;
    for (size_t index = Points.size(); index < oldCount; ++index)
        NotifyLinkPointRemoved(static_cast<int>(index));
}

// The default answer, false, makes NotifyLinkedConnectors drop the object from its list, so a
// class that wants to stay attached has to override this.
bool TBaseObject::LinkedObjectChanged(TBaseObject*) {
    return false;
}
void TBaseObject::LinkedObjectDestroyed(TBaseObject*) {}
void TBaseObject::LinkPointRemoved(TBaseObject*, int) {}
void TBaseObject::StoreLinkIndexes() {}
void TBaseObject::ResolveLinkIndexes() {}
void TBaseObject::EndDrag() {}
void TBaseObject::DrawAntialiased(Canvas&, const TDrawView&) {}
void TBaseObject::DrawShadow(Canvas&, const TDrawView&) {}
void TBaseObject::OffsetLinkIndexes(int) {}

// Ignores the selection list and saves the whole object; a class whose record depends on what else
// is selected has to override it.
void TBaseObject::SaveSelectionToStream(TBaseStream& Stream, const TBaseObjectList&) const {
    SaveToStream(Stream);
}

// The default name is set first, so a template that carries a name replaces it.
void TBaseObject::InitNew(const TBaseObject* Template) {
    FName = DefaultName();
    if (Template != nullptr)
        Assign(*Template);
}

// CreateBlank may give null, and the clone is then null too; callers have to check.
std::unique_ptr<TBaseObject> TBaseObject::Clone() const {
    std::unique_ptr<TBaseObject> copy = CreateBlank();
    if (copy)
        copy->Assign(*this);
    return copy;
}

// Strips a leading T and then a trailing "Object" from the class name: "TBaseLineObject" becomes
// "BaseLine".
std::string TBaseObject::DefaultName() const {
    std::string name = ClassName();
    if (!name.empty() && name.front() == 'T')
        name.erase(0, 1);
    const std::string suffix = "Object";
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.erase(name.size() - suffix.size());
    return name;
}

TRect TBaseObject::GetBounds() const {
    return FRect;
}

TPropertyMask TBaseObject::GetPropertyMask() const {
    return PropertyBit(propName) | PropertyBit(propAnchors);
}

std::string TBaseObject::GetHint() const {
    return {};
}

void TBaseObject::Draw(Canvas& C, const TDrawView& View, int) {
    // Link points show in link-editing mode alone, as small red crosses centred on their device
    // positions.
    if (View.Mode != dmEditLinks || FLinkPoints.empty())
        return;
    C.SetPen(Pen{PenStyle::Solid, clRed, 1});
    for (size_t index = 0; index < FLinkPoints.size(); ++index) {
        TPoint p = UnitsToDevice(View, LinkPointPosition(static_cast<int>(index)));
        C.MoveTo(p.X - 2, p.Y - 2);
        C.LineTo(p.X + 3, p.Y + 3);
        C.MoveTo(p.X + 2, p.Y - 2);
        C.LineTo(p.X - 3, p.Y + 3);
    }
}

void TBaseObject::DrawHandles(Canvas& C, const TDrawView& View, int Index) {
    if (!FSelected)
        return;
    TRect r = RectToDevice(View, FRect);
    // The sums are taken in 64 bits: a far-off object's corners lie near the ends of the 32-bit range.
    const auto middleX = static_cast<int32_t>((int64_t{r.Left} + r.Right) / 2);
    const auto middleY = static_cast<int32_t>((int64_t{r.Top} + r.Bottom) / 2);
    // The corners stand after the side middles on purpose to be kept in that order: on a tiny
    // object the squares overlap, and on the hit canvas the later one covers the earlier.
    const THandleSpot handles[] = {
        {hTopMiddle, {middleX, r.Top}},    {hBottomMiddle, {middleX, r.Bottom}},
        {hLeftMiddle, {r.Left, middleY}},  {hRightMiddle, {r.Right, middleY}},
        {hTopLeft, {r.Left, r.Top}},       {hTopRight, {r.Right, r.Top}},
        {hBottomLeft, {r.Left, r.Bottom}}, {hBottomRight, {r.Right, r.Bottom}},
    };
    DrawHandleSquares(C, View, Index, handles);
}

void TBaseObject::DrawHandleSquares(Canvas& C, const TDrawView& View, int Index,
                                    std::span<const THandleSpot> Spots) {
    // The sides lie 4 before and 5 after the point: 100 gives 96 to 105. Screen and hit canvas
    // share this box, so the visible square and the area that responds agree.
    auto square = [](TPoint p) { return TRect{p.X - 4, p.Y - 4, p.X + 5, p.Y + 5}; };
    C.SetBrush(Brush::HandleBrush());
    for (const THandleSpot& spot : Spots)
        C.FrameRect(square(spot.At));
    // A negative index or a missing hit canvas means drawing for show, without hit areas.
    if (Index < 0 || View.HitCanvas == nullptr)
        return;
    for (const THandleSpot& spot : Spots) {
        View.HitCanvas->SetBrush(Brush::SolidBrush(HitColor(Index, spot.Handle)));
        View.HitCanvas->FillRect(square(spot.At));
    }
}

void TBaseObject::MoveHandle(int32_t DX, int32_t DY, TPoint& Moved, uint8_t Flags, TPoint Grid, int Handle) {
    TRect& r = FRect;
    switch (Handle) {
    case hBody: {
        if (FLinkPoints.empty()) {
            // Without link points the offset itself is snapped, not the position, so a box lying
            // off the grid keeps its distance from it.
            Moved = TPoint{SnapToGrid(DX, Grid.X), SnapToGrid(DY, Grid.Y)};
        } else {
            // The link point that lands closest to a grid point decides the shift; the first one wins ties.
            double bestError = std::numeric_limits<double>::infinity();
            for (size_t index = 0; index < FLinkPoints.size(); ++index) {
                TPoint p = LinkPointPosition(static_cast<int>(index));
                int64_t targetX = int64_t{p.X} + DX;
                int64_t targetY = int64_t{p.Y} + DY;
                int32_t snappedX = SnapToGrid(static_cast<int32_t>(targetX), Grid.X);
                int32_t snappedY = SnapToGrid(static_cast<int32_t>(targetY), Grid.Y);
                double errorX = static_cast<double>(targetX - snappedX);
                double errorY = static_cast<double>(targetY - snappedY);
                double error = errorX * errorX + errorY * errorY;
                if (error < bestError) {
                    bestError = error;
                    // The shift runs from the point's old place to its snapped target. A point at
                    // 12 dragged by 9 aims at 21; if that snaps to 20, the shift is 8 and the
                    // error 1. The whole box then moves by the best point's shift.
                    Moved = TPoint{snappedX - p.X, snappedY - p.Y};
                }
            }
        }
        r.Left += Moved.X;
        r.Right += Moved.X;
        r.Top += Moved.Y;
        r.Bottom += Moved.Y;
        break;
    }
    case hTopLeft:
    case hTopRight:
    case hBottomLeft:
    case hBottomRight:
    case hTopMiddle:
    case hBottomMiddle:
    case hLeftMiddle:
    case hRightMiddle: {
        bool symmetric = (Flags & mfShift) != 0;
        // A side handle changes one axis, so the other has to report no movement.
        Moved = TPoint{0, 0};
        if (MovesLeftSide(Handle) || MovesRightSide(Handle))
            Moved.X = MoveSide(r.Left, r.Right, MovesLeftSide(Handle), DX, Grid.X, symmetric);
        if (MovesTopSide(Handle) || MovesBottomSide(Handle))
            Moved.Y = MoveSide(r.Top, r.Bottom, MovesTopSide(Handle), DY, Grid.Y, symmetric);
        break;
    }
    default:
        // A handle without a case of its own moves the box by the raw offset, without the grid.
        r.Left += DX;
        r.Right += DX;
        r.Top += DY;
        r.Bottom += DY;
        Moved = TPoint{DX, DY};
        break;
    }
    // Comes after FRect has its final value, since connectors may ask for link point positions
    // while they are told.
    NotifyLinkedConnectors();
}

void TBaseObject::ScaleBy(TPoint Origin, double FX, double FY) {
    FRect.Left = ScaleCoordinate(FRect.Left, Origin.X, FX);
    FRect.Right = ScaleCoordinate(FRect.Right, Origin.X, FX);
    FRect.Top = ScaleCoordinate(FRect.Top, Origin.Y, FY);
    FRect.Bottom = ScaleCoordinate(FRect.Bottom, Origin.Y, FY);
    NotifyLinkedConnectors();
}

void TBaseObject::RotateFlip(bool MirrorX, bool MirrorY, TPoint Center, double Angle) {
    TRect& r = FRect;
    if (Angle != 0) {
        TFloatPoint center = IntToFloatPoint(Center);
        // Two opposite corners are enough to describe the new box, but rotation can swap their
        // sides. Normalized puts them in order after any mirroring.
        TPoint a = RoundFloatPoint(RotatePoint(IntToFloatPoint(r.TopLeft()), center, Angle));
        TPoint b = RoundFloatPoint(RotatePoint(IntToFloatPoint(r.BottomRight()), center, Angle));
        r = TRect{a.X, a.Y, b.X, b.Y};
    }
    // Link points are mirrored just for classes that list them as a property; otherwise they keep
    // their places in the box.
    bool mirrorsLinkPoints = HasProperty(GetPropertyMask(), propLinkPoints);
    if (MirrorX) {
        // With the centre at 50, sides 10 and 30 become 90 and 70, then 70 and 90 once normalized.
        // A link point at 0.25 lay at 15 and must land on 85; its new fraction 0.75 gives 70 +
        // 0.75 * 20 = 85.
        r.Left = 2 * Center.X - r.Left;
        r.Right = 2 * Center.X - r.Right;
        if (mirrorsLinkPoints)
            for (TFloatPoint& p : FLinkPoints)
                p.X = 1 - p.X;
    }
    if (MirrorY) {
        r.Top = 2 * Center.Y - r.Top;
        r.Bottom = 2 * Center.Y - r.Bottom;
        if (mirrorsLinkPoints)
            for (TFloatPoint& p : FLinkPoints)
                p.Y = 1 - p.Y;
    }
    r = r.Normalized();
    NotifyLinkedConnectors();
}

// Duplicates are kept: a connector added twice is told twice, and RemoveLinkedConnector takes out
// one entry per call, so additions and removals have to pair up.
void TBaseObject::AddLinkedConnector(TBaseObject* Connector) {
    FLinkedConnectors.push_back(Connector);
}

void TBaseObject::RemoveLinkedConnector(TBaseObject* Connector) {
    auto found = std::find(FLinkedConnectors.begin(), FLinkedConnectors.end(), Connector);
    if (found != FLinkedConnectors.end())
        FLinkedConnectors.erase(found);
}

void TBaseObject::NotifyLinkedConnectors() {
    // A connector told may change the list (unglue, glue again), so each step re-checks the bounds.
    for (size_t index = FLinkedConnectors.size(); index-- > 0;) {
        if (index >= FLinkedConnectors.size())
            continue;
        TBaseObject* connector = FLinkedConnectors[index];
        // A selected connector is passed over but stays in the list.
        if (connector->FSelected)
            continue;
        if (!connector->LinkedObjectChanged(this)) {
            // The connector may have removed itself while it was told. Comparing the slot again
            // keeps the erase from hitting a neighbour that moved into it; going from the end down
            // means an erase does not shift the entries still to come.
            if (index < FLinkedConnectors.size() && FLinkedConnectors[index] == connector)
                FLinkedConnectors.erase(FLinkedConnectors.begin() + static_cast<std::ptrdiff_t>(index));
        }
    }
}

void TBaseObject::NotifyLinkPointRemoved(int PointIndex) {
    // Unlike NotifyLinkedConnectors, this tells selected connectors too and drops none of them
    // itself.
    for (size_t index = FLinkedConnectors.size(); index-- > 0;) {
        if (index >= FLinkedConnectors.size())
            continue;
        FLinkedConnectors[index]->LinkPointRemoved(this, PointIndex);
    }
}

TPoint TBaseObject::LinkPointPosition(int Index) const {
    // An index out of range, such as one for a point since removed, gives the top left corner
    // instead of failing.
    if (Index < 0 || static_cast<size_t>(Index) >= FLinkPoints.size())
        return FRect.TopLeft();
    // The fractions run from 0 at the left or top to 1 at the right or bottom: 0.25 between 100
    // and 300 is 150. The size is taken in 64 bits, and the sum is clamped back to 32.
    const TFloatPoint& p = FLinkPoints[static_cast<size_t>(Index)];
    return TPoint{Saturate(int64_t{FRect.Left} +
                           Round(static_cast<long double>(int64_t{FRect.Right} - FRect.Left) * p.X)),
                  Saturate(int64_t{FRect.Top} +
                           Round(static_cast<long double>(int64_t{FRect.Bottom} - FRect.Top) * p.Y))};
}

} // namespace markplate

namespace markplate {

namespace {

// The keys that change a drag of a box, after its measurements.
constexpr const char* kShapeDragHint =
    "Hold Ctrl to keep height and width equal. Alt to ignore grid. Shift to scale around center.";
// The list separator of the measurements.
constexpr char kListSeparator = ',';

} // namespace

// Handles are matched by number here, not by the names MoveHandle uses, so renumbering them has to
// be carried over to this switch.
TCanvasCursor TBaseObject::HandleCursor(int Handle) const {
    switch (Handle) {
    case hBody:
        return ccSizeAll;
    case 1:
    case 4:
        return ccSizeFDiag;
    case 2:
    case 3:
        return ccSizeBDiag;
    case 5:
    case 6:
        return ccSizeVer;
    case 7:
    case 8:
        return ccSizeHor;
    case 9:
        return ccRotate;
    default:
        return ccDefault;
    }
}

// Unit must be a valid index into DisplayUnits. The name and both measurements come first, as in
// "Box (W=10 mm, H=5 mm)", followed by the key help.
std::string TBaseObject::DragHint(int Unit) const {
    const std::string unitName = " " + DisplayUnits[static_cast<size_t>(Unit)].ShortName;
    return FName + " (W=" + FormatLength(FRect.Right - FRect.Left, Unit) + unitName + kListSeparator +
           " H=" + FormatLength(FRect.Bottom - FRect.Top, Unit) + unitName + ")  " + kShapeDragHint;
}

// Starts with an empty box at the point. Since both sides coincide, MoveSide can then take the low
// side down or the high side up, but not across each other.
void TBaseObject::BeginCreate(TPoint At) {
    FRect = TRect{At.X, At.Y, At.X, At.Y};
}

} // namespace markplate
