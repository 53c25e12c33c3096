// The object tree panel: the objects of the active layer, topmost first, with the members of groups as
// child nodes. It selects objects, renames them, reorders them by drag and drop within one list and lets
// the object commands reach a single group member.
#pragma once

#include "editor/object_tree.h"

#include <QHash>
#include <QTreeWidget>

class QMimeData;

namespace markplate {

class TEditorCore;

class TObjectTreePanel : public QTreeWidget {
    Q_OBJECT
public:
    TObjectTreePanel(TEditorCore& Core, QWidget* Parent = nullptr);
    ~TObjectTreePanel() override;

    // Fills the tree from the active layer when "Show object tree" is on, keeping the active object's (or
    // else the selected member's) node selected.
    void Rebuild();
    // Removes every node; nothing is the tree's object any more.
    void RemoveAllNodes();
    // The splitter or the command gave the panel Width: on keeps or fills the nodes, off removes them.
    void WidthChanged(int Width);
    // The core's active object changed: its node is selected, or none when no object is active.
    void ShowActiveObject();

    // The node of Obj, or null when it has none.
    QTreeWidgetItem* NodeOf(const TBaseObject* Obj) const { return FNodes.value(Obj, nullptr); }
    static TBaseObject* ObjectOf(const QTreeWidgetItem* Node);
    // What a drag of Node carries; a drop is accepted only with data made by this panel.
    QMimeData* NodeDragData(const QTreeWidgetItem* Node) const;
    TObjectTreeRules& Rules() { return FRules; }

protected:
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    bool edit(const QModelIndex& Index, EditTrigger Trigger, QEvent* Event) override;
    void commitData(QWidget* Editor) override;
    void closeEditor(QWidget* Editor, QAbstractItemDelegate::EndEditHint Hint) override;
    void startDrag(Qt::DropActions Supported) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    void Fill();
    void AddNodes(TBaseObjectList& List, QList<QTreeWidgetItem*>& Nodes);
    // Selects Obj's node (none for null) without running the selection rules; the core follows.
    void SelectNodeQuietly(TBaseObject* Obj);
    void UserSelectionChanged();
    // The objects a drag event would reorder: the selected node's and the one under the pointer.
    bool DropObjects(const QDropEvent* Event, TBaseObject*& Dragged, TBaseObject*& Target) const;

    TEditorCore& FCore;
    TObjectTreeRules FRules;
    QHash<const TBaseObject*, QTreeWidgetItem*> FNodes;
    // Selection changes made by the panel itself do not run the rules.
    bool FQuiet = false;
    QTreeWidgetItem* FEditedNode = nullptr;
};

} // namespace markplate
