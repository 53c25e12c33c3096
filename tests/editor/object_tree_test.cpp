// The object tree's rules without the widget: selecting a node, renaming, and reordering by drag within one
// object list.
#include "editor/object_tree.h"
#include "editor_fixture.h"
#include "model/group_object.h"
#include "objects/straight_line_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace markplate {
namespace {

using test::AddBox;
using test::MakeCore;

struct RebuildCounter : TEditorEvents {
    int Rebuilds = 0;
    void ObjectTreeRebuildRequested() override { ++Rebuilds; }
};

std::unique_ptr<TEditorCore> OpenCore() {
    auto core = MakeCore(400, 300, 500, 400);
    core->SetSetting(&TDesignerSetup::UndoHistory, 5);
    core->ClearUndoHistory();
    core->PushUndoSnapshot();
    return core;
}

TRectangleObject* Named(TBaseObjectList& List, const std::string& Name) {
    TRectangleObject* box = AddBox(List, 10, 10, 50, 50, clRed);
    box->FName = Name;
    return box;
}

TGroupObject* AddGroup(TBaseObjectList& List, const std::string& Name, std::vector<std::string> Members) {
    auto group = TBaseObject::CreateNew<TGroupObject>();
    group->FName = Name;
    for (const std::string& member : Members)
        Named(group->FMembers, member);
    TGroupObject* result = group.get();
    List.Add(std::move(group));
    return result;
}

std::string Names(const TBaseObjectList& List) {
    std::string names;
    for (int32_t i = 0; i < List.Count(); ++i)
        names += (i > 0 ? " " : "") + List.Object(i)->FName;
    return names;
}

const std::string& LastStep(const TEditorCore& Core) {
    return Core.Undo().Description(Core.Undo().UndoCount() - 1);
}

TEST(ObjectTreeRules, DropIsAllowedOnlyWithinOneList) {
    auto core = OpenCore();
    TDiagramLayer& layer = *core->ActiveLayer();
    TBaseObject* a = Named(layer, "A");
    TBaseObject* b = Named(layer, "B");
    TGroupObject* g1 = AddGroup(layer, "G1", {"m1", "m2"});
    TGroupObject* g2 = AddGroup(layer, "G2", {"n1"});
    TRectangleObject stranger;
    TBaseObject* m1 = g1->FMembers.Object(0);
    TBaseObject* m2 = g1->FMembers.Object(1);
    TBaseObject* n1 = g2->FMembers.Object(0);
    TObjectTreeRules rules(*core);

    struct Case {
        const TBaseObject* Dragged;
        const TBaseObject* Target;
        bool Allowed;
        const char* What;
    };
    const Case cases[] = {
        {a, b, true, "two objects of the layer"},
        {b, g1, true, "an object onto a group of the same layer"},
        {m2, m1, true, "two members of one group"},
        {a, a, false, "a node onto itself"},
        {m1, a, false, "a member onto an object of the layer"},
        {a, m1, false, "an object of the layer onto a member"},
        {m1, n1, false, "members of different groups"},
        {a, nullptr, false, "no node under the pointer"},
        {&stranger, a, false, "an object that left the layer"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rules.CanDrop(c.Dragged, c.Target), c.Allowed) << c.What;

    // A refused drop changes nothing and records nothing.
    EXPECT_FALSE(rules.Drop(m1, n1));
    EXPECT_EQ(Names(g1->FMembers), "m1 m2");
    EXPECT_EQ(Names(g2->FMembers), "n1");
    EXPECT_EQ(core->Undo().UndoCount(), 0);
}

TEST(ObjectTreeRules, DropReordersTheListAndKeepsTheGlue) {
    auto core = OpenCore();
    RebuildCounter events;
    core->SetEvents(&events);
    TDiagramLayer& layer = *core->ActiveLayer();
    TRectangleObject* r1 = Named(layer, "R1");
    Named(layer, "R2");
    TRectangleObject* r3 = Named(layer, "R3");
    r3->FRect = TRect{test::Pixels(100), test::Pixels(10), test::Pixels(140), test::Pixels(50)};
    auto line = TBaseObject::CreateNew<TStraightLineObject>();
    line->FName = "L";
    TStraightLineObject* connector = line.get();
    layer.Add(std::move(line));
    connector->SetLink(1, r1, 0);
    connector->SetLink(2, r3, 0);
    layer.StoreAllLinkIndexes();
    TGroupObject* group = AddGroup(layer, "G", {"m1", "m2", "m3"});
    core->ClearUndoHistory();
    core->PushUndoSnapshot();
    TObjectTreeRules rules(*core);

    // R1 goes to R3's place; R2 and R3 shift down by one.
    ASSERT_TRUE(rules.Drop(r1, r3));
    EXPECT_EQ(Names(layer), "R2 R3 R1 L G");
    EXPECT_EQ(connector->FEnds[0].Obj, r1);
    EXPECT_EQ(connector->FEnds[0].ObjIndex, 2);
    EXPECT_EQ(connector->FEnds[1].ObjIndex, 1);
    EXPECT_EQ(LastStep(*core), "move");
    EXPECT_EQ(events.Rebuilds, 1);

    // The recorded layer reads back with the glue on the same objects.
    core->UndoRedo(-1);
    EXPECT_EQ(Names(*core->ActiveLayer()), "R1 R2 R3 L G");
    core->UndoRedo(+1);
    TDiagramLayer& redone = *core->ActiveLayer();
    ASSERT_EQ(Names(redone), "R2 R3 R1 L G");
    auto* copy = dynamic_cast<TStraightLineObject*>(redone.Object(3));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->FEnds[0].Obj, nullptr);
    ASSERT_NE(copy->FEnds[1].Obj, nullptr);
    EXPECT_EQ(copy->FEnds[0].Obj->FName, "R1");
    EXPECT_EQ(copy->FEnds[1].Obj->FName, "R3");

    // Within a group only the group's member list moves, upwards as well.
    group = dynamic_cast<TGroupObject*>(redone.Object(4));
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(rules.Drop(group->FMembers.Object(2), group->FMembers.Object(0)));
    EXPECT_EQ(Names(group->FMembers), "m3 m1 m2");
    EXPECT_EQ(Names(redone), "R2 R3 R1 L G");
    core->SetEvents(nullptr);
}

TEST(ObjectTreeRules, RenameSetsTheNameEvenWhenEmptyAndRecordsIt) {
    auto core = OpenCore();
    RebuildCounter events;
    core->SetEvents(&events);
    TDiagramLayer& layer = *core->ActiveLayer();
    TGroupObject* group = AddGroup(layer, "G", {"m1"});
    TObjectTreeRules rules(*core);

    ASSERT_TRUE(rules.Rename(group->FMembers.Object(0), "Step 1"));
    EXPECT_EQ(group->FMembers.Object(0)->FName, "Step 1");
    ASSERT_TRUE(rules.Rename(group, ""));
    EXPECT_EQ(group->FName, "");
    EXPECT_EQ(core->Undo().UndoCount(), 2);
    EXPECT_EQ(LastStep(*core), "rename");
    EXPECT_EQ(events.Rebuilds, 0);

    // A node whose object is gone names nothing.
    TRectangleObject stranger;
    EXPECT_FALSE(rules.Rename(&stranger, "X"));
    EXPECT_EQ(core->Undo().UndoCount(), 2);

    // Editing a label takes Delete and Paste away until the next update of the commands.
    rules.LabelEditStarted();
    EXPECT_FALSE(core->Commands().Get("Paste").Enabled());
    EXPECT_FALSE(core->Commands().Get("Delete").Enabled());
    rules.LabelEditEnded();
    core->UpdateActions();
    EXPECT_TRUE(core->Commands().Get("Paste").Enabled());
    core->SetEvents(nullptr);
}

TEST(ObjectTreeRules, SelectingNodes) {
    auto core = OpenCore();
    TDiagramLayer& layer = *core->ActiveLayer();
    TBaseObject* a = Named(layer, "A");
    TBaseObject* b = Named(layer, "B");
    TGroupObject* group = AddGroup(layer, "G", {"m1"});
    TBaseObject* member = group->FMembers.Object(0);
    TObjectTreeRules rules(*core);

    // A top-level node makes its object the only selected, active one.
    a->FSelected = true;
    EXPECT_TRUE(rules.NodeSelected(b, true));
    EXPECT_EQ(core->ActiveObject(), b);
    EXPECT_FALSE(a->FSelected);
    EXPECT_TRUE(b->FSelected);
    EXPECT_EQ(core->TreeObject(), b);

    // A member leaves no object active and stays the tree's object.
    EXPECT_TRUE(rules.NodeSelected(member, false));
    EXPECT_EQ(core->ActiveObject(), nullptr);
    EXPECT_EQ(layer.SelectedCount(), 0);
    EXPECT_EQ(core->TreeObject(), member);

    // Entering the tree with nothing active: the automatic choice of the first node is ignored once.
    rules.TreeEntered(group);
    EXPECT_FALSE(rules.NodeSelected(group, true));
    EXPECT_EQ(core->ActiveObject(), nullptr);
    EXPECT_EQ(core->TreeObject(), nullptr);
    EXPECT_TRUE(rules.NodeSelected(group, true));
    EXPECT_EQ(core->ActiveObject(), group);

    // With an object active, entering arms nothing; another node is taken at once.
    rules.TreeEntered(a);
    EXPECT_TRUE(rules.NodeSelected(a, true));
    EXPECT_EQ(core->ActiveObject(), a);

    // No node: nothing is the tree's object.
    EXPECT_FALSE(rules.NodeSelected(nullptr, false));
    EXPECT_EQ(core->TreeObject(), nullptr);
}

} // namespace
} // namespace markplate
