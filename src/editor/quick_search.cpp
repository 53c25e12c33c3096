/*
 * Finds commands by typed text. QuickSearchCandidates takes a sorted snapshot of the usable
 * commands, and FilterQuickSearch runs WildcardMatch over it, once or twice per entry. Keys and
 * search text go through the same LowerCase, which is what makes the match ignore case. The
 * entries hold plain pointers, so the command list must outlive them.
 */
#include "editor/quick_search.h"

#include <QChar>

#include <algorithm>

namespace markplate {

namespace {

std::string LowerCase(std::string Text) {
    // The step through unsigned char matters: a byte above 127 in a signed char would otherwise
    // become a huge code point. Byte 0xC4 is read as U+00C4 and comes back as 0xE4.
    for (char& c : Text)
        c = static_cast<char>(QChar::toLower(static_cast<char32_t>(static_cast<unsigned char>(c))));
    return Text;
}

std::string Trimmed(const std::string& Text) {
    const size_t first = Text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return Text.substr(first, Text.find_last_not_of(' ') - first + 1);
}

bool IsWildcard(char c) {
    return c == '*' || c == '?';
}

} // namespace

std::vector<TQuickSearchEntry> QuickSearchCandidates(const TCommandList& Commands) {
    std::vector<TQuickSearchEntry> entries;
    for (const auto& command : Commands.Items())
        if (command->Visible() && command->Enabled() && command->HasHandler() && !command->Caption().empty())
            entries.push_back({LowerCase(StripAccelerator(command->Caption())), command.get()});
    // Stable, so commands with equal keys keep the order of the command list.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TQuickSearchEntry& a, const TQuickSearchEntry& b) { return a.Key < b.Key; });
    return entries;
}

bool WildcardMatch(std::string_view Pattern, std::string_view Key) {
    // Iterative matching with backtracking to the last "*": linear in practice, no recursion.
    size_t p = 0, k = 0;
    size_t starP = std::string_view::npos, starK = 0;
    while (k < Key.size()) {
        if (p < Pattern.size() && Pattern[p] == '*') {
            starP = p++;
            starK = k;
        } else if (p < Pattern.size() && (Pattern[p] == '?' || Pattern[p] == Key[k])) {
            ++p;
            ++k;
        } else if (starP != std::string_view::npos) {
            // A mismatch after a "*" lets that "*" take one more character and tries again behind
            // it. "*ab" on "aab" first pairs "a" with the first "a", fails on the second, restarts
            // with starK 1 and then matches.
            p = starP + 1;
            k = ++starK;
        } else {
            return false;
        }
    }
    while (p < Pattern.size() && Pattern[p] == '*')
        ++p;
    return p == Pattern.size();
}

std::vector<TCommand*> FilterQuickSearch(const std::vector<TQuickSearchEntry>& Candidates,
                                         const std::string& Text) {
    std::string pattern = LowerCase(Trimmed(Text));
    // "sa" becomes "sa*", a prefix search, while "sa?" stays and matches only keys of three
    // characters. Blank text becomes "*" and lists all candidates.
    if (pattern.empty() || !IsWildcard(pattern.back()))
        pattern += '*';
    std::vector<TCommand*> result;
    std::vector<bool> listed(Candidates.size(), false);
    for (size_t i = 0; i < Candidates.size(); ++i)
        if (WildcardMatch(pattern, Candidates[i].Key)) {
            result.push_back(Candidates[i].Command);
            listed[i] = true;
        }
    // The second pass turns "sa*" into "*sa*"; the listed flags keep a command from appearing
    // twice.
    if (!IsWildcard(pattern.front()) && pattern.back() != '?') {
        const std::string anywhere = "*" + pattern;
        for (size_t i = 0; i < Candidates.size(); ++i)
            if (!listed[i] && WildcardMatch(anywhere, Candidates[i].Key))
                result.push_back(Candidates[i].Command);
    }
    return result;
}

bool OpensQuickSearch(char32_t Char) {
    // Must come before the next test, which would refuse code 0 as a control character.
    if (Char == 0)
        return true;
    if (Char <= 32)
        return false;
    return QChar::category(Char) == QChar::Number_DecimalDigit ||
           QChar::toLower(Char) != QChar::toUpper(Char);
}

std::string QuickSearchStatusText(const std::string& Hint) {
    const size_t bar = Hint.find('|');
    return bar == std::string::npos ? Hint : Hint.substr(bar + 1);
}

} // namespace markplate
