/*
 * Converts a stored markup string to editor lines and back, and locates the codes within a line
 * for colouring. The first two functions are a pair: one breaks the string at its line codes, the
 * other joins the lines again, so both must agree on which codes end a line. The scanner takes one
 * editor line per call and keeps no state itself; the caller hands each result back as the Carry
 * of the following line.
 */
#include "object_dialogs/text_editor_markup.h"

#include <algorithm>

namespace markplate {

namespace {
bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}
} // namespace

std::vector<std::string> TextToEditorLines(std::string_view Stored) {
    // Starting with one line means an empty text still gives one empty line.
    std::vector<std::string> lines(1);
    bool inFontName = false;
    size_t i = 0;
    while (i < Stored.size()) {
        char c = Stored[i];
        if (inFontName) {
            lines.back() += c;
            ++i;
            if (c == '"')
                inFontName = false;
            continue;
        }
        // A lone backslash at the very end has no second character and is kept as plain text.
        if (c != '\\' || i + 1 >= Stored.size()) {
            lines.back() += c;
            ++i;
            continue;
        }
        char code = Stored[i + 1];
        i += 2;
        if (code == 'n') {
            lines.emplace_back();
            continue;
        }
        lines.back() += '\\';
        lines.back() += code;
        if (code == '_')
            lines.emplace_back();
        else if (code == '"')
            inFontName = true;
    }
    return lines;
}

std::string EditorLinesToText(const std::vector<std::string>& Lines) {
    std::string text;
    for (size_t i = 0; i < Lines.size(); ++i) {
        // The lines "A" and "B" become "A\nB", while "A\_" and "B" become "A\_B" with nothing
        // added.
        if (i > 0 && !Lines[i - 1].ends_with("\\_"))
            text += "\\n";
        text += Lines[i];
    }
    return text;
}

int ScanMarkupCodes(QStringView Line, int Carry, const std::function<void(int Start, int Length)>& Mark) {
    const int length = static_cast<int>(Line.size());
    // Characters of a code that began on an earlier line; the line break after this line is one of them.
    auto carryOver = [&](int From, int Remaining) {
        int here = std::min(Remaining, length - From);
        if (here > 0)
            Mark(From, here);
        // The extra one is the line break. For "\C12" at the end of a line, 4 of the 8 characters
        // are here, so 8 - 4 - 1 = 3 remain and 19 is returned.
        int left = Remaining - here - 1;
        return left > 0 ? kScanColour + left : kScanPlain;
    };

    int p = 0;
    if (Carry == kScanToEnd) {
        if (length > 0)
            Mark(0, length);
        return kScanToEnd;
    }
    if (Carry == kScanFontName) {
        int quote = static_cast<int>(Line.indexOf(u'"'));
        if (quote < 0) {
            if (length > 0)
                Mark(0, length);
            return kScanFontName;
        }
        Mark(0, quote + 1);
        p = quote + 1;
    } else if (Carry > kScanColour) {
        int remaining = Carry - kScanColour;
        if (remaining > length)
            return carryOver(0, remaining);
        Mark(0, remaining);
        p = remaining;
    }

    while (p < length) {
        if (Line[p] != u'\\') {
            ++p;
            continue;
        }
        if (p + 1 >= length) {
            // The code's second character is the line break.
            Mark(p, 1);
            return kScanPlain;
        }
        QChar code = Line[p + 1];
        int codeLength = 2;
        if (code == u'"') {
            int quote = static_cast<int>(Line.indexOf(u'"', p + 2));
            if (quote < 0) {
                Mark(p, length - p);
                return kScanFontName;
            }
            codeLength = quote - p + 1;
        } else if (IsDigit(code)) {
            // "\1" is 2 long, "\12" 3 and "\123" 4; a fourth digit is ordinary text.
            if (p + 2 < length && IsDigit(Line[p + 2]))
                codeLength = p + 3 < length && IsDigit(Line[p + 3]) ? 4 : 3;
        } else if (code == u'A' || code == u'N') {
            Mark(p, length - p);
            return kScanToEnd;
        } else if (code == u'C') {
            if (p + 8 > length)
                return carryOver(p, 8);
            codeLength = 8;
        }
        Mark(p, codeLength);
        p += codeLength;
    }
    return kScanPlain;
}

} // namespace markplate
