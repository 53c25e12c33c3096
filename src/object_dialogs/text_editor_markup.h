// The text editor's view of a stored text: lines instead of "\n" codes, and where the markup codes are so
// that they can be coloured.
#pragma once

#include <QStringView>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace markplate {

// The stored text as the editor's lines: "\n" becomes a line break and "\_" keeps its code but ends its
// line. Inside a font name ('\"name"') nothing is broken, and other two-character codes such as "\\"
// are passed over whole, so that the "n" of an escaped backslash stays text.
std::vector<std::string> TextToEditorLines(std::string_view Stored);

// The lines back as the stored text: lines are joined by "\n", except after a line ending with "\_",
// whose separator already ends the line.
std::string EditorLinesToText(const std::vector<std::string>& Lines);

// Colouring state carried from one line of the editor to the next.
enum MarkupScanCarry : int {
    kScanPlain = 0,    // nothing open
    kScanFontName = 1, // inside a font name: up to the next double quote
    kScanToEnd = 2,    // after a link or a note: everything to the end of the text
    kScanColour = 16,  // plus the number of characters still belonging to a colour code
};

// Finds the markup codes of one editor line and calls Mark(start, length) for each run of code
// characters. Carry is what the previous line left open (kScanPlain for the first line); the line break
// after the line counts as one character of the text. Returns what this line leaves open.
//
// A code starts at a backslash and runs: for a double quote, to the next double quote or the end of the
// text; for a digit, over up to two more digits; for "A" and "N", to the end of the text; for "C", eight
// characters; otherwise two characters.
int ScanMarkupCodes(QStringView Line, int Carry, const std::function<void(int Start, int Length)>& Mark);

} // namespace markplate
