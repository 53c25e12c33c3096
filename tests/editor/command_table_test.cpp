/*
 * Checks the editor's command table and the commands it holds: registering fills a TCommandList,
 * completing then derives hints from captions, and StatusHintText turns a hint into text for the
 * status line. Registering attaches no handlers, so these tests need no editor core. Hints can be
 * completed only once the commands are registered.
 */
#include "editor/command_table.h"
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <map>

namespace markplate {
namespace {

// A carriage return becomes a full stop and a space, or only a space after a full stop that is
// already there, and the text is closed with a full stop. With two returns in a row the second
// does not directly follow a full stop, so it adds another one. An empty hint stays empty.
TEST(StatusHint, CarriageReturnsBecomeSentences) {
    const std::pair<const char*, const char*> cases[] = {
        {"Line width\rLeft click to set", "Line width. Left click to set."},
        {"Ends here.\rNext line", "Ends here. Next line."},
        {"Plain", "Plain."},
        {"Already.", "Already."},
        {"A\r\rB", "A. . B."},
        {"", ""},
    };
    for (const auto& [hint, shown] : cases)
        EXPECT_EQ(StatusHintText(hint), shown) << hint;
}

// Completed hints still hold carriage returns between their lines; replacing them is left to
// StatusHintText.
TEST(CommandTable, HintsAreCompletedFromCaptionsAndShared) {
    TCommandList commands;
    RegisterEditorCommands(commands);
    CompleteCommandHints(commands);
    const std::pair<const char*, const char*> cases[] = {
        {cmd::Print, "Print"},
        {cmd::SetLayerColor, "Change color of all objects in active layer"},
        {cmd::InsertPicture, "Insert picture from file"},
        {cmd::FindText, "Find text"},
        {cmd::Layer2, "Layer 2"},
        {cmd::AlignFill, "Align single object to page or multiple objects to group"},
        {cmd::Rotate180,
         "Rotate selected objects counter-clockwise. Note that not all object types support this operation."},
        {cmd::DrawCurve, "Draw curve\rLeft+right click to add point"},
        {cmd::LineWidth, "Line width\rLeft click to set\rTurn mouse wheel to change"},
        {cmd::GradientColor,
         "Gradient color\rLeft click to set\rRight click to clear\rTurn mouse wheel to change"},
        {cmd::LineEnd, "Line end\rLeft click to set\rTurn mouse wheel to change size"},
        {cmd::TextColor, "Text color\rLeft click to set"},
    };
    for (const auto& [name, hint] : cases)
        EXPECT_EQ(commands.Get(name).Hint(), hint) << name;
}

TEST(CommandTable, EveryCommandHasAPlaceAndUniqueShortcuts) {
    TCommandList commands;
    RegisterEditorCommands(commands);
    std::map<std::string, std::string> owners;
    for (const auto& command : commands.Items()) {
        EXPECT_FALSE(command->Places().empty()) << command->Name();
        EXPECT_FALSE(command->HasHandler()) << command->Name();
        for (const std::string& key : command->Shortcuts()) {
            // emplace leaves an existing entry alone, so for a shortcut used twice it->second
            // still names the first owner and the message shows both commands.
            auto [it, fresh] = owners.emplace(key, command->Name());
            EXPECT_TRUE(fresh) << key << " on " << command->Name() << " and " << it->second;
        }
    }
    EXPECT_EQ(commands.Get(cmd::Rotate270).Caption(), "Ro&tate 270\xB0");
    EXPECT_TRUE(commands.Get(cmd::Layer1).IsIn(place::LayerMenu));
    EXPECT_TRUE(commands.Get(cmd::Copy).IsIn(place::ObjectMenu));
    EXPECT_EQ(commands.Get(cmd::Redo).Shortcuts(),
              (std::vector<std::string>{"Ctrl+Y", "Shift+Alt+Backspace"}));
    EXPECT_THROW(commands.Get("No such command"), Exception);
    EXPECT_THROW(commands.Add(cmd::Close, "again"), Exception);
}

// Execute returns whether the handler ran. Of the four calls the first has no handler, the third
// meets a disabled command and the fourth a hidden one, so runs ends at 1.
TEST(Commands, ExecuteRunsOnlyEnabledVisibleHandlersAndReportsChanges) {
    TCommandList commands;
    int changes = 0, runs = 0;
    commands.OnChange = [&](TCommand&) { ++changes; };
    TCommand& command = commands.Add("Test", "&Test");
    EXPECT_FALSE(command.Execute());
    command.SetHandler([&] { ++runs; });
    EXPECT_TRUE(command.Execute());
    command.SetEnabled(false);
    EXPECT_FALSE(command.Execute());
    command.SetEnabled(true);
    command.SetVisible(false);
    EXPECT_FALSE(command.Execute());
    EXPECT_EQ(runs, 1);
    int before = changes;
    command.SetVisible(false);
    command.SetCaption("&Test");
    EXPECT_EQ(changes, before) << "setting a value it already has is no change";
}

// A single ampersand marks the accelerator key and is dropped, even at the end of the text; a
// doubled one stands for one real ampersand.
TEST(Commands, StripAcceleratorKeepsDoubledAmpersands) {
    EXPECT_EQ(StripAccelerator("Prin&t..."), "Print...");
    EXPECT_EQ(StripAccelerator("Copy && paste"), "Copy & paste");
    EXPECT_EQ(StripAccelerator("&"), "");
}

} // namespace
} // namespace markplate
