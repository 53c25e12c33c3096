// Small concrete objects for exercising the base object and list machinery: a box with a line width and
// link points, a line whose two ends glue to link points, and a group that holds a member list.
#pragma once

#include "model/base_object.h"
#include "model/draw_view.h"
#include "model/object_list.h"
#include "model/record_fields.h"
#include "model/units.h"
#include "platform/canvas.h"

#include <array>

namespace markplate::testing {

// The box, line, plain and group objects plug into the base class by overriding its properties,
// drawing, record and link hooks. Moving a box through its position property notifies the
// connectors registered on it, and a line answers by copying the link point's position into its
// own rectangle. A line holds each link twice, as a live pointer and as a list index: records
// carry the index, and ResolveLinkIndexes turns it back into a pointer once the line has an owner
// list. ScopedTestFactory lets boxes and lines be created from their tags.
constexpr int kBoxTag = 2;
constexpr int kLineTag = 4;
constexpr int kGroupTag = 8;

class TTestBoxObject : public TBaseObject {
public:
    int32_t FLineWidth = 0;

    TTestBoxObject() = default;
    TTestBoxObject(TRect R, TFloatPointArray Links = {}) {
        FRect = R;
        FLinkPoints = std::move(Links);
    }
    std::string ClassName() const override { return "TTestBoxObject"; }
    TClassTag ClassTag() const override { return static_cast<TClassTag>(kBoxTag); }
    std::unique_ptr<TBaseObject> CreateBlank() const override { return std::make_unique<TTestBoxObject>(); }
    // The link point bit is announced here, but GetProperty passes its value on to the base class.
    TPropertyMask GetPropertyMask() const override {
        return TBaseObject::GetPropertyMask() | PropertyBit(propPosition) | PropertyBit(propLineWidth) |
               PropertyBit(propLinkPoints);
    }
    TPropertyValue GetProperty(int Id) const override {
        if (Id == propPosition)
            return FRect;
        if (Id == propLineWidth)
            return FLineWidth;
        return TBaseObject::GetProperty(Id);
    }
    void SetProperty(int Id, const TPropertyValue& Value) override {
        if (Id == propPosition) {
            // The new rectangle is stored first, so connectors that ask for link positions during
            // the notification see the moved box.
            FRect = Value.AsRect();
            NotifyLinkedConnectors();
        } else if (Id == propLineWidth) {
            FLineWidth = Value.AsInt();
        } else {
            TBaseObject::SetProperty(Id, Value);
        }
    }
    TRect GetBounds() const override {
        // Half the line width lies outside the rectangle on each side, rounded up: width 3 grows
        // it by 2, width 2 by 1, width 0 by nothing.
        int32_t grow = (FLineWidth + 1) / 2;
        return TRect{FRect.Left - grow, FRect.Top - grow, FRect.Right + grow, FRect.Bottom + grow};
    }
    // Paints the body on the hit canvas in its index colour.
    void Draw(Canvas& C, const TDrawView& View, int Index) override {
        TRect d = RectToDevice(View, FRect.Normalized());
        C.SetBrush(Brush::SolidBrush(clSilver));
        C.FillRect(d);
        // A negative index, or a view without a hit canvas, leaves the hit map untouched.
        if (View.HitCanvas != nullptr && Index >= 0) {
            View.HitCanvas->SetBrush(Brush::SolidBrush(HitColor(Index, 0)));
            View.HitCanvas->FillRect(d);
        }
        // The base class draws last, so whatever it adds lies on top of the body.
        TBaseObject::Draw(C, View, Index);
    }
    void DrawShadow(Canvas& C, const TDrawView& View) override {
        C.SetBrush(Brush::SolidBrush(clGray));
        C.FillRect(RectToDevice(View, FRect));
    }
    void DrawAntialiased(Canvas& C, const TDrawView& View) override {
        C.SetBrush(Brush::SolidBrush(clBlue));
        C.FillRect(RectToDevice(View, FRect));
    }
    void VisitRecord(TRecordFields& F) override {
        // The base fields come first; this order fixes the record layout.
        TBaseObject::VisitRecord(F);
        F.Int32("FLineWidth", FLineWidth);
        F.FloatPoints("FLinkPoints", FLinkPoints);
    }
};

// A line from (Left, Top) to (Right, Bottom) whose ends (1 and 2) glue to link points of other objects.
class TTestLineObject : public TBaseObject {
public:
    struct End {
        // Not owned. While set, this line is registered as a connector on the object, so both
        // sides must change together.
        TBaseObject* Obj = nullptr;
        // Position in the owner's list, or -1 for none. It can be stale until StoreLinkIndexes
        // refreshes it.
        int32_t ObjIndex = -1;
        int PointIndex = 0;
    };
    std::array<End, 2> FEnds;
    // Counts each LinkedObjectChanged call, including the one SetLink makes and calls that match
    // neither end.
    int FChangeCount = 0;

    TTestLineObject() = default;
    explicit TTestLineObject(TRect R) { FRect = R; }
    ~TTestLineObject() override {
        for (End& end : FEnds)
            if (end.Obj != nullptr)
                end.Obj->RemoveLinkedConnector(this);
    }
    std::string ClassName() const override { return "TTestLineObject"; }
    TClassTag ClassTag() const override { return static_cast<TClassTag>(kLineTag); }
    bool IsConnector() const override { return true; }
    std::unique_ptr<TBaseObject> CreateBlank() const override { return std::make_unique<TTestLineObject>(); }

    // EndNo must be 1 or 2 and Obj must not be null; Unlink is the way to clear an end.
    void SetLink(int EndNo, TBaseObject* Obj, int PointIndex) {
        End& end = FEnds[static_cast<size_t>(EndNo - 1)];
        if (end.Obj != nullptr)
            end.Obj->RemoveLinkedConnector(this);
        end.Obj = Obj;
        end.PointIndex = PointIndex;
        end.ObjIndex = FOwner != nullptr ? FOwner->IndexOf(Obj) : -1;
        Obj->AddLinkedConnector(this);
        // Moves the end onto its link point at once, without waiting for the object to change.
        LinkedObjectChanged(Obj);
    }
    // The rectangle is not touched, so the freed end stays where it last was.
    void Unlink(int EndNo) {
        End& end = FEnds[static_cast<size_t>(EndNo - 1)];
        end.ObjIndex = -1;
        if (end.Obj != nullptr)
            end.Obj->RemoveLinkedConnector(this);
        end.Obj = nullptr;
    }
    bool LinkedObjectChanged(TBaseObject* Obj) override {
        ++FChangeCount;
        bool glued = false;
        // Both ends are checked even after a match, because both may be glued to the same object.
        for (size_t i = 0; i < 2; ++i) {
            if (FEnds[i].Obj != Obj)
                continue;
            glued = true;
            TPoint p = Obj->LinkPointPosition(FEnds[i].PointIndex);
            if (i == 0) {
                FRect.Left = p.X;
                FRect.Top = p.Y;
            } else {
                // The corners are not sorted: a start at (50, 50) and a second end at (30, 40)
                // leave Right smaller than Left, which keeps the line's direction.
                FRect.Right = p.X;
                FRect.Bottom = p.Y;
            }
        }
        return glued;
    }
    // Clears the pointer without unregistering, since the object is going away; the destructor
    // then has nothing to call on it.
    void LinkedObjectDestroyed(TBaseObject* Obj) override {
        for (End& end : FEnds)
            if (end.Obj == Obj)
                end = End{};
    }
    void LinkPointRemoved(TBaseObject* Obj, int PointIndex) override {
        for (int i = 1; i <= 2; ++i)
            if (FEnds[static_cast<size_t>(i - 1)].Obj == Obj &&
                FEnds[static_cast<size_t>(i - 1)].PointIndex == PointIndex)
                Unlink(i);
    }
    void StoreLinkIndexes() override {
        for (End& end : FEnds)
            if (end.Obj != nullptr)
                end.ObjIndex = FOwner != nullptr ? FOwner->IndexOf(end.Obj) : -1;
    }
    // Needs an owner list that already holds the targets. Rectangles are not recalculated here.
    void ResolveLinkIndexes() override {
        for (End& end : FEnds) {
            // An end without an index is skipped whole, so a live pointer it may have stays in
            // place.
            if (end.ObjIndex < 0)
                continue;
            // The old registration is dropped before the pointer is replaced, or the former target
            // would keep notifying this line.
            if (end.Obj != nullptr) {
                end.Obj->RemoveLinkedConnector(this);
                end.Obj = nullptr;
            }
            // With 3 objects in the list, index 2 is glued, while index 3 is reset to -1 and the
            // end stays free.
            if (FOwner != nullptr && end.ObjIndex < FOwner->Count()) {
                end.Obj = FOwner->Object(end.ObjIndex);
                end.Obj->AddLinkedConnector(this);
            } else {
                end.ObjIndex = -1;
            }
        }
    }
    // With Base 5, indexes 0 and 2 become 5 and 7, while -1 stays -1. It must run before the
    // indexes are resolved, as pointers are not adjusted.
    void OffsetLinkIndexes(int Base) override {
        for (End& end : FEnds)
            if (end.ObjIndex >= 0)
                end.ObjIndex += Base;
    }
    // The selection form counts glued objects among the selected objects.
    void SaveSelectionToStream(TBaseStream& Stream, const TBaseObjectList& List) const override {
        WriteRecordFields(*this, Stream, &List);
    }
    void VisitRecord(TRecordFields& F) override {
        TBaseObject::VisitRecord(F);
        const TBaseObjectList* selection = F.Selection();
        F.Items("FEnds", "end", 2, [&](int Index) {
            End& end = FEnds[static_cast<size_t>(Index)];
            // Works on a copy, so writing a selection does not overwrite the index within the
            // owner's list.
            int32_t objIndex = end.ObjIndex;
            if (selection != nullptr)
                objIndex = end.Obj != nullptr ? selection->IndexAmongSelected(end.Obj) : -1;
            // Stored in 16 bits, so point indexes must lie in 0 to 65535.
            uint16_t pointIndex = static_cast<uint16_t>(end.PointIndex);
            F.Int32("ObjIndex", objIndex);
            // Tested after the index has passed through the visitor, so when filling, the value
            // just read decides whether a point index follows.
            if (objIndex != -1)
                F.UInt16("PointIndex", pointIndex);
            // Only the index is filled in; the end has no new pointer until ResolveLinkIndexes
            // runs.
            if (F.Fills()) {
                end.ObjIndex = objIndex;
                if (objIndex != -1)
                    end.PointIndex = pointIndex;
            }
        });
    }
};

// An object with nothing beyond the base class.
class TTestPlainObject : public TBaseObject {
public:
    std::string ClassName() const override { return "TTestPlainObject"; }
    TClassTag ClassTag() const override { return static_cast<TClassTag>(99); }
    std::unique_ptr<TBaseObject> CreateBlank() const override { return std::make_unique<TTestPlainObject>(); }
};

// Members are kept selected, so selection-based list operations reach all of them.
class TTestGroupObject : public TBaseObject {
public:
    // Held by value, so the list ends with the group and the pointer from MemberList is valid only
    // while the group lives.
    TBaseObjectList FMembers;

    std::string ClassName() const override { return "TTestGroupObject"; }
    TClassTag ClassTag() const override { return static_cast<TClassTag>(kGroupTag); }
    std::unique_ptr<TBaseObject> CreateBlank() const override { return std::make_unique<TTestGroupObject>(); }
    TBaseObjectList* MemberList() override { return &FMembers; }
};

// Installs the classes above as the table of classes while it lives.
class ScopedTestFactory {
public:
    ScopedTestFactory() {
        // The replaced factory is kept for the destructor, so nested scopes must end in reverse
        // order.
        previous_ = SetObjectFactory([](int Tag) -> std::unique_ptr<TBaseObject> {
            switch (Tag) {
            case kBoxTag:
                return std::make_unique<TTestBoxObject>();
            case kLineTag:
                return std::make_unique<TTestLineObject>();
            // Other tags, such as the plain object's 99, create nothing, so callers get null.
            default:
                return nullptr;
            }
        });
    }
    ~ScopedTestFactory() { SetObjectFactory(previous_); }

private:
    TObjectFactory previous_;
};

// A view of scale 1 (one device pixel per unit) at offset 0.
inline TDrawView UnitView(TDrawMode Mode = dmEdit) {
    // Fields not set below, such as the hit canvas, keep the defaults of TDrawView.
    TDrawView view;
    view.ScaleX = 1;
    view.ScaleY = 1;
    view.Mode = Mode;
    return view;
}

} // namespace markplate::testing
