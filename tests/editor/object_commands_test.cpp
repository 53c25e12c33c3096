/*
 * Drives the editor core's object commands, partly through the command table and partly by calling
 * the handlers directly, and checks the effect on the active layer, the active object and the undo
 * history. Each test opens its own core with an empty step count, puts objects on the layer, sets
 * the selection, runs a command and inspects the layer again. The layer owns the objects, so tests
 * hold raw pointers and look objects up anew where a command replaces them. Commands run by name
 * first need their enabled state refreshed, because it follows the active object.
 */
#include "editor/command_table.h"
#include "editor_fixture.h"
#include "model/group_object.h"
#include "model/polygon_object.h"
#include "model/text_object.h"
#include "objects/curve_line_object.h"
#include "objects/diagram_file.h"
#include "objects/metafile_object.h"
#include "objects/straight_line_object.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <numbers>
#include <string>

namespace markplate {
namespace {

using test::AddBox;
using test::MakeCore;
using test::Pixels;

// The order matters: the history length is set first, then the history is emptied, then one
// snapshot of the empty layer is pushed as the baseline. A baseline is not a step, so UndoCount()
// starts at 0 and tests can count the steps their own commands record.
std::unique_ptr<TEditorCore> OpenCore() {
    auto core = MakeCore(400, 300, 500, 400);
    core->SetSetting(&TDesignerSetup::UndoHistory, 5);
    core->ClearUndoHistory();
    core->PushUndoSnapshot();
    return core;
}

// The history starts over from the layer as it is now.
void Restart(TEditorCore& Core) {
    Core.ClearUndoHistory();
    Core.PushUndoSnapshot();
}

// Fetched from the core on each call instead of being kept, so after an undo a test works on
// whichever layer is active then. An active layer must exist.
TDiagramLayer& Layer(TEditorCore& Core) {
    return *Core.ActiveLayer();
}

// Coordinates are layer units, unlike AddBox, which takes pixels. From goes to Left/Top and To to
// Right/Bottom without sorting, so a line may run leftwards or upwards. The raw pointer is taken
// before the move because the list owns the line afterwards. No end is glued here; tests call
// SetLink for that.
TStraightLineObject* AddLine(TBaseObjectList& List, TPoint From, TPoint To) {
    auto line = TBaseObject::CreateNew<TStraightLineObject>();
    line->FRect = TRect{From.X, From.Y, To.X, To.Y};
    TStraightLineObject* result = line.get();
    List.Add(std::move(line));
    return result;
}

// The last object listed becomes the active one, so the order of the arguments matters. The list
// must not be empty, since the element before end() is dereferenced.
void SelectOnly(TEditorCore& Core, std::initializer_list<TBaseObject*> Objects) {
    Layer(Core).DeselectAll();
    for (TBaseObject* object : Objects)
        object->FSelected = true;
    Core.SetActiveObject(*(Objects.end() - 1));
}

// Enabling is worked out in UpdateActions, not at the moment the selection changes. Without this
// call Execute would meet the enabled state left over from an earlier selection.
bool RunCommand(TEditorCore& Core, const char* Name) {
    Core.UpdateActions();
    return Core.Commands().Get(Name).Execute();
}

TEST(ObjectCommands, EnablingFollowsTheActiveObjectAndItsKind) {
    auto core = OpenCore();
    TRectangleObject* box = AddBox(Layer(*core), 10, 10, 50, 50, clRed);
    // These commands are checked twice, with no active object and then with the box active, so the
    // list covers both sides of the rule.
    const char* needActive[] = {
        cmd::Delete,    cmd::Cut,         cmd::Copy,      cmd::Group,  cmd::ConvertToMetafile,
        cmd::AlignLeft, cmd::DistributeY, cmd::AlignFill, cmd::Mirror, cmd::AnyAngle};
    core->UpdateActions();
    for (const char* name : needActive)
        EXPECT_FALSE(core->Commands().Get(name).Enabled()) << name;
    // These need no active object: they act on the clipboard, the whole layer or its links.
    for (const char* name : {cmd::Paste, cmd::SelectAll, cmd::ConnectLinks, cmd::SetLayerColor})
        EXPECT_TRUE(core->Commands().Get(name).Enabled()) << name;
    EXPECT_FALSE(core->Commands().Get(cmd::Ungroup).Enabled());
    EXPECT_FALSE(core->Commands().Get(cmd::ConvertToPolygon).Enabled());

    // An active object that lost its selection is selected again.
    core->SetActiveObject(box);
    box->FSelected = false;
    // Besides enabling commands, UpdateActions repairs the selection: the flag cleared just above
    // is set again because the box is still active.
    core->UpdateActions();
    EXPECT_TRUE(box->FSelected);
    for (const char* name : needActive)
        EXPECT_TRUE(core->Commands().Get(name).Enabled()) << name;
    // An active object is not enough for Ungroup; a plain box is no group.
    EXPECT_FALSE(core->Commands().Get(cmd::Ungroup).Enabled());
}

TEST(ObjectCommands, CommandsOnAnEmptyLayerChangeNothingAndDoNotFail) {
    auto core = OpenCore();
    core->UpdateActions();
    // The result of Execute is deliberately not checked, as only the unchanged layer and the
    // absent active object matter here.
    for (const char* name : {cmd::SelectAll, cmd::BringToFront, cmd::ConnectLinks}) {
        SCOPED_TRACE(name);
        core->Commands().Get(name).Execute();
        EXPECT_EQ(Layer(*core).Count(), 0);
        EXPECT_EQ(core->ActiveObject(), nullptr);
    }
    // Handlers reached directly (as from a stale menu) are safe too.
    core->GroupSelection();
    core->UngroupSelection();
    core->ConvertSelectionToPolygons();
    core->ConvertSelectionToMetafile();
    core->AlignSelection(amCenterX, "Center");
    core->RotateSelection(false, false, -std::numbers::pi / 2, "Rotate 90");
    core->SetLayerColor(clRed);
    EXPECT_EQ(Layer(*core).Count(), 0);
    // Handlers that find nothing to work on can still record a step. The expected 5 is also the
    // history length set in OpenCore.
    EXPECT_EQ(core->Undo().UndoCount(), 5);
}

TEST(ObjectCommands, SelectAllMakesTheLastObjectActiveWithoutAnUndoStep) {
    auto core = OpenCore();
    TRectangleObject* a = AddBox(Layer(*core), 10, 10, 50, 50, clRed);
    TRectangleObject* b = AddBox(Layer(*core), 60, 10, 90, 50, clBlue);
    EXPECT_TRUE(RunCommand(*core, cmd::SelectAll));
    EXPECT_TRUE(a->FSelected && b->FSelected);
    EXPECT_EQ(core->ActiveObject(), b);
    // Adding boxes through the helper and changing the selection both leave the history alone, so
    // the count is still 0.
    EXPECT_EQ(core->Undo().UndoCount(), 0);
}

TEST(ObjectCommands, DeleteRemovesTheSelectionAndUndoBringsItBack) {
    auto core = OpenCore();
    AddBox(Layer(*core), 10, 10, 50, 50, clRed);
    TRectangleObject* b = AddBox(Layer(*core), 60, 10, 90, 50, clBlue);
    // AddBox bypasses the history, so the baseline is still the empty layer. Restart makes the
    // two-box layer the baseline; otherwise the undo below would return to a layer without either
    // box.
    Restart(*core);
    SelectOnly(*core, {b});
    EXPECT_TRUE(RunCommand(*core, cmd::Delete));
    EXPECT_EQ(Layer(*core).Count(), 1);
    EXPECT_EQ(core->ActiveObject(), nullptr);
    EXPECT_EQ(core->Commands().Get(cmd::Undo).Caption(), "Undo Delete");
    core->UndoRedo(-1);
    EXPECT_EQ(Layer(*core).Count(), 2);
}

TEST(ObjectCommands, BringToFrontAndSendToBackKeepTheSelectionsOrder) {
    auto core = OpenCore();
    TRectangleObject* a = AddBox(Layer(*core), 10, 10, 50, 50, clRed);
    TRectangleObject* b = AddBox(Layer(*core), 20, 10, 60, 50, clGreen);
    TRectangleObject* c = AddBox(Layer(*core), 30, 10, 70, 50, clBlue);
    // The layer starts as a, b, c. Bringing a and b to the front gives c, a, b: the pair moves as
    // a block and a stays below b. Sending b to the back afterwards puts it at index 0.
    SelectOnly(*core, {a, b});
    EXPECT_TRUE(RunCommand(*core, cmd::BringToFront));
    EXPECT_EQ(Layer(*core).Object(0), c);
    EXPECT_EQ(Layer(*core).Object(1), a);
    EXPECT_EQ(Layer(*core).Object(2), b);
    EXPECT_EQ(core->Commands().Get(cmd::Undo).Caption(), "Undo Bring to front");
    SelectOnly(*core, {b});
    EXPECT_TRUE(RunCommand(*core, cmd::SendToBack));
    EXPECT_EQ(Layer(*core).Object(0), b);
}

TEST(ObjectCommands, BringToFrontWithOnlyATreeNodeReordersInsideTheGroup) {
    auto core = OpenCore();
    AddBox(Layer(*core), 10, 10, 50, 50, clRed);
    AddBox(Layer(*core), 60, 10, 90, 50, clBlue);
    Layer(*core).SelectAll();
    core->SetActiveObject(Layer(*core).Object(1));
    core->GroupSelection();
    auto* group = dynamic_cast<TGroupObject*>(Layer(*core).Object(0));
    ASSERT_NE(group, nullptr);
    TBaseObject* firstMember = group->FMembers.Object(0);
    // Grouping leaves the group selected and active, which would make the command act on the
    // layer. Clearing both leaves the tree's object as the only target, so the reordering happens
    // in its group's member list and index 0 of two becomes index 1.
    Layer(*core).DeselectAll();
    core->SetActiveObject(nullptr);
    core->SelectTreeObject(firstMember);
    EXPECT_TRUE(RunCommand(*core, cmd::BringToFront));
    EXPECT_EQ(group->FMembers.Object(1), firstMember);
}

TEST(ObjectCommands, GroupAndUngroupKeepTheGlueBetweenMembers) {
    auto core = OpenCore();
    TRectangleObject* left = AddBox(Layer(*core), 10, 10, 50, 50, clRed);
    TRectangleObject* right = AddBox(Layer(*core), 110, 10, 150, 50, clBlue);
    // The line's ends are placed exactly on link point 0 of each box, and SetLink then glues end 1
    // to the left box and end 2 to the right one.
    TStraightLineObject* line =
        AddLine(Layer(*core), left->LinkPointPosition(0), right->LinkPointPosition(0));
    line->SetLink(1, left, 0);
    line->SetLink(2, right, 0);

    // One selected object: nothing happens.
    SelectOnly(*core, {left});
    // The handler is called directly so that its own check for at least two objects is tested, and
    // not just the command's enabling.
    core->GroupSelection();
    EXPECT_EQ(Layer(*core).Count(), 3);
    EXPECT_EQ(core->Undo().UndoCount(), 0);

    // This sets only the selection flags. The left box is still active from SelectOnly, which is
    // what keeps the Group command enabled.
    Layer(*core).SelectAll();
    EXPECT_TRUE(RunCommand(*core, cmd::Group));
    ASSERT_EQ(Layer(*core).Count(), 1);
    auto* group = dynamic_cast<TGroupObject*>(Layer(*core).Object(0));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(core->ActiveObject(), group);
    EXPECT_EQ(group->FMembers.Count(), 3);
    EXPECT_FALSE(group->FLinkPoints.empty()); // the default link points setting is on
    EXPECT_EQ(group->GetProperty(propInnerBounds).AsInt(), 1);

    core->UpdateActions();
    EXPECT_TRUE(core->Commands().Get(cmd::Ungroup).Enabled());
    EXPECT_TRUE(RunCommand(*core, cmd::Ungroup));
    ASSERT_EQ(Layer(*core).Count(), 3);
    // The members return in their old order, boxes at 0 and 1 and the line at 2, and the last of
    // them becomes active. They are looked up again because pointers from before the grouping need
    // not name the objects now on the layer. The links must likewise lead to the boxes on the
    // layer.
    auto* copy = dynamic_cast<TStraightLineObject*>(Layer(*core).Object(2));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(core->ActiveObject(), copy);
    TBaseObject* glued = nullptr;
    int point = -1;
    copy->GetLink(1, glued, point);
    EXPECT_EQ(glued, Layer(*core).Object(0));
    copy->GetLink(2, glued, point);
    EXPECT_EQ(glued, Layer(*core).Object(1));
    EXPECT_EQ(core->Commands().Get(cmd::Undo).Caption(), "Undo Ungroup");
}

TEST(ObjectCommands, UngroupDissolvesEverySelectedGroupAndLeavesOtherObjects) {
    auto core = OpenCore();
    for (int g = 0; g < 2; ++g) {
        TRectangleObject* a = AddBox(Layer(*core), 10 + 100 * g, 10, 50 + 100 * g, 50, clRed);
        TRectangleObject* b = AddBox(Layer(*core), 10 + 100 * g, 60, 50 + 100 * g, 90, clBlue);
        SelectOnly(*core, {a, b});
        core->GroupSelection();
    }
    TRectangleObject* plain = AddBox(Layer(*core), 300, 10, 350, 50, clGreen);
    Layer(*core).SelectAll();
    // The active object is a plain box, so this shows that the handler goes by the selection and
    // not by the active object.
    core->SetActiveObject(plain);
    core->UngroupSelection();
    // Two groups of two members plus the plain box make five objects.
    EXPECT_EQ(Layer(*core).Count(), 5);
    for (int32_t i = 0; i < Layer(*core).Count(); ++i)
        EXPECT_EQ(dynamic_cast<TGroupObject*>(Layer(*core).Object(i)), nullptr);
    // The layer was group, group, plain. The freed members are added at the end instead of in
    // their groups' places, so the plain box drops to index 0.
    EXPECT_EQ(Layer(*core).Object(0), plain);
}

TEST(ObjectCommands, ConvertToPolygonTurnsConnectedLinesIntoOnePolygon) {
    auto core = OpenCore();
    // Neighbouring lines share these points exactly, a to b, b to c and c back to a, so the three
    // lines close into a triangle.
    const TPoint a{Pixels(10), Pixels(10)}, b{Pixels(110), Pixels(10)}, c{Pixels(60), Pixels(90)};
    TBaseObject* l1 = AddLine(Layer(*core), a, b);
    TBaseObject* l2 = AddLine(Layer(*core), b, c);
    TBaseObject* l3 = AddLine(Layer(*core), c, a);
    SelectOnly(*core, {l1, l2, l3});
    core->GroupSelection();
    TRectangleObject* box = AddBox(Layer(*core), 200, 10, 250, 50, clRed);
    // The box joins the selection while the group stays active, which keeps the command enabled
    // and gives the conversion one object it has to skip.
    box->FSelected = true;
    core->UpdateActions();
    EXPECT_TRUE(core->Commands().Get(cmd::ConvertToPolygon).Enabled());
    EXPECT_TRUE(core->Commands().Get(cmd::ConvertToPolygon).Execute());
    ASSERT_EQ(Layer(*core).Count(), 2);
    auto* polygon = dynamic_cast<TPolygonObject*>(Layer(*core).Object(0));
    ASSERT_NE(polygon, nullptr);
    // One link point for each corner of the triangle; the shared start and end corner counts once.
    EXPECT_EQ(polygon->FLinkPoints.size(), 3u);
    EXPECT_EQ(core->ActiveObject(), polygon);
    EXPECT_EQ(Layer(*core).Object(1), box); // not convertible: left as it was
    EXPECT_EQ(core->Commands().Get(cmd::Undo).Caption(), "Undo Convert to polygon");
}

TEST(ObjectCommands, ConvertToPolygonReportsTheReasonAndKeepsWhatWasConverted) {
    struct Case {
        const char* Kind;
        const char* Message;
    };
    for (Case c : {Case{"open curve", "Curve must be closed Catmull-Rom spline or line segments"},
                   Case{"two lines", "Too few lines to create polygon"},
                   Case{"line and box", "All objects in group must be simple lines"},
                   Case{"apart", "Group must consist of connected lines"}}) {
        SCOPED_TRACE(c.Kind);
        auto core = OpenCore();
        // A closed curve first: it is converted before the failing object is reached.
        auto closed = TBaseObject::CreateNew<TCurveLineObject>();
        // The first and last points are the same, which is what makes a line-segment curve closed
        // and therefore convertible.
        closed->FCurveType = ctLineSegments;
        closed->FPoints = {{Pixels(10), Pixels(10)},
                           {Pixels(60), Pixels(10)},
                           {Pixels(60), Pixels(60)},
                           {Pixels(10), Pixels(10)}};
        closed->UpdateBounds();
        closed->FSelected = true;
        Layer(*core).Add(std::move(closed));
        const std::string kind = c.Kind;
        if (kind == "open curve") {
            auto open = TBaseObject::CreateNew<TCurveLineObject>();
            // Three points whose first and last differ, so the curve is open and is refused.
            open->FPoints = {{Pixels(100), Pixels(10)}, {Pixels(150), Pixels(10)}, {Pixels(150), Pixels(60)}};
            open->UpdateBounds();
            open->FSelected = true;
            Layer(*core).Add(std::move(open));
        } else {
            std::vector<TBaseObject*> members;
            const TPoint p{Pixels(100), Pixels(100)}, q{Pixels(150), Pixels(100)},
                r{Pixels(150), Pixels(150)};
            // The first member decides where the trace starts: a box there is no simple line.
            if (kind == "line and box")
                members.push_back(AddBox(Layer(*core), 150, 150, 200, 200, clRed));
            // The line from p to q is in each group. With q to r it makes two connected lines, one
            // too few for a polygon. In the "apart" case the other two lines share no end with it
            // or with each other, so there are enough lines but no connected outline.
            members.push_back(AddLine(Layer(*core), p, q));
            if (kind == "apart")
                members.push_back(AddLine(Layer(*core), r, {Pixels(200), Pixels(200)}));
            members.push_back(AddLine(Layer(*core), kind == "apart" ? TPoint{Pixels(10), Pixels(200)} : q,
                                      kind == "apart" ? TPoint{Pixels(20), Pixels(250)} : r));
            // The closed curve must not end up in the group, so its selection is cleared before
            // grouping and set again afterwards. It stays at index 0 and the new group lands at
            // index 1.
            Layer(*core).DeselectAll();
            for (TBaseObject* m : members)
                m->FSelected = true;
            core->GroupSelection();
            Layer(*core).Object(0)->FSelected = true;
        }
        core->SetActiveObject(Layer(*core).Object(1));
        // A plain try block is used because the message itself is compared, not just the type of
        // the exception.
        try {
            core->ConvertSelectionToPolygons();
            ADD_FAILURE() << "no error";
        } catch (const Exception& error) {
            EXPECT_EQ(std::string(error.what()), c.Message);
        }
        EXPECT_NE(dynamic_cast<TPolygonObject*>(Layer(*core).Object(0)), nullptr);
        EXPECT_EQ(dynamic_cast<TPolygonObject*>(Layer(*core).Object(1)), nullptr);
        // The conversion done before the error is recorded even though the call throws, giving one
        // step. The grouped cases have one more step from GroupSelection.
        EXPECT_EQ(core->Undo().UndoCount(), kind == "open curve" ? 1 : 2);
    }
}

TEST(ObjectCommands, ConvertToMetafileKeepsTheNameAndGrowsTheRectangle) {
    auto core = OpenCore();
    TRectangleObject* box = AddBox(Layer(*core), 10, 10, 50, 50, clRed);
    box->FName = "Box";
    const TRect bounds = box->GetBounds();
    SelectOnly(*core, {box});
    EXPECT_TRUE(RunCommand(*core, cmd::ConvertToMetafile));
    ASSERT_EQ(Layer(*core).Count(), 1);
    auto* picture = dynamic_cast<TMetafileObject*>(Layer(*core).Object(0));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->FName, "Box");
    // The picture's rectangle grows by 53 units on each side, so its width and height each grow by
    // 106.
    EXPECT_EQ(picture->FRect,
              (TRect{bounds.Left - 53, bounds.Top - 53, bounds.Right + 53, bounds.Bottom + 53}));
    // 1200 pixels per inch plus a pixel on each side.
    const double s = 1200.0 / UnitsPerInch;
    // The pixel width is derived from the original bounds and not from the grown rectangle: an
    // object one inch wide gives 1200 + 2 = 1202 pixels.
    EXPECT_EQ(picture->FMetafile.Width(), Round((bounds.Right - bounds.Left) * s) + 2);
    EXPECT_TRUE(picture->FMetafile.IsValid());
    EXPECT_EQ(core->ActiveObject(), picture);
    // A single metafile picture is left alone.
    core->ConvertSelectionToMetafile();
    // Pointer equality shows that the picture was not wrapped in a second one.
    EXPECT_EQ(Layer(*core).Object(0), picture);
}

TEST(ObjectCommands, ConvertToMetafileOfATextAndAConnectorMakesOnePicture) {
    auto core = OpenCore();
    auto text = TBaseObject::CreateNew<TTextObject>();
    text->FRect = TRect{Pixels(10), Pixels(10), Pixels(110), Pixels(40)};
    text->SetProperty(propText, "Hello");
    TBaseObject* textObject = text.get();
    Layer(*core).Add(std::move(text));
    TBaseObject* line = AddLine(Layer(*core), {Pixels(10), Pixels(60)}, {Pixels(200), Pixels(120)});
    SelectOnly(*core, {textObject, line});
    // Taken before the conversion, because the two objects are replaced by the picture and their
    // bounds can't be read afterwards.
    const TRect bounds = Layer(*core).GetSelectedBounds();
    core->ConvertSelectionToMetafile();
    ASSERT_EQ(Layer(*core).Count(), 1);
    auto* picture = dynamic_cast<TMetafileObject*>(Layer(*core).Object(0));
    ASSERT_NE(picture, nullptr);
    // One picture now stands for several objects, so it gets a general name, whereas a single
    // converted box passes on its own.
    EXPECT_EQ(picture->FName, "Metafile");
    EXPECT_EQ(picture->FRect.Left, bounds.Left - 53);
    EXPECT_EQ(picture->FRect.Bottom, bounds.Bottom + 53);
    EXPECT_TRUE(picture->FMetafile.IsValid());
    EXPECT_EQ(core->Commands().Get(cmd::Undo).Caption(), "Undo Convert to metafile");
}

TEST(ObjectCommands, AlignUsesThePageForOneObjectAndTheUnionForSeveral) {
    auto core = OpenCore();
    const int32_t pageW = core->ActivePage()->FWidth, pageH = core->ActivePage()->FHeight;
    TRectangleObject* a = AddBox(Layer(*core), 10, 10, 50, 50, clRed);
    SelectOnly(*core, {a});
    EXPECT_TRUE(RunCommand(*core, cmd::AlignCenterX));
    // Centred means that the space left of the box equals the space right of it, so the two edges
    // add up to the page width. On a page 400 wide, a box from 180 to 220 gives 400.
    EXPECT_EQ(a->FRect.Left + a->FRect.Right, pageW);
    EXPECT_EQ(core->Commands().Get(cmd::Undo).Caption(), "Undo Center");
    EXPECT_TRUE(RunCommand(*core, cmd::AlignFill));
    EXPECT_EQ(a->FRect, (TRect{0, 0, pageW, pageH}));

    // With margins shown the printable area is the reference.
    core->SetSetting(&TDesignerSetup::ShowMargins, true);
    // The bottom margin is put 1000 units below the page on purpose: the reference must be cut off
    // at the page's edge, so its bottom is pageH.
    core->SetPrintMargins(TRect{Pixels(20), Pixels(30), Pixels(380), pageH + 1000});
    EXPECT_EQ(core->AlignReference(), (TRect{Pixels(20), Pixels(30), Pixels(380), pageH}));
    core->SetSetting(&TDesignerSetup::ShowMargins, false);

    TRectangleObject* b = AddBox(Layer(*core), 10, 100, 30, 120, clGreen);
    TRectangleObject* c = AddBox(Layer(*core), 200, 150, 300, 200, clBlue);
    // AlignFill stretched this box over the whole page, which would make the union as large as the
    // page. With its new place at 100 pixels, b at 10 pixels is the leftmost box and sets the edge
    // the others move to.
    a->FRect = TRect{Pixels(100), Pixels(10), Pixels(140), Pixels(50)};
    SelectOnly(*core, {a, b, c});
    const TRect unionRect = Layer(*core).GetSelectedBounds();
    EXPECT_TRUE(RunCommand(*core, cmd::AlignLeft));
    for (TRectangleObject* box : {a, b, c})
        EXPECT_EQ(box->GetBounds().Left, unionRect.Left);
}

TEST(ObjectCommands, DistributeNeedsThreeObjectsButAlwaysRecords) {
    auto core = OpenCore();
    TRectangleObject* a = AddBox(Layer(*core), 0, 10, 20, 30, clRed);
    TRectangleObject* b = AddBox(Layer(*core), 30, 10, 50, 30, clGreen);
    TRectangleObject* c = AddBox(Layer(*core), 200, 10, 220, 30, clBlue);
    // With two objects there is no middle one to move. The command still reports success and
    // records a step, which is why the count is 1 here and 2 after the second run.
    SelectOnly(*core, {a, c});
    const TRect before = c->FRect;
    EXPECT_TRUE(RunCommand(*core, cmd::DistributeX));
    EXPECT_EQ(c->FRect, before);
    EXPECT_EQ(core->Undo().UndoCount(), 1);
    SelectOnly(*core, {a, b, c});
    EXPECT_TRUE(RunCommand(*core, cmd::DistributeX));
    // Equal gaps: the middle box is centred between the outer ones.
    EXPECT_NEAR(b->FRect.Left - a->FRect.Right, c->FRect.Left - b->FRect.Right, 2);
    EXPECT_EQ(core->Undo().UndoCount(), 2);
}

TEST(ObjectCommands, RotateTurnsTheSelectionAboutItsCommonCentre) {
    for (bool anyAngle : {false, true}) {
        SCOPED_TRACE(anyAngle);
        auto core = OpenCore();
        // Together the two bars span a square of 100 by 100 pixels, so a quarter turn about the
        // common centre (50, 50) keeps the same outline. The top bar, 100 by 20, becomes 20 by 100
        // at the left edge, and the bottom bar ends at the right edge.
        TRectangleObject* a = AddBox(Layer(*core), 0, 0, 100, 20, clRed);
        TRectangleObject* b = AddBox(Layer(*core), 0, 80, 100, 100, clBlue);
        SelectOnly(*core, {a, b});
        if (anyAngle)
            core->RotateSelectionByDegrees(90);
        else
            EXPECT_TRUE(RunCommand(*core, cmd::Rotate90));
        // Counter-clockwise on the screen: the top bar goes to the left side.
        const TRect r = a->FRect;
        // Turning may leave the rectangle's edges swapped, so the checks use min, max and abs
        // instead of assuming Left is below Right.
        EXPECT_NEAR(std::min(r.Left, r.Right), 0, 2);
        EXPECT_NEAR(std::abs(r.Right - r.Left), Pixels(20), 2);
        EXPECT_NEAR(std::abs(r.Bottom - r.Top), Pixels(100), 2);
        EXPECT_NEAR(std::max(b->FRect.Left, b->FRect.Right), Pixels(100), 2);
        // The degree sign is the single byte B0, as in Latin-1, not the two bytes UTF-8 would use.
        EXPECT_EQ(core->Commands().Get(cmd::Undo).Caption(),
                  anyAngle ? "Undo Any angle" : "Undo Rotate 90\xB0");
    }
}

TEST(ObjectCommands, AnyAngleOutsideItsRangeIsRefusedWithoutAStep) {
    auto core = OpenCore();
    TRectangleObject* a = AddBox(Layer(*core), 0, 0, 100, 20, clRed);
    SelectOnly(*core, {a});
    // One value lies above the range and one below. NaN needs its own case because comparisons
    // with it are false, so a check that only asks whether the value is too small or too large
    // would let it through.
    for (double degrees : {1000.5, -1001.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_THROW(core->RotateSelectionByDegrees(degrees), Exception);
    EXPECT_EQ(a->FRect, (TRect{0, 0, Pixels(100), Pixels(20)}));
    EXPECT_EQ(core->Undo().UndoCount(), 0);
}

TEST(ObjectCommands, SetLayerColorColoursAndSelectsEveryObject) {
    auto core = OpenCore();
    TRectangleObject* a = AddBox(Layer(*core), 0, 0, 100, 20, clRed);
    TStraightLineObject* line = AddLine(Layer(*core), {0, 0}, {Pixels(50), Pixels(50)});
    // Only the line is selected, yet the box must be coloured and selected too: the command works
    // on the whole layer and ignores the selection it finds.
    SelectOnly(*core, {line});
    core->SetLayerColor(clGreen);
    EXPECT_TRUE(a->FSelected);
    EXPECT_EQ(a->FFillColor, clGreen);
    EXPECT_EQ(a->FLineColor, clGreen);
    EXPECT_EQ(a->GetProperty(propGradientColor).AsColor(), clGreen);
    EXPECT_EQ(line->GetProperty(propLineColor).AsColor(), clGreen);
    EXPECT_EQ(core->Commands().Get(cmd::Undo).Caption(), "Undo Set layer color");
}

TEST(ObjectCommands, ConnectLinksGluesOnlyEndsExactlyOnALinkPoint) {
    for (int offset : {0, 1}) {
        SCOPED_TRACE(offset);
        auto core = OpenCore();
        TStraightLineObject* first =
            AddLine(Layer(*core), {Pixels(10), Pixels(10)}, {Pixels(100), Pixels(10)});
        // The far end of the first line serves as the link point. The second line starts there,
        // shifted by 0 or 1 unit, so a single unit is enough to prevent the glue.
        TPoint touch = first->GetEndPoint(2);
        TStraightLineObject* second =
            AddLine(Layer(*core), {touch.X + offset, touch.Y}, {Pixels(100), Pixels(90)});
        // The command reports success even when it finds nothing to connect; only the step count
        // below tells the two cases apart.
        EXPECT_EQ(RunCommand(*core, cmd::ConnectLinks), true);
        EXPECT_EQ(second->IsLinked(1), offset == 0);
        EXPECT_EQ(core->Undo().UndoCount(), offset == 0 ? 1 : 0);
    }
}

TEST(ObjectCommands, DefaultFontRestartsTheHistoryAndMarksTheDocumentModified) {
    auto core = OpenCore();
    AddBox(Layer(*core), 0, 0, 100, 20, clRed);
    // Puts a step into the history, so that the zero count further down proves the history was
    // restarted and was not just empty from the start.
    core->RecordChange("move", false);
    Font chosen;
    chosen.Name = "DejaVu Serif";
    chosen.SetSize(14);
    chosen.Style = fsBold;
    chosen.Color = clBlue;
    core->ApplyDefaultFont(chosen);
    // The choice is spread over several places: name, size and style go into the container and the
    // canvas font, while the colour is checked as the text colour of the defaults. The dialog's
    // font must bring that colour back.
    EXPECT_EQ(core->Container().FFontName, "DejaVu Serif");
    EXPECT_EQ(core->Container().FFontSize, 14);
    EXPECT_EQ(core->Container().FFontStyle, fsBold);
    EXPECT_EQ(core->CanvasFont().Name, "DejaVu Serif");
    EXPECT_EQ(core->CanvasFont().Size(), 14);
    EXPECT_EQ(core->Defaults().GetProperty(propTextColor).AsColor(), clBlue);
    EXPECT_EQ(core->Modified(), 1);
    EXPECT_EQ(core->Undo().UndoCount(), 0);
    EXPECT_EQ(core->DefaultFontForDialog().Color, clBlue);
}

TEST(ObjectCommands, ExportWritesAFileTheReaderReadsBack) {
    // Declared before the core, so it is destroyed after it. The folder and the exported file are
    // removed when the test ends.
    QTemporaryDir dir;
    auto core = OpenCore();
    AddBox(Layer(*core), 0, 0, 100, 20, clRed);
    AddLine(Layer(*core), {0, 0}, {Pixels(50), Pixels(50)});
    // A count other than zero is needed to show that a successful export resets it.
    core->SetModifiedCount(3);
    core->SetAppTitle("Markplate");
    const std::string name = dir.filePath("drawing.zrd").toStdString();
    core->ExportDiagram(name);
    EXPECT_EQ(core->Modified(), 0);
    EXPECT_EQ(core->FileName(), name);
    // The caption uses the file name without folder and extension, followed by the application
    // title.
    EXPECT_EQ(core->ExportedCaption(), "drawing - Markplate");
    EXPECT_EQ(core->RecentFiles().front(), name);
    // Reading into a fresh container shows that the objects come from the file. Their order must
    // survive as well, with the box at index 0 and the line at index 1.
    TDiagramContainer read;
    LoadDiagramFromFile(read, name);
    ASSERT_EQ(read.Count(), 1);
    ASSERT_EQ(read.Page(0)->Layer(0)->Count(), 2);
    EXPECT_EQ(read.Page(0)->Layer(0)->Object(0)->ClassName(), "TRectangleObject");
    EXPECT_EQ(read.Page(0)->Layer(0)->Object(1)->ClassName(), "TStraightLineObject");
}

TEST(ObjectCommands, ExportToAMissingFolderFailsAndLeavesNoFile) {
    QTemporaryDir dir;
    auto core = OpenCore();
    AddBox(Layer(*core), 0, 0, 100, 20, clRed);
    core->SetModifiedCount(2);
    // The parent folder does not exist and the export must not create it. A failed export leaves
    // the modified count at 2 and the recent files empty, so the document still counts as unsaved.
    const std::string name = dir.filePath("missing/drawing.zrd").toStdString();
    EXPECT_THROW(core->ExportDiagram(name), Exception);
    EXPECT_EQ(core->Modified(), 2);
    EXPECT_TRUE(core->RecentFiles().empty());
    EXPECT_FALSE(std::filesystem::exists(name));
}

TEST(ObjectCommands, RecentFilesMoveToTheFrontAndKeepFive) {
    auto core = OpenCore();
    for (const char* name : {"a", "b", "c", "d", "e", "f"})
        core->AddRecentFile(name);
    // Newest first: the sixth name pushes out the oldest one, "a".
    EXPECT_EQ(core->RecentFiles(), (std::vector<std::string>{"f", "e", "d", "c", "b"}));
    // A name already in the list moves to the front instead of being added again, so the list
    // stays at five and "b" is not pushed out.
    core->AddRecentFile("c");
    EXPECT_EQ(core->RecentFiles(), (std::vector<std::string>{"c", "f", "e", "d", "b"}));
}

} // namespace
} // namespace markplate
