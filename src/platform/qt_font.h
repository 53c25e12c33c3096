// The Qt side of fonts and colours.
#pragma once

#include "platform/colors.h"
#include "platform/font.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <string_view>

namespace markplate {

// The installed family that stands in for a font name: "Arial" -> "Liberation Sans", "Times New Roman"
// -> "Liberation Serif", "Courier New" -> "Liberation Mono", "Symbol" -> a family with the Symbol
// font's glyphs; an installed family keeps its name, and any other name gives the installed family the
// font system falls back on for it (looked up once per name and kept).
QString ResolveFontFamily(std::string_view name);

// A QFont sized in pixels with the font's style bits and smoothing. A positive Height (cell height)
// is converted to the character height that gives that cell.
QFont ToQFont(const Font& font);

inline QColor ToQColor(TColor color) {
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}
inline TColor FromQColor(const QColor& color) {
    return RGB(static_cast<uint8_t>(color.red()), static_cast<uint8_t>(color.green()),
               static_cast<uint8_t>(color.blue()));
}

} // namespace markplate
