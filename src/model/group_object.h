// Groups: several objects bound into one that moves, scales, rotates and mirrors as a unit; when it is
// resized each member follows its anchors. Also ungrouping and the conversion of a group of connected
// straight lines into a polygon.
#pragma once

#include "model/base_object.h"
#include "model/object_list.h"

#include <memory>

namespace markplate {

class TPolygonObject;

class TGroupObject : public TBaseObject {
public:
    // The members in z-order; they stay selected so that selection-based list operations reach them all.
    TBaseObjectList FMembers;
    // The rectangle is the union of the members' plain rectangles instead of their outlined bounds.
    bool FInnerBounds = false;

    TGroupObject() = default;

    std::string ClassName() const override { return "TGroupObject"; }
    std::string DefaultName() const override { return "Group"; }

    // Also id 17 (not in the mask): the text of the topmost plain text member, else of the topmost member
    // with a text, else empty.
    TPropertyValue GetProperty(int Id) const override;
    void SetProperty(int Id, const TPropertyValue& Value) override;
    std::unique_ptr<TBaseObject> CreateBlank() const override;
    // A copy with copies of the members.
    std::unique_ptr<TBaseObject> Clone() const override;
    // The members draw with the group's hit colour, in an inactive mode at least.
    void Draw(Canvas& C, const TDrawView& View, int Index) override;
    void DrawAntialiased(Canvas& C, const TDrawView& View) override;
    void DrawShadow(Canvas& C, const TDrawView& View) override;
    // Only the handles the members' anchors allow; a dotted frame when they allow none.
    void DrawHandles(Canvas& C, const TDrawView& View, int Index) override;
    TPropertyMask GetPropertyMask() const override;
    // Moves the members along, or resizes them by their anchors (refused handles move nothing).
    void MoveHandle(int32_t DX, int32_t DY, TPoint& Moved, uint8_t Flags, TPoint Grid, int Handle) override;
    void ScaleBy(TPoint Origin, double FX, double FY) override;
    void RotateFlip(bool MirrorX, bool MirrorY, TPoint Center, double Angle) override;
    TClassTag ClassTag() const override { return TClassTag::Group; }
    // The members' extents and the group's own box; none when a member cannot tell.
    std::optional<TRect> BodyExtent(const TDrawView& View, Canvas& Measure) const override;
    void VisitRecord(TRecordFields& Fields) override;
    TBaseObjectList* MemberList() override { return &FMembers; }
    // The least keepable member decides; a member that depends on what lies beneath makes the group do so.
    TKeepable CacheKeeping() const override;
    bool DependsOnBeneath() const override;
    // Along the members' closed outline (the free function below).
    bool CanConvertToPolygon() const override { return true; }
    std::unique_ptr<TPolygonObject> ConvertToPolygon() const override;

    // FRect from the members: their plain rectangles with inner bounds, otherwise their bounds.
    void UpdateGroupRect();
    // The union of the members' anchor bits: which handles the group offers.
    uint8_t MemberAnchors() const;
    // Whether the members' anchors let Handle (1 to 8) resize the group.
    bool AcceptsHandle(int Handle) const;

    // A group of copies of Layer's selected objects (glue among them kept). With SetDefaultAnchors and no
    // member anchored to a side, members without anchors get horizontal and vertical scaling. Raises
    // EReadLimit when the group would nest deeper than a file may hold.
    static std::unique_ptr<TGroupObject> CreateGroup(const TBaseObjectList& Layer, bool SetDefaultAnchors);
};

// 0 for an object that is not a group, otherwise 1 + the deepest member's depth.
int32_t GroupNestingDepth(const TBaseObject& Obj);

// Appends the members of Group on top of Layer, selected, with the glue among them intact; the group is
// left empty. Connectors elsewhere that were glued to members lose that glue.
void Ungroup(TGroupObject& Group, TBaseObjectList& Layer);
// Ungroups every selected group of Layer and deletes the groups.
void UngroupSelected(TBaseObjectList& Layer);

// The polygon traced by a group of straight lines joined end to end, with the first member's outline,
// fill, text and name. Raises "Too few lines to create polygon", "All objects in group must be simple
// lines" or "Group must consist of connected lines"; lines that all share one x or one y raise an error
// too. The group is not changed.
std::unique_ptr<TPolygonObject> ConvertToPolygon(const TGroupObject& Group);

} // namespace markplate
