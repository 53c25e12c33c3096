// The quick action search over the command list: which commands it offers, how typed text filters them,
// and which typed characters open it.
#pragma once

#include "editor/commands.h"

#include <string>
#include <string_view>
#include <vector>

namespace markplate {

struct TQuickSearchEntry {
    // The caption without accelerator markers, in lower case.
    std::string Key;
    TCommand* Command = nullptr;
};

// Every visible, enabled command with a handler and a caption, sorted by key.
std::vector<TQuickSearchEntry> QuickSearchCandidates(const TCommandList& Commands);

// Whether Pattern matches the whole of Key: "*" any run of characters (also none), "?" exactly one.
bool WildcardMatch(std::string_view Pattern, std::string_view Key);

// The commands a search text lists, in order: the prefix matches, then (unless the text starts with a
// wildcard or ends with "?") the other commands that contain the text.
std::vector<TCommand*> FilterQuickSearch(const std::vector<TQuickSearchEntry>& Candidates,
                                         const std::string& Text);

// Whether a typed character opens the search: code 0 (F10, the menu key), a digit or a letter with distinct
// lower and upper case; never a control character or a blank.
bool OpensQuickSearch(char32_t Char);

// The status line for a command: its hint after the first "|", or the whole hint when it has none.
std::string QuickSearchStatusText(const std::string& Hint);

} // namespace markplate
