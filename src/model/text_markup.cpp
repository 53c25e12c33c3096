#include "model/text_markup.h"

#include "model/geometry.h"
#include "model/units.h"
#include "platform/rounding.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdlib>
#include <utility>
#include <vector>

namespace markplate {

namespace {

constexpr int kLineSlots = 256;
const char* const kSymbolFontName = "Symbol";
// The most font names one text may switch to. Each new name costs the font system a search the first
// time; a text naming thousands would freeze every layout. Names beyond these give the text's own font.
constexpr size_t kMaxFontNamesPerText = 32;

bool IsDigit(char ch) {
    return ch >= '0' && ch <= '9';
}

int HexValue(char ch) {
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

// \Crrggbb: HTML order; any bad digit (or a code cut short by the end of the text) gives black.
TColor ParseHtmlColor(std::string_view digits) {
    if (digits.size() != 6)
        return clBlack;
    int values[6];
    for (int i = 0; i < 6; ++i) {
        values[i] = HexValue(digits[i]);
        if (values[i] < 0)
            return clBlack;
    }
    return RGB(static_cast<uint8_t>(values[0] * 16 + values[1]),
               static_cast<uint8_t>(values[2] * 16 + values[3]),
               static_cast<uint8_t>(values[4] * 16 + values[5]));
}

// The Windows-1252 byte a special-character code prints in the current font, or 0.
char CurrentFontSpecial(char code) {
    switch (code) {
    case '\'':
        return '\xB0'; // degree sign
    case '*':
        return '\xD7'; // multiplication sign
    case '+':
        return '\xB1'; // plus-minus sign
    case '.':
        return '\xB7'; // middle dot
    default:
        return 0;
    }
}

// The Symbol-font byte a special-character code prints, or 0.
char SymbolFontSpecial(char code) {
    switch (code) {
    case '#':
        return '\xA8'; // diamond
    case '-':
        return '\xB8'; // division sign
    case '/':
        return '\xD6'; // square root
    case '<':
        return '\xA3'; // less-or-equal
    case '=':
        return '\xB9'; // not-equal
    case '>':
        return '\xB3'; // greater-or-equal
    case '~':
        return '\xBB'; // almost-equal
    case '\xA7':
        return '\xA5'; // infinity, typed as the section sign
    default:
        return 0;
    }
}

bool IsBreakCharacter(char ch) {
    switch (ch) {
    case '*':
    case '+':
    case '-':
    case '/':
    case ':':
    case '<':
    case '>':
    case '\\':
        return true;
    default:
        return false;
    }
}

// Widths of the runs a measuring pass asked the canvas for, in order, at most this many. Both passes scan
// alike, so the drawing pass reads them back instead of measuring each run again; beyond the limit it
// measures again, so a huge text costs no more memory than a modest one.
constexpr size_t kRememberedRunWidths = size_t{1} << 20;

// Line widths of a measuring pass, read back by the drawing pass for the alignment.
struct Measurements {
    std::array<int64_t, kLineSlots> Widths{};
    int64_t Widest = 0;
    int64_t TotalHeight = 0;
    std::vector<int32_t> RunWidths;
};

// What a code after a backslash did to the scan.
enum class CodeEffect {
    Applied,   // the code was applied; plain text resumes after it
    PrintCode, // not a code: the character after the backslash is plain text
    Stop,      // a link or note: nothing after it is shown
};

// One scan of the text: measuring (nothing drawn, lines start at 0) or drawing (lines placed by the
// alignment, using the widths a measuring pass found). The drawing pass draws nothing either: it
// writes what it would draw into a LaidOutText, which DrawLaidOutText then puts on the canvas.
class LayoutPass {
public:
    LayoutPass(Canvas& canvas, const TextBox& box, const Measurements* measured, int64_t blockTop,
               LaidOutText* out = nullptr)
        : canvas_(canvas), box_(box), measured_(measured), out_(out), drawing_(measured != nullptr) {
        size_ = box.BaseFont.Size();
        font_ = box.BaseFont;
        font_.Height = FullHeight();
        if (box.NoFontSmoothing)
            font_.NoAntialias = true;
        if (drawing_)
            font_.Color = box.Color;
        ApplyFont();
        lineHeight_ = canvas_.TextHeight("A");
        totalHeight_ = lineHeight_;
        if (drawing_) {
            lineStartX_ = LineStartX(0);
            baseline_ = blockTop + canvas_.GetTextMetrics().Ascent;
        }
        x_ = lineStartX_;
        currentBaseline_ = baseline_;
        available_ = (int64_t{box.LineEnd} - box.LineStart) - box.PenExtent - box.BreakMargin;
    }

    void Run(std::string_view text);

    Measurements Result() {
        Measurements m;
        m.Widths = widths_;
        m.Widest = widest_;
        m.TotalHeight = totalHeight_;
        m.RunWidths = std::move(runWidths_);
        return m;
    }
    int64_t LastLineStartX() const { return lineStartX_; }
    const Font& CurrentFont() const { return font_; }

private:
    // Font heights in pixels for the size in points: the full size, and 0.6 of it for scripts.
    int32_t FullHeight() const {
        return -Round(static_cast<long double>(size_) * UnitsPerPoint * box_.ScaleY);
    }
    int32_t ScriptHeight() const { return -Round(size_ * (UnitsPerPoint * 6 / 10.0L) * box_.ScaleY); }
    int64_t OverlineY() const { return Round(font_.Height * 0.95L) + currentBaseline_; }

    int64_t LineStartX(int64_t line) const;
    void ApplyFont() {
        canvas_.SetFont(font_);
        charWidthsKnown_.reset();
    }
    // Positions are kept in 64 bits so that far-away rectangles cannot overflow; the canvas gets them
    // saturated to its 32-bit coordinates when the laid-out text is drawn.
    void TextOutAt(int64_t x, int64_t y, std::string_view text);
    void RuleAt(const Pen& pen, int64_t fromX, int64_t fromY, int64_t toX, int64_t toY);
    int64_t RunWidth(std::string_view run);
    int64_t CharWidth(char ch);

    // The codes, by what they change.
    CodeEffect ApplyCode(char code, std::string_view text, size_t& next);
    bool ApplyStyleCode(char code);
    bool ApplyFontCode(char code, std::string_view text, size_t& next);
    bool ApplyInsertCode(char code, std::string_view text, size_t& next);

    void SetStyle(uint8_t bit, bool on);
    void SetSize(int32_t points);
    void BeginScript(bool superscript);
    void EndScript();
    void BeginOverline();
    void EndOverline();
    void Separator();
    void NewLine(int64_t advance);
    void Output(std::string_view run);
    void OutputBroken(std::string_view run);
    void OutputSymbol(char byte);
    void Finish();

    Canvas& canvas_;
    const TextBox& box_;
    const Measurements* measured_;
    LaidOutText* out_;
    bool drawing_;

    Font font_;
    int32_t size_ = 0;
    int64_t lineHeight_ = 0; // K
    int64_t totalHeight_ = 0;
    int64_t lineStartX_ = 0; // x0
    int64_t x_ = 0;
    int64_t baseline_ = 0;        // J
    int64_t currentBaseline_ = 0; // H
    int64_t available_ = 0;
    int64_t line_ = 0;
    bool lineHasOutput_ = false;
    std::array<int64_t, kLineSlots> widths_{};
    int64_t widest_ = 0;
    std::vector<int32_t> runWidths_; // recorded while measuring
    size_t nextRunWidth_ = 0;        // read back while drawing
    // Widths of single characters in the current font, asked for once each while breaking lines.
    std::array<int32_t, 256> charWidths_{};
    std::bitset<256> charWidthsKnown_;

    bool inScript_ = false;
    bool scriptAnchored_ = false; // a position to stack on was taken on the current line
    int64_t scriptX_ = 0;
    int64_t scriptReach_ = 0; // the furthest x any stacked script reached

    std::vector<std::string> fontNames_; // the names the text switched to so far

    bool overline_ = false;
    int64_t overlineStart_ = 0;
    int64_t overlineY_ = 0;
    Pen overlinePen_;
};

void LayoutPass::TextOutAt(int64_t x, int64_t y, std::string_view text) {
    if (out_->Fonts.empty() || !(out_->Fonts.back() == font_))
        out_->Fonts.push_back(font_);
    LaidOutText::Output output;
    output.X = x - box_.LineStart;
    output.Y = y - box_.BlockStart;
    output.Offset = out_->Bytes.size();
    output.Length = text.size();
    output.FontIndex = static_cast<uint32_t>(out_->Fonts.size() - 1);
    out_->Bytes.append(text);
    out_->Outputs.push_back(output);
}

void LayoutPass::RuleAt(const Pen& pen, int64_t fromX, int64_t fromY, int64_t toX, int64_t toY) {
    LaidOutText::Output output;
    output.IsRule = true;
    output.RulePen = pen;
    output.X = fromX - box_.LineStart;
    output.Y = fromY - box_.BlockStart;
    output.ToX = toX - box_.LineStart;
    output.ToY = toY - box_.BlockStart;
    out_->Outputs.push_back(output);
}

int64_t LayoutPass::RunWidth(std::string_view run) {
    if (!drawing_) {
        const int32_t width = canvas_.TextWidth(run);
        if (runWidths_.size() < kRememberedRunWidths)
            runWidths_.push_back(width);
        return width;
    }
    if (nextRunWidth_ < measured_->RunWidths.size())
        return measured_->RunWidths[nextRunWidth_++];
    return canvas_.TextWidth(run);
}

int64_t LayoutPass::CharWidth(char ch) {
    const auto index = static_cast<unsigned char>(ch);
    if (!charWidthsKnown_[index]) {
        charWidths_[index] = canvas_.TextWidth(std::string_view(&ch, 1));
        charWidthsKnown_[index] = true;
    }
    return charWidths_[index];
}

int64_t LayoutPass::LineStartX(int64_t line) const {
    const int64_t left = box_.LineStart;
    const int64_t right = box_.LineEnd;
    const int64_t width = measured_ ? measured_->Widths[line % kLineSlots] : 0;
    const int64_t widest = measured_ ? measured_->Widest : 0;
    switch (box_.XAlign) {
    case taLeft:
        return left + box_.AlignMargin;
    case taCenter:
        return left + (right - left - width) / 2;
    case taRight:
        return right - box_.AlignMargin - width;
    case taBlockRight:
        return right - (right - left - widest) / 2 - width;
    default: // block left, also for values no dialog offers
        return left + (right - left - widest) / 2;
    }
}

void LayoutPass::SetStyle(uint8_t bit, bool on) {
    if (on)
        font_.Style |= bit;
    else
        font_.Style &= static_cast<uint8_t>(~bit);
    ApplyFont();
}

void LayoutPass::SetSize(int32_t points) {
    const int64_t oldAscent = drawing_ && !lineHasOutput_ ? canvas_.GetTextMetrics().Ascent : 0;
    size_ = points;
    font_.Height = inScript_ ? ScriptHeight() : FullHeight();
    ApplyFont();
    if (overline_)
        overlineY_ = std::min(overlineY_, OverlineY());
    if (!lineHasOutput_) {
        // A size at the start of a line sets that line's height and moves its baseline.
        const int64_t newHeight = canvas_.TextHeight("A");
        totalHeight_ += newHeight - lineHeight_;
        lineHeight_ = newHeight;
        if (drawing_) {
            const int64_t shift = canvas_.GetTextMetrics().Ascent - oldAscent;
            baseline_ += shift;
            currentBaseline_ += shift;
        }
    }
}

void LayoutPass::BeginScript(bool superscript) {
    if (!inScript_ || !scriptAnchored_) {
        scriptX_ = x_;
        scriptReach_ = x_;
        scriptAnchored_ = true;
    } else {
        // A second script stacks on the first: back to where the first began.
        scriptReach_ = std::max(scriptReach_, x_);
        x_ = scriptX_;
    }
    inScript_ = true;
    // Superscripts sit 0.55 of the size above the baseline, subscripts 0.18 below it.
    if (superscript)
        currentBaseline_ = baseline_ - Round(size_ * (UnitsPerPoint * 55 / 100.0L) * box_.ScaleY);
    else
        currentBaseline_ = baseline_ + Round(size_ * (UnitsPerPoint * 18 / 100.0L) * box_.ScaleY);
    font_.Height = ScriptHeight();
    ApplyFont();
    if (superscript && overline_)
        overlineY_ = std::min(overlineY_, OverlineY());
}

void LayoutPass::EndScript() {
    if (inScript_ && scriptAnchored_)
        x_ = std::max(x_, scriptReach_); // continue after the wider of the stacked scripts
    inScript_ = false;
    scriptAnchored_ = false;
    currentBaseline_ = baseline_;
    font_.Height = FullHeight();
    ApplyFont();
}

void LayoutPass::BeginOverline() {
    if (overline_)
        return;
    overline_ = true;
    overlineStart_ = x_;
    overlineY_ = OverlineY();
    overlinePen_ = Pen{PenStyle::Solid, font_.Color, -font_.Height / 16};
}

void LayoutPass::EndOverline() {
    if (drawing_)
        RuleAt(overlinePen_, overlineStart_, overlineY_, x_, overlineY_);
    overline_ = false;
}

void LayoutPass::Separator() {
    const bool afterText = lineHasOutput_;
    if (drawing_) {
        Pen pen;
        pen.Style = PenStyle::Solid;
        pen.Width = box_.SeparatorWidth ? *box_.SeparatorWidth : -font_.Height / 8;
        pen.Color = box_.SeparatorColor ? *box_.SeparatorColor : font_.Color;
        if (pen.Color == clNone)
            pen.Style = PenStyle::Clear; // an owner without an outline shows no rule
        const int64_t y = afterText ? baseline_ + lineHeight_ / 4 : baseline_ + (lineHeight_ * -2) / 4;
        RuleAt(pen, box_.RuleStart, y, box_.RuleEnd, y);
    }
    NewLine(afterText ? lineHeight_ * 6 / 4 : lineHeight_ * 3 / 4);
}

void LayoutPass::NewLine(int64_t advance) {
    const int64_t width = x_ - lineStartX_;
    widths_[line_ % kLineSlots] = width;
    widest_ = std::max(widest_, width);
    ++line_;
    if (drawing_)
        lineStartX_ = LineStartX(line_);
    x_ = lineStartX_;
    baseline_ += advance;
    currentBaseline_ = baseline_;
    scriptAnchored_ = false;
    // Whatever the baseline advanced by, the block grows by one line: the new line's height.
    lineHeight_ = canvas_.TextHeight("A");
    totalHeight_ += lineHeight_;
    lineHasOutput_ = false;
}

void LayoutPass::Output(std::string_view run) {
    if (run.empty())
        return;
    const int64_t width = RunWidth(run);
    if (box_.AutoLineBreak && available_ > 0 && x_ + width - lineStartX_ > available_) {
        OutputBroken(run);
        return;
    }
    if (drawing_)
        TextOutAt(x_, currentBaseline_, run);
    x_ += width;
    lineHasOutput_ = true;
}

// A run that does not fit the line, broken into pieces. Only the run's own width is compared with the
// available width, and a piece broken at a space leaves that space's width to the next line: stored
// drawings are laid out so, and their texts must land where they always did.
void LayoutPass::OutputBroken(std::string_view run) {
    const size_t count = run.size();
    size_t pieceStart = 0;
    int64_t accumulated = 0; // width from the piece start, less the widths of broken pieces
    bool haveBreak = false;
    size_t breakAt = 0;
    int64_t pieceWidth = 0; // of the piece when broken at breakAt (a space there not counted)
    for (size_t i = 0; i < count; ++i) {
        const int64_t charWidth = CharWidth(run[i]);
        accumulated += charWidth;
        if (run[i] == ' ') {
            haveBreak = true;
            breakAt = i;
            pieceWidth = accumulated - charWidth;
        } else if (IsBreakCharacter(run[i]) && (i + 1 == count || run[i + 1] != ' ')) {
            haveBreak = true;
            breakAt = i;
            pieceWidth = accumulated;
        }
        if (haveBreak && accumulated > available_) {
            if (drawing_)
                TextOutAt(x_, currentBaseline_, run.substr(pieceStart, breakAt - pieceStart + 1));
            x_ += pieceWidth;
            lineHasOutput_ = true;
            NewLine(lineHeight_);
            accumulated -= pieceWidth;
            pieceStart = breakAt + 1;
            haveBreak = false;
        }
    }
    if (pieceStart < count) {
        if (drawing_)
            TextOutAt(x_, currentBaseline_, run.substr(pieceStart));
        lineHasOutput_ = true;
    }
    x_ += accumulated;
}

void LayoutPass::OutputSymbol(char byte) {
    const std::string name = font_.Name;
    font_.Name = kSymbolFontName;
    ApplyFont();
    Output(std::string_view(&byte, 1));
    font_.Name = name;
    ApplyFont();
}

void LayoutPass::Finish() {
    const int64_t width = x_ - lineStartX_;
    widths_[line_ % kLineSlots] = width;
    widest_ = std::max(widest_, width);
    if (overline_)
        EndOverline();
}

// Bold, italic, underline, strikeout, overline, superscript and subscript.
bool LayoutPass::ApplyStyleCode(char code) {
    switch (code) {
    case 'B':
    case 'b':
        SetStyle(fsBold, code == 'B');
        return true;
    case 'I':
    case 'i':
        SetStyle(fsItalic, code == 'I');
        return true;
    case 'U':
    case 'u':
        SetStyle(fsUnderline, code == 'U');
        return true;
    case 'T':
    case 't':
        SetStyle(fsStrikeOut, code == 'T');
        return true;
    case 'O':
        BeginOverline();
        return true;
    case 'o':
        if (overline_)
            EndOverline();
        else
            Output("\x95"); // the bullet
        return true;
    case 'H':
    case 'L':
        BeginScript(code == 'H');
        return true;
    case 'h':
    case 'l':
        EndScript();
        return true;
    default:
        return false;
    }
}

// The Symbol font and back, a font by name, a colour and a size; the ones with arguments move next past
// them.
bool LayoutPass::ApplyFontCode(char code, std::string_view text, size_t& next) {
    switch (code) {
    case 'S':
        font_.Name = kSymbolFontName;
        ApplyFont();
        return true;
    case 's':
        font_.Name = box_.BaseFont.Name;
        ApplyFont();
        return true;
    case '"': {
        const size_t close = text.find('"', next);
        const size_t end = close == std::string_view::npos ? text.size() : close;
        font_.Name = std::string(text.substr(next, end - next));
        if (std::find(fontNames_.begin(), fontNames_.end(), font_.Name) == fontNames_.end()) {
            if (fontNames_.size() < kMaxFontNamesPerText)
                fontNames_.push_back(font_.Name);
            else
                font_.Name = box_.BaseFont.Name;
        }
        ApplyFont();
        next = close == std::string_view::npos ? text.size() : close + 1;
        return true;
    }
    case 'C': {
        const size_t take = std::min<size_t>(6, text.size() - next);
        font_.Color = ParseHtmlColor(text.substr(next, take));
        ApplyFont();
        next += take;
        return true;
    }
    default:
        if (!IsDigit(code))
            return false;
        int32_t points = code - '0';
        for (int digits = 1; digits < 3 && next < text.size() && IsDigit(text[next]); ++digits)
            points = points * 10 + (text[next++] - '0');
        SetSize(points);
        return true;
    }
}

// Line breaks, separators, page fields, literal text and special characters.
bool LayoutPass::ApplyInsertCode(char code, std::string_view text, size_t& next) {
    switch (code) {
    case 'n':
        NewLine(lineHeight_);
        return true;
    case '_':
        Separator();
        return true;
    case 'p':
        Output(std::to_string(box_.PageNumber));
        return true;
    case 'c':
        Output(box_.PageCount >= 0 ? std::to_string(box_.PageCount) : std::string("?"));
        return true;
    case 'P':
        if (box_.PageTitle)
            Output(box_.PageTitle());
        return true;
    case '@': {
        const size_t close = text.find("\\@", next);
        const size_t end = close == std::string_view::npos ? text.size() : close;
        Output(text.substr(next, end - next));
        next = close == std::string_view::npos ? text.size() : close + 2;
        return true;
    }
    default:
        if (const char special = CurrentFontSpecial(code)) {
            Output(std::string_view(&special, 1));
            return true;
        }
        if (const char symbol = SymbolFontSpecial(code)) {
            OutputSymbol(symbol);
            return true;
        }
        return false;
    }
}

CodeEffect LayoutPass::ApplyCode(char code, std::string_view text, size_t& next) {
    if (code == 'A' || code == 'N')
        return CodeEffect::Stop;
    if (ApplyStyleCode(code) || ApplyFontCode(code, text, next) || ApplyInsertCode(code, text, next))
        return CodeEffect::Applied;
    return CodeEffect::PrintCode; // "\\" and unknown codes print their character
}

// The scan. Plain characters between codes go out as one run, which is a view into the text: a run
// starts after a code, or at the character of a code that prints itself, and ends at the next
// backslash or the end of the text.
void LayoutPass::Run(std::string_view text) {
    size_t runStart = 0;
    size_t searchFrom = 0;
    for (;;) {
        const size_t backslash = text.find('\\', searchFrom);
        if (backslash == std::string_view::npos || backslash + 1 >= text.size()) {
            // The end of the text; a backslash at the very end shows nothing.
            Output(text.substr(runStart,
                               backslash == std::string_view::npos ? text.npos : backslash - runStart));
            break;
        }
        Output(text.substr(runStart, backslash - runStart));
        size_t next = backslash + 2;
        const CodeEffect effect = ApplyCode(text[backslash + 1], text, next);
        if (effect == CodeEffect::Stop)
            break;
        runStart = effect == CodeEffect::PrintCode ? backslash + 1 : next;
        searchFrom = next;
    }
    Finish();
}

// The block's top edge for the vertical placement.
int64_t BlockTop(const TextBox& box, int64_t totalHeight) {
    const int64_t start = box.BlockStart;
    const int64_t end = box.BlockEnd;
    switch (box.YAlign) {
    case tvTop:
        return start + box.PlaceMargin;
    case tvBottom:
        return end - box.PlaceMargin - totalHeight;
    default:
        return start + (end - start - totalHeight) / 2;
    }
}

} // namespace

TextLayout MeasureMarkupText(Canvas& canvas, std::string_view text, const TextBox& box) {
    LayoutPass pass(canvas, box, nullptr, 0);
    pass.Run(text);
    const Measurements m = pass.Result();
    TextLayout layout;
    layout.WidestLine = Saturate(m.Widest);
    layout.TotalHeight = Saturate(m.TotalHeight);
    return layout;
}

LaidOutText LayOutMarkupText(Canvas& canvas, std::string_view text, const TextBox& box) {
    Measurements measured;
    if (box.XAlign != taLeft || box.YAlign != tvTop) {
        LayoutPass measuring(canvas, box, nullptr, 0);
        measuring.Run(text);
        measured = measuring.Result();
    }
    const int64_t top = BlockTop(box, measured.TotalHeight);
    LaidOutText laid;
    LayoutPass drawing(canvas, box, &measured, top, &laid);
    drawing.Run(text);
    const Measurements drawn = drawing.Result();

    const int64_t lineStart = box.LineStart;
    const int64_t lineEnd = box.LineEnd;
    int64_t left;
    switch (box.XAlign) {
    case taLeft:
        left = drawing.LastLineStartX();
        break;
    case taRight:
        left = lineEnd - box.AlignMargin - drawn.Widest;
        break;
    default:
        left = lineStart + (lineEnd - lineStart - drawn.Widest) / 2;
        break;
    }
    laid.FinalFont = drawing.CurrentFont();
    laid.Widest = drawn.Widest;
    laid.TotalHeight = drawn.TotalHeight;
    laid.BlockTop = top - box.BlockStart;
    laid.TextLeft = left - lineStart;
    return laid;
}

TextLayout DrawLaidOutText(Canvas& canvas, const LaidOutText& laid, const TextBox& box) {
    const int64_t dx = box.LineStart;
    const int64_t dy = box.BlockStart;
    canvas.SetTextAlign(TextAlign::Baseline);
    const std::string_view bytes = laid.Bytes;
    for (const LaidOutText::Output& output : laid.Outputs) {
        if (output.IsRule) {
            canvas.SetPen(output.RulePen);
            canvas.MoveTo(Saturate(output.X + dx), Saturate(output.Y + dy));
            canvas.LineTo(Saturate(output.ToX + dx), Saturate(output.ToY + dy));
        } else {
            canvas.SetFont(laid.Fonts[output.FontIndex]);
            canvas.TextOut(Saturate(output.X + dx), Saturate(output.Y + dy),
                           bytes.substr(output.Offset, output.Length));
        }
    }
    canvas.SetFont(laid.FinalFont);

    const int64_t left = laid.TextLeft + dx;
    const int64_t top = laid.BlockTop + dy;
    TextLayout layout;
    layout.WidestLine = Saturate(laid.Widest);
    layout.TotalHeight = Saturate(laid.TotalHeight);
    layout.BlockTop = Saturate(top);
    layout.TextRect = TRect{Saturate(left), Saturate(top), Saturate(left + laid.Widest + 1),
                            Saturate(top + laid.TotalHeight + 1)};
    return layout;
}

TextLayout DrawMarkupText(Canvas& canvas, std::string_view text, const TextBox& box) {
    return DrawLaidOutText(canvas, LayOutMarkupText(canvas, text, box), box);
}

size_t LaidOutText::MemoryBytes() const {
    size_t bytes = sizeof(LaidOutText) + Outputs.capacity() * sizeof(Output) +
                   Fonts.capacity() * sizeof(Font) + Bytes.capacity() + FinalFont.Name.capacity();
    for (const Font& font : Fonts)
        bytes += font.Name.capacity();
    return bytes;
}

std::string StripMarkup(std::string_view text, bool keepNotes) {
    std::string result;
    result.reserve(text.size());
    const size_t length = text.size();
    size_t i = 0;
    while (i < length) {
        const char ch = text[i];
        if (ch != '\\') {
            result.push_back(ch);
            ++i;
            continue;
        }
        if (i + 1 >= length)
            break;
        const char code = text[i + 1];
        if (code == '"') {
            const size_t close = text.find('"', i + 2);
            i = close == std::string_view::npos ? length : close + 1;
        } else if (IsDigit(code)) {
            i += 2;
            for (int digits = 1; digits < 3 && i < length && IsDigit(text[i]); ++digits)
                ++i;
        } else if (code == '@') {
            const size_t close = text.find("\\@", i + 2);
            const size_t end = close == std::string_view::npos ? length : close;
            result.append(text.substr(i + 2, end - (i + 2)));
            i = close == std::string_view::npos ? length : close + 2;
        } else if (code == 'C') {
            i = std::min(length, i + 8);
        } else if (code == 'N') {
            if (keepNotes || i == 0)
                i += 2;
            else
                i = length;
        } else if (code == 'A') {
            i = length;
        } else if (code == '\\') {
            result.push_back('\\');
            i += 2;
        } else {
            i += 2;
        }
    }
    return result;
}

std::string NameFromText(std::string_view text, const std::string& defaultName) {
    std::string name = StripMarkup(text, false);
    const size_t first = name.find_first_not_of(' ');
    name.erase(0, first == std::string::npos ? name.size() : first);
    if (name.size() > 16)
        name.resize(16);
    const size_t last = name.find_last_not_of(' ');
    name.resize(last == std::string::npos ? 0 : last + 1);
    return name.empty() ? defaultName : name;
}

std::string HintFromText(std::string_view text) {
    // Steps from one backslash to the next and looks only at the character after each, so a note after
    // an escaped backslash or inside a literal section is found too: that is where hints have always
    // been taken from.
    for (size_t i = text.find('\\'); i != std::string_view::npos && i + 1 < text.size();
         i = text.find('\\', i + 1)) {
        const char code = text[i + 1];
        if (code != 'A' && code != 'N')
            continue;
        std::string hint;
        hint.reserve(text.size() - (i + 2));
        for (size_t j = i + 2; j < text.size(); ++j) {
            if (text[j] == '\\' && j + 1 < text.size() && (text[j + 1] == 'n' || text[j + 1] == 'N')) {
                hint.push_back('\r');
                ++j;
            } else {
                hint.push_back(text[j]);
            }
        }
        return hint;
    }
    return {};
}

std::string ConvertOldSuperscript(std::string_view text) {
    std::string result(text);
    for (size_t i = 0; i + 1 < result.size(); ++i) {
        if (result[i] != '\\')
            continue;
        ++i; // the code is examined and skipped, so "\\U" stays
        if (result[i] == 'U')
            result[i] = 'H';
        else if (result[i] == 'u')
            result[i] = 'h';
    }
    return result;
}

} // namespace markplate
