// The text search: what counts as a match, and the walk through stencil, pages and layers with its end and
// new start.
#include "editor/text_search.h"
#include "editor_fixture.h"
#include "model/group_object.h"
#include "model/text_object.h"

#include <gtest/gtest.h>

#include <string>

namespace markplate {
namespace {

using test::AddBox;
using test::MakeCore;

TTextObject* AddText(TBaseObjectList& List, const std::string& Text) {
    auto text = TBaseObject::CreateNew<TTextObject>();
    text->SetProperty(propText, Text);
    TTextObject* result = text.get();
    List.Add(std::move(text));
    return result;
}

TGroupObject* AddGroup(TBaseObjectList& List) {
    auto group = TBaseObject::CreateNew<TGroupObject>();
    TGroupObject* result = group.get();
    List.Add(std::move(group));
    return result;
}

TEST(TextSearch, WhatMatches) {
    auto core = MakeCore(400, 300, 500, 400);
    struct Case {
        const char* Text;
        const char* Search;
        bool MatchCase;
        bool Expected;
    };
    const Case cases[] = {
        {"xyABCxy", "abc", false, true},
        {"xyABCxy", "abc", true, false},
        {"xyABCxy", "ABC", true, true},
        // Markup is removed before comparing: bold on in the middle of the word, a colour, a character code.
        {"ex\\Bam\\bple", "example", true, true},
        {"re\\CFF0000d", "red", true, true},
        {"a\\65b", "ab", true, true},
        // An escaped backslash stays a backslash.
        {"c:\\\\temp", "c:\\temp", true, true},
        // Letters beyond ASCII are upper-cased too (the program's code page).
        {"\xe4rger", "\xc4RGER", false, true},
        {"\xe4rger", "\xc4RGER", true, false},
        {"nothing", "abc", false, false},
    };
    for (const Case& c : cases) {
        TDiagramLayer layer;
        TTextObject* text = AddText(layer, c.Text);
        TDiagramTextSearch search(*core, c.MatchCase, c.Search);
        EXPECT_EQ(search.Matches(*text), c.Expected) << c.Text << " / " << c.Search;
    }

    // A text deep inside nested groups makes the outer group match; other objects never do.
    TDiagramLayer layer;
    TGroupObject* outer = AddGroup(layer);
    AddBox(outer->FMembers, 0, 0, 10, 10, clRed);
    TGroupObject* inner = AddGroup(outer->FMembers);
    AddText(inner->FMembers, "the needle");
    TDiagramTextSearch search(*core, false, "NEEDLE");
    EXPECT_TRUE(search.Matches(*outer));
    EXPECT_FALSE(search.Matches(*AddBox(layer, 0, 0, 10, 10, clRed)));
}

TEST(TextSearch, CyclesThroughEveryMatchThenReportsTheEndOnceAndStartsOver) {
    auto core = MakeCore(400, 300, 500, 400);
    core->SetSetting(&TDesignerSetup::UndoHistory, 5);
    TDiagramContainer& document = core->Container();
    TDiagramPage& first = *document.Page(0);
    TDiagramPage& second = *document.AppendPage();
    InitPage(second, &first);
    while (first.Count() < 2)
        first.AppendLayer();
    while (second.Count() < 3)
        second.AppendLayer();

    TTextObject* inStencil = AddText(*document.FStencil, "stencil note");
    AddBox(*first.Layer(0), 0, 0, 10, 10, clRed);
    TTextObject* plain = AddText(*first.Layer(0), "Note 1");
    AddText(*first.Layer(0), "other");
    TGroupObject* outer = AddGroup(*first.Layer(1));
    AddText(AddGroup(outer->FMembers)->FMembers, "NOTE deep inside");
    TTextObject* marked = AddText(*second.Layer(2), "a n\\Bot\\be");

    // A change is recorded before the first match: every match starts the history anew.
    core->SetActiveLayer(0);
    core->RecordChange("move", false);
    ASSERT_EQ(core->Undo().UndoCount(), 1);

    struct Stop {
        int32_t Page;
        int32_t Layer;
        TBaseObject* Object;
    };
    const Stop stops[] = {{0, -1, inStencil}, {0, 0, plain}, {0, 1, outer}, {1, 2, marked}};
    std::unique_ptr<TDiagramTextSearch> search;
    for (int round = 0; round < 2; ++round) {
        for (const Stop& stop : stops) {
            ASSERT_TRUE(FindNextText(*core, search, "note", false)) << round;
            if (stop.Layer >= 0) {
                EXPECT_EQ(core->ActivePageIndex(), stop.Page);
            }
            EXPECT_EQ(core->ActiveLayerIndex(), stop.Layer);
            EXPECT_EQ(core->ActiveObject(), stop.Object);
            EXPECT_TRUE(stop.Object->FSelected);
            EXPECT_EQ(core->Undo().UndoCount(), 0);
        }
        // The end of the document is reported once; the search is gone, the next press starts over.
        EXPECT_FALSE(FindNextText(*core, search, "note", false));
        EXPECT_EQ(search, nullptr);
    }

    // Another option or text is a new search from the beginning.
    ASSERT_TRUE(FindNextText(*core, search, "note", false));
    ASSERT_TRUE(FindNextText(*core, search, "note", false));
    EXPECT_EQ(core->ActiveObject(), plain);
    ASSERT_TRUE(FindNextText(*core, search, "note", true));
    EXPECT_EQ(core->ActiveObject(), inStencil);
    ASSERT_TRUE(FindNextText(*core, search, "note", true));
    EXPECT_EQ(core->ActiveObject(), marked);
    EXPECT_FALSE(FindNextText(*core, search, "note", true));
}

TEST(TextSearch, FollowsEditsBetweenPresses) {
    auto core = MakeCore(400, 300, 500, 400);
    TDiagramLayer& layer = *core->Container().Page(0)->Layer(0);
    AddText(layer, "one match");
    AddText(layer, "two match");
    std::unique_ptr<TDiagramTextSearch> search;
    ASSERT_TRUE(FindNextText(*core, search, "match", false));
    // The layer shrinks below the stored position: the walk goes on without reading past its end.
    core->SetActiveObject(nullptr);
    layer.Delete(1);
    layer.Delete(0);
    EXPECT_FALSE(FindNextText(*core, search, "match", false));
}

} // namespace
} // namespace markplate
