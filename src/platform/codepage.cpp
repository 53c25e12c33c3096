/*
 * Converts text between single-byte encodings and Unicode. The two byte decoders, one for
 * Windows-1252 and one for Symbol codes, share one loop that yields a UTF-16 unit per byte, and
 * DecodeForFont picks between them by font name. Encoding exists for Windows-1252 only: every byte
 * survives decoding and encoding again, while characters outside the code page become '?'. The
 * UTF-8 functions go through QString and follow the same rules.
 */
#include "platform/codepage.h"

#include <array>
#include <cctype>

namespace markplate {

namespace {

// Bytes 0x80..0x9F; the five the code page leaves empty stay the C1 control character of their value.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// U+FFFD, the Unicode replacement character, so a code without a symbol still yields one unit and
// positions in the text stay aligned with the bytes.
constexpr char16_t kNoGlyph = 0xFFFD;

// Symbol font codes 0x20..0xFF. Codes without a character are kNoGlyph.
constexpr char16_t kSymbol[224] = {
    // 0x20
    0x0020,
    0x0021,
    0x2200,
    0x0023,
    0x2203,
    0x0025,
    0x0026,
    0x220B,
    0x0028,
    0x0029,
    0x2217,
    0x002B,
    0x002C,
    0x2212,
    0x002E,
    0x002F,
    // 0x30
    0x0030,
    0x0031,
    0x0032,
    0x0033,
    0x0034,
    0x0035,
    0x0036,
    0x0037,
    0x0038,
    0x0039,
    0x003A,
    0x003B,
    0x003C,
    0x003D,
    0x003E,
    0x003F,
    // 0x40
    0x2245,
    0x0391,
    0x0392,
    0x03A7,
    0x0394,
    0x0395,
    0x03A6,
    0x0393,
    0x0397,
    0x0399,
    0x03D1,
    0x039A,
    0x039B,
    0x039C,
    0x039D,
    0x039F,
    // 0x50
    0x03A0,
    0x0398,
    0x03A1,
    0x03A3,
    0x03A4,
    0x03A5,
    0x03C2,
    0x03A9,
    0x039E,
    0x03A8,
    0x0396,
    0x005B,
    0x2234,
    0x005D,
    0x22A5,
    0x005F,
    // 0x60
    0x203E,
    0x03B1,
    0x03B2,
    0x03C7,
    0x03B4,
    0x03B5,
    0x03C6,
    0x03B3,
    0x03B7,
    0x03B9,
    0x03D5,
    0x03BA,
    0x03BB,
    0x03BC,
    0x03BD,
    0x03BF,
    // 0x70
    0x03C0,
    0x03B8,
    0x03C1,
    0x03C3,
    0x03C4,
    0x03C5,
    0x03D6,
    0x03C9,
    0x03BE,
    0x03C8,
    0x03B6,
    0x007B,
    0x007C,
    0x007D,
    0x223C,
    kNoGlyph,
    // 0x80
    kNoGlyph,
    kNoGlyph,
    kNoGlyph,
    kNoGlyph,
    kNoGlyph,
    kNoGlyph,
    kNoGlyph,
    kNoGlyph,
    kNoGlyph,
    kNoGlyph,
    kNoGlyph,
    kNoGlyph,
    kNoGlyph,
    kNoGlyph,
    kNoGlyph,
    kNoGlyph,
    // 0x90
    kNoGlyph,
    kNoGlyph,
    kNoGlyph,
    kNoGlyph,
    kNoGlyph,
    kNoGlyph,
    kNoGlyph,
    kNoGlyph,
    kNoGlyph,
    kNoGlyph,
    kNoGlyph,
    kNoGlyph,
    kNoGlyph,
    kNoGlyph,
    kNoGlyph,
    kNoGlyph,
    // 0xA0
    0x20AC,
    0x03D2,
    0x2032,
    0x2264,
    0x2044,
    0x221E,
    0x0192,
    0x2663,
    0x2666,
    0x2665,
    0x2660,
    0x2194,
    0x2190,
    0x2191,
    0x2192,
    0x2193,
    // 0xB0
    0x00B0,
    0x00B1,
    0x2033,
    0x2265,
    0x00D7,
    0x221D,
    0x2202,
    0x2022,
    0x00F7,
    0x2260,
    0x2261,
    0x2248,
    0x2026,
    0x23D0,
    0x23AF,
    0x21B5,
    // 0xC0
    0x2135,
    0x2111,
    0x211C,
    0x2118,
    0x2297,
    0x2295,
    0x2205,
    0x2229,
    0x222A,
    0x2283,
    0x2287,
    0x2284,
    0x2282,
    0x2286,
    0x2208,
    0x2209,
    // 0xD0
    0x2220,
    0x2207,
    0x00AE,
    0x00A9,
    0x2122,
    0x220F,
    0x221A,
    0x22C5,
    0x00AC,
    0x2227,
    0x2228,
    0x21D4,
    0x21D0,
    0x21D1,
    0x21D2,
    0x21D3,
    // 0xE0
    0x25CA,
    0x2329,
    0x00AE,
    0x00A9,
    0x2122,
    0x2211,
    0x239B,
    0x239C,
    0x239D,
    0x23A1,
    0x23A2,
    0x23A3,
    0x23A7,
    0x23A8,
    0x23A9,
    0x23AA,
    // 0xF0
    kNoGlyph,
    0x232A,
    0x222B,
    0x2320,
    0x23AE,
    0x2321,
    0x239E,
    0x239F,
    0x23A0,
    0x23A4,
    0x23A5,
    0x23A6,
    0x23AB,
    0x23AC,
    0x23AD,
    kNoGlyph,
};

// One UTF-16 unit per byte.
QString DecodeBytes(std::string_view bytes, char16_t (*decode)(uint8_t)) {
    // The string starts uninitialised, so the loop has to fill every unit. The length comes from
    // the view, so zero bytes are converted like others and do not end the text.
    QString result(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = result.data();
    for (size_t i = 0; i < bytes.size(); ++i)
        out[i] = QChar(decode(static_cast<uint8_t>(bytes[i])));
    return result;
}

} // namespace

// Outside 0x80..0x9F the code page agrees with Unicode's first 256 characters, so the value passes
// unchanged: 0xE9 is U+00E9. Byte 0x80 takes the table's first entry, U+20AC.
char16_t Cp1252ToUnicode(uint8_t byte) {
    if (byte >= 0x80 && byte <= 0x9F)
        return kCp1252High[byte - 0x80];
    return byte;
}

// The parameter is a full code point, so a large value is compared whole and not cut down to a
// byte that happens to match.
uint8_t UnicodeToCp1252(char32_t character) {
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF))
        return static_cast<uint8_t>(character);
    // Searches the decoding table backwards, so both directions share one set of data: U+20AC is
    // found at index 0 and gives 0x80. U+0080 itself is not in the table and becomes '?'.
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == character)
            return static_cast<uint8_t>(0x80 + i);
    return '?';
}

QString Cp1252ToQString(std::string_view bytes) {
    return DecodeBytes(bytes, Cp1252ToUnicode);
}

// The result has at most one byte per UTF-16 unit. It is shorter when the text holds surrogate
// pairs, since each pair gives a single '?'.
std::string QStringToCp1252(const QString& text) {
    std::string result;
    result.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t unit = text[i].unicode();
        // The bounds test comes before the look at the next unit. A surrogate without its partner
        // falls through to the normal path and also ends as '?'.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i; // one character outside the code page
            result.push_back('?');
            continue;
        }
        result.push_back(static_cast<char>(UnicodeToCp1252(unit)));
    }
    return result;
}

// The result can be longer than the input: byte 0x80 becomes the three UTF-8 bytes of U+20AC.
std::string Cp1252ToUtf8(std::string_view bytes) {
    return Cp1252ToQString(bytes).toStdString();
}

std::string Utf8ToCp1252(std::string_view utf8) {
    // Malformed sequences decode to U+FFFD, which the code page lacks, so they become '?'.
    return QStringToCp1252(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

// Control codes below 0x20 keep their value, so line breaks and tabs survive. The other bytes
// index the table from 0x20: 0x61 reads entry 65, U+03B1, and 0xFF reads the last entry, 223.
char16_t SymbolToUnicode(uint8_t byte) {
    if (byte < 0x20)
        return byte;
    return kSymbol[byte - 0x20];
}

QString SymbolToQString(std::string_view bytes) {
    return DecodeBytes(bytes, SymbolToUnicode);
}

// Matches the whole name without regard to case: "SYMBOL" passes, "Symbol Bold" fails on its
// length, and so does an empty name.
bool IsSymbolFontName(std::string_view fontName) {
    static constexpr std::string_view kSymbolName = "symbol";
    bool symbol = fontName.size() == kSymbolName.size();
    // The equal length established above keeps the index inside both strings. The cast is needed
    // because tolower is undefined for negative values, which bytes above 0x7F can be as plain
    // char.
    for (size_t i = 0; symbol && i < fontName.size(); ++i)
        symbol = std::tolower(static_cast<unsigned char>(fontName[i])) == kSymbolName[i];
    return symbol;
}

// The same byte can give different characters: 0x61 is a Greek alpha in the Symbol font and the
// letter a in any other.
QString DecodeForFont(std::string_view bytes, std::string_view fontName) {
    return IsSymbolFontName(fontName) ? SymbolToQString(bytes) : Cp1252ToQString(bytes);
}

} // namespace markplate
