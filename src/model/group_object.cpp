/*
 * Treats a list of objects as one object: drawing, scaling and turning are passed on to the
 * members, and the group's rectangle is recomputed from them. When a side of the group is dragged,
 * each member's anchors decide whether it scales, stretches, follows or stays. Members are kept
 * selected, because moving and turning go through list calls that act on the selection. Free
 * functions build a group from copies of a layer's selected objects, dissolve it back into the
 * layer, or trace a closed chain of member lines into a polygon.
 */
#include "model/group_object.h"
#include "model/record_fields.h"

#include "model/base_line_object.h"
#include "model/draw_view.h"
#include "model/polygon_object.h"
#include "model/text_object.h"
#include "model/units.h"
#include "persistence/mem_stream.h"
#include "persistence/read_budget.h"
#include "persistence/stream.h"
#include "platform/canvas.h"

#include <algorithm>

namespace markplate {

namespace {

// The class tag of straight lines and arrows, the only members a polygon can be traced from.

} // namespace

std::unique_ptr<TBaseObject> TGroupObject::CreateBlank() const {
    return std::make_unique<TGroupObject>();
}

std::unique_ptr<TBaseObject> TGroupObject::Clone() const {
    auto copy = std::make_unique<TGroupObject>();
    copy->Assign(*this);
    copy->FMembers.CopyObjectsFrom(FMembers, false);
    // MoveHandle and RotateFlip reach the members through MoveSelected and RotateFlipSelected, so
    // an unselected member would stay behind.
    copy->FMembers.SelectAll();
    return copy;
}

TPropertyMask TGroupObject::GetPropertyMask() const {
    return TBaseObject::GetPropertyMask() | PropertyBit(propLinkPoints) | PropertyBit(propInnerBounds);
}

TPropertyValue TGroupObject::GetProperty(int Id) const {
    if (Id == propInnerBounds)
        return FInnerBounds;
    // Searches from the last member back to the first. An object that is exactly a TTextObject
    // wins at once; otherwise the last member of a derived class supplies the text. With a plain
    // text "A" followed by a derived object holding "B", the result is "A". A group without text
    // gives an empty string.
    if (Id == propText) {
        const TTextObject* derived = nullptr;
        for (int32_t index = FMembers.Count() - 1; index >= 0; --index) {
            const auto* text = dynamic_cast<const TTextObject*>(FMembers.Object(index));
            if (text == nullptr)
                continue;
            if (typeid(*text) == typeid(TTextObject))
                return text->FText;
            if (derived == nullptr)
                derived = text;
        }
        return derived != nullptr ? derived->FText : std::string();
    }
    return TBaseObject::GetProperty(Id);
}

void TGroupObject::SetProperty(int Id, const TPropertyValue& Value) {
    if (Id == propInnerBounds) {
        FInnerBounds = Value.AsBool();
        // Switching the kind of bounds can change FRect without any member moving, so the
        // connectors attached to the group must be told.
        UpdateGroupRect();
        NotifyLinkedConnectors();
        return;
    }
    TBaseObject::SetProperty(Id, Value);
}

// FRect depends on the members, so call this after a change to them that does not adjust FRect
// itself.
void TGroupObject::UpdateGroupRect() {
    FRect = FInnerBounds ? FMembers.GetRectsBounds() : FMembers.GetBounds();
}

// The anchors of all members joined by OR: a single member with a bit is enough to make that side
// of the group movable. An empty group gives 0.
uint8_t TGroupObject::MemberAnchors() const {
    uint8_t anchors = 0;
    for (int32_t index = 0; index < FMembers.Count(); ++index)
        anchors |= FMembers.Object(index)->FAnchors;
    return anchors;
}

// A side may move only if some member is anchored to it or scales along that axis; otherwise the
// rectangle would change with nothing inside reacting. A handle that moves two sides must pass
// both tests. The final range test turns away the body and other non-resizing handles.
bool TGroupObject::AcceptsHandle(int Handle) const {
    const uint8_t u = MemberAnchors();
    if (MovesLeftSide(Handle) && (u & (anLeft | anScaleX)) == 0)
        return false;
    if (MovesRightSide(Handle) && (u & (anRight | anScaleX)) == 0)
        return false;
    if (MovesTopSide(Handle) && (u & (anTop | anScaleY)) == 0)
        return false;
    if (MovesBottomSide(Handle) && (u & (anBottom | anScaleY)) == 0)
        return false;
    return Handle >= hTopLeft && Handle <= hRightMiddle;
}

void TGroupObject::Draw(Canvas& C, const TDrawView& View, int Index) {
    TDrawView memberView = View;
    // Members are drawn in at least the dmInactive mode, while the group itself is drawn last in
    // the caller's mode. Members receive the group's Index, so hit areas they paint with it lead
    // to the group and not to a single member.
    memberView.Mode = std::max(View.Mode, dmInactive);
    for (int32_t index = 0; index < FMembers.Count(); ++index)
        FMembers.Object(index)->Draw(C, memberView, Index);
    TBaseObject::Draw(C, View, Index);
}

void TGroupObject::DrawAntialiased(Canvas& C, const TDrawView& View) {
    FMembers.DrawAllAntialiased(C, View);
}

void TGroupObject::DrawShadow(Canvas& C, const TDrawView& View) {
    FMembers.DrawAllShadows(C, View);
}

void TGroupObject::DrawHandles(Canvas& C, const TDrawView& View, int Index) {
    if (!FSelected)
        return;
    const uint8_t u = MemberAnchors();
    if (u == 0) {
        // A group that cannot be resized is only outlined.
        C.SetBrush(Brush::HandleBrush());
        C.FrameRect(RectToDeviceInclusive(View, FRect));
        return;
    }
    const TRect r = RectToDevice(View, FRect);
    const int32_t middleX = (r.Left + r.Right) / 2;
    const int32_t middleY = (r.Top + r.Bottom) / 2;
    const bool scaleBoth = (u & (anScaleX | anScaleY)) == (anScaleX | anScaleY);
    // A corner appears when both axes can scale or both of its sides are anchored. Members
    // anchored only left and top therefore show three handles: top middle, left middle and top
    // left.
    auto corner = [&](uint8_t sides) { return scaleBoth || (u & sides) == sides; };
    struct Handle {
        int number;
        int32_t x, y;
        bool shown;
    };
    const Handle handles[] = {
        {hTopMiddle, middleX, r.Top, (u & (anTop | anScaleY)) != 0},
        {hBottomMiddle, middleX, r.Bottom, (u & (anBottom | anScaleY)) != 0},
        {hLeftMiddle, r.Left, middleY, (u & (anLeft | anScaleX)) != 0},
        {hRightMiddle, r.Right, middleY, (u & (anRight | anScaleX)) != 0},
        {hTopLeft, r.Left, r.Top, corner(anLeft | anTop)},
        {hTopRight, r.Right, r.Top, corner(anRight | anTop)},
        {hBottomLeft, r.Left, r.Bottom, corner(anLeft | anBottom)},
        {hBottomRight, r.Right, r.Bottom, corner(anRight | anBottom)},
    };
    std::vector<THandleSpot> shown;
    for (const Handle& h : handles)
        if (h.shown)
            shown.push_back({h.number, {h.x, h.y}});
    DrawHandleSquares(C, View, Index, shown);
}

void TGroupObject::MoveHandle(int32_t DX, int32_t DY, TPoint& Moved, uint8_t, TPoint Grid, int Handle) {
    if (Handle == hBody || Handle == hMoveOffset || Handle < hMoveOffset || Handle > hRightMiddle) {
        TBaseObject::MoveHandle(DX, DY, Moved, 0, Grid, Handle);
        TPoint memberMoved;
        // The members move by the distance the group really moved, with a grid of 1. Snapping each
        // one to the caller's grid again would shift them against each other.
        FMembers.MoveSelected(Moved.X, Moved.Y, memberMoved, 0, TPoint{1, 1}, hMoveOffset);
        return;
    }
    // Cleared first, so a refused handle reports no movement to the caller.
    Moved = TPoint{0, 0};
    if (!AcceptsHandle(Handle))
        return;
    // The base resizes FRect and reports the snapped distance in Moved. Everything below works
    // from that result, so FRect already holds the new size.
    TBaseObject::MoveHandle(DX, DY, Moved, 0, Grid, Handle);
    if (Moved == TPoint{0, 0})
        return;

    const TPoint noGrid{1, 1};
    const double widthNew = static_cast<double>(FRect.Right) - FRect.Left;
    const double heightNew = static_cast<double>(FRect.Bottom) - FRect.Top;
    for (int32_t index = 0; index < FMembers.Count(); ++index) {
        TBaseObject& m = *FMembers.Object(index);
        const uint8_t a = m.FAnchors;
        TPoint ignored;
        // Each moved side: scale about the opposite side, stretch when anchored to both sides, or follow
        // the side it is anchored to.
        auto follow = [&](double sizeOld, TPoint origin, bool horizontal, uint8_t scaleBit, uint8_t nearBit,
                          uint8_t farBit, uint8_t ownBit, int stretchHandle, int32_t delta) {
            const double sizeNew = horizontal ? widthNew : heightNew;
            // Scaling comes before the side anchors. A group that had no size on this axis has no
            // usable factor, so its members fall through to their side anchors instead of dividing
            // by 0. A member that matches none of the three cases stays where it is.
            if ((a & scaleBit) != 0 && sizeOld != 0) {
                const double factor = sizeNew / sizeOld;
                m.ScaleBy(origin, horizontal ? factor : 1, horizontal ? 1 : factor);
            } else if ((a & nearBit) != 0 && (a & farBit) != 0) {
                // Anchored to both sides: only the member's edge on the dragged side moves, by the
                // same distance as the group's.
                m.MoveHandle(horizontal ? delta : 0, horizontal ? 0 : delta, ignored, 0, noGrid,
                             stretchHandle);
            } else if ((a & ownBit) != 0) {
                // Anchored to the dragged side alone: the member shifts as a whole and keeps its
                // size.
                m.MoveHandle(horizontal ? delta : 0, horizontal ? 0 : delta, ignored, 0, noGrid, hBody);
            }
        };
        // The old size is recovered from the new one. Dragging the left side of a group from 0 to
        // 20 with the right side at 100 gives a new width of 80 and an old one of 80 + 20 = 100,
        // so members scale by 0.8 about the right edge. For the right side the sign is reversed: a
        // move of 20 from 100 gives 120 - 20 = 100 and a factor of 1.2. A handle that moves two
        // sides runs follow once for each axis.
        if (MovesLeftSide(Handle))
            follow(widthNew + Moved.X, FRect.BottomRight(), true, anScaleX, anLeft, anRight, anLeft,
                   hLeftMiddle, Moved.X);
        if (MovesRightSide(Handle))
            follow(widthNew - Moved.X, FRect.TopLeft(), true, anScaleX, anLeft, anRight, anRight,
                   hRightMiddle, Moved.X);
        if (MovesTopSide(Handle))
            follow(heightNew + Moved.Y, FRect.BottomRight(), false, anScaleY, anTop, anBottom, anTop,
                   hTopMiddle, Moved.Y);
        if (MovesBottomSide(Handle))
            follow(heightNew - Moved.Y, FRect.TopLeft(), false, anScaleY, anTop, anBottom, anBottom,
                   hBottomMiddle, Moved.Y);
    }
}

// Every member scales about the same Origin as the group, which keeps their places relative to
// each other.
void TGroupObject::ScaleBy(TPoint Origin, double FX, double FY) {
    TBaseObject::ScaleBy(Origin, FX, FY);
    for (int32_t index = 0; index < FMembers.Count(); ++index)
        FMembers.Object(index)->ScaleBy(Origin, FX, FY);
}

void TGroupObject::RotateFlip(bool MirrorX, bool MirrorY, TPoint Center, double Angle) {
    // The group's link points keep their places on the page while the rectangle turns under them.
    TFloatPointArray positions;
    // Link points are fractions of FRect, so their page positions must be taken before the members
    // turn and FRect changes.
    if (Angle != 0) {
        const double width = static_cast<double>(FRect.Right) - FRect.Left;
        const double height = static_cast<double>(FRect.Bottom) - FRect.Top;
        for (const TFloatPoint& p : FLinkPoints)
            positions.push_back(FloatPoint(p.X * width + FRect.Left, p.Y * height + FRect.Top));
    }
    FMembers.RotateFlipSelected(MirrorX, MirrorY, Center, Angle);
    TBaseObject::RotateFlip(MirrorX, MirrorY, Center, Angle);
    // The bounds of turned members are generally not the turned old bounds, so FRect is taken from
    // the members again before the link points are converted back.
    UpdateGroupRect();
    if (Angle != 0) {
        const double width = static_cast<double>(FRect.Right) - FRect.Left;
        const double height = static_cast<double>(FRect.Bottom) - FRect.Top;
        // Take a 100 by 40 group at (0, 0) whose link point (1, 0.5) lies at (100, 20). A quarter
        // turn about (50, 20) moves it to (50, 70); if the new rectangle is (30, -30, 70, 70), the
        // fraction becomes (0.5, 1). The second limit covers a base call that changes the number
        // of points, and a side without length gives 0 instead of a division by 0.
        for (size_t index = 0; index < positions.size() && index < FLinkPoints.size(); ++index) {
            const TFloatPoint p = RotatePoint(positions[index], IntToFloatPoint(Center), Angle);
            FLinkPoints[index] = FloatPoint(width != 0 ? (p.X - FRect.Left) / width : 0,
                                            height != 0 ? (p.Y - FRect.Top) / height : 0);
        }
        NotifyLinkedConnectors();
    }
}

void TGroupObject::VisitRecord(TRecordFields& F) {
    TBaseObject::VisitRecord(F);
    F.Objects("FMembers", FMembers, true);
    // Records before version 2 carry no link points for groups, so any left in the object are
    // dropped.
    if (F.Version() >= 2)
        F.FloatPoints("FLinkPoints", FLinkPoints);
    else
        FLinkPoints.clear();
    if (!F.Fills())
        return;
    FMembers.SelectAll();
    // The choice of bounds is worked out from the stored rectangle. A group whose two kinds of
    // bounds coincide comes back with FInnerBounds true.
    FInnerBounds = FRect == FMembers.GetRectsBounds();
}
std::unique_ptr<TGroupObject> TGroupObject::CreateGroup(const TBaseObjectList& Layer,
                                                        bool SetDefaultAnchors) {
    // A group deeper than a file may hold would be saved but never read back.
    int32_t deepest = 0;
    for (int32_t index = 0; index < Layer.Count(); ++index)
        if (Layer.Object(index)->FSelected)
            deepest = std::max(deepest, GroupNestingDepth(*Layer.Object(index)));
    const int32_t limit = TReadLimits().Nesting;
    // The new group adds one level to its deepest selected member: around a group that holds
    // another group, the depth becomes 3. The test comes before any copying, so a refusal leaves
    // nothing half built.
    if (deepest + 1 > limit)
        throw EReadLimit("Groups nested too deeply (more than " + std::to_string(limit) + " levels)");
    auto group = std::make_unique<TGroupObject>();
    group->FName = group->DefaultName();
    // The group holds copies; Layer is const here and keeps its own objects.
    group->FMembers.CopyObjectsFrom(Layer, true);
    group->FMembers.SelectAll();
    group->FRect = group->FMembers.GetBounds();
    constexpr uint8_t sides = anLeft | anRight | anTop | anBottom;
    // Scaling is the default only when no member is anchored to a side, so an arrangement with
    // side anchors is left as it is. Even then, a member that already has a scale bit keeps its
    // own setting.
    if (SetDefaultAnchors && (group->MemberAnchors() & sides) == 0)
        for (int32_t index = 0; index < group->FMembers.Count(); ++index) {
            TBaseObject& member = *group->FMembers.Object(index);
            if (member.FAnchors == 0)
                member.FAnchors = anScaleX | anScaleY;
        }
    return group;
}

// A plain object counts 0, an empty group 1, and a group holding a group 2. The recursion follows
// the deepest branch.
int32_t GroupNestingDepth(const TBaseObject& Obj) {
    const auto* group = dynamic_cast<const TGroupObject*>(&Obj);
    if (group == nullptr)
        return 0;
    int32_t deepest = 0;
    for (int32_t index = 0; index < group->FMembers.Count(); ++index)
        deepest = std::max(deepest, GroupNestingDepth(*group->FMembers.Object(index)));
    return deepest + 1;
}

void Ungroup(TGroupObject& Group, TBaseObjectList& Layer) {
    // Through the selection form, so that glue among the members survives the move.
    TBaseObjectList members;
    // Taking the first member each time empties the group and keeps the members' order.
    while (Group.FMembers.Count() > 0)
        members.Add(Group.FMembers.ExtractObject(0));
    members.SelectAll();
    TMemStream stream;
    members.SaveSelection(stream);
    // Writing leaves the position at the end, so loading must start again from the beginning. The
    // layer receives objects read from the stream; the extracted ones end with the local list, so
    // pointers to former members must not be used after this.
    stream.Seek(0);
    Layer.LoadSelection(stream);
    Group.UpdateGroupRect();
}

void UngroupSelected(TBaseObjectList& Layer) {
    // The groups are collected before any is dissolved, because Ungroup adds objects to Layer. It
    // also limits the work to one level: an inner group that lands in the layer stays a group.
    std::vector<TGroupObject*> groups;
    for (int32_t index = 0; index < Layer.Count(); ++index)
        if (auto* group = dynamic_cast<TGroupObject*>(Layer.Object(index));
            group != nullptr && group->FSelected)
            groups.push_back(group);
    for (TGroupObject* group : groups)
        Ungroup(*group, Layer);
    for (auto group = groups.rbegin(); group != groups.rend(); ++group) {
        // Looked up by pointer each time, since positions shift as objects are added and removed.
        // Only the emptied shells are deleted here.
        const int32_t index = Layer.IndexOf(*group);
        if (index >= 0)
            Layer.ExtractObject(index).reset();
    }
    // Runs after the last removal, because link indexes stored earlier would refer to the old
    // positions.
    Layer.StoreAllLinkIndexes();
}

// Walks from line to line through shared end points, one step per member, and collects the corner
// where each step starts. Throws when there are fewer than three members, when a line it reaches
// is not a straight line, when a corner touches no other line, or when the result has no width or
// height.
std::unique_ptr<TPolygonObject> ConvertToPolygon(const TGroupObject& Group) {
    const TBaseObjectList& members = Group.FMembers;
    const int32_t count = members.Count();
    if (count < 3)
        throw Exception("Too few lines to create polygon");
    auto polygon = TBaseObject::CreateNew<TPolygonObject>();
    const TBaseObject* first = members.Object(0);
    polygon->Assign(*first);
    // A name given by the user is carried over from the first line; only a default name is
    // replaced.
    if (polygon->FName == first->DefaultName())
        polygon->FName = "Polygon";

    // The corners of FRect serve as the two ends of the line, so the rectangle must not be
    // normalized here: that could turn a rising line into a falling one.
    auto startOf = [](const TBaseObject& line) { return line.FRect.TopLeft(); };
    auto endOf = [](const TBaseObject& line) { return line.FRect.BottomRight(); };
    std::vector<TPoint> points;
    points.reserve(static_cast<size_t>(count));
    TPoint p = startOf(*first);
    const TBaseObject* line = first;
    for (int32_t step = 0; step < count; ++step) {
        if (line->ClassTag() != TClassTag::StraightLine)
            throw Exception("All objects in group must be simple lines");
        points.push_back(p);
        const TBaseObject* next = nullptr;
        for (int32_t index = 0; index < count && next == nullptr; ++index) {
            const TBaseObject* candidate = members.Object(index);
            // End points must match exactly; a gap of one unit breaks the chain. The current line
            // is skipped because it touches p itself.
            if (candidate != line && (startOf(*candidate) == p || endOf(*candidate) == p))
                next = candidate;
        }
        if (next == nullptr)
            throw Exception("Group must consist of connected lines");
        // Goes on to the far end of the line found, whichever way it was drawn. For lines
        // (0,0)-(10,0), (10,0)-(10,10) and (10,10)-(0,0) the corners come out as (0,0), (10,10),
        // (10,0): the first match at (0,0) is the third line.
        p = startOf(*next) == p ? endOf(*next) : startOf(*next);
        line = next;
    }

    const TRect box = PointsBounds(points);
    // Also keeps the divisions below from having a zero width or height.
    if (box.Right == box.Left || box.Bottom == box.Top)
        throw Exception("Lines that all lie on one horizontal or vertical line cannot form a polygon");
    const double width = static_cast<double>(box.Right) - box.Left;
    const double height = static_cast<double>(box.Bottom) - box.Top;
    TFloatPointArray vertices;
    vertices.reserve(points.size());
    // Vertices are fractions of the box, so its smallest coordinates become 0 and its largest 1.
    for (const TPoint& q : points)
        vertices.push_back(FloatPoint((q.X - box.Left) / width, (q.Y - box.Top) / height));
    polygon->FRect = box;
    polygon->SetProperty(propLinkPoints, vertices);
    return polygon;
}

TKeepable TGroupObject::CacheKeeping() const {
    TKeepable result = TKeepable::Movable;
    // The group takes the most restrictive answer among its members, which relies on TKeepable
    // being ordered from Movable up to Never. Never cannot be exceeded, so the loop stops there;
    // an empty group stays Movable.
    for (int32_t i = 0; i < FMembers.Count() && result != TKeepable::Never; ++i)
        result = std::max(result, FMembers.Object(i)->CacheKeeping());
    return result;
}

bool TGroupObject::DependsOnBeneath() const {
    for (int32_t i = 0; i < FMembers.Count(); ++i)
        if (FMembers.Object(i)->DependsOnBeneath())
            return true;
    return false;
}

std::unique_ptr<TPolygonObject> TGroupObject::ConvertToPolygon() const {
    // The qualified name is needed because the member function hides the free one of the same
    // name.
    return markplate::ConvertToPolygon(*this);
}

} // namespace markplate
