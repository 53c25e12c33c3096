/*
 * Checks where an attribute edit lands and how far it goes. A test that makes no object active
 * reads the result back from the core's defaults, while the one that calls SetActiveObject reads
 * it from the object and from the undo caption. Wheel and menu edits start from a value planted
 * with SetDefaultAttribute, then the new default and, for most of them, the hint in the status
 * text are compared. Each test builds its own core, so no defaults carry over from one test to
 * another.
 */
#include "editor/command_table.h"
#include "editor_fixture.h"
#include "objects/line_styles.h"
#include "objects/straight_line_object.h"
#include "platform/rounding.h"

#include <gtest/gtest.h>

namespace markplate {
namespace {

using test::AddBox;
using test::MakeCore;

// The top bit, which the gradient steps set and clear on the gradient colour while the fill colour
// stays without it.
constexpr int32_t kVertical = static_cast<int32_t>(0x80000000u);

TEST(AttributeCommands, WithoutAnActiveObjectTheDefaultsChangeAndNothingIsRecorded) {
    auto core = MakeCore(400, 300, 500, 400);
    TRectangleObject* box = AddBox(*core->ActiveLayer(), 0, 0, 50, 50, clWhite);
    // Selected but not active: the write must still go to the defaults, and it drops this
    // selection.
    box->FSelected = true;
    const int32_t undo = core->Undo().UndoCount();
    core->WriteAttribute(propLineColor, clRed);
    EXPECT_EQ(core->Defaults().GetProperty(propLineColor).AsColor(), clRed);
    EXPECT_FALSE(box->FSelected);
    EXPECT_EQ(core->Undo().UndoCount(), undo);
}

TEST(AttributeCommands, WithAnActiveObjectOnlySelectedObjectsThatHaveThePropertyChange) {
    auto core = MakeCore(400, 300, 500, 400);
    core->SetSetting(&TDesignerSetup::UndoHistory, 5);
    TRectangleObject* box = AddBox(*core->ActiveLayer(), 0, 0, 50, 50, clWhite);
    auto line = TBaseObject::CreateNew<TStraightLineObject>();
    TStraightLineObject* lineObject = line.get();
    core->ActiveLayer()->Add(std::move(line));
    lineObject->FSelected = true;
    core->SetActiveObject(box);
    core->SetCornerRadiusDisplay(2);
    EXPECT_GT(box->GetProperty(propCornerRadius).AsInt(), 0);
    // The line is selected too, but its mask lacks the property, so the edit has nothing to set
    // there.
    EXPECT_FALSE(HasProperty(lineObject->GetPropertyMask(), propCornerRadius));
    EXPECT_EQ(core->Commands().Get(cmd::Undo).Caption(), "Undo edit properties");
}

TEST(AttributeCommands, WheelStepsAreClampedAndReported) {
    struct Case {
        int32_t Start;
        int Sign;
        int32_t Expected;
        const char* Status;
    };
    auto core = MakeCore(400, 300, 500, 400);
    // Widths count in units of 222.25 per quarter point. The top, 22225, stays put on a step up
    // and 0 on a step down. One step adds a whole 222, so 666 becomes 888, and 888 / 222.25 =
    // 3.996 shows as 4.0.
    for (Case c :
         {Case{Round(100 * 222.25L), +1, Round(100 * 222.25L), "Line width: 100.0 \xBC points"},
          Case{0, -1, 0, "Line width: 0.0 \xBC points"}, Case{666, +1, 888, "Line width: 4.0 \xBC points"}}) {
        core->SetDefaultAttribute(propLineWidth, c.Start);
        core->AttributeWheel(cmd::LineWidth, c.Sign);
        EXPECT_EQ(core->Defaults().GetProperty(propLineWidth).AsInt(), c.Expected);
        EXPECT_EQ(core->StatusText()[spHint], c.Status);
    }
    // A line end packs style and size into one value. The wheel moves only the size, which stops
    // at 100 and at 1.
    for (Case c : {Case{MakeLineEnd(51, 100), +1, MakeLineEnd(51, 100), "Arrow 3, size=100"},
                   Case{MakeLineEnd(33, 1), -1, MakeLineEnd(33, 1), "Circle, size=1"},
                   Case{MakeLineEnd(17, 2), +1, MakeLineEnd(17, 3), "Stop, size=3"}}) {
        core->SetDefaultAttribute(propLineStart, c.Start);
        core->AttributeWheel(cmd::LineStart, c.Sign);
        EXPECT_EQ(core->Defaults().GetProperty(propLineStart).AsInt(), c.Expected);
        EXPECT_EQ(core->StatusText()[spHint], c.Status);
    }
}

TEST(AttributeCommands, FourGradientStepsComeBackToTheStart) {
    for (int sign : {+1, -1}) {
        auto core = MakeCore(400, 300, 500, 400);
        core->SetDefaultAttribute(propFillColor, clRed);
        core->SetDefaultAttribute(propGradientColor, clBlue);
        std::vector<std::pair<int32_t, int32_t>> states;
        for (int step = 0; step < 4; ++step) {
            core->AttributeWheel(cmd::GradientColor, sign);
            states.emplace_back(core->Defaults().GetProperty(propFillColor).AsInt(),
                                core->Defaults().GetProperty(propGradientColor).AsInt());
        }
        const int32_t red = static_cast<int32_t>(clRed), blue = static_cast<int32_t>(clBlue);
        // Stepping down visits the same four states in reverse. Going up, steps 1 and 3 swap the
        // colours and set the bit, and steps 2 and 4 clear it. The extra parentheses keep the
        // macro from splitting the vector at its commas.
        if (sign > 0)
            EXPECT_EQ(states,
                      (std::vector<std::pair<int32_t, int32_t>>{
                          {blue, red | kVertical}, {blue, red}, {red, blue | kVertical}, {red, blue}}));
        else
            EXPECT_EQ(states,
                      (std::vector<std::pair<int32_t, int32_t>>{
                          {red, blue | kVertical}, {blue, red}, {blue, red | kVertical}, {red, blue}}));
    }
    // No gradient colour: nothing turns.
    auto core = MakeCore(400, 300, 500, 400);
    core->AttributeWheel(cmd::GradientColor, +1);
    EXPECT_EQ(core->Defaults().GetProperty(propGradientColor).AsColor(), clNone);
}

TEST(AttributeCommands, TheLineEndMenuSetsTheStyleAndKeepsTheSize) {
    auto core = MakeCore(400, 300, 500, 400);
    core->SetDefaultAttribute(propLineEnd, MakeLineEnd(51, 7));
    // False picks the line's end, true its start.
    core->SetLineEndStyle(false, 35);
    EXPECT_EQ(core->Defaults().GetProperty(propLineEnd).AsInt(), MakeLineEnd(35, 7));
    EXPECT_EQ(core->StatusText()[spHint], "Diamond, size=7");
    // With size 0 there is no size to keep, and the new style comes out at size 2.
    core->SetDefaultAttribute(propLineStart, MakeLineEnd(0, 0));
    core->SetLineEndStyle(true, 49);
    EXPECT_EQ(core->Defaults().GetProperty(propLineStart).AsInt(), MakeLineEnd(49, 2));
    core->ClearAttributeColor(cmd::FillColor);
    EXPECT_EQ(core->Defaults().GetProperty(propFillColor).AsColor(), clNone);
}

} // namespace
} // namespace markplate
