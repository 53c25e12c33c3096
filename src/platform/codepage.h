// Texts are bytes in the Windows-1252 code page, as in the files; they become Unicode only at the Qt
// boundary. The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1
// control characters of the same value, so every byte string survives the round trip.
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

namespace markplate {

char16_t Cp1252ToUnicode(uint8_t byte);
// The byte for a Unicode character, or '?' when the code page has none.
uint8_t UnicodeToCp1252(char32_t character);

QString Cp1252ToQString(std::string_view bytes);
// Characters outside the code page become '?'.
std::string QStringToCp1252(const QString& text);
std::string Cp1252ToUtf8(std::string_view bytes);
// Malformed UTF-8 and characters outside the code page become '?'.
std::string Utf8ToCp1252(std::string_view utf8);

// The Unicode character a byte code of the "Symbol" font shows (Greek letters, arrows, mathematical
// signs); U+FFFD for codes the font leaves empty. Control codes below 0x20 stay themselves.
char16_t SymbolToUnicode(uint8_t byte);
QString SymbolToQString(std::string_view bytes);

// True for the font name "Symbol" (any case), whose byte codes are the Symbol encoding.
bool IsSymbolFontName(std::string_view fontName);
// How the bytes read in a font of this name: Symbol codes for "Symbol" (any case), else Windows-1252.
QString DecodeForFont(std::string_view bytes, std::string_view fontName);

} // namespace markplate
