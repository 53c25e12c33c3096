// The abstract base of every drawable diagram object: geometry in units, numbered properties, drawing
// passes, selection handles, grid-snapped moving and resizing, and the bookkeeping that keeps glued
// connectors attached.
#pragma once

#include "model/geometry.h"
#include "model/property.h"
#include "persistence/stream_class.h"
#include "platform/geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace markplate {

class Canvas;
class TBaseObjectList;
class TPolygonObject;
class TRecordFields;
class TTextObject;

// How far pixels kept between canvas frames may stand for what an object draws.
enum class TKeepable {
    // Kept, and moved with the scroll position.
    Movable,
    // Kept, but drawn anew for another scroll position: the object's pixels depend on where it lies on
    // the canvas (pictures stretched or blended by the canvas itself) or on what lies beneath it.
    Fixed,
    // Not kept: the object shows another layer, whose edits the kept pixels would miss.
    Never,
};

// The pointer shapes of the editor's canvas over an object's body and handles.
enum TCanvasCursor : int {
    ccDefault = 0,
    ccSizeAll,   // the body of an object
    ccSizeFDiag, // handles 1 and 4
    ccSizeBDiag, // handles 2 and 3
    ccSizeVer,   // handles 5 and 6
    ccSizeHor,   // handles 7 and 8
    ccMove,      // a point of a curve (cursor 2)
    ccRotate,    // the rotation handle (cursor 8)
};
struct TDrawView;

// The tags that name each stored class in object list records.
enum class TClassTag : int {
    None = -1, // not stored in files
    Text = 1,
    Rectangle = 2,
    Ellipse = 3,
    StraightLine = 4,
    AxisLine = 5,
    Bitmap = 6,
    Metafile = 7,
    Group = 8,
    Polygon = 9,
    Flowchart = 10,
    CurveLine = 11,
    InheritedLayer = 12,
};
// The first and last tag of a stored class; every tag between names one.
constexpr TClassTag kFirstClassTag = TClassTag::Text;
constexpr TClassTag kLastClassTag = TClassTag::InheritedLayer;

// GetProperty was asked for an id the class does not handle.
class EInvalidProperty : public Exception {
public:
    using Exception::Exception;
};

// Modifier keys passed to MoveHandle.
enum TMoveFlags : uint8_t {
    mfShift = 1, // resize symmetrically about the centre
    mfAlt = 2,
    mfCtrl = 4,
};

// Anchor bits (FAnchors), used when a group is resized.
enum TAnchorBits : uint8_t {
    anLeft = 1,
    anRight = 2,
    anTop = 4,
    anBottom = 8,
    anScaleX = 16,
    anScaleY = 32,
};

// Handle numbers of the box handles. 0 moves the whole object; any other value (callers use -1)
// offsets the object without snapping.
enum TBoxHandle : int {
    hMoveOffset = -1,
    hBody = 0,
    hTopLeft = 1,
    hTopRight = 2,
    hBottomLeft = 3,
    hBottomRight = 4,
    hTopMiddle = 5,
    hBottomMiddle = 6,
    hLeftMiddle = 7,
    hRightMiddle = 8,
};

// The sides of the box that a handle drags.
constexpr bool MovesLeftSide(int Handle) {
    return Handle == hTopLeft || Handle == hBottomLeft || Handle == hLeftMiddle;
}
constexpr bool MovesRightSide(int Handle) {
    return Handle == hTopRight || Handle == hBottomRight || Handle == hRightMiddle;
}
constexpr bool MovesTopSide(int Handle) {
    return Handle == hTopLeft || Handle == hTopRight || Handle == hTopMiddle;
}
constexpr bool MovesBottomSide(int Handle) {
    return Handle == hBottomLeft || Handle == hBottomRight || Handle == hBottomMiddle;
}

// The hit map colour of an object body (Handle 0) or one of its handles.
constexpr TColor HitColor(int Index, int Handle) {
    return static_cast<TColor>(Index) | (static_cast<TColor>(Handle) << 16);
}
// What a hit map pixel (a colour value) says: white is nothing, otherwise the low 16 bits are the
// object's list index and the bits above the handle number.
constexpr bool HitIsEmpty(TColor Color) {
    return (Color & 0xFFFFFF) == 0xFFFFFF;
}
constexpr int HitObjectIndex(TColor Color) {
    return static_cast<int>(Color & 0xFFFF);
}
constexpr int HitHandle(TColor Color) {
    return static_cast<int>((Color >> 16) & 0xFF);
}

class TBaseObject : public TStreamClass {
public:
    // Geometry in units. Box-like objects keep Left <= Right and Top <= Bottom; lines keep their start
    // in (Left, Top) and their end in (Right, Bottom).
    TRect FRect;
    bool FSelected = false;
    // Connectors glued to this object's link points (not owned; a connector glued with both ends to
    // this object is listed twice).
    std::vector<TBaseObject*> FLinkedConnectors;
    // The list that holds the object; set by the list's Add.
    TBaseObjectList* FOwner = nullptr;
    // Link points as fractions of FRect.
    TFloatPointArray FLinkPoints;
    std::string FName;
    uint8_t FAnchors = 0; // TAnchorBits

    // Create: a blank object, as the file loader makes it.
    TBaseObject();
    TBaseObject(const TBaseObject&) = delete;
    TBaseObject& operator=(const TBaseObject&) = delete;
    // Tells every glued connector that this object is gone.
    ~TBaseObject() override;

    std::string ClassName() const override { return "TBaseObject"; }

    // From another diagram object: every property in the source's mask, then the source's FRect. Any
    // other source goes the inherited way ("Cannot assign ...").
    void Assign(const TAssignObject& Source) override;
    // The object's class record: the fields VisitRecord walks.
    void SaveToStream(TBaseStream& Stream) const override;

    // Ids 0, 4 and 19; any other id raises EInvalidProperty "Invalid property for <class>: <id>".
    virtual TPropertyValue GetProperty(int Id) const;
    // Ids 0, 4 and 19; others are ignored. A shorter link point list unglues the connectors glued to
    // the removed points.
    virtual void SetProperty(int Id, const TPropertyValue& Value);

    // Glue protocol; objects other than connectors do nothing.
    virtual bool LinkedObjectChanged(TBaseObject* Obj);
    virtual void LinkedObjectDestroyed(TBaseObject* Obj);
    virtual void LinkPointRemoved(TBaseObject* Obj, int PointIndex);
    virtual void StoreLinkIndexes();
    virtual void ResolveLinkIndexes();

    // CreateNew: gives a freshly constructed object the class's defaults and its default name, then
    // assigns Template when one is given. Use the static CreateNew to make such an object.
    virtual void InitNew(const TBaseObject* Template);
    template <class T> static std::unique_ptr<T> CreateNew(const TBaseObject* Template = nullptr) {
        auto object = std::make_unique<T>();
        object->InitNew(Template);
        return object;
    }
    // A blank object of the same class (the loader's Create).
    virtual std::unique_ptr<TBaseObject> CreateBlank() const = 0;
    // CreateBlank, then Assign(*this). Null for classes that cannot be copied.
    virtual std::unique_ptr<TBaseObject> Clone() const;

    // FRect as stored; classes with an outline add half the line width.
    virtual TRect GetBounds() const;

    // Draws the object; Index is its hit colour. The base draws red crosses at the link points in
    // dmEditLinks mode; subclasses draw themselves and then call it.
    virtual void Draw(Canvas& C, const TDrawView& View, int Index);
    virtual void DrawAntialiased(Canvas& C, const TDrawView& View);
    virtual void DrawShadow(Canvas& C, const TDrawView& View);
    // The eight box handles of a selected object; Index >= 0 also paints them on the view's hit canvas.
    virtual void DrawHandles(Canvas& C, const TDrawView& View, int Index);
    // The device rectangle (right and bottom exclusive) outside which drawing the object in View changes
    // no pixel of the canvas or the hit map: its body, shadow and link point marks. None when the class
    // cannot tell; such an object is drawn whole. Measure is a canvas of the kind the object is drawn on,
    // used only to lay text out. Handles are not included: they lie within kHandleReach of it.
    std::optional<TRect> DrawnExtent(const TDrawView& View, Canvas& Measure) const;
    // What Draw alone can reach in View (without shadow and link point marks), for DrawnExtent; none in
    // the base, so that a class answers only for what it knows it draws.
    virtual std::optional<TRect> BodyExtent(const TDrawView& View, Canvas& Measure) const;
    // How far handle squares (and glued-end frames) reach beyond the device points they mark.
    static constexpr int32_t kHandleReach = 6;

    virtual TPropertyMask GetPropertyMask() const;
    virtual std::string GetHint() const;

    // Moves the whole object (Handle 0), one side or corner (1 to 8) or offsets it without snapping
    // (any other handle). Moved returns the shift applied.
    virtual void MoveHandle(int32_t DX, int32_t DY, TPoint& Moved, uint8_t Flags, TPoint Grid, int Handle);
    // Every corner c becomes round((c - Origin) * F + Origin).
    virtual void ScaleBy(TPoint Origin, double FX, double FY);
    virtual void RotateFlip(bool MirrorX, bool MirrorY, TPoint Center, double Angle);
    // A mouse drag that moved or resized the object ended.
    virtual void EndDrag();

    // The class's tag in files.
    virtual TClassTag ClassTag() const = 0;
    // Reads the class record of the given file version: the fields VisitRecord walks.
    virtual void LoadFromStreamVersion(TBaseStream& Stream, int Version);
    // Walks the fields of the class record in file order: the base record here; each subclass walks its
    // parent's fields and then appends its own.
    virtual void VisitRecord(TRecordFields& Fields);

    // The name a new object gets: the class name without "T" and "Object" ("Rectangle").
    virtual std::string DefaultName() const;
    // The member list of a group; null for every other object.
    virtual TBaseObjectList* MemberList() { return nullptr; }
    // True for line objects whose ends glue to link points (TBaseConnectorObject and below): their start
    // is (FRect.Left, FRect.Top) and their end (FRect.Right, FRect.Bottom).
    virtual bool IsConnector() const { return false; }

    // --- What the editor asks an object, so that it never needs to know the object's class ---
    // How the canvas caches may keep the object's pixels; groups answer for their members.
    virtual TKeepable CacheKeeping() const { return TKeepable::Movable; }
    // True when the object's pixels depend on what lies beneath it in its drawn extent (it reads the
    // canvas back): the renderer then draws it anew whenever anything beneath it there changes.
    virtual bool DependsOnBeneath() const { return false; }
    // True when the object is an opaque picture that covers its whole FRect with no other pixel, so that
    // nothing drawn before it stays visible there.
    virtual bool CoversItsRect() const { return false; }
    // The pointer shape over a handle (0 = body) with the edit tool.
    virtual TCanvasCursor HandleCursor(int Handle) const;
    // The status text while a handle is dragged: the name, the measurements in display unit Unit and the
    // keys that change the drag.
    virtual std::string DragHint(int Unit) const;
    // Makes a freshly created object a point at At, where the draw tool pressed.
    virtual void BeginCreate(TPoint At);
    // The handle that the creating drag of the draw tool pulls.
    virtual int CreationHandle() const { return hBottomRight; }
    // Whether a left+right click during a handle drag adds a point, and adding it after Handle: the
    // handle of the new point (Handle itself when the object has no points).
    virtual bool CanInsertPoints() const { return false; }
    virtual int InsertPointAfter(int Handle) { return Handle; }
    // Whether the object holds an editable text itself (a text object and its kin).
    virtual bool HoldsText() const { return false; }
    // True once after the object was made by a tool that wants its text edited when drawn.
    virtual bool TakeEditOnCreate() { return false; }
    // Whether "Convert to polygon" applies to the object, and the object as one polygon (null when it
    // cannot be converted).
    virtual bool CanConvertToPolygon() const { return false; }
    virtual std::unique_ptr<TPolygonObject> ConvertToPolygon() const;
    // The record as written in the selection form; connectors count glued objects among the selected
    // objects of List. The base writes the normal record.
    virtual void SaveSelectionToStream(TBaseStream& Stream, const TBaseObjectList& List) const;
    // After reading a record into a list that already held Base objects: connectors move their recorded
    // glue indexes up by Base.
    virtual void OffsetLinkIndexes(int Base);

    // Link bookkeeping.
    void AddLinkedConnector(TBaseObject* Connector);
    // Removes one entry of Connector.
    void RemoveLinkedConnector(TBaseObject* Connector);
    // Asks every glued connector that is not selected to follow this object (last to first); a
    // connector that is no longer glued is dropped from the list.
    void NotifyLinkedConnectors();
    // Tells every glued connector (last to first) that link point PointIndex is gone.
    void NotifyLinkPointRemoved(int PointIndex);
    // The unit position of link point Index.
    TPoint LinkPointPosition(int Index) const;

protected:
    // A handle at a device point, and its number in hit colours.
    struct THandleSpot {
        int Handle;
        TPoint At;
    };
    // Frames a handle square at every spot and, with Index >= 0, paints the squares on the view's hit
    // canvas in the handles' hit colours.
    static void DrawHandleSquares(Canvas& C, const TDrawView& View, int Index,
                                  std::span<const THandleSpot> Spots);

    // Copies a link point list; when it is shorter, tells the glued connectors about every removed
    // index from the new length upwards.
    void SetLinkPoints(const TFloatPointArray& Points);
};

// The unit position of link point Index of Obj, from its FRect as stored.
inline TPoint LinkPointPosition(const TBaseObject& Obj, int Index) {
    return Obj.LinkPointPosition(Index);
}

} // namespace markplate
