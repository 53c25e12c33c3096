// The owning, z-ordered list of diagram objects that layers, groups and template sheets are made of:
// drawing passes, picking, selection, z-order, alignment, copying and the object list record.
#pragma once

#include "model/base_object.h"
#include "model/record_fields.h"
#include "persistence/dynamic_list.h"

#include <QImage>

#include <functional>
#include <memory>
#include <utility>

namespace markplate {

// The file version the system writes, and reads copies back with.
constexpr int kDiagramFileVersion = 26;
// The object count is stored in 16 bits and hit colours carry a 16-bit index.
constexpr int32_t kMaxListObjects = 65535;

// A record names a class the system does not know (or the data is otherwise not a diagram).
class EInvalidDiagram : public Exception {
public:
    EInvalidDiagram() : Exception("Invalid diagram") {}
};

// A list was asked to hold more objects than its record and hit colours can express.
class EObjectListFull : public Exception {
public:
    EObjectListFull() : Exception("An object list holds at most 65535 objects") {}
};

// Installs the table of classes that lists read records through unless the read brings its own (a
// Session does this once for the process); returns the previous one.
TObjectFactory SetObjectFactory(TObjectFactory Factory);
// The object for Tag from the installed table; null when no table is installed or the tag is unknown.
std::unique_ptr<TBaseObject> CreateObjectFromTag(int Tag);

// AlignSelected modes.
enum TAlignMode : int {
    amLeft = 0,
    amRight = 1,
    amCenterX = 2,
    amDistributeX = 3,
    amTop = 4,
    amBottom = 5,
    amCenterY = 6,
    amDistributeY = 7,
    amFill = 8,
};

class TBaseObjectList : public TDynamicObjectList {
public:
    TBaseObjectList();
    std::string ClassName() const override { return "TBaseObjectList"; }

    TBaseObject* Object(int32_t Index) { return ItemAs<TBaseObject>(Index); }
    const TBaseObject* Object(int32_t Index) const { return ItemAs<TBaseObject>(Index); }
    // Appends Obj (owned from now on), sets its owner and returns its index; raises EObjectListFull when
    // the list already holds 65535 objects (Obj is freed then).
    int32_t Add(std::unique_ptr<TBaseObject> Obj);
    int32_t Add(TBaseObject* Obj) { return Add(std::unique_ptr<TBaseObject>(Obj)); }
    // Removes the object at Index without freeing it.
    std::unique_ptr<TBaseObject> ExtractObject(int32_t Index);
    // An empty list of the same class (copies are read back through one).
    virtual std::unique_ptr<TBaseObjectList> CreateEmpty() const;

    // Drawing passes, first object (bottom) to last.
    virtual void DrawAll(Canvas& C, const TDrawView& View);
    virtual void DrawAllAntialiased(Canvas& C, const TDrawView& View);
    virtual void DrawAllShadows(Canvas& C, const TDrawView& View);
    // Handles of every selected object; Dragged paints nothing on the hit canvas.
    void DrawHandlesOfLayer(Canvas& C, const TDrawView& View, const TBaseObject* Dragged);

    // The topmost object whose normalised FRect, grown by the tolerance (device pixels), contains the
    // device point.
    const TBaseObject* FindAt(int32_t X, int32_t Y, int32_t Tolerance, const TDrawView& View) const;
    TBaseObject* FindAt(int32_t X, int32_t Y, int32_t Tolerance, const TDrawView& View) {
        return const_cast<TBaseObject*>(std::as_const(*this).FindAt(X, Y, Tolerance, View));
    }
    // Selects the objects whose hit colours appear in the device rectangle (inclusive corners, clipped to
    // the hit map) and the connectors with an end inside it. Returns the last object selected from the
    // hit map, or null. Never clears the selection.
    TBaseObject* SelectInRect(const TRect& DeviceRect, const QImage& HitMap, const TDrawView& View);

    void SelectAll();
    void DeselectAll();
    int32_t SelectedCount() const;
    const TBaseObject* LastSelected() const;
    TBaseObject* LastSelected() { return const_cast<TBaseObject*>(std::as_const(*this).LastSelected()); }
    // -1 when Obj is not selected, otherwise the number of selected objects before it.
    int32_t IndexAmongSelected(const TBaseObject* Obj) const;
    // Searches this list and the member lists of groups; Index -1 and List null when not found.
    bool FindObject(const TBaseObject* Obj, int32_t& Index, TBaseObjectList*& List);

    void DeleteSelected();
    void BringSelectedToFront();
    void SendSelectedToBack();
    void BringToFront(const TBaseObject* Obj);
    void SendToBack(const TBaseObject* Obj);
    void StoreAllLinkIndexes();
    void ResolveAllLinkIndexes();

    // Unions of the objects' bounds, of the selected objects' bounds and of the normalised FRects; the
    // zero rectangle when there is nothing.
    TRect GetBounds() const;
    TRect GetSelectedBounds() const;
    TRect GetRectsBounds() const;
    void GetBounds(TRect& R) const { R = GetBounds(); }
    void GetSelectedBounds(TRect& R) const { R = GetSelectedBounds(); }
    void GetRectsBounds(TRect& R) const { R = GetRectsBounds(); }

    // One selected object gets the call as it is; several move rigidly by the grid-snapped shift.
    void MoveSelected(int32_t DX, int32_t DY, TPoint& Moved, uint8_t Flags, TPoint Grid, int Handle);
    void RotateFlipSelected(bool MirrorX, bool MirrorY, TPoint Center, double Angle);
    void EndDragSelected();
    // Sets the property on every selected object that supports it (every one when Force); groups pass
    // it on to their members.
    void SetPropertyOnSelected(int Id, const TPropertyValue& Value, bool Force);
    // Aligns, distributes or fills the selected objects against R (TAlignMode).
    void AlignSelected(int Mode, const TRect& R);
    // Appends copies of Source's objects (or of its selected ones), made through their records.
    void CopyObjectsFrom(const TBaseObjectList& Source, bool SelectedOnly);

    // The object list record: uint16 count, then tag and record of each object.
    void SaveToStream(TBaseStream& Stream) const override;
    // Appends the objects of an object list record of the given version and glues connectors.
    virtual void LoadFromStreamVersion(TBaseStream& Stream, int Version);
    // The selection form: layer value, count and records of the selected objects.
    void SaveSelection(TBaseStream& Stream) const;
    // Appends the objects of a selection form (read as the current version) and selects them.
    void LoadSelection(TBaseStream& Stream);
    // The layer value written at the head of a selection form.
    virtual int32_t SelectionLayerValue() const { return -1; }

protected:
    // The field walks of records read and write object lists through these.
    friend class TStreamFieldReader;
    friend class TStreamFieldWriter;
    void SaveObjectListRecord(TBaseStream& Stream) const;
    void LoadObjectListRecord(TBaseStream& Stream, int Version);
    // Reads every object with Reader, which brings the file version and the table of classes.
    void LoadObjectListRecord(TStreamFieldReader& Reader);

private:
    // Only diagram objects go in, through Add (which hides the base's Add).
    using TDynamicObjectList::Insert;
    using TDynamicObjectList::Put;

    void MoveSelectedTo(bool Front);
    void MoveObjectTo(const TBaseObject* Obj, bool Front);
    void DistributeSelected(bool Vertical, const TRect& R);
};

} // namespace markplate
