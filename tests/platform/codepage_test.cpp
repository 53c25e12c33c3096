/*
 * Checks the conversions between Windows-1252 bytes, UTF-16 and UTF-8, and the decoding of bytes
 * as codes of a symbol font. The first test sends all 256 bytes there and back; the later ones pin
 * single characters, the replacement for what the code page lacks, and the font name that switches
 * the decoding. The tests share no state.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace markplate {
namespace {

TEST(CodePage, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    QString unicode = Cp1252ToQString(all);
    // Each byte has to become exactly one UTF-16 unit; one dropped or doubled would shift
    // everything after it.
    ASSERT_EQ(unicode.size(), 256);
    EXPECT_EQ(QStringToCp1252(unicode), all);
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(UnicodeToCp1252(Cp1252ToUnicode(static_cast<uint8_t>(b))), b) << b;
}

TEST(CodePage, MapsTheWindowsCharacters) {
    struct Case {
        uint8_t byte;
        char16_t unicode;
    } cases[] = {{0x41, u'A'},
                 {0x80, 0x20AC},
                 {0x95, 0x2022},
                 {0x96, 0x2013},
                 {0x99, 0x2122},
                 {0x9F, 0x0178},
                 {0xA0, 0x00A0},
                 {0xB0, 0x00B0},
                 {0xD7, 0x00D7},
                 {0xFF, 0x00FF},
                 // The five bytes the code page leaves undefined become the matching C1 controls.
                 {0x81, 0x0081},
                 {0x8D, 0x008D},
                 {0x8F, 0x008F},
                 {0x90, 0x0090},
                 {0x9D, 0x009D}};
    for (const Case& c : cases) {
        EXPECT_EQ(Cp1252ToUnicode(c.byte), c.unicode) << int(c.byte);
        EXPECT_EQ(UnicodeToCp1252(c.unicode), c.byte) << int(c.byte);
    }
    EXPECT_EQ(Cp1252ToUtf8("\x80 \xE9"), "\xE2\x82\xAC \xC3\xA9");
}

TEST(CodePage, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    // The literal is split because the hex escape would otherwise take the b as a further digit.
    EXPECT_EQ(Utf8ToCp1252("a\xCE\xB1"
                           "b"),
              "a?b");                                 // Greek alpha
    // Four UTF-8 bytes and two UTF-16 units, yet a single question mark is expected.
    EXPECT_EQ(Utf8ToCp1252("\xF0\x9F\x98\x80"), "?"); // one character outside the BMP
    EXPECT_EQ(Utf8ToCp1252("x\xFF"
                           "y"),
              "x?y");                                        // malformed UTF-8
    EXPECT_EQ(UnicodeToCp1252(0x0080), '?');                 // the C1 control the euro sign replaced
    EXPECT_EQ(QStringToCp1252(QString(QChar(0xD800))), "?"); // lone surrogate
    // The explicit length keeps the zero byte in the string; it must not end the conversion.
    EXPECT_EQ(Utf8ToCp1252(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(CodePage, SymbolFontCodesMapToTheirCharacters) {
    // Codes without a character, such as 0x80 and 0xFF, are expected as U+FFFD, while the control
    // code 0x0A passes through unchanged.
    struct Case {
        uint8_t byte;
        char16_t unicode;
    } cases[] = {
        {0x41, 0x0391}, {0x61, 0x03B1}, {0x70, 0x03C0}, {0x57, 0x03A9}, {0x6D, 0x03BC}, {0x53, 0x03A3},
        {0x22, 0x2200}, {0x24, 0x2203}, {0x2D, 0x2212}, {0x31, u'1'},   {0x20, u' '},   {0xA3, 0x2264},
        {0xA5, 0x221E}, {0xA8, 0x2666}, {0xAE, 0x2192}, {0xB3, 0x2265}, {0xB8, 0x00F7}, {0xB9, 0x2260},
        {0xBB, 0x2248}, {0xD6, 0x221A}, {0xE5, 0x2211}, {0xF2, 0x222B}, {0xC6, 0x2205}, {0xDE, 0x21D2},
        {0x80, 0xFFFD}, {0xFF, 0xFFFD}, {0x0A, 0x000A},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SymbolToUnicode(c.byte), c.unicode) << std::hex << int(c.byte);
    // As symbol codes 0x61 is alpha and 0xA5 infinity; under Arial the same bytes read as a and
    // the yen sign.
    EXPECT_EQ(DecodeForFont("a\xA5", "Symbol"), QString::fromUtf16(u"\u03B1\u221E"));
    EXPECT_EQ(DecodeForFont("a\xA5", "SYMBOL"), QString::fromUtf16(u"\u03B1\u221E"));
    EXPECT_EQ(DecodeForFont("a\xA5", "Arial"), QString::fromUtf16(u"a\u00A5"));
}

} // namespace
} // namespace markplate
