#include "editor/command_table.h"
#include "editor_fixture.h"

#include <gtest/gtest.h>

namespace markplate {
namespace {

using test::AddBox;
using test::MakeCore;

// Adds a box and records the change under its number.
void AddAndRecord(TEditorCore& Core, int Number) {
    AddBox(*Core.ActiveLayer(), Number, 0, Number + 5, 5, clRed);
    Core.RecordChange("add " + std::to_string(Number), false);
}

TEST(UndoHistory, KeepsOnlyTheConfiguredNumberOfSteps) {
    auto core = MakeCore(200, 100, 300, 200);
    core->FSetup.UndoHistory = 5;
    for (int i = 1; i <= 7; ++i)
        AddAndRecord(*core, i);
    EXPECT_EQ(core->FUndo.EntryCount(), 6);
    EXPECT_EQ(core->FUndo.UndoCount(), 5);
    EXPECT_EQ(core->FCommands.Get(cmd::Undo).Caption(), "Undo add 7");
    for (int i = 0; i < 5; ++i)
        core->UndoRedo(-1);
    // The two oldest additions cannot be undone.
    EXPECT_EQ(core->ActiveLayer()->Count(), 2);
    core->UndoRedo(-1);
    EXPECT_EQ(core->ActiveLayer()->Count(), 2);
}

TEST(UndoHistory, UndoRedoRestoreTheLayerAndNameTheSteps) {
    auto core = MakeCore(200, 100, 300, 200);
    AddAndRecord(*core, 1);
    AddBox(*core->ActiveLayer(), 20, 0, 30, 5, clRed);
    core->RecordChange("Set layer color...", false);
    EXPECT_EQ(core->FCommands.Get(cmd::Undo).Hint(), "Undo Set layer color");

    core->UndoRedo(-1);
    EXPECT_EQ(core->ActiveLayer()->Count(), 1);
    EXPECT_EQ(core->FCommands.Get(cmd::Undo).Caption(), "Undo add 1");
    EXPECT_EQ(core->FCommands.Get(cmd::Redo).Caption(), "Redo Set layer color");
    core->UndoRedo(-1);
    EXPECT_EQ(core->ActiveLayer()->Count(), 0);
    EXPECT_EQ(core->FCommands.Get(cmd::Undo).Caption(), "Undo");
    core->UndoRedo(+1);
    EXPECT_EQ(core->ActiveLayer()->Count(), 1);

    // A new change drops the redo step and is named on the entry that was current.
    AddAndRecord(*core, 50);
    EXPECT_EQ(core->FUndo.RedoCount(), 0);
    EXPECT_EQ(core->FUndo.EntryCount(), 3);
    EXPECT_EQ(core->FUndo.Description(1), "add 50");
    core->UpdateActions();
    EXPECT_FALSE(core->FCommands.Get(cmd::Redo).Enabled());
    EXPECT_TRUE(core->FCommands.Get(cmd::Undo).Enabled());
}

TEST(UndoHistory, ModificationCounterNeverReturnsToZeroByUndoingPastASave) {
    auto core = MakeCore(200, 100, 300, 200);
    AddAndRecord(*core, 1);
    AddAndRecord(*core, 2);
    core->FModified = 0; // the document was just written
    core->UndoRedo(-1);
    core->UndoRedo(-1);
    EXPECT_EQ(core->FModified, -2);
    AddAndRecord(*core, 3);
    EXPECT_EQ(core->FModified, core->FUndo.UndoCount() + 1);
    EXPECT_NE(core->FModified, 0);
}

TEST(UndoHistory, DisabledHistoryStillCountsChanges) {
    auto core = MakeCore(200, 100, 300, 200);
    core->FSetup.UndoHistory = 0;
    core->SetActiveLayer(0);
    AddAndRecord(*core, 1);
    AddAndRecord(*core, 2);
    EXPECT_EQ(core->FUndo.EntryCount(), 0);
    EXPECT_EQ(core->FModified, 2);
    core->UpdateActions();
    EXPECT_FALSE(core->FCommands.Get(cmd::Undo).Enabled());
    core->UndoRedo(-1);
    EXPECT_EQ(core->ActiveLayer()->Count(), 2);
}

TEST(UndoHistory, SwitchingLayersStartsANewHistory) {
    auto core = MakeCore(200, 100, 300, 200);
    AddAndRecord(*core, 1);
    core->SetActiveLayer(1);
    core->SetActiveLayer(0);
    EXPECT_EQ(core->FUndo.UndoCount(), 0);
    EXPECT_EQ(core->FUndo.EntryCount(), 1);
    core->UndoRedo(-1);
    EXPECT_EQ(core->ActiveLayer()->Count(), 1);
}

} // namespace
} // namespace markplate
