// The object tree panel in a shown window, driven by real mouse, key and drop events.
#include "editor/command_table.h"
#include "editor_ui/main_form.h"
#include "editor_ui/object_tree_panel.h"
#include "model/group_object.h"
#include "model/rectangle_object.h"
#include "scripted_dialog_provider.h"
#include "window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace markplate {
namespace {

// Any message box fails the test instead of waiting for a person.
class ObjectTree : public WindowTest {
protected:
    void TearDown() override {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        Form.reset();
        for (const MessageBoxRequest& box : Script->MessageBoxes)
            ADD_FAILURE() << "Unexpected message: " << box.Text;
    }

    void Open() {
        OpenWindow();
        Form->Core().SetSetting(&TDesignerSetup::UndoHistory, 5);
        Tree = qobject_cast<TObjectTreePanel*>(Form->ObjectTreePanel());
        ASSERT_NE(Tree, nullptr);
        if (!Form->Command(cmd::ShowObjectTree).Checked())
            Form->Command(cmd::ShowObjectTree).Execute();
        QApplication::processEvents();
    }

    static TRectangleObject* AddBox(TBaseObjectList& List, const std::string& Name) {
        auto box = TBaseObject::CreateNew<TRectangleObject>();
        box->FRect = TRect{1000, 1000, 50000, 40000};
        box->FName = Name;
        TRectangleObject* result = box.get();
        List.Add(std::move(box));
        return result;
    }
    static TGroupObject* AddGroup(TBaseObjectList& List, const std::string& Name, int Members) {
        auto group = TBaseObject::CreateNew<TGroupObject>();
        group->FName = Name;
        for (int i = 1; i <= Members; ++i)
            AddBox(group->FMembers, "m" + std::to_string(i));
        TGroupObject* result = group.get();
        List.Add(std::move(group));
        return result;
    }

    // The layer A, B, C and the group G of m1, m2 (topmost), shown anew in the tree.
    void FillLayer() {
        A = AddBox(Layer(), "A");
        B = AddBox(Layer(), "B");
        C = AddBox(Layer(), "C");
        G = AddGroup(Layer(), "G", 2);
        Core().SetActiveLayer(0);
        QApplication::processEvents();
    }

    static std::vector<std::string> Captions(const QTreeWidgetItem* Parent, const QTreeWidget* Tree) {
        std::vector<std::string> captions;
        const int count = Parent != nullptr ? Parent->childCount() : Tree->topLevelItemCount();
        for (int i = 0; i < count; ++i)
            captions.push_back(
                (Parent != nullptr ? Parent->child(i) : Tree->topLevelItem(i))->text(0).toStdString());
        return captions;
    }

    // A real click in the middle of Obj's node.
    void ClickNode(const TBaseObject* Obj, Qt::MouseButton Button = Qt::LeftButton) {
        QTreeWidgetItem* node = Tree->NodeOf(Obj);
        ASSERT_NE(node, nullptr);
        Tree->scrollToItem(node);
        QTest::mouseClick(Tree->viewport(), Button, {}, Tree->visualItemRect(node).center());
    }

    // Edits the name of Obj's node as a person does, by clicking the node once more; the edit box.
    QLineEdit* EditName(const TBaseObject* Obj) {
        ClickNode(Obj);
        QTest::qWait(QApplication::doubleClickInterval() + 10);
        ClickNode(Obj);
        QLineEdit* editor = nullptr;
        for (int i = 0; i < 100 && editor == nullptr; ++i) {
            QTest::qWait(20);
            editor = Tree->viewport()->findChild<QLineEdit*>();
        }
        return editor;
    }

    // Delivers a drag over the node of Target carrying Data to the viewport; true when accepted.
    bool DragOver(const TBaseObject* Target, const QMimeData& Data) {
        QTreeWidgetItem* node = Tree->NodeOf(Target);
        EXPECT_NE(node, nullptr);
        const QPoint at = Tree->visualItemRect(node).center();
        QDragEnterEvent enter(at, Qt::MoveAction, &Data, Qt::LeftButton, {});
        QApplication::sendEvent(Tree->viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction, &Data, Qt::LeftButton, {});
        QApplication::sendEvent(Tree->viewport(), &move);
        return move.isAccepted();
    }
    bool Drop(const TBaseObject* Target, const QMimeData& Data) {
        if (!DragOver(Target, Data))
            return false;
        QDropEvent drop(Tree->visualItemRect(Tree->NodeOf(Target)).center(), Qt::MoveAction, &Data,
                        Qt::LeftButton, {});
        QApplication::sendEvent(Tree->viewport(), &drop);
        return drop.isAccepted();
    }

    TObjectTreePanel* Tree = nullptr;
    TBaseObject* A = nullptr;
    TBaseObject* B = nullptr;
    TBaseObject* C = nullptr;
    TGroupObject* G = nullptr;
};

TEST_F(ObjectTree, ShowsTheTopmostObjectFirstAndGroupMembersBelowTheirGroup) {
    Open();
    FillLayer();
    EXPECT_EQ(Captions(nullptr, Tree), (std::vector<std::string>{"G", "C", "B", "A"}));
    EXPECT_EQ(Captions(Tree->NodeOf(G), Tree), (std::vector<std::string>{"m2", "m1"}));
    EXPECT_EQ(Tree->ObjectOf(Tree->topLevelItem(3)), A);

    // A group of more than 4000 members lists none of them; one of 4000 lists every one.
    TGroupObject* huge = AddGroup(Layer(), "huge", 4001);
    TGroupObject* large = AddGroup(Layer(), "large", 4000);
    Core().RecordChange("move", true);
    EXPECT_EQ(Tree->NodeOf(huge)->childCount(), 0);
    EXPECT_EQ(Tree->NodeOf(huge->FMembers.Object(0)), nullptr);
    EXPECT_EQ(Tree->NodeOf(large)->childCount(), 4000);
}

TEST_F(ObjectTree, ClickingNodesSelectsObjectsOrGroupMembers) {
    Open();
    FillLayer();
    ClickNode(B);
    EXPECT_EQ(Core().ActiveObject(), B);
    EXPECT_TRUE(B->FSelected);

    // A member: no object is active, the member is the tree's object, and the object commands reach it.
    Tree->expandItem(Tree->NodeOf(G));
    TBaseObject* member = G->FMembers.Object(0);
    ClickNode(member);
    EXPECT_EQ(Core().ActiveObject(), nullptr);
    EXPECT_EQ(Layer().SelectedCount(), 0);
    EXPECT_EQ(Core().TreeObject(), member);
    EXPECT_TRUE(Tree->NodeOf(member)->isSelected());
    QApplication::processEvents();
    EXPECT_TRUE(Form->Action(cmd::Properties)->isEnabled());
    EXPECT_TRUE(Form->Action(cmd::BringToFront)->isEnabled());

    // The active object chosen elsewhere moves the tree's selection; none active, none selected.
    Core().SetActiveObject(C);
    EXPECT_TRUE(Tree->NodeOf(C)->isSelected());
    EXPECT_EQ(Core().TreeObject(), C);
    Layer().DeselectAll();
    Core().SetActiveObject(nullptr);
    EXPECT_TRUE(Tree->selectedItems().isEmpty());
    EXPECT_EQ(Core().TreeObject(), nullptr);

    // A rebuild keeps the selected member's node selected.
    ClickNode(member);
    Core().RecordChange("move", true);
    ASSERT_NE(Tree->NodeOf(member), nullptr);
    EXPECT_TRUE(Tree->NodeOf(member)->isSelected());
    EXPECT_EQ(Core().TreeObject(), member);
}

TEST_F(ObjectTree, EnteringByKeyboardIgnoresTheFirstNodeOnce) {
    Open();
    FillLayer();
    Form->setFocus();
    Tree->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(Tree->Rules().FTreeEnterObject, G);
    // The view's own choice of the first node does not activate it.
    Tree->setCurrentItem(Tree->topLevelItem(0));
    EXPECT_EQ(Core().ActiveObject(), nullptr);
    EXPECT_TRUE(Tree->selectedItems().isEmpty());
    EXPECT_EQ(Tree->Rules().FTreeEnterObject, nullptr);
    QTest::keyClick(Tree, Qt::Key_Down);
    EXPECT_EQ(Core().ActiveObject(), C);
}

TEST_F(ObjectTree, RenamingANodeNamesTheObjectAndIsOneUndoStep) {
    Open();
    FillLayer();
    QLineEdit* editor = EditName(B);
    ASSERT_NE(editor, nullptr);
    // Delete and Paste leave their keys to the edit box.
    EXPECT_FALSE(Core().Commands().Get(cmd::Paste).Enabled());
    EXPECT_FALSE(Form->Action(cmd::Delete)->isEnabled());
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the edit box hands its text over on the next turn
    EXPECT_EQ(B->FName, "");
    EXPECT_EQ(Layer().Count(), 4);
    ASSERT_EQ(Core().Undo().UndoCount(), 1);
    EXPECT_EQ(Core().Undo().Description(0), "rename");
    QApplication::processEvents();
    EXPECT_TRUE(Core().Commands().Get(cmd::Paste).Enabled());

    // A member gets a name in the program's code page, where other letters become '?'; Esc keeps the old one.
    Tree->expandItem(Tree->NodeOf(G));
    TBaseObject* member = G->FMembers.Object(1);
    editor = EditName(member);
    ASSERT_NE(editor, nullptr);
    editor->setText(QString::fromUtf8("Schritt \xc3\xa4 \xe4\xb8\xad"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(member->FName, "Schritt \xe4 ?");
    // The node shows the name as it is kept.
    EXPECT_EQ(Tree->NodeOf(member)->text(0), QString::fromUtf8("Schritt \xc3\xa4 ?"));
    editor = EditName(member);
    ASSERT_NE(editor, nullptr);
    editor->setText("discarded");
    QTest::keyClick(editor, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(member->FName, "Schritt \xe4 ?");
    EXPECT_EQ(Core().Undo().UndoCount(), 2);
}

TEST_F(ObjectTree, DragReordersWithinOneListAndRefusesOthers) {
    Open();
    A = AddBox(Layer(), "A");
    G = AddGroup(Layer(), "G", 3);
    TGroupObject* other = AddGroup(Layer(), "H", 1);
    Core().SetActiveLayer(0);
    Tree->expandAll();
    TBaseObject* m1 = G->FMembers.Object(0);
    TBaseObject* m3 = G->FMembers.Object(2);
    ClickNode(m1);
    std::unique_ptr<QMimeData> data(Tree->NodeDragData(Tree->NodeOf(m1)));

    // Onto a member of another group, onto a top-level object, onto itself, or from elsewhere: refused.
    EXPECT_FALSE(Drop(other->FMembers.Object(0), *data));
    EXPECT_FALSE(Drop(A, *data));
    EXPECT_FALSE(Drop(m1, *data));
    QMimeData foreign;
    foreign.setText("m1");
    EXPECT_FALSE(Drop(m3, foreign));
    EXPECT_EQ(G->FMembers.Object(0), m1);
    EXPECT_EQ(Core().Undo().UndoCount(), 0);

    // Onto the topmost member: m1 goes to the top of its group, the tree shows it first and keeps it chosen.
    EXPECT_TRUE(Drop(m3, *data));
    EXPECT_EQ(G->FMembers.Object(2), m1);
    EXPECT_EQ(Captions(Tree->NodeOf(G), Tree), (std::vector<std::string>{"m1", "m3", "m2"}));
    EXPECT_TRUE(Tree->NodeOf(m1)->isSelected());
    EXPECT_EQ(Core().Undo().Description(0), "move");
}

TEST_F(ObjectTree, ShowingHidingAndTheSplitter) {
    Open();
    FillLayer();
    auto* splitter = qobject_cast<QSplitter*>(Tree->parentWidget());
    ASSERT_NE(splitter, nullptr);
    ClickNode(B);

    Form->Command(cmd::ShowObjectTree).Execute();
    EXPECT_FALSE(Form->Command(cmd::ShowObjectTree).Checked());
    EXPECT_EQ(splitter->sizes().value(0), 1);
    EXPECT_EQ(Tree->topLevelItemCount(), 0);
    EXPECT_EQ(Core().TreeObject(), nullptr);
    // A hidden tree is not filled.
    Core().RecordChange("move", true);
    EXPECT_EQ(Tree->topLevelItemCount(), 0);

    Form->Command(cmd::ShowObjectTree).Execute();
    EXPECT_TRUE(Form->Command(cmd::ShowObjectTree).Checked());
    EXPECT_EQ(splitter->sizes().value(0), 130);
    EXPECT_EQ(Tree->topLevelItemCount(), 4);
    EXPECT_TRUE(Tree->NodeOf(B)->isSelected());

    // Dragging the splitter handle to the left edge hides the tree, dragging it out shows it again.
    QSplitterHandle* handle = splitter->handle(1);
    auto drag = [&](int ToX) {
        const QPoint from = handle->rect().center();
        const QPoint to = handle->mapFrom(splitter, QPoint(ToX, from.y()));
        QMouseEvent press(QEvent::MouseButtonPress, from, handle->mapToGlobal(from), Qt::LeftButton,
                          Qt::LeftButton, {});
        QApplication::sendEvent(handle, &press);
        QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(handle, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to), Qt::LeftButton,
                            Qt::NoButton, {});
        QApplication::sendEvent(handle, &release);
    };
    drag(0);
    EXPECT_EQ(splitter->sizes().value(0), 1);
    EXPECT_FALSE(Form->Command(cmd::ShowObjectTree).Checked());
    EXPECT_EQ(Tree->topLevelItemCount(), 0);
    drag(200);
    EXPECT_GT(splitter->sizes().value(0), 1);
    EXPECT_TRUE(Form->Command(cmd::ShowObjectTree).Checked());
    EXPECT_EQ(Tree->topLevelItemCount(), 4);
}

TEST_F(ObjectTree, KeysMouseButtonsAndDoubleClick) {
    Open();
    FillLayer();
    std::vector<std::string> searches;
    Form->OnQuickSearch = [&](const std::string& Text) { searches.push_back(Text); };
    std::vector<TBaseObject*> propertiesFor;
    Form->Command(cmd::Properties).SetHandler([&] {
        propertiesFor.push_back(Core().ActiveObject() != nullptr ? Core().ActiveObject()
                                                                 : Core().TreeObject());
    });

    // Digits and F10 act as in the window; letters stay with the tree.
    ClickNode(B);
    QTest::keyClick(Tree, Qt::Key_5);
    QTest::keyClick(Tree, Qt::Key_F10);
    EXPECT_EQ(searches, (std::vector<std::string>{"5", ""}));
    EXPECT_TRUE(Tree->hasFocus());

    // Esc leaves the tree and clears the selection as in the window.
    QTest::keyClick(Tree, Qt::Key_Escape);
    EXPECT_FALSE(Tree->hasFocus());
    EXPECT_EQ(Core().ActiveObject(), nullptr);

    // A right press on a member chooses it and enables the commands for the popup menu at once.
    Tree->expandItem(Tree->NodeOf(G));
    TBaseObject* member = G->FMembers.Object(0);
    QTest::mousePress(Tree->viewport(), Qt::RightButton, {},
                      Tree->visualItemRect(Tree->NodeOf(member)).center());
    EXPECT_EQ(Core().TreeObject(), member);
    EXPECT_TRUE(Core().Commands().Get(cmd::Properties).Enabled());
    EXPECT_TRUE(Core().Commands().Get(cmd::SendToBack).Enabled());
    QTest::mouseRelease(Tree->viewport(), Qt::RightButton, {},
                        Tree->visualItemRect(Tree->NodeOf(member)).center());
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();

    // A double click opens the properties of the node's object.
    QTest::mouseDClick(Tree->viewport(), Qt::LeftButton, {}, Tree->visualItemRect(Tree->NodeOf(C)).center());
    EXPECT_EQ(propertiesFor, (std::vector<TBaseObject*>{C}));
}

} // namespace
} // namespace markplate
