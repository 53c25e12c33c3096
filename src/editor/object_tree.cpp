/*
 * Turns events of the object tree into changes of the editor core: the active object, the tree's
 * own object, the order of a list and the recorded changes. A node may outlive its object, so
 * selecting, renaming and dropping first look the address up in the active layer, before the
 * object itself is read or changed. CanDrop works out the list and both indexes, and Drop moves
 * with exactly these. FTreeEnterObject carries the object of the first node from TreeEntered to a
 * later NodeSelected.
 */
#include "editor/object_tree.h"

#include "editor/command_table.h"
#include "editor/editor_core.h"

namespace markplate {

TBaseObjectList* TreeChildList(TBaseObject& Obj) {
    TBaseObjectList* members = Obj.MemberList();
    // A group of exactly 4000 members is still listed; one of 4001 gives null, like an object
    // without members.
    if (members == nullptr || members->Count() > kMaxTreeGroupMembers)
        return nullptr;
    return members;
}

bool TObjectTreeRules::InActiveLayer(const TBaseObject* Obj) const {
    TDiagramLayer* layer = FCore.ActiveLayer();
    if (Obj == nullptr || layer == nullptr)
        return false;
    int32_t index = -1;
    TBaseObjectList* list = nullptr;
    return layer->FindObject(Obj, index, list);
}

void TObjectTreeRules::TreeEntered(TBaseObject* FirstNodeObject) {
    if (FCore.ActiveObject() == nullptr && FirstNodeObject != nullptr)
        FTreeEnterObject = FirstNodeObject;
}

void TObjectTreeRules::TreeExited() {
    FCore.RequestActionUpdate();
}

bool TObjectTreeRules::NodeSelected(TBaseObject* Obj, bool TopLevel) {
    // A node whose object has left the layer (or no node at all) names nothing.
    if (Obj == nullptr || !InActiveLayer(Obj)) {
        FCore.SelectTreeObject(nullptr);
        FCore.RequestActionUpdate();
        return false;
    }
    if (Obj == FCore.ActiveObject()) {
        FCore.SelectTreeObject(Obj);
        return true;
    }
    bool keep = true;
    if (Obj == FTreeEnterObject) {
        keep = false;
    } else {
        // InActiveLayer returned true above, so the active layer is not null here.
        FCore.ActiveLayer()->DeselectAll();
        FCore.SetActiveObject(TopLevel ? Obj : nullptr);
        FCore.InvalidateCanvas();
    }
    FTreeEnterObject = nullptr;
    FCore.SelectTreeObject(keep ? Obj : nullptr);
    FCore.RequestActionUpdate();
    return keep;
}

void TObjectTreeRules::LabelEditStarted() {
    FCore.Commands().Get(cmd::Delete).SetEnabled(false);
    FCore.Commands().Get(cmd::Paste).SetEnabled(false);
}

void TObjectTreeRules::LabelEditEnded() {
    FCore.RequestActionUpdate();
}

bool TObjectTreeRules::Rename(TBaseObject* Obj, const std::string& Name) {
    // Asked for before the check, so that Delete and Paste, switched off by LabelEditStarted, are
    // looked at again even when the rename is refused.
    FCore.RequestActionUpdate();
    if (!InActiveLayer(Obj))
        return false;
    Obj->FName = Name;
    FCore.RecordChange("rename", false);
    return true;
}

bool TObjectTreeRules::CanDrop(const TBaseObject* Dragged, const TBaseObject* Target,
                               TTreeDropPlace* Place) const {
    TDiagramLayer* layer = FCore.ActiveLayer();
    if (layer == nullptr || Dragged == nullptr || Target == nullptr || Dragged == Target)
        return false;
    // Each of the two fills only its own index; they are joined into Place on success, and a
    // refused drop leaves Place untouched.
    TTreeDropPlace from, to;
    if (!layer->FindObject(Dragged, from.From, from.List) || !layer->FindObject(Target, to.To, to.List) ||
        from.List != to.List)
        return false;
    if (Place != nullptr)
        *Place = TTreeDropPlace{from.List, from.From, to.To};
    return true;
}

bool TObjectTreeRules::Drop(const TBaseObject* Dragged, const TBaseObject* Target) {
    TTreeDropPlace place;
    if (!CanDrop(Dragged, Target, &place))
        return false;
    // Dropping the second of four objects on the last gives From 1 and To 3.
    place.List->MoveItem(place.From, place.To);
    // Connectors record their glue as list indexes: they follow the new order.
    place.List->StoreAllLinkIndexes();
    FCore.RecordChange("move", true);
    return true;
}

} // namespace markplate
