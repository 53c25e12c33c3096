/*
 * Checks the quick search from the typed text to the captions it lists. AllCommands fills a
 * command table, gives each command an empty handler and sends typed text through the candidates,
 * the filter and the accelerator stripping, so the list tests compare plain captions. The wildcard
 * match, the opening keys and the status text are tested by direct calls. Each list test builds
 * its own table, so a command switched off in one does not affect another.
 */
#include "editor/command_table.h"
#include "editor/quick_search.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>

#include <string>
#include <vector>

namespace markplate {
namespace {

// The editor's command table with every command given a handler, as a fully connected window has.
struct AllCommands {
    TCommandList List;
    AllCommands() {
        RegisterEditorCommands(List);
        // Commands without a handler are not offered, so a command skipped here would be missing
        // from the lists.
        for (const auto& command : List.Items())
            command->SetHandler([] {});
    }
    std::vector<std::string> Listed(const std::string& Text) const {
        std::vector<std::string> captions;
        for (TCommand* command : FilterQuickSearch(QuickSearchCandidates(List), Text))
            captions.push_back(StripAccelerator(command->Caption()));
        return captions;
    }
};

bool Contains(const std::vector<std::string>& Items, const std::string& Item) {
    return std::find(Items.begin(), Items.end(), Item) != Items.end();
}

TEST(QuickSearch, WildcardsMatchTheWholeKey) {
    struct Case {
        const char* Pattern;
        const char* Key;
        bool Matches;
    };
    // In "aXbYbc" the second star has to stretch over "Yb" to reach the c. "gooup " fails only by
    // its trailing blank, and "?" needs a character where "*" accepts none.
    for (Case c : {Case{"gr*", "group", true}, Case{"gr", "group", false}, Case{"*", "", true},
                   Case{"g?oup", "group", true}, Case{"g?oup", "gooup ", false},
                   Case{"*text*", "find text...", true}, Case{"*t?xt", "edit text", true},
                   Case{"a*b*c", "aXbYbc", true}, Case{"a*b*c", "aXbYb", false}, Case{"?", "", false}}) {
        SCOPED_TRACE(std::string(c.Pattern) + " / " + c.Key);
        EXPECT_EQ(WildcardMatch(c.Pattern, c.Key), c.Matches);
    }
}

TEST(QuickSearch, PrefixMatchesComeBeforeOtherSubstringMatches) {
    AllCommands commands;
    const std::vector<std::string> listed = commands.Listed("p");
    // Stops the test before begin() + 4 could run past the end; the four prefix matches, Copy and
    // Group make six.
    ASSERT_GE(listed.size(), 6u);
    // Prefix matches first, in caption order.
    EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.begin() + 4),
              (std::vector<std::string>{"Paste", "Paste special", "Print...", "Properties..."}));
    EXPECT_TRUE(Contains(listed, "Copy"));
    EXPECT_TRUE(Contains(listed, "Group"));
    // Upper-case typing and surrounding blanks do not matter.
    EXPECT_EQ(commands.Listed("  GR "), commands.Listed("gr"));
    // "diagram" and "Ungroup" hold "gr" further inside, so they follow the prefix matches, again
    // in caption order.
    EXPECT_EQ(commands.Listed("gr"),
              (std::vector<std::string>{"Gradient color", "Group", "Export as diagram...", "Ungroup"}));
}

TEST(QuickSearch, LeadingAndTrailingWildcardsSkipTheSubstringPass) {
    AllCommands commands;
    for (const std::string& caption : commands.Listed("*text"))
        EXPECT_TRUE(QString::fromLatin1(caption.c_str()).contains("text", Qt::CaseInsensitive)) << caption;
    // The caption goes on with dots after "text", so the typed pattern is open at its end.
    EXPECT_TRUE(Contains(commands.Listed("*text"), "Find text..."));
    // "?" stands for exactly one more character and the text must start the caption.
    EXPECT_EQ(commands.Listed("grou?"), (std::vector<std::string>{"Group"}));
    EXPECT_TRUE(commands.Listed("roup?").empty());
    EXPECT_FALSE(commands.Listed("roup").empty());
}

TEST(QuickSearch, OnlyVisibleEnabledCommandsWithHandlersAreOffered) {
    AllCommands commands;
    commands.List.Get(cmd::Ungroup).SetEnabled(false);
    commands.List.Get(cmd::Print).SetVisible(false);
    commands.List.Get(cmd::Copy).SetHandler({});
    const std::vector<std::string> all = commands.Listed("");
    // Contains compares whole captions, so these must be spelled as in the table, dots included,
    // for their absence to mean anything.
    for (const char* absent : {"Ungroup", "Print...", "Copy"})
        EXPECT_FALSE(Contains(all, absent)) << absent;
    EXPECT_TRUE(Contains(all, "Group"));
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const std::string& a, const std::string& b) {
        return QString::fromLatin1(a.c_str()).toLower() < QString::fromLatin1(b.c_str()).toLower();
    }));
}

TEST(QuickSearch, OnlyLettersDigitsAndTheBareKeysOpenIt) {
    // Zero, which is no typed character, opens the search as well.
    for (char32_t c : {U'\0', U'a', U'Z', U'7', U'\u00e9'})
        EXPECT_TRUE(OpensQuickSearch(c)) << static_cast<uint32_t>(c);
    // The star opens nothing, although it is a wildcard in the text typed later.
    for (char32_t c : {U',', U' ', U'\t', U'\x1b', U'-', U'*'})
        EXPECT_FALSE(OpensQuickSearch(c)) << static_cast<uint32_t>(c);
}

TEST(QuickSearch, TheStatusLineShowsTheHintAfterTheFirstBar) {
    EXPECT_EQ(QuickSearchStatusText("Short|Long text|more"), "Long text|more");
    EXPECT_EQ(QuickSearchStatusText("Only one"), "Only one");
}

} // namespace
} // namespace markplate
