#include "editor_ui/object_tree_panel.h"

#include "dialogs/error_handler.h"
#include "editor/command_table.h"
#include "editor/editor_core.h"
#include "editor_ui/canvas_widget.h"
#include "platform/codepage.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace markplate {

namespace {

// A node keeps the address of its object here.
constexpr int kObjectRole = Qt::UserRole;
// What a drag of a node carries: the address of the panel it started from, so that only the tree itself is
// a source for its drops.
constexpr const char* kNodeDragFormat = "application/x-markplate-tree-node";

QByteArray PanelIdentity(const TObjectTreePanel* Panel) {
    return QByteArray::number(reinterpret_cast<quintptr>(Panel));
}

} // namespace

TObjectTreePanel::TObjectTreePanel(TEditorCore& Core, QWidget* Parent)
    : QTreeWidget(Parent), FCore(Core), FRules(Core) {
    setColumnCount(1);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A click on the selected node edits its name; F2 stays "Edit text...", which reaches the node's object.
    setEditTriggers(QAbstractItemView::SelectedClicked);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(true);
    setExpandsOnDoubleClick(false);
    // Rows of one height let the view lay out a layer of many thousand objects without measuring each.
    setUniformRowHeights(true);
    setMinimumWidth(1);
    // Like the canvas, the tree takes the focus only when clicked: the window keeps its keys when it opens.
    setFocusPolicy(Qt::ClickFocus);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &TObjectTreePanel::UserSelectionChanged);
}

TObjectTreePanel::~TObjectTreePanel() {
    // The view's teardown changes the selection; the rules must not hear it any more.
    disconnect(this, nullptr, this, nullptr);
}

TBaseObject* TObjectTreePanel::ObjectOf(const QTreeWidgetItem* Node) {
    if (Node == nullptr)
        return nullptr;
    return reinterpret_cast<TBaseObject*>(Node->data(0, kObjectRole).value<quintptr>());
}

// --- Filling ---

void TObjectTreePanel::Rebuild() {
    if (!FCore.Commands().Get(cmd::ShowObjectTree).Checked())
        return;
    TBaseObject* remembered = FCore.ActiveObject() != nullptr ? FCore.ActiveObject() : FCore.TreeObject();
    Fill();
    SelectNodeQuietly(remembered);
}

void TObjectTreePanel::Fill() {
    FQuiet = true;
    FEditedNode = nullptr;
    setUpdatesEnabled(false);
    clearSelection();
    clear();
    FNodes.clear();
    if (TDiagramLayer* layer = FCore.ActiveLayer()) {
        FNodes.reserve(layer->Count());
        QList<QTreeWidgetItem*> nodes;
        AddNodes(*layer, nodes);
        addTopLevelItems(nodes);
    }
    setUpdatesEnabled(true);
    FQuiet = false;
}

void TObjectTreePanel::AddNodes(TBaseObjectList& List, QList<QTreeWidgetItem*>& Nodes) {
    Nodes.reserve(List.Count());
    // The topmost object (the last of the list) is the first node.
    for (int32_t i = List.Count() - 1; i >= 0; --i) {
        TBaseObject* obj = List.Object(i);
        auto* node = new QTreeWidgetItem(QStringList{Cp1252ToQString(obj->FName)});
        node->setData(0, kObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(obj)));
        node->setFlags(node->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
        FNodes.insert(obj, node);
        if (TBaseObjectList* members = TreeChildList(*obj)) {
            QList<QTreeWidgetItem*> children;
            AddNodes(*members, children);
            node->addChildren(children);
        }
        Nodes.append(node);
    }
}

void TObjectTreePanel::RemoveAllNodes() {
    FQuiet = true;
    FEditedNode = nullptr;
    clear();
    FNodes.clear();
    FQuiet = false;
    FCore.SelectTreeObject(nullptr);
    FRules.FTreeEnterObject = nullptr;
}

void TObjectTreePanel::WidthChanged(int Width) {
    const bool shown = Width > 1;
    FCore.Commands().Get(cmd::ShowObjectTree).SetChecked(shown);
    if (!shown)
        RemoveAllNodes();
    else if (topLevelItemCount() == 0)
        Rebuild();
}

// --- Selection ---

void TObjectTreePanel::SelectNodeQuietly(TBaseObject* Obj) {
    QTreeWidgetItem* node = Obj != nullptr ? NodeOf(Obj) : nullptr;
    FQuiet = true;
    if (node != nullptr) {
        setCurrentItem(node);
        scrollToItem(node);
    } else {
        clearSelection();
    }
    FQuiet = false;
    FCore.SelectTreeObject(node != nullptr ? Obj : nullptr);
}

void TObjectTreePanel::ShowActiveObject() {
    if (topLevelItemCount() > 0)
        SelectNodeQuietly(FCore.ActiveObject());
}

void TObjectTreePanel::UserSelectionChanged() {
    if (FQuiet)
        return;
    const QList<QTreeWidgetItem*> selected = selectedItems();
    QTreeWidgetItem* node = selected.isEmpty() ? nullptr : selected.front();
    TBaseObject* obj = ObjectOf(node);
    bool keep = false;
    RunReportingErrors(
        [&] { keep = FRules.NodeSelected(obj, node != nullptr && node->parent() == nullptr); });
    // Making no object active cleared the selection on the way; the rules decide what stays selected.
    SelectNodeQuietly(keep ? obj : nullptr);
}

// --- Focus, keys and mouse ---

void TObjectTreePanel::focusInEvent(QFocusEvent* Event) {
    // A click chooses its node itself; otherwise the view puts its cursor on the first node, a choice the
    // rules ignore once.
    if (Event->reason() != Qt::MouseFocusReason)
        FRules.TreeEntered(ObjectOf(topLevelItem(0)));
    QTreeWidget::focusInEvent(Event);
}

void TObjectTreePanel::focusOutEvent(QFocusEvent* Event) {
    QTreeWidget::focusOutEvent(Event);
    // The label editor is part of the tree: editing a name does not leave it.
    if (!isAncestorOf(QApplication::focusWidget()))
        FRules.TreeExited();
}

void TObjectTreePanel::keyPressEvent(QKeyEvent* Event) {
    const int key = Event->key();
    const bool escape = key == Qt::Key_Escape;
    if (!escape && key != Qt::Key_F10 && !(key >= Qt::Key_0 && key <= Qt::Key_9)) {
        QTreeWidget::keyPressEvent(Event);
        return;
    }
    // Esc leaves the tree; these keys then act as they do in the window.
    if (escape && window() != nullptr)
        window()->setFocus(Qt::OtherFocusReason);
    const TShiftState shift = ShiftStateOf(Event->modifiers(), QApplication::mouseButtons());
    const QList<uint> typed = Event->text().toUcs4();
    RunReportingErrors([&] {
        if (!FCore.KeyDown(key, shift) && typed.size() == 1 &&
            (Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0)
            FCore.KeyPress(typed.front());
    });
    Event->accept();
}

void TObjectTreePanel::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::RightButton) {
        QTreeWidget::mousePressEvent(Event);
        return;
    }
    // The popup menu that follows shows the commands for the node under the pointer.
    if (QTreeWidgetItem* node = itemAt(Event->position().toPoint()))
        setCurrentItem(node);
    RunReportingErrors([&] { FCore.UpdateActions(); });
    Event->accept();
}

void TObjectTreePanel::mouseDoubleClickEvent(QMouseEvent* Event) {
    QTreeWidget::mouseDoubleClickEvent(Event);
    if (Event->button() != Qt::LeftButton)
        return;
    RunReportingErrors([&] {
        // The first click may have changed the selection since the last idle turn.
        if (FCore.ActionsDirty())
            FCore.UpdateActions();
        FCore.Commands().Get(cmd::Properties).Execute();
    });
}

// --- Renaming ---

bool TObjectTreePanel::edit(const QModelIndex& Index, EditTrigger Trigger, QEvent* Event) {
    const bool wasEditing = state() == QAbstractItemView::EditingState;
    const bool result = QTreeWidget::edit(Index, Trigger, Event);
    if (!wasEditing && state() == QAbstractItemView::EditingState) {
        FEditedNode = itemFromIndex(Index);
        FRules.LabelEditStarted();
    }
    return result;
}

void TObjectTreePanel::commitData(QWidget* Editor) {
    QTreeWidget::commitData(Editor);
    if (FEditedNode == nullptr)
        return;
    TBaseObject* obj = ObjectOf(FEditedNode);
    const std::string name = QStringToCp1252(FEditedNode->text(0));
    bool renamed = false;
    RunReportingErrors([&] { renamed = FRules.Rename(obj, name); });
    // The node shows the name as kept: letters outside the program's code page became '?'.
    if (renamed)
        FEditedNode->setText(0, Cp1252ToQString(obj->FName));
}

void TObjectTreePanel::closeEditor(QWidget* Editor, QAbstractItemDelegate::EndEditHint Hint) {
    QTreeWidget::closeEditor(Editor, Hint);
    FEditedNode = nullptr;
    FRules.LabelEditEnded();
}

// --- Reordering by drag and drop ---

QMimeData* TObjectTreePanel::NodeDragData(const QTreeWidgetItem* Node) const {
    auto* data = new QMimeData;
    data->setData(kNodeDragFormat, PanelIdentity(this));
    data->setText(Node != nullptr ? Node->text(0) : QString());
    return data;
}

void TObjectTreePanel::startDrag(Qt::DropActions /*Supported*/) {
    QTreeWidgetItem* node = currentItem();
    if (node == nullptr || !node->isSelected())
        return;
    // Our own drag: the view's would remove the dragged rows itself after a move.
    auto* drag = new QDrag(this);
    drag->setMimeData(NodeDragData(node));
    drag->exec(Qt::MoveAction);
}

bool TObjectTreePanel::DropObjects(const QDropEvent* Event, TBaseObject*& Dragged,
                                   TBaseObject*& Target) const {
    const QMimeData* data = Event->mimeData();
    if (data == nullptr || data->data(kNodeDragFormat) != PanelIdentity(this))
        return false;
    const QList<QTreeWidgetItem*> selected = selectedItems();
    QTreeWidgetItem* under = itemAt(Event->position().toPoint());
    if (selected.isEmpty() || under == nullptr || under == selected.front())
        return false;
    Dragged = ObjectOf(selected.front());
    Target = ObjectOf(under);
    return FRules.CanDrop(Dragged, Target);
}

void TObjectTreePanel::dragEnterEvent(QDragEnterEvent* Event) {
    const QMimeData* data = Event->mimeData();
    if (data != nullptr && data->data(kNodeDragFormat) == PanelIdentity(this))
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TObjectTreePanel::dragMoveEvent(QDragMoveEvent* Event) {
    TBaseObject* dragged = nullptr;
    TBaseObject* target = nullptr;
    if (DropObjects(Event, dragged, target)) {
        Event->setDropAction(Qt::MoveAction);
        Event->accept();
    } else {
        Event->ignore();
    }
}

void TObjectTreePanel::dropEvent(QDropEvent* Event) {
    TBaseObject* dragged = nullptr;
    TBaseObject* target = nullptr;
    if (!DropObjects(Event, dragged, target)) {
        Event->ignore();
        return;
    }
    Event->setDropAction(Qt::MoveAction);
    Event->accept();
    RunReportingErrors([&] { FRules.Drop(dragged, target); });
}

} // namespace markplate
