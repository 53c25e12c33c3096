// Layout and drawing of marked-up text on the recording canvas, whose fixed metrics make every position
// exact: with one device pixel per point a 12-point font has ascent 12, line height 15 and characters 6
// pixels wide (7 when bold); the 0.6-size script font is 7 pixels high with characters 4 wide.
#include "model/text_markup.h"
#include "platform/recording_canvas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace markplate {
namespace {

TextBox MakeBox() {
    TextBox box;
    box.LineStart = 100;
    box.LineEnd = 300;
    box.BlockStart = 50;
    box.BlockEnd = 150;
    box.RuleStart = 100;
    box.RuleEnd = 300;
    box.XAlign = taLeft;
    box.YAlign = tvTop;
    box.BaseFont.Name = "Arial";
    box.BaseFont.PixelsPerInch = 72;
    box.BaseFont.Height = -12;
    box.ScaleY = 1.0 / 889.0; // one device pixel per point
    return box;
}

std::vector<std::string> Draw(const std::string& text, const TextBox& box, TextLayout* layout = nullptr) {
    RecordingCanvas canvas;
    TextLayout result = DrawMarkupText(canvas, text, box);
    if (layout)
        *layout = result;
    return canvas.Lines();
}

const RecordedCall* FindText(const RecordingCanvas& canvas, const std::string& args) {
    for (const RecordedCall& call : canvas.Calls())
        if (call.Op == "TextOut" && call.Args == args)
            return &call;
    return nullptr;
}

using Lines = std::vector<std::string>;

struct DrawCase {
    const char* Text;
    Lines Expected;
};

TEST(TextMarkupTest, DrawsRunsAtExactPositions) {
    const DrawCase cases[] = {
        {"abc", {"TextOut(100,62,\"abc\")"}},
        // Styles change the font between runs on one line; bold characters are one pixel wider.
        {"a\\Bb\\bc", {"TextOut(100,62,\"a\")", "TextOut(106,62,\"b\")", "TextOut(113,62,\"c\")"}},
        // Superscript 7 above, subscript 2 below the baseline, both stacked at the same x; the text goes
        // on after the wider of the two.
        {"x\\H22\\L3\\h y",
         {"TextOut(100,62,\"x\")", "TextOut(106,55,\"22\")", "TextOut(106,64,\"3\")",
          "TextOut(114,62,\" y\")"}},
        {"x\\L3\\H22\\l y",
         {"TextOut(100,62,\"x\")", "TextOut(106,64,\"3\")", "TextOut(106,55,\"22\")",
          "TextOut(114,62,\" y\")"}},
        // Literal text keeps its backslashes.
        {"\\@\\B\\@", {"TextOut(100,62,\"\\B\")"}},
        {"a\\@x\\ny", {"TextOut(100,62,\"a\")", "TextOut(106,62,\"x\\ny\")"}},
        // A size at the start moves the baseline down by the larger ascent; later it changes the font only.
        {"\\15Big", {"TextOut(100,65,\"Big\")"}},
        {"a\\15b", {"TextOut(100,62,\"a\")", "TextOut(106,62,\"b\")"}},
        {"a\\nb", {"TextOut(100,62,\"a\")", "TextOut(100,77,\"b\")"}},
        // Escaped backslash, unknown codes and a trailing backslash.
        {"a\\\\b", {"TextOut(100,62,\"a\")", "TextOut(106,62,\"\\b\")"}},
        {"a\\qb", {"TextOut(100,62,\"a\")", "TextOut(106,62,\"qb\")"}},
        {"ab\\", {"TextOut(100,62,\"ab\")"}},
        // Link and note codes end the visible text.
        {"Hello\\Aworld", {"TextOut(100,62,\"Hello\")"}},
        {"\\Nnote", {}},
        // Overline from its start to where it ends, 0.95 of the font height above the baseline; unclosed
        // it runs to the end of the text. "\o" without an overline is the bullet.
        {"\\Oab\\oc",
         {"TextOut(100,62,\"ab\")", "MoveTo(100,51)", "LineTo(112,51)", "TextOut(112,62,\"c\")"}},
        {"a\\Obc", {"TextOut(100,62,\"a\")", "TextOut(106,62,\"bc\")", "MoveTo(106,51)", "LineTo(118,51)"}},
        {"\\o", {"TextOut(100,62,\"\x95\")"}},
        // Separators: below a line with text, half a line above the baseline of an empty one.
        {"ab\\_cd", {"TextOut(100,62,\"ab\")", "MoveTo(100,65)", "LineTo(300,65)", "TextOut(100,84,\"cd\")"}},
        {"\\_cd", {"MoveTo(100,55)", "LineTo(300,55)", "TextOut(100,73,\"cd\")"}},
        // Special characters in the current font and in the Symbol font.
        {"5\\'", {"TextOut(100,62,\"5\")", "TextOut(106,62,\"\xB0\")"}},
        {"\\*\\+\\.", {"TextOut(100,62,\"\xD7\")", "TextOut(106,62,\"\xB1\")", "TextOut(112,62,\"\xB7\")"}},
        {"a\\<b", {"TextOut(100,62,\"a\")", "TextOut(106,62,\"\xA3\")", "TextOut(112,62,\"b\")"}},
        {"\\\xA7", {"TextOut(100,62,\"\xA5\")"}},
    };
    for (const DrawCase& c : cases)
        EXPECT_EQ(Draw(c.Text, MakeBox()), c.Expected) << c.Text;
}

TEST(TextMarkupTest, FontStateFollowsTheMarkup) {
    RecordingCanvas canvas;
    DrawMarkupText(canvas, "a\\Bb\\bc\\I\\U\\Td\\S\\\"Courier New\"e\\sf\\C00ff00g\\CZZ0000h\\#", MakeBox());
    const RecordedCall* a = FindText(canvas, "100,62,\"a\"");
    const RecordedCall* b = FindText(canvas, "106,62,\"b\"");
    const RecordedCall* c = FindText(canvas, "113,62,\"c\"");
    const RecordedCall* d = FindText(canvas, "119,62,\"d\"");
    const RecordedCall* e = FindText(canvas, "125,62,\"e\"");
    const RecordedCall* f = FindText(canvas, "131,62,\"f\"");
    const RecordedCall* g = FindText(canvas, "137,62,\"g\"");
    const RecordedCall* h = FindText(canvas, "143,62,\"h\"");
    const RecordedCall* diamond = FindText(canvas, "149,62,\"\xA8\"");
    ASSERT_TRUE(a && b && c && d && e && f && g && h && diamond) << canvas.Log();
    EXPECT_EQ(a->FontState.Style, 0);
    EXPECT_EQ(a->FontState.Height, -12);
    EXPECT_EQ(a->FontState.Color, clBlack);
    EXPECT_EQ(a->Align, TextAlign::Baseline);
    EXPECT_EQ(b->FontState.Style, fsBold);
    EXPECT_EQ(c->FontState.Style, 0);
    EXPECT_EQ(d->FontState.Style, fsItalic | fsUnderline | fsStrikeOut);
    EXPECT_EQ(e->FontState.Name, "Courier New"); // a quoted name replaces the Symbol switch
    EXPECT_EQ(f->FontState.Name, "Arial");
    EXPECT_EQ(g->FontState.Color, RGB(0, 255, 0));
    EXPECT_EQ(h->FontState.Color, clBlack); // bad hex digits give black
    EXPECT_EQ(diamond->FontState.Name, "Symbol");
    EXPECT_EQ(canvas.GetFont().Name, "Arial"); // the Symbol character switched back
}

// Each font name costs the font system a search the first time; a text switching among thousands of
// names would freeze every layout. Beyond 32 distinct names, a new name gives the text's own font, while
// names already used keep working.
TEST(TextMarkupTest, ATextSwitchesToAtMost32FontNames) {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "\\\"Font " + std::to_string(i) + "\"" + static_cast<char>('A' + i % 26);
    text += "\\\"Font 3\"!";
    RecordingCanvas canvas;
    DrawMarkupText(canvas, text, MakeBox());
    std::vector<std::string> names;
    for (const RecordedCall& call : canvas.Calls())
        if (call.Op == "TextOut")
            names.push_back(call.FontState.Name);
    ASSERT_EQ(names.size(), 41u) << canvas.Log();
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(names[i], i < 32 ? "Font " + std::to_string(i) : std::string("Arial")) << i;
    EXPECT_EQ(names[40], "Font 3");
}

TEST(TextMarkupTest, TextColourNoSmoothingAndSeparatorPen) {
    TextBox box = MakeBox();
    box.Color = clRed;
    box.NoFontSmoothing = true;
    RecordingCanvas canvas;
    DrawMarkupText(canvas, "ab\\_c", box);
    const RecordedCall* ab = FindText(canvas, "100,62,\"ab\"");
    ASSERT_NE(ab, nullptr) << canvas.Log();
    EXPECT_EQ(ab->FontState.Color, clRed);
    EXPECT_TRUE(ab->FontState.NoAntialias);
    const RecordedCall& rule = canvas.Calls().at(2);
    ASSERT_EQ(rule.Text(), "LineTo(300,65)");
    EXPECT_EQ(rule.PenState, (Pen{PenStyle::Solid, clRed, 1})); // 12 div 8, in the font colour

    box.SeparatorWidth = 3;
    box.SeparatorColor = clBlue;
    RecordingCanvas owned;
    DrawMarkupText(owned, "ab\\_c", box);
    EXPECT_EQ(owned.Calls().at(2).PenState, (Pen{PenStyle::Solid, clBlue, 3}));
}

TEST(TextMarkupTest, PageFields) {
    TextBox box = MakeBox();
    box.PageNumber = 3;
    box.PageCount = 5;
    box.PageTitle = [] { return std::string("Intro"); };
    EXPECT_EQ(Draw("\\p/\\c \\P", box),
              (Lines{"TextOut(100,62,\"3\")", "TextOut(106,62,\"/\")", "TextOut(112,62,\"5\")",
                     "TextOut(118,62,\" \")", "TextOut(124,62,\"Intro\")"}));
    box.PageCount = -1;
    box.PageTitle = nullptr;
    EXPECT_EQ(Draw("\\c\\P.", box), (Lines{"TextOut(100,62,\"?\")", "TextOut(106,62,\".\")"}));
}

TEST(TextMarkupTest, HorizontalAlignments) {
    // Lines 12 and 24 pixels wide in a 200 pixel box with a margin of 10.
    struct Case {
        int8_t Align;
        int32_t First, Second, RectLeft;
    };
    const Case cases[] = {
        {taLeft, 110, 110, 110},      {taCenter, 194, 188, 188},     {taRight, 278, 266, 266},
        {taBlockLeft, 188, 188, 188}, {taBlockRight, 200, 188, 188},
    };
    for (const Case& c : cases) {
        TextBox box = MakeBox();
        box.AlignMargin = 10;
        box.XAlign = c.Align;
        TextLayout layout;
        const Lines lines = Draw("ab\\ncdef", box, &layout);
        EXPECT_EQ(lines, (Lines{"TextOut(" + std::to_string(c.First) + ",62,\"ab\")",
                                "TextOut(" + std::to_string(c.Second) + ",77,\"cdef\")"}))
            << int(c.Align);
        EXPECT_EQ(layout.TextRect, (TRect{c.RectLeft, 50, c.RectLeft + 25, 81})) << int(c.Align);
    }
}

TEST(TextMarkupTest, VerticalPlacement) {
    // Two lines, 30 pixels in all, in a box from 50 to 150 with a margin of 5.
    struct Case {
        int8_t Align;
        int32_t Top;
    };
    for (const Case& c : {Case{tvTop, 55}, Case{tvCenter, 85}, Case{tvBottom, 115}}) {
        TextBox box = MakeBox();
        box.PlaceMargin = 5;
        box.YAlign = c.Align;
        TextLayout layout;
        const Lines lines = Draw("ab\\ncd", box, &layout);
        EXPECT_EQ(lines.front(), "TextOut(100," + std::to_string(c.Top + 12) + ",\"ab\")") << int(c.Align);
        EXPECT_EQ(layout.BlockTop, c.Top);
        EXPECT_EQ(layout.TotalHeight, 30);
    }
}

TEST(TextMarkupTest, LineHeightsFollowTheFontAtTheStartOfEachLine) {
    RecordingCanvas canvas;
    struct Case {
        const char* Text;
        int32_t Height;
    };
    const Case cases[] = {
        {"Big", 15},
        {"\\15Big", 19}, // 15 + (15 + 3) div 4
        {"a\\15b", 15},
        {"a\\15b\\nc", 34},         // the second line starts in the larger font
        {"\\20\\10a", 13},          // only the last size at the start of a line counts
        {"ab\\_cd", 15 + 15},       // a separator adds one line, wherever its baseline goes
        {"\\_cd", 15 + 15},         //
        {"\\15a\\_\\10b", 19 + 13}, // the line after it in its own font
        {"a\\Nb\\nc\\nd", 15},      // a note hides the rest
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeasureMarkupText(canvas, c.Text, MakeBox()).TotalHeight, c.Height) << c.Text;
}

TEST(TextMarkupTest, AutomaticLineBreaks) {
    struct Case {
        const char* Text;
        int32_t Width; // of the box
        Lines Expected;
    };
    const Case cases[] = {
        // Breaks after the space; the space stays with the first piece.
        {"aaaa bbbb", 40, {"TextOut(100,62,\"aaaa \")", "TextOut(100,77,\"bbbb\")"}},
        // The last piece is drawn even when it is one character.
        {"aaaa b", 32, {"TextOut(100,62,\"aaaa \")", "TextOut(100,77,\"b\")"}},
        // After a break character that no space follows, the character stays on the first line.
        {"ab-cd", 26, {"TextOut(100,62,\"ab-\")", "TextOut(100,77,\"cd\")"}},
        {"a:b c", 12, {"TextOut(100,62,\"a:\")", "TextOut(100,77,\"b \")", "TextOut(100,92,\"c\")"}},
        // A word longer than the box stays on one line.
        {"abcdefgh", 20, {"TextOut(100,62,\"abcdefgh\")"}},
        // A run that fits is not broken.
        {"aaaa bbbb", 54, {"TextOut(100,62,\"aaaa bbbb\")"}},
        // A run that does not fit where it starts is broken by its own width alone: " aa bb" is 36 of 60
        // pixels, so it stays on the line after the 42 pixels of bold x, although the line ends at 78.
        {"\\Bxxxxxx\\b aa bb", 60, {"TextOut(100,62,\"xxxxxx\")", "TextOut(142,62,\" aa bb\")"}},
        // The space a run was broken at is counted on the next line: "c" follows " bb", not "bb".
        {"aaaa bb\\Bc", 40, {"TextOut(100,62,\"aaaa \")", "TextOut(100,77,\"bb\")", "TextOut(118,77,\"c\")"}},
    };
    for (const Case& c : cases) {
        TextBox box = MakeBox();
        box.LineEnd = box.LineStart + c.Width;
        box.AutoLineBreak = true;
        EXPECT_EQ(Draw(c.Text, box), c.Expected) << c.Text;
    }
}

TEST(TextMarkupTest, LineBreakWidthLeavesOutMarginAndPen) {
    TextBox box = MakeBox();
    box.LineEnd = box.LineStart + 60;
    box.AutoLineBreak = true;
    box.BreakMargin = 10;
    box.PenExtent = 10; // 40 pixels remain
    EXPECT_EQ(Draw("aaaa bbbb", box), (Lines{"TextOut(100,62,\"aaaa \")", "TextOut(100,77,\"bbbb\")"}));
    box.AutoLineBreak = false;
    EXPECT_EQ(Draw("aaaa bbbb", box), (Lines{"TextOut(100,62,\"aaaa bbbb\")"}));
    // Nothing is broken when no width is left at all.
    box.AutoLineBreak = true;
    box.PenExtent = 50;
    EXPECT_EQ(Draw("aaaa bbbb", box), (Lines{"TextOut(100,62,\"aaaa bbbb\")"}));
}

TEST(TextMarkupTest, CentredLinesUseTheWidthsOfBrokenLines) {
    TextBox box = MakeBox();
    box.LineEnd = box.LineStart + 40;
    box.AutoLineBreak = true;
    box.XAlign = taCenter;
    // "aaaa" is 24 wide; the second line is " bb", 18 wide, because the space it was broken at counts
    // there. Each line is centred on its own width.
    TextLayout layout;
    EXPECT_EQ(Draw("aaaa bb", box, &layout), (Lines{"TextOut(108,62,\"aaaa \")", "TextOut(111,77,\"bb\")"}));
    EXPECT_EQ(layout.WidestLine, 24);
}

TEST(TextMarkupTest, SeparatorAddsOneLineToTheBlock) {
    // Centred in the box from 50 to 150: two lines of 15 make a block from 85 to 115. The rule lies a
    // quarter line below the first baseline, the next baseline one and a half lines further down.
    TextBox box = MakeBox();
    box.XAlign = taCenter;
    box.YAlign = tvCenter;
    box.LineEnd = box.RuleEnd = box.LineStart + 100;
    TextLayout layout;
    EXPECT_EQ(Draw("abc\\_def", box, &layout), (Lines{"TextOut(141,97,\"abc\")", "MoveTo(100,100)",
                                                      "LineTo(200,100)", "TextOut(141,119,\"def\")"}));
    EXPECT_EQ(layout.BlockTop, 85);
    EXPECT_EQ(layout.TotalHeight, 30);
}

TEST(TextMarkupTest, SeparatorRuleSpansItsOwnExtentNotTheLine) {
    // For text turned by a quarter the lines run along the box's height, but the rule spans its width.
    TextBox box = MakeBox();
    box.RuleStart = -40;
    box.RuleEnd = 40;
    EXPECT_EQ(Draw("ab\\_", box), (Lines{"TextOut(100,62,\"ab\")", "MoveTo(-40,65)", "LineTo(40,65)"}));
}

TEST(TextMarkupTest, LongBrokenRunsMeasureEachCharacterOnce) {
    // 200,000 characters broken into thousands of lines: each pass measures the run once and each
    // distinct character once, instead of every character of it.
    std::string words;
    for (int i = 0; i < 40000; ++i)
        words += "ab-c ";
    TextBox box = MakeBox();
    box.AutoLineBreak = true;
    box.LineEnd = box.LineStart + 40;
    box.XAlign = taCenter;
    RecordingCanvas canvas;
    const TextLayout layout = DrawMarkupText(canvas, words, box);
    EXPECT_EQ(layout.TotalHeight, 40000 * 15); // each "ab-c " on a line of its own
    EXPECT_LE(canvas.TextWidthCalls(), 2 * (1 + 5));
}

TEST(TextMarkupTest, MalformedMarkupLaysOutWithoutError) {
    std::string nestedSizes;
    for (int i = 0; i < 10000; ++i)
        nestedSizes += "\\" + std::to_string(i % 999 + 1) + (i % 7 == 0 ? "x" : "");
    std::string nestedScripts;
    for (int i = 0; i < 10000; ++i)
        nestedScripts += i % 2 ? "\\H\\O1" : "\\L\\_2";
    const std::string texts[] = {
        "\\",           "\\\\\\",      "\\\"unclosed font", "\\@unclosed \\B literal",   "\\C",
        "\\C12",        "\\Cxyzxyz!",  "\\999\\0\\000a",    "\\h\\l\\o\\o\\s\\b",        "\\O\\O\\o\\o\\o",
        "\\_\\_\\n\\_", "\\A",         "\\N\\N\\A",         std::string("a\0b\\\0c", 7), "\xff\\\xff\\\x80",
        nestedSizes,    nestedScripts,
    };
    for (const std::string& text : texts) {
        for (bool wrap : {false, true}) {
            for (int8_t align : {taLeft, taBlockLeft, taRight, taCenter, taBlockRight, int8_t(77)}) {
                TextBox box = MakeBox();
                box.AutoLineBreak = wrap;
                box.XAlign = align;
                box.YAlign = align;
                RecordingCanvas canvas;
                TextLayout layout;
                EXPECT_NO_THROW(layout = DrawMarkupText(canvas, text, box)) << text.substr(0, 40);
                EXPECT_GE(layout.TotalHeight, 0);
                EXPECT_GE(layout.WidestLine, 0);
            }
        }
    }
}

TEST(TextMarkupTest, StripMarkup) {
    struct Case {
        const char* Text;
        bool KeepNotes;
        const char* Expected;
    };
    const Case cases[] = {
        {"a\\Bb\\bc", false, "abc"},    {"\\\"Times New Roman\"x", false, "x"},
        {"\\\"unclosed", false, ""},    {"\\12Big", false, "Big"},
        {"\\1234", false, "4"},         {"x\\@a\\Bb\\@y", false, "xa\\Bby"},
        {"x\\@a\\B", false, "xa\\B"},   {"\\CFF0000red", false, "red"},
        {"\\CFF", false, ""},           {"a\\Nnote", false, "a"},
        {"a\\Nnote", true, "anote"},    {"\\Nnote \\Bbold", false, "note bold"},
        {"a\\Alink\\Nmore", true, "a"}, {"a\\\\b", false, "a\\b"},
        {"a\\\\\\Bb", false, "a\\b"},   {"a\\'b\\#c\\nd", false, "abcd"},
        {"ab\\", false, "ab"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StripMarkup(c.Text, c.KeepNotes), c.Expected) << c.Text;
}

TEST(TextMarkupTest, NameFromText) {
    struct Case {
        const char* Text;
        const char* Expected;
    };
    const Case cases[] = {
        {"  Hello world, this is long  ", "Hello world, thi"},
        {"Fifteen chars  x", "Fifteen chars  x"},
        {"Fourteen chars  x", "Fourteen chars"},
        {"\\B   \\b", "Text"},
        {"", "Text"},
        {"\\Nnote text here that is long", "note text here t"},
        {"\\BTitle\\b\\nsecond", "Titlesecond"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameFromText(c.Text, "Text"), c.Expected) << c.Text;
}

TEST(TextMarkupTest, HintFromText) {
    struct Case {
        const char* Text;
        const char* Expected;
    };
    const Case cases[] = {
        {"plain", ""},
        {"Click\\Ahttp://example.org/", "http://example.org/"},
        {"\\Nline one\\nline two\\Nthree", "line one\rline two\rthree"},
        {"a\\Bb\\Nnote", "note"},
        {"a\\N", ""},
        // Every backslash counts, also an escaped one, one in a literal section or in a colour code.
        {"C:\\\\Apps", "pps"},
        {"\\@C:\\Apps\\@ x", "pps\\@ x"},
        {"\\C\\Abcde text", "bcde text"},
        {"a\\\\\\Nb", "b"},
        {"ab\\", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HintFromText(c.Text), c.Expected) << c.Text;
}

TEST(TextMarkupTest, ConvertOldSuperscript) {
    EXPECT_EQ(ConvertOldSuperscript("x\\U2\\u"), "x\\H2\\h");
    EXPECT_EQ(ConvertOldSuperscript("a\\\\U"), "a\\\\U");
    EXPECT_EQ(ConvertOldSuperscript("U\\BU\\"), "U\\BU\\");
}

} // namespace
} // namespace markplate
