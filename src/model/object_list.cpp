/*
 * Keeps diagram objects in z-order, where an object's index is its place in the stack: drawing
 * runs upward from 0 and picking runs downward. Selection is a flag on the objects themselves, so
 * the operations on a selection walk the list and test it. Glue between objects also exists as
 * stored indexes, which is why deleting, reordering and copying end by storing them afresh, and
 * why loading ends by resolving them. Copies are made by writing records to memory and reading
 * them back through the same code that reads files, with classes looked up by tag in a table
 * installed for the whole process.
 */
#include "model/object_list.h"

#include "model/draw_view.h"
#include "model/units.h"
#include "persistence/mem_stream.h"
#include "persistence/read_budget.h"
#include "platform/canvas.h"
#include "platform/rounding.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace markplate {

namespace {

// The table is built on the first call, so it exists even for a caller that runs during static
// initialisation.
TObjectFactory& Factory() {
    static TObjectFactory factory;
    return factory;
}

// Grows R to hold R2; a first rectangle replaces the zero start value.
void Include(TRect& R, const TRect& R2, bool& First) {
    // Without the flag the zero rectangle would count as a member of the union: a single rectangle
    // from 100 to 200 would come out as 0 to 200.
    if (First) {
        R = R2;
        First = false;
    } else {
        ExtendRect(R, R2);
    }
}

} // namespace

TObjectFactory SetObjectFactory(TObjectFactory NewFactory) {
    return std::exchange(Factory(), std::move(NewFactory));
}

std::unique_ptr<TBaseObject> CreateObjectFromTag(int Tag) {
    if (!Factory())
        return nullptr;
    return Factory()(Tag);
}

TBaseObjectList::TBaseObjectList() = default;

int32_t TBaseObjectList::Add(std::unique_ptr<TBaseObject> Obj) {
    if (Count() >= kMaxListObjects)
        throw EObjectListFull();
    // The owner must be set before the move, because Obj is null afterwards.
    Obj->FOwner = this;
    return TDynamicObjectList::Add(std::move(Obj));
}

std::unique_ptr<TBaseObject> TBaseObjectList::ExtractObject(int32_t Index) {
    // The downcast holds because Add is the way in for objects; Insert and Put are private here to
    // keep other stream classes out.
    return std::unique_ptr<TBaseObject>(static_cast<TBaseObject*>(Extract(Index)));
}

std::unique_ptr<TBaseObjectList> TBaseObjectList::CreateEmpty() const {
    return std::make_unique<TBaseObjectList>();
}

void TBaseObjectList::DrawAll(Canvas& C, const TDrawView& View) {
    // The index handed to Draw is the one SelectInRect later recovers from a hit colour, so a hit
    // map matches the list only until the order changes.
    for (int32_t i = 0; i < Count(); ++i)
        Object(i)->Draw(C, View, i);
}

void TBaseObjectList::DrawAllAntialiased(Canvas& C, const TDrawView& View) {
    for (int32_t i = 0; i < Count(); ++i)
        Object(i)->DrawAntialiased(C, View);
}

void TBaseObjectList::DrawAllShadows(Canvas& C, const TDrawView& View) {
    for (int32_t i = 0; i < Count(); ++i)
        Object(i)->DrawShadow(C, View);
}

void TBaseObjectList::DrawHandlesOfLayer(Canvas& C, const TDrawView& View, const TBaseObject* Dragged) {
    for (int32_t i = 0; i < Count(); ++i) {
        TBaseObject* obj = Object(i);
        // Selection is not tested here; the call goes to all objects, and an index of -1 stands
        // for the dragged one.
        obj->DrawHandles(C, View, obj == Dragged ? -1 : i);
    }
}

const TBaseObject* TBaseObjectList::FindAt(int32_t X, int32_t Y, int32_t Tolerance,
                                           const TDrawView& View) const {
    TPoint p = DeviceToUnits(View, TPoint{X, Y});
    // The tolerance is converted with the horizontal scale for both axes: 3 pixels at a scale of
    // 0.5 become 6 units. A zero scale gives no tolerance instead of a division by zero, and 64
    // bits keep the sums below from overflowing at the coordinate limits.
    int64_t t = View.ScaleX != 0 ? Round(Tolerance / static_cast<long double>(View.ScaleX)) : 0;
    for (int32_t i = Count() - 1; i >= 0; --i) {
        TRect r = Object(i)->FRect.Normalized();
        // Right and bottom edges are exclusive, so an object of zero width can be hit only with a
        // tolerance: at 100 with t = 6 it answers from 94 to 105.
        if (r.Left - t <= p.X && p.X < r.Right + t && r.Top - t <= p.Y && p.Y < r.Bottom + t)
            return Object(i);
    }
    return nullptr;
}

TBaseObject* TBaseObjectList::SelectInRect(const TRect& DeviceRect, const QImage& HitMap,
                                           const TDrawView& View) {
    TBaseObject* result = nullptr;
    // Only the part of the rectangle that lies on the hit map is read (corners inclusive).
    TRect band = DeviceRect.Normalized();
    // A band wholly off the map, or a null map, leaves Left above Right or Top above Bottom; both
    // passes below test for that and then select nothing.
    TRect clipped{std::max(band.Left, 0), std::max(band.Top, 0), std::min(band.Right, HitMap.width() - 1),
                  std::min(band.Bottom, HitMap.height() - 1)};
    // Pixels are read as 0x??RRGGBB words; other layouts are converted first.
    QImage::Format format = HitMap.format();
    bool readable = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                    format == QImage::Format_ARGB32_Premultiplied;
    QImage converted;
    const QImage* map = &HitMap;
    if (!readable && !HitMap.isNull()) {
        converted = HitMap.convertToFormat(QImage::Format_RGB32);
        map = &converted;
    }
    // The null test also covers a conversion that failed.
    if (clipped.Left <= clipped.Right && clipped.Top <= clipped.Bottom && !map->isNull()) {
        const uint32_t white = 0xFFFFFF;
        uint32_t previous = white;
        int32_t count = Count();
        for (int32_t y = clipped.Top; y <= clipped.Bottom; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(map->constScanLine(y));
            for (int32_t x = clipped.Left; x <= clipped.Right; ++x) {
                uint32_t pixel = row[x] & 0xFFFFFF;
                // A run of one colour is decoded once. The scan goes row by row, so the result is
                // the object of the last colour change met, not the topmost one: a row reading A,
                // B, A returns A.
                if (pixel != white && pixel != previous) {
                    int index = HitObjectIndex(PixelToColor(pixel));
                    // An index past the end is ignored, as can come from a map drawn while the
                    // list was longer.
                    if (index < count) {
                        result = Object(index);
                        result->FSelected = true;
                    }
                }
                previous = pixel;
            }
        }
    }
    // Connectors are thin; an end inside the band selects them too.
    TRect units = DeviceRectToUnits(View, clipped).Normalized();
    if (clipped.Left <= clipped.Right && clipped.Top <= clipped.Bottom) {
        auto inside = [&units](int32_t x, int32_t y) {
            return units.Left <= x && x < units.Right && units.Top <= y && y < units.Bottom;
        };
        // FRect is used as it stands, not normalised, because its two corners are the connector's
        // ends. These selections do not touch the result, so null can be returned although a
        // connector was selected.
        for (int32_t i = 0; i < Count(); ++i) {
            TBaseObject* obj = Object(i);
            if (obj->IsConnector() &&
                (inside(obj->FRect.Left, obj->FRect.Top) || inside(obj->FRect.Right, obj->FRect.Bottom)))
                obj->FSelected = true;
        }
    }
    return result;
}

void TBaseObjectList::SelectAll() {
    for (int32_t i = 0; i < Count(); ++i)
        Object(i)->FSelected = true;
}

void TBaseObjectList::DeselectAll() {
    for (int32_t i = 0; i < Count(); ++i)
        Object(i)->FSelected = false;
}

int32_t TBaseObjectList::SelectedCount() const {
    int32_t n = 0;
    for (int32_t i = 0; i < Count(); ++i)
        n += Object(i)->FSelected ? 1 : 0;
    return n;
}

const TBaseObject* TBaseObjectList::LastSelected() const {
    for (int32_t i = Count() - 1; i >= 0; --i)
        if (Object(i)->FSelected)
            return Object(i);
    return nullptr;
}

int32_t TBaseObjectList::IndexAmongSelected(const TBaseObject* Obj) const {
    if (Obj == nullptr || !Obj->FSelected)
        return -1;
    // With objects 1, 3 and 4 selected, object 4 yields 2. A selected object that is not directly
    // in this list, such as a group member, falls through to -1.
    int32_t n = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        if (Object(i) == Obj)
            return n;
        if (Object(i)->FSelected)
            ++n;
    }
    return -1;
}

bool TBaseObjectList::FindObject(const TBaseObject* Obj, int32_t& Index, TBaseObjectList*& List) {
    for (int32_t i = 0; i < Count(); ++i) {
        if (Object(i) == Obj) {
            Index = i;
            List = this;
            return true;
        }
    }
    // This level is searched completely before any group is entered. A failed search in one group
    // resets Index and List, which does no harm because a later success sets both and returns at
    // once.
    for (int32_t i = 0; i < Count(); ++i) {
        if (TBaseObjectList* members = Object(i)->MemberList())
            if (members->FindObject(Obj, Index, List))
                return true;
    }
    Index = -1;
    List = nullptr;
    return false;
}

void TBaseObjectList::DeleteSelected() {
    // Going down keeps the indexes still to be visited valid; going up, deleting 2 would bring 3
    // into its place and the loop would step over it.
    for (int32_t i = Count() - 1; i >= 0; --i)
        if (Object(i)->FSelected)
            Delete(i);
    StoreAllLinkIndexes();
}

void TBaseObjectList::MoveSelectedTo(bool Front) {
    // A stable partition: with A and C selected in A b C d, moving to the front gives b d A C. All
    // pointers are gathered before the first Put, and the two vectors together hold each item
    // once, so no object is lost or owned twice.
    std::vector<TStreamClass*> selected, others;
    for (int32_t i = 0; i < Count(); ++i)
        (Object(i)->FSelected ? selected : others).push_back(Get(i));
    std::vector<TStreamClass*>& first = Front ? others : selected;
    std::vector<TStreamClass*>& last = Front ? selected : others;
    int32_t index = 0;
    for (TStreamClass* item : first)
        Put(index++, item);
    for (TStreamClass* item : last)
        Put(index++, item);
    StoreAllLinkIndexes();
}

void TBaseObjectList::BringSelectedToFront() {
    MoveSelectedTo(true);
}

void TBaseObjectList::SendSelectedToBack() {
    MoveSelectedTo(false);
}

void TBaseObjectList::MoveObjectTo(const TBaseObject* Obj, bool Front) {
    int32_t index = IndexOf(Obj);
    if (index < 0)
        return;
    MoveItem(index, Front ? Count() - 1 : 0);
    StoreAllLinkIndexes();
}

void TBaseObjectList::BringToFront(const TBaseObject* Obj) {
    MoveObjectTo(Obj, true);
}

void TBaseObjectList::SendToBack(const TBaseObject* Obj) {
    MoveObjectTo(Obj, false);
}

// Stored indexes go stale when positions shift, so call this after any change of order or removal,
// and before anything that resolves them.
void TBaseObjectList::StoreAllLinkIndexes() {
    for (int32_t i = 0; i < Count(); ++i)
        Object(i)->StoreLinkIndexes();
}

void TBaseObjectList::ResolveAllLinkIndexes() {
    for (int32_t i = 0; i < Count(); ++i)
        Object(i)->ResolveLinkIndexes();
}

TRect TBaseObjectList::GetBounds() const {
    TRect r;
    bool first = true;
    for (int32_t i = 0; i < Count(); ++i)
        Include(r, Object(i)->GetBounds(), first);
    return r;
}

TRect TBaseObjectList::GetSelectedBounds() const {
    TRect r;
    bool first = true;
    for (int32_t i = 0; i < Count(); ++i)
        if (Object(i)->FSelected)
            Include(r, Object(i)->GetBounds(), first);
    return r;
}

// Normalising matters because an FRect may have its left and right, or top and bottom, swapped.
TRect TBaseObjectList::GetRectsBounds() const {
    TRect r;
    bool first = true;
    for (int32_t i = 0; i < Count(); ++i)
        Include(r, Object(i)->FRect.Normalized(), first);
    return r;
}

void TBaseObjectList::MoveSelected(int32_t DX, int32_t DY, TPoint& Moved, uint8_t Flags, TPoint Grid,
                                   int Handle) {
    int32_t selected = SelectedCount();
    if (selected == 0)
        return;
    // A single object can be resized, so it gets the handle, flags and raw distance. For several,
    // Handle and Flags are ignored and each is moved as a whole.
    if (selected == 1) {
        LastSelected()->MoveHandle(DX, DY, Moved, Flags, Grid, Handle);
        return;
    }
    // The distance is snapped once for the whole selection, not per object, which keeps the
    // objects' spacing. With nothing selected, Moved stays as the caller left it.
    TPoint shift{SnapToGrid(DX, Grid.X), SnapToGrid(DY, Grid.Y)};
    for (int32_t i = 0; i < Count(); ++i)
        if (Object(i)->FSelected)
            Object(i)->MoveHandle(shift.X, shift.Y, Moved, 0, Grid, hMoveOffset);
}

void TBaseObjectList::RotateFlipSelected(bool MirrorX, bool MirrorY, TPoint Center, double Angle) {
    for (int32_t i = 0; i < Count(); ++i)
        if (Object(i)->FSelected)
            Object(i)->RotateFlip(MirrorX, MirrorY, Center, Angle);
}

void TBaseObjectList::EndDragSelected() {
    for (int32_t i = 0; i < Count(); ++i)
        if (Object(i)->FSelected)
            Object(i)->EndDrag();
}

void TBaseObjectList::SetPropertyOnSelected(int Id, const TPropertyValue& Value, bool Force) {
    for (int32_t i = 0; i < Count(); ++i) {
        TBaseObject* obj = Object(i);
        if (!obj->FSelected)
            continue;
        // A group's own SetProperty is not called, even with Force. The call reaches members
        // through their own selection flags, which is why group members have to stay selected.
        if (TBaseObjectList* members = obj->MemberList())
            members->SetPropertyOnSelected(Id, Value, Force);
        else if (Force || HasProperty(obj->GetPropertyMask(), Id))
            obj->SetProperty(Id, Value);
    }
}

void TBaseObjectList::AlignSelected(int Mode, const TRect& R) {
    // Distribution needs all the selected objects at once, so it cannot be done in the loop below.
    if (Mode == amDistributeX || Mode == amDistributeY) {
        DistributeSelected(Mode == amDistributeY, R);
        return;
    }
    const TPoint noGrid{1, 1};
    TPoint moved;
    for (int32_t i = 0; i < Count(); ++i) {
        TBaseObject* obj = Object(i);
        if (!obj->FSelected)
            continue;
        TRect b = obj->GetBounds();
        switch (Mode) {
        case amLeft:
            obj->MoveHandle(R.Left - b.Left, 0, moved, 0, noGrid, hMoveOffset);
            break;
        case amRight:
            obj->MoveHandle(R.Right - b.Right, 0, moved, 0, noGrid, hMoveOffset);
            break;
        case amCenterX:
            // Centres the bounds: with R from 0 to 100 and bounds from 20 to 40, (0 + 100 + 20 -
            // 40) / 2 = 40 is the new left edge, a shift of 20.
            obj->MoveHandle((R.Left + R.Right + b.Left - b.Right) / 2 - b.Left, 0, moved, 0, noGrid,
                            hMoveOffset);
            break;
        case amTop:
            obj->MoveHandle(0, R.Top - b.Top, moved, 0, noGrid, hMoveOffset);
            break;
        case amBottom:
            obj->MoveHandle(0, R.Bottom - b.Bottom, moved, 0, noGrid, hMoveOffset);
            break;
        case amCenterY:
            obj->MoveHandle(0, (R.Top + R.Bottom + b.Top - b.Bottom) / 2 - b.Top, moved, 0, noGrid,
                            hMoveOffset);
            break;
        case amFill:
            // The top left corner is placed first, then the bottom right handle takes up the
            // difference in size. Bounds of 20 to 50 in an R of 0 to 100 shift by -20, then grow
            // by 70. The sizes in b still hold after the shift. A group whose anchors refuse that
            // handle is moved but not resized.
            obj->MoveHandle(R.Left - b.Left, R.Top - b.Top, moved, 0, noGrid, hMoveOffset);
            obj->MoveHandle(R.Width() - b.Width(), R.Height() - b.Height(), moved, 0, noGrid, hBottomRight);
            break;
        default:
            return;
        }
    }
}

void TBaseObjectList::DistributeSelected(bool Vertical, const TRect& R) {
    std::vector<TBaseObject*> objects;
    for (int32_t i = 0; i < Count(); ++i)
        if (Object(i)->FSelected)
            objects.push_back(Object(i));
    // The outermost two objects stay where they are, so fewer than three leave nothing to move.
    if (objects.size() <= 2)
        return;
    // The key is twice the centre, left undivided to avoid rounding and summed in 64 bits. Objects
    // with equal centres keep their z-order.
    auto key = [Vertical](const TBaseObject* obj) {
        return Vertical ? int64_t{obj->FRect.Top} + obj->FRect.Bottom
                        : int64_t{obj->FRect.Left} + obj->FRect.Right;
    };
    std::stable_sort(objects.begin(), objects.end(),
                     [&key](const TBaseObject* a, const TBaseObject* b) { return key(a) < key(b); });
    int64_t total = 0;
    for (const TBaseObject* obj : objects) {
        TRect b = obj->GetBounds();
        total += Vertical ? b.Height() : b.Width();
    }
    int64_t space = Vertical ? R.Height() : R.Width();
    // Three objects 20 wide in an R 100 wide leave (100 - 60) / 2 = 20 between them. The gap turns
    // negative, and the objects overlap, when they are wider together than R. Any remainder of the
    // division ends up before the last object.
    int32_t gap = static_cast<int32_t>((space - total) / static_cast<int64_t>(objects.size() - 1));
    const TPoint noGrid{1, 1};
    TPoint moved;
    for (size_t i = 1; i + 1 < objects.size(); ++i) {
        // Read again on each turn, since the previous object has just moved; the positions build
        // up from the first object.
        TRect previous = objects[i - 1]->GetBounds();
        TRect b = objects[i]->GetBounds();
        if (Vertical)
            objects[i]->MoveHandle(0, previous.Bottom + gap - b.Top, moved, 0, noGrid, hMoveOffset);
        else
            objects[i]->MoveHandle(previous.Right + gap - b.Left, 0, moved, 0, noGrid, hMoveOffset);
    }
}

void TBaseObjectList::CopyObjectsFrom(const TBaseObjectList& Source, bool SelectedOnly) {
    TMemStream stream;
    if (SelectedOnly)
        Source.SaveSelection(stream);
    else
        Source.SaveToStream(stream);
    stream.Seek(0);
    // The copies are complete in a list of their own before any is added here, so Source may be
    // this very list.
    std::unique_ptr<TBaseObjectList> copies = Source.CreateEmpty();
    if (SelectedOnly)
        copies->LoadSelection(stream);
    else
        copies->LoadFromStreamVersion(stream, kDiagramFileVersion);
    // Checked for all copies together, so that a list without room is left unchanged instead of
    // partly filled.
    if (Count() + copies->Count() > kMaxListObjects)
        throw EObjectListFull();
    // Taking from the front keeps the z-order. Copies of a selection arrive selected, and objects
    // already here keep their flags.
    while (copies->Count() > 0)
        Add(copies->ExtractObject(0));
    // Glue between the copies survives; the recorded indexes now count in this list.
    StoreAllLinkIndexes();
}

void TBaseObjectList::SaveToStream(TBaseStream& Stream) const {
    SaveObjectListRecord(Stream);
}

void TBaseObjectList::LoadFromStreamVersion(TBaseStream& Stream, int Version) {
    LoadObjectListRecord(Stream, Version);
}

namespace {

void WriteTag(const TBaseObject& Obj, TBaseStream& Stream) {
    const int tag = static_cast<int>(Obj.ClassTag());
    // The tag is stored in one byte, so a class outside 0 to 255 is refused before anything of the
    // object is written.
    if (tag < 0 || tag > 255)
        throw Exception("Cannot save an object of class " + Obj.ClassName());
    Stream.WriteUInt8(static_cast<uint8_t>(tag));
}

} // namespace

void TBaseObjectList::SaveObjectListRecord(TBaseStream& Stream) const {
    // Without this check the cast would wrap, and 65536 objects would be recorded as 0.
    if (Count() > kMaxListObjects)
        throw EObjectListFull();
    Stream.WriteUInt16(static_cast<uint16_t>(Count()));
    for (int32_t i = 0; i < Count(); ++i) {
        WriteTag(*Object(i), Stream);
        Object(i)->SaveToStream(Stream);
    }
}

void TBaseObjectList::LoadObjectListRecord(TBaseStream& Stream, int Version) {
    TStreamFieldReader reader(Stream, Version);
    LoadObjectListRecord(reader);
}

void TBaseObjectList::LoadObjectListRecord(TStreamFieldReader& Reader) {
    TBaseStream& stream = Reader.Stream();
    TReadScope scope(stream);
    // Link indexes in the record count from 0, while the new objects are appended after those
    // already here: with 10 present, a link to 2 must become 12.
    int32_t base = Count();
    uint16_t count = stream.ReadUInt16();
    if (base + count > kMaxListObjects)
        throw EObjectListFull();
    try {
        for (uint16_t i = 0; i < count; ++i) {
            // Charged before the object is created, so a budget that runs out stops the read
            // before more memory is taken.
            scope.Budget().ChargeObjects(1);
            int tag = stream.ReadUInt8();
            std::unique_ptr<TBaseObject> obj = Reader.CreateObject(tag);
            if (!obj)
                throw EInvalidDiagram();
            // The same reader reads the object, so that the members of a group come through its table too.
            obj->VisitRecord(Reader);
            obj->OffsetLinkIndexes(base);
            Add(std::move(obj));
        }
    } catch (...) {
        // The objects read before the damage stay, glued where their partners were read too.
        ResolveAllLinkIndexes();
        throw;
    }
    // Glue can point to an object later in the record, so it is resolved only once all are in. The
    // older objects are resolved too, so their stored indexes must be current before a load.
    ResolveAllLinkIndexes();
}

void TBaseObjectList::SaveSelection(TBaseStream& Stream) const {
    Stream.WriteInt32(SelectionLayerValue());
    Stream.WriteUInt16(static_cast<uint16_t>(SelectedCount()));
    for (int32_t i = 0; i < Count(); ++i) {
        const TBaseObject* obj = Object(i);
        if (!obj->FSelected)
            continue;
        WriteTag(*obj, Stream);
        // The object gets the list as well, because positions in this form count selected objects
        // only: with 1, 3 and 4 selected, object 4 is read back as 2.
        obj->SaveSelectionToStream(Stream, *this);
    }
}

void TBaseObjectList::LoadSelection(TBaseStream& Stream) {
    Stream.ReadInt32(); // the source layer's value is not used
    // Marks where the new objects begin, so that the existing selection is left alone. If the read
    // raises, the objects already appended stay but are not selected.
    int32_t first = Count();
    // After the layer value a selection form has the layout of an object list record, so the same
    // reader serves both.
    TBaseObjectList::LoadObjectListRecord(Stream, kDiagramFileVersion);
    for (int32_t i = first; i < Count(); ++i)
        Object(i)->FSelected = true;
}

} // namespace markplate
