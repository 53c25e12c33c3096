// The object tree's rules without the widget: which objects get nodes, and what selecting, renaming and
// dragging a node does to the editor. The tree panel turns its events into these calls.
#pragma once

#include <cstdint>
#include <string>

namespace markplate {

class TBaseObject;
class TBaseObjectList;
class TEditorCore;

// A group with more members than this shows none of them, so that a huge group stays quick to list.
inline constexpr int32_t kMaxTreeGroupMembers = 4000;

// The list whose objects become child nodes of Obj's node: a group's members, unless there are too many;
// null for every other object.
TBaseObjectList* TreeChildList(TBaseObject& Obj);

// Where a dragged node would go: the list both objects sit in and their indexes in it.
struct TTreeDropPlace {
    TBaseObjectList* List = nullptr;
    int32_t From = -1;
    int32_t To = -1;
};

class TObjectTreeRules {
public:
    explicit TObjectTreeRules(TEditorCore& Core) : FCore(Core) {}

    // The object of the first node when the tree took the focus while no object was active: the automatic
    // selection of that node is ignored once.
    TBaseObject* FTreeEnterObject = nullptr;

    // Whether Obj is an object of the active layer or of one of its groups (compared by address only, so
    // a node left over from an older fill is safe to ask about).
    bool InActiveLayer(const TBaseObject* Obj) const;

    // The tree received the focus; FirstNodeObject is the object of its first node (null: no nodes).
    void TreeEntered(TBaseObject* FirstNodeObject);
    // The tree lost the focus.
    void TreeExited();
    // The selection moved to the node of Obj (null: no node selected). A top-level object becomes the active
    // object; a group member leaves no object active and stays the tree's object. Returns whether the node
    // stays selected. Keeps FTreeObject of the core.
    bool NodeSelected(TBaseObject* Obj, bool TopLevel);

    // Editing a node's label began: Delete and Paste give their keys to the edit box.
    void LabelEditStarted();
    // Editing a node's label ended with or without a new text.
    void LabelEditEnded();
    // The label of Obj's node was changed to Name: the object's name, recorded as "rename".
    // False when Obj is no longer in the active layer.
    bool Rename(TBaseObject* Obj, const std::string& Name);

    // Whether the node of Dragged may be dropped on the node of Target: two different objects in the same
    // object list (the active layer or one group).
    bool CanDrop(const TBaseObject* Dragged, const TBaseObject* Target,
                 TTreeDropPlace* Place = nullptr) const;
    // Moves Dragged within its list to Target's position (the objects between shift by one), keeps the glue
    // of connectors right and records "move". False (nothing changed) when the drop is not allowed.
    bool Drop(const TBaseObject* Dragged, const TBaseObject* Target);

private:
    TEditorCore& FCore;
};

} // namespace markplate
