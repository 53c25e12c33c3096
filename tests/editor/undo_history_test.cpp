/*
 * Tests the undo history through the editor core: boxes are added to the active layer, recorded as
 * named changes and taken back or repeated with UndoRedo. The history holds snapshots of the
 * layer, one for each state, so the steps that can be undone are one fewer than the entries when
 * nothing has been undone. The tests also follow the modification counter, which runs apart from
 * the history, and the command captions. TUnreadableBox provides snapshots that cannot be read
 * back or written.
 */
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
    core->SetSetting(&TDesignerSetup::UndoHistory, 5);
    for (int i = 1; i <= 7; ++i)
        AddAndRecord(*core, i);
    // Seven additions pass through eight states, from zero to seven boxes. Five steps need six
    // snapshots, so those with two to seven boxes remain and undoing ends at two.
    EXPECT_EQ(core->Undo().EntryCount(), 6);
    EXPECT_EQ(core->Undo().UndoCount(), 5);
    EXPECT_EQ(core->Commands().Get(cmd::Undo).Caption(), "Undo add 7");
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
    // The dots that end a menu caption are dropped from the step's name.
    EXPECT_EQ(core->Commands().Get(cmd::Undo).Hint(), "Undo Set layer color");

    core->UndoRedo(-1);
    EXPECT_EQ(core->ActiveLayer()->Count(), 1);
    EXPECT_EQ(core->Commands().Get(cmd::Undo).Caption(), "Undo add 1");
    EXPECT_EQ(core->Commands().Get(cmd::Redo).Caption(), "Redo Set layer color");
    core->UndoRedo(-1);
    EXPECT_EQ(core->ActiveLayer()->Count(), 0);
    EXPECT_EQ(core->Commands().Get(cmd::Undo).Caption(), "Undo");
    core->UndoRedo(+1);
    EXPECT_EQ(core->ActiveLayer()->Count(), 1);

    // A new change drops the redo step and is named on the entry that was current.
    AddAndRecord(*core, 50);
    EXPECT_EQ(core->Undo().RedoCount(), 0);
    EXPECT_EQ(core->Undo().EntryCount(), 3);
    // The name of a step is kept on the entry it starts from: entry 0 has "add 1", and entry 1
    // loses "Set layer color" to the new change.
    EXPECT_EQ(core->Undo().Description(1), "add 50");
    core->UpdateActions();
    EXPECT_FALSE(core->Commands().Get(cmd::Redo).Enabled());
    EXPECT_TRUE(core->Commands().Get(cmd::Undo).Enabled());
}

TEST(UndoHistory, ModificationCounterNeverReturnsToZeroByUndoingPastASave) {
    auto core = MakeCore(200, 100, 300, 200);
    AddAndRecord(*core, 1);
    AddAndRecord(*core, 2);
    core->SetModifiedCount(0); // the document was just written
    core->UndoRedo(-1);
    core->UndoRedo(-1);
    EXPECT_EQ(core->Modified(), -2);
    AddAndRecord(*core, 3);
    // The new change drops the redo steps, so the saved state cannot be reached any more. Plain
    // counting would go from -2 to -1 and then to 0, as if saved. With one step to undo the
    // counter is set to 2, so undoing it gives 1.
    EXPECT_EQ(core->Modified(), core->Undo().UndoCount() + 1);
    EXPECT_NE(core->Modified(), 0);
}

TEST(UndoHistory, DisabledHistoryStillCountsChanges) {
    auto core = MakeCore(200, 100, 300, 200);
    core->SetSetting(&TDesignerSetup::UndoHistory, 0);
    // Activating the layer restarts the history, so the length of zero applies and no entry
    // remains.
    core->SetActiveLayer(0);
    AddAndRecord(*core, 1);
    AddAndRecord(*core, 2);
    EXPECT_EQ(core->Undo().EntryCount(), 0);
    EXPECT_EQ(core->Modified(), 2);
    core->UpdateActions();
    EXPECT_FALSE(core->Commands().Get(cmd::Undo).Enabled());
    core->UndoRedo(-1);
    EXPECT_EQ(core->ActiveLayer()->Count(), 2);
}

TEST(UndoHistory, SwitchingLayersStartsANewHistory) {
    auto core = MakeCore(200, 100, 300, 200);
    AddAndRecord(*core, 1);
    core->SetActiveLayer(1);
    core->SetActiveLayer(0);
    EXPECT_EQ(core->Undo().UndoCount(), 0);
    // The one entry is the layer as it was on return, box included, so there is nothing to go back
    // to.
    EXPECT_EQ(core->Undo().EntryCount(), 1);
    core->UndoRedo(-1);
    EXPECT_EQ(core->ActiveLayer()->Count(), 1);
}

// A box whose record is followed by bytes no reader understands, or whose writing fails on request.
class TUnreadableBox : public TRectangleObject {
public:
    bool FailWriting = false;
    void SaveToStream(TBaseStream& Stream) const override {
        // Thrown before any byte of the object is written.
        if (FailWriting)
            throw Exception("Disk full");
        TRectangleObject::SaveToStream(Stream);
        for (int i = 0; i < 8; ++i)
            Stream.WriteUInt8(0xFF);
    }
};

TEST(UndoHistory, ADamagedSnapshotRaisesTheReadersErrorAndKeepsWhatWasRead) {
    auto core = MakeCore(200, 100, 300, 200);
    AddAndRecord(*core, 1);
    auto unreadable = TBaseObject::CreateNew<TUnreadableBox>();
    core->ActiveLayer()->Add(std::move(unreadable));
    AddBox(*core->ActiveLayer(), 40, 0, 45, 5, clRed);
    // One record covers both objects, so they form a single step.
    core->RecordChange("add two", false);
    AddAndRecord(*core, 60);
    // Going back to the snapshot that holds the unknown class stops at it.
    EXPECT_THROW(core->UndoRedo(-1), EInvalidDiagram);
    // Box 1 and the rectangle part of the unreadable box were read; the box behind the stray bytes
    // is lost.
    EXPECT_EQ(core->ActiveLayer()->Count(), 2);
    // The history stays usable: the step before it reads back in full.
    EXPECT_EQ(core->Undo().UndoCount(), 2);
    core->UndoRedo(-1);
    EXPECT_EQ(core->ActiveLayer()->Count(), 1);
    EXPECT_EQ(core->Undo().UndoCount(), 1);
}

TEST(UndoHistory, ASnapshotThatCannotBeWrittenKeepsTheChangeAndRestartsTheHistory) {
    auto core = MakeCore(200, 100, 300, 200);
    AddAndRecord(*core, 1);
    AddAndRecord(*core, 2);
    auto failing = TBaseObject::CreateNew<TUnreadableBox>();
    failing->FailWriting = true;
    core->ActiveLayer()->Add(std::move(failing));
    try {
        core->RecordChange("add failing", false);
        ADD_FAILURE() << "the failed snapshot went unreported";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "Disk full");
    }
    EXPECT_EQ(core->ActiveLayer()->Count(), 3);
    // The change is counted even though its snapshot failed, because the object stays on the
    // layer.
    EXPECT_EQ(core->Modified(), 3);
    // With the old entries kept, the current one would hold two boxes while the layer has three,
    // and an undo would take back two additions at once.
    EXPECT_EQ(core->Undo().UndoCount(), 0);
    EXPECT_EQ(core->Undo().RedoCount(), 0);
    core->UpdateActions();
    EXPECT_FALSE(core->Commands().Get(cmd::Undo).Enabled());
    EXPECT_EQ(core->Commands().Get(cmd::Undo).Caption(), "Undo");
    core->UndoRedo(-1);
    EXPECT_EQ(core->ActiveLayer()->Count(), 3);
}

} // namespace
} // namespace markplate
