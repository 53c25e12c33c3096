// Marked-up text: a backslash and a code switch styles, sizes, fonts and colours, insert special
// characters and page fields, break lines, or end the visible text with a link or a note. This file lays
// such text out in lines inside a device rectangle and draws it on a Canvas; it knows nothing of objects.
#pragma once

#include "platform/canvas.h"
#include "platform/colors.h"
#include "platform/font.h"
#include "platform/geometry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace markplate {

// Horizontal alignments of the lines of a text.
constexpr int8_t taLeft = -1;
constexpr int8_t taBlockLeft = 0;
constexpr int8_t taRight = 1;
constexpr int8_t taCenter = 2;
constexpr int8_t taBlockRight = 3;
// Vertical placement of the block of lines.
constexpr int8_t tvTop = -1;
constexpr int8_t tvCenter = 0;
constexpr int8_t tvBottom = 1;

// Everything a text needs to be laid out. "Line" is the direction the text runs in, "block" the one its
// lines stack in; for text turned by about a quarter the caller passes the rectangle's vertical extent as
// the line axis, so that width and height trade roles.
struct TextBox {
    int32_t LineStart = 0; // R.Left (or R.Top for vertical text)
    int32_t LineEnd = 0;   // R.Right (or R.Bottom)
    int32_t BlockStart = 0;
    int32_t BlockEnd = 0;
    // Where separator rules start and end: R.Left and R.Right of the box, also for vertical text.
    int32_t RuleStart = 0;
    int32_t RuleEnd = 0;
    int32_t AlignMargin = 0; // device pixels kept from the line ends by "Left" and "Right"
    int32_t PlaceMargin = 0; // device pixels kept from the block ends by top and bottom placement
    int32_t BreakMargin = 0; // device pixels taken off the width available to automatic line breaks
    int32_t PenExtent = 0;   // twice an outline's pen width, also taken off that width
    int8_t XAlign = taBlockLeft;
    int8_t YAlign = tvCenter;
    TColor Color = clBlack;
    Font BaseFont;     // the document's default font; its size in points starts the text
    double ScaleY = 1; // device pixels per internal unit, for font heights
    bool AutoLineBreak = false;
    bool NoFontSmoothing = false;
    // Separator rules: the owner's line width (device pixels) and colour when it has them, otherwise
    // derived from the font.
    std::optional<int32_t> SeparatorWidth;
    std::optional<TColor> SeparatorColor;
    int32_t PageNumber = 1;                 // shown by \p
    int32_t PageCount = -1;                 // shown by \c; negative when there is no document ("?")
    std::function<std::string()> PageTitle; // shown by \P; empty function: nothing
};

struct TextLayout {
    int32_t WidestLine = 0;
    int32_t TotalHeight = 0;
    int32_t BlockTop = 0;
    // Where the text landed, in the text's own coordinates: (widest + 1) x (total height + 1) pixels.
    TRect TextRect;
};

// Runs the measuring pass when the alignment needs it, then the drawing pass. The canvas's font, text
// alignment and pen are left changed; the brush is not touched.
TextLayout DrawMarkupText(Canvas& canvas, std::string_view text, const TextBox& box);

// A text laid out for drawing but not drawn: what the drawing pass puts on the canvas, in order. Positions
// are relative to the box's LineStart (x) and BlockStart (y): layout depends only on differences of the
// box's edges, so the same text in a box of the same size anywhere else draws from it too, on any canvas
// of the class it was measured on.
struct LaidOutText {
    // A run of text at its baseline start, or a rule (overline, separator) from (X, Y) to (ToX, ToY).
    struct Output {
        int64_t X = 0;
        int64_t Y = 0;
        int64_t ToX = 0;
        int64_t ToY = 0;
        size_t Offset = 0; // a run's bytes in Bytes
        size_t Length = 0;
        uint32_t FontIndex = 0; // a run's font in Fonts
        bool IsRule = false;
        Pen RulePen;
    };
    std::vector<Output> Outputs;
    std::vector<Font> Fonts;
    std::string Bytes;
    Font FinalFont; // the canvas's font once the text is drawn
    int64_t Widest = 0;
    int64_t TotalHeight = 0;
    int64_t BlockTop = 0;
    int64_t TextLeft = 0; // left edge of the text's rectangle

    // What the laid-out text holds in memory, for caches that keep it.
    size_t MemoryBytes() const;
};

// Both passes of DrawMarkupText, measuring on the canvas but drawing nothing.
LaidOutText LayOutMarkupText(Canvas& canvas, std::string_view text, const TextBox& box);
// Draws a laid-out text in a box of the size it was laid out for, placed at box.LineStart and
// box.BlockStart: the same calls, in the same order, as DrawMarkupText makes for the text in that box.
TextLayout DrawLaidOutText(Canvas& canvas, const LaidOutText& laid, const TextBox& box);

// The measuring pass alone: widest line and total height (BlockTop and TextRect stay zero).
TextLayout MeasureMarkupText(Canvas& canvas, std::string_view text, const TextBox& box);

// The text without markup (special-character codes are dropped, not converted). With keepNotes the text
// of a note stays; without it a note is removed unless it starts the text.
std::string StripMarkup(std::string_view text, bool keepNotes);

// A name for an object showing the text: its first 16 plain characters without surrounding spaces, or
// defaultName when nothing is left.
std::string NameFromText(std::string_view text, const std::string& defaultName);

// The link target or note of a text: what follows the first backslash followed by "A" or "N" (looking at
// the character after each backslash, escaped or literal ones too), with every "\n" (either case) turned
// into a carriage return; empty without one.
std::string HintFromText(std::string_view text);

// Texts of files older than version 8 wrote superscript as \U and \u: turns them into \H and \h, leaving
// escaped backslashes alone.
std::string ConvertOldSuperscript(std::string_view text);

} // namespace markplate
