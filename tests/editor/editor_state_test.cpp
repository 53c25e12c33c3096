/*
 * Checks the editor core's state without a window: the active layer, page, object and tool, the
 * enabled and checked flags of its commands, the status text, and the settings it loads and saves.
 * A test calls the core or executes one of its commands, then looks at the getters and, where
 * reports matter, at what a RecordingEvents received. Tests that need stored settings keep them in
 * a file in a temporary folder, apart from the user's own.
 */
#include "editor/command_table.h"
#include "editor_fixture.h"
#include "model/group_object.h"
#include "model/text_object.h"
#include "platform/files.h"
#include "settings/program_setup.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <functional>

namespace markplate {
namespace {

using test::AddBox;
using test::MakeCore;
using test::Pixels;

// Records what the core reports, as the window would show it.
struct RecordingEvents : TEditorEvents {
    // Plain counters do where only the number of reports matters; Layers and ZoomTexts keep each
    // argument in order, so a test can check the exact sequence or just the last one.
    int Canvas = 0, Actions = 0, TreeRebuilds = 0, FocusLeaves = 0;
    std::vector<int> Layers;
    std::vector<std::string> ZoomTexts;
    void CanvasInvalidated() override { ++Canvas; }
    void ActionUpdateRequested() override { ++Actions; }
    void ActiveLayerChanged(int Layer) override { Layers.push_back(Layer); }
    void ZoomTextChanged(const std::string& Text) override { ZoomTexts.push_back(Text); }
    void ObjectTreeRebuildRequested() override { ++TreeRebuilds; }
    void FocusLeaveRequested() override { ++FocusLeaves; }
};

TEST(EditorState, SetActiveLayerAddsMissingLayersAndAnnouncesTheLayer) {
    auto core = MakeCore(200, 100, 300, 200);
    RecordingEvents events;
    core->SetEvents(&events);
    AddBox(*core->ActiveLayer(), 0, 0, 10, 10, clRed)->FSelected = true;
    core->SetActiveObject(core->ActiveLayer()->Object(0));

    // Layer indexes count from 0 while the status text counts from 1, so index 2 shows as Layer 3.
    // The page gets the layers in between as well, three in all, and the object on the layer left
    // behind is no longer active.
    core->SetActiveLayer(2);
    EXPECT_EQ(core->ActivePage()->Count(), 3);
    EXPECT_EQ(core->StatusText()[spLayer], "Layer 3");
    EXPECT_EQ(core->ActiveObject(), nullptr);
    EXPECT_TRUE(core->Commands().Get(cmd::Layer3).Checked());
    EXPECT_FALSE(core->Commands().Get(cmd::Layer1).Checked());
    // Exactly one announcement is required here, while tree rebuilds and focus requests may come
    // more than once, hence only a lower bound for these.
    EXPECT_EQ(events.Layers, std::vector<int>{2});
    EXPECT_GE(events.TreeRebuilds, 1);
    EXPECT_GE(events.FocusLeaves, 1);

    // Index -1 is the stencil, which belongs to the container and not to a page. It is the lowest
    // index accepted, so -2 raises an exception.
    core->SetActiveLayer(-1);
    EXPECT_EQ(core->ActiveLayer(), core->Container().FStencil.get());
    EXPECT_EQ(core->StatusText()[spLayer], "Global stencil");
    EXPECT_TRUE(core->Commands().Get(cmd::GlobalStencil).Checked());
    EXPECT_FALSE(core->Commands().Get(cmd::Layer3).Checked());
    EXPECT_THROW(core->SetActiveLayer(-2), Exception);
    // The recorder is declared after the core and so destroyed before it; taking it out keeps the
    // core from calling an object that is gone.
    core->SetEvents(nullptr);
}

// The flag is set directly on the object, then its layer is left and entered again through the
// commands; coming back must not bring the old selection along.
TEST(EditorState, LayerCommandsSwitchLayersAndTheSelectionOfTheNewLayerIsCleared) {
    auto core = MakeCore(200, 100, 300, 200);
    core->SetActiveLayer(1);
    AddBox(*core->ActiveLayer(), 0, 0, 10, 10, clRed)->FSelected = true;
    EXPECT_TRUE(core->Commands().Get(cmd::Layer1).Execute());
    EXPECT_EQ(core->ActiveLayerIndex(), 0);
    EXPECT_TRUE(core->Commands().Get(cmd::Layer2).Execute());
    EXPECT_EQ(core->ActiveLayerIndex(), 1);
    EXPECT_FALSE(core->ActiveLayer()->Object(0)->FSelected);
}

// On the second page only layer 1 holds an object, so it is chosen over the empty layer 2 above
// it. The first page has no objects and comes up with layer 0.
TEST(EditorState, ShowingAPageActivatesItsHighestLayerWithObjects) {
    auto core = MakeCore(200, 100, 300, 200);
    TDiagramPage* second = core->Container().AppendPage();
    for (int i = 0; i < 3; ++i)
        second->AppendLayer();
    AddBox(*second->Layer(1), 0, 0, 10, 10, clRed);
    second->FTitle = "Details";
    core->SetActivePage(1);
    EXPECT_EQ(core->ActiveLayerIndex(), 1);
    EXPECT_EQ(core->StatusText()[spPage], "Details");
    EXPECT_EQ(core->View().PageIndex, 1);
    core->SetActivePage(0);
    EXPECT_EQ(core->ActiveLayerIndex(), 0);
    EXPECT_EQ(core->StatusText()[spPage], "Page 1");
    // An index past the last page raises an exception and leaves the shown page as it was.
    EXPECT_THROW(core->SetActivePage(2), Exception);
    EXPECT_EQ(core->ActivePageIndex(), 0);
}

TEST(EditorState, FirstPageHoldsObjectsOnlyOnItsLayers) {
    auto core = MakeCore(200, 100, 300, 200);
    EXPECT_FALSE(core->FirstPageHasObjects());
    AddBox(*core->Container().FStencil, 0, 0, 10, 10, clRed);
    EXPECT_FALSE(core->FirstPageHasObjects()) << "the stencil holds the background, not the drawing";
    core->SetActiveLayer(2);
    AddBox(*core->ActiveLayer(), -50, -50, -40, -40, clRed); // off the page still counts
    EXPECT_TRUE(core->FirstPageHasObjects());
    // A core without a page must answer false instead of reaching for a first page that is not
    // there.
    TEditorCore empty(96);
    EXPECT_FALSE(empty.FirstPageHasObjects());
}

TEST(EditorState, SetActiveObjectSelectsAndAnnouncesOnlyChanges) {
    auto core = MakeCore(200, 100, 300, 200);
    RecordingEvents events;
    core->SetEvents(&events);
    TRectangleObject* box = AddBox(*core->ActiveLayer(), 0, 0, 10, 10, clRed);
    core->SetActiveObject(box);
    EXPECT_TRUE(box->FSelected);
    EXPECT_TRUE(core->ActionsDirty());
    // The count is taken after the first call: setting the same object again must request no
    // further action update.
    int updates = events.Actions;
    core->SetActiveObject(box);
    EXPECT_EQ(events.Actions, updates);
    core->SetEvents(nullptr);
}

TEST(EditorState, UpdateActionsEnablesByActiveObjectAndReselectsIt) {
    auto core = MakeCore(200, 100, 300, 200);
    core->UpdateActions();
    // These commands have nothing to work on yet: there is no active object, and for Undo no
    // recorded step. Paste needs neither and stays enabled.
    for (const char* name : {cmd::Delete, cmd::Cut, cmd::Copy, cmd::Group, cmd::AlignFill, cmd::Rotate90,
                             cmd::Properties, cmd::EditText, cmd::Ungroup, cmd::Undo})
        EXPECT_FALSE(core->Commands().Get(name).Enabled()) << name;
    EXPECT_TRUE(core->Commands().Get(cmd::Paste).Enabled());

    auto text = TBaseObject::CreateNew<TTextObject>();
    TTextObject* label = text.get();
    core->ActiveLayer()->Add(std::move(text));
    core->SetActiveObject(label);
    // Cleared without telling the core, to show that UpdateActions puts the active object back
    // into the selection, so that the two do not drift apart.
    label->FSelected = false;
    core->UpdateActions();
    EXPECT_TRUE(label->FSelected);
    EXPECT_FALSE(core->ActionsDirty());
    for (const char* name : {cmd::Delete, cmd::Cut, cmd::Copy, cmd::Group, cmd::AlignFill, cmd::Rotate90,
                             cmd::Properties, cmd::EditText, cmd::BringToFront})
        EXPECT_TRUE(core->Commands().Get(name).Enabled()) << name;
    // An active object alone is not enough for these two: they depend on its kind, and a text
    // object does not qualify.
    EXPECT_FALSE(core->Commands().Get(cmd::Ungroup).Enabled());
    EXPECT_FALSE(core->Commands().Get(cmd::ConvertToPolygon).Enabled());
}

TEST(EditorState, ToolCommandsCheckOnlyTheCurrentTool) {
    auto core = MakeCore(200, 100, 300, 200);
    // The order must match the tool values 0 to 2, as the index is compared with MouseTool().
    const char* tools[] = {cmd::EditTool, cmd::ZoomTool, cmd::MoveCanvas};
    for (int tool = 0; tool < 3; ++tool) {
        // Switched on again in each round, so that finding the link points hidden afterwards can
        // only be the work of the tool just chosen; the edit tool leaves them visible.
        core->SetLinkPointsVisible(true);
        EXPECT_TRUE(core->Commands().Get(tools[tool]).Execute());
        EXPECT_EQ(core->MouseTool(), tool);
        for (int other = 0; other < 3; ++other)
            EXPECT_EQ(core->Commands().Get(tools[other]).Checked(), other == tool);
        EXPECT_EQ(core->LinkPointsVisible(), tool == mtEdit);
    }
}

TEST(EditorState, DocumentOptionsFollowTheirCheckItemsAndCountAsChanges) {
    auto core = MakeCore(200, 100, 300, 200);
    core->Container().FObjectShadows = false;
    // ResetView brings the check items in line with the container's options and sets the change
    // count to 0, so the two commands below can be expected to count 1 and 2.
    core->ResetView(nullptr);
    EXPECT_FALSE(core->Commands().Get(cmd::ObjectsCastShadows).Checked());
    core->Commands().Get(cmd::ObjectsCastShadows).Execute();
    EXPECT_TRUE(core->Container().FObjectShadows);
    EXPECT_EQ(core->Modified(), 1);
    core->Commands().Get(cmd::AutoLineBreak).Execute();
    // The starting value of this option is not fixed here, so it is compared with its check item
    // instead of with true.
    EXPECT_EQ(core->Container().FAutoLineBreak, core->Commands().Get(cmd::AutoLineBreak).Checked());
    EXPECT_EQ(core->Modified(), 2);
}

TEST(EditorState, PointerPositionShowsTheDisplayUnit) {
    auto core = MakeCore(200, 100, 300, 200);
    // A scroll position of -8 puts the page origin 8 pixels into the canvas: device 8 gives 8 - 8
    // = 0, and 108, 58 give 100, 50.
    core->SetScrollPositions(-8, -8);
    core->SetSetting(&TDesignerSetup::DisplayUnits, 0);
    core->ShowPointerPosition(TPoint{8, 8});
    EXPECT_EQ(core->MousePos(), (TPoint{0, 0}));
    EXPECT_EQ(core->StatusText()[spPosition], "x=0.0 mm  y=0.0 mm");
    // The display units are set up by free functions and shared by all cores, so the pixel unit is
    // added to a fresh set, and the reset at the end keeps it from reaching other tests.
    ResetDisplayUnits();
    core->SetSetting(&TDesignerSetup::DisplayUnits, static_cast<uint8_t>(UsePixelDisplayUnit(96)));
    core->ShowPointerPosition(TPoint{108, 58});
    EXPECT_EQ(core->StatusText()[spPosition], "x=100 pixels  y=50 pixels");
    ResetDisplayUnits();
}

TEST(EditorState, ResetViewTakesTheZoomSettingAndFallsBackOnDamage) {
    QTemporaryDir folder;
    auto file = std::make_shared<SettingsFile>(folder.filePath("settings.conf").toStdString());
    TProgramSetupRegistry store(kMarkplateSettingsKey, false, file);
    struct Case {
        std::function<void()> Store;
        double Zoom;
        const char* Text;
    };
    // Each Store action replaces the value left by the case before it, so the cases can share one
    // store. The setting is a percentage, with or without its sign: 150 gives a zoom of 1.5. A
    // missing value or text that is no number gives 100 %.
    const Case cases[] = {
        {[&] { store.DeleteValue("Zoom"); }, 1.0, "100%"},
        {[&] { store.WriteInteger("Zoom", 150); }, 1.5, "150%"},
        {[&] { store.WriteString("Zoom", "50%"); }, 0.5, "50%"},
        {[&] { store.WriteString("Zoom", "lots"); }, 1.0, "100%"},
    };
    for (const Case& c : cases) {
        c.Store();
        auto core = MakeCore(200, 100, 300, 200);
        RecordingEvents events;
        core->SetEvents(&events);
        // Starts from a count other than 0, so that the 0 expected below shows that ResetView
        // clears it.
        core->SetModifiedCount(4);
        core->ResetView(&store);
        EXPECT_DOUBLE_EQ(core->Zoom(), c.Zoom) << c.Text;
        ASSERT_FALSE(events.ZoomTexts.empty());
        EXPECT_EQ(events.ZoomTexts.back(), c.Text);
        EXPECT_EQ(core->Modified(), 0);
        EXPECT_EQ(core->ActivePageIndex(), 0);
        EXPECT_EQ(core->ScrollX(), kScrollHome);
        EXPECT_EQ(core->ScrollY(), kScrollHome);
        core->SetEvents(nullptr);
    }
}

// The folder passed to LoadSettings is only a fallback for the palette folder: the stored one wins
// in the second core, while the last core, loaded without a store, takes the program folder and
// has no recent files.
TEST(EditorState, SettingsRoundTripThroughTheStore) {
    QTemporaryDir folder;
    auto file = std::make_shared<SettingsFile>(folder.filePath("settings.conf").toStdString());
    TProgramSetupRegistry store(kMarkplateSettingsKey, false, file);
    TEditorCore written(96);
    written.SetSetting(&TDesignerSetup::GridX, 1234);
    written.SetSetting(&TDesignerSetup::ShowGrid, true);
    written.AddRecentFile("/tmp/b c.zrd");
    written.AddRecentFile("/tmp/a.zrd");
    written.SetPaletteFolder("/palettes/");
    written.SaveSettings(store);
    TEditorCore read(96);
    read.LoadSettings(&store, "/program/");
    EXPECT_EQ(read.Setup(), written.Setup());
    EXPECT_EQ(read.RecentFiles(), written.RecentFiles());
    EXPECT_EQ(read.PaletteFolder(), "/palettes/");
    TEditorCore fresh(96);
    fresh.LoadSettings(nullptr, "/program/");
    EXPECT_EQ(fresh.PaletteFolder(), "/program/");
    EXPECT_TRUE(fresh.RecentFiles().empty());
}

TEST(EditorState, HostFolderIsTheProgramFolderUnlessTheHostProgramIsThere) {
    QTemporaryDir folder;
    auto file = std::make_shared<SettingsFile>(folder.filePath("settings.conf").toStdString());
    TProgramSetupRegistry host(kHostSettingsKey, false, file);
    // Both paths need their trailing slash, because file names are appended to them directly.
    const std::string program = folder.filePath("program/").toStdString();
    const std::string hostFolder = folder.filePath("host/").toStdString();
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(hostFolder);

    TEditorCore core(96);
    // No host path is stored yet, so the program folder is used and also written to the store.
    core.ResolveHostFolder(&host, program);
    EXPECT_EQ(core.HostFolder(), program);
    EXPECT_EQ(host.ReadStringDef("PixelyardPath", ""), program);

    // Now the folder holds the host program and its path is stored, which together make it the
    // host folder. The reader file differs between the two folders, and the copy from the program
    // folder is expected to replace the one beside the host program.
    WriteFileAtomically(hostFolder + kHostProgramName, "host");
    WriteFileAtomically(program + kReaderFileName, "reader v2");
    WriteFileAtomically(hostFolder + kReaderFileName, "reader");
    host.WriteString("PixelyardPath", hostFolder);
    host.WriteString("ImagePath", "/pictures/last.png");
    core.ResolveHostFolder(&host, program);
    EXPECT_EQ(core.HostFolder(), hostFolder);
    EXPECT_EQ(core.PictureFileName(), "/pictures/last.png");
    EXPECT_EQ(ReadWholeFile(hostFolder + kReaderFileName), "reader v2");
}

TEST(EditorState, DefaultAttributesStartAsDocumented) {
    TEditorCore core(96);
    const TPropertyObject& d = core.Defaults();
    EXPECT_EQ(d.GetProperty(propLineWidth).AsInt(), 666);
    EXPECT_EQ(d.GetProperty(propLineColor).AsColor(), clBlack);
    EXPECT_EQ(d.GetProperty(propFillColor).AsColor(), clWhite);
    EXPECT_EQ(d.GetProperty(propLineStart).AsInt(), 512);
    EXPECT_EQ(d.GetProperty(propLineEnd).AsInt(), 563);
    EXPECT_EQ(d.GetProperty(propCornerRadius).AsInt(), 0);
    EXPECT_EQ(d.GetProperty(propTextColor).AsColor(), clBlack);
    EXPECT_EQ(d.GetProperty(propGradientColor).AsColor(), clNone);
    EXPECT_DOUBLE_EQ(core.PixelsPerUnit(), 96.0 / UnitsPerInch);
    // A resolution of 0 is taken as 96 pixels per inch, which keeps the scale from becoming 0; 120
    // is used as given.
    EXPECT_DOUBLE_EQ(TEditorCore(0).PixelsPerUnit(), 96.0 / UnitsPerInch);
    EXPECT_DOUBLE_EQ(TEditorCore(120).PixelsPerUnit(), 120.0 / UnitsPerInch);
}

} // namespace
} // namespace markplate
