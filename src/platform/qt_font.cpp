#include "platform/qt_font.h"

#include <QFontMetrics>

#include <algorithm>
#include <cctype>
#include <string>

namespace markplate {

namespace {

std::string Lower(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

constexpr int kDefaultCharacterHeight = 13;

} // namespace

QString ResolveFontFamily(std::string_view name) {
    std::string key = Lower(name);
    if (key.empty() || key == "arial" || key == "helvetica" || key == "ms sans serif" || key == "tahoma" ||
        key == "microsoft sans serif" || key == "segoe ui")
        return QStringLiteral("Liberation Sans");
    if (key == "times new roman" || key == "times")
        return QStringLiteral("Liberation Serif");
    if (key == "courier new" || key == "courier")
        return QStringLiteral("Liberation Mono");
    if (key == "symbol")
        return QStringLiteral("DejaVu Sans"); // has the Greek, arrow and mathematical glyphs
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QFont ToQFont(const Font& font) {
    QFont result;
    QString family = ResolveFontFamily(font.Name);
    result.setFamilies({family});
    std::string key = Lower(font.Name);
    if (key.find("courier") != std::string::npos || key.find("mono") != std::string::npos)
        result.setStyleHint(QFont::TypeWriter);
    else if (key.find("times") != std::string::npos || key.find("serif") != std::string::npos)
        result.setStyleHint(key.find("sans") != std::string::npos ? QFont::SansSerif : QFont::Serif);
    else
        result.setStyleHint(QFont::SansSerif);
    result.setBold(font.Bold());
    result.setItalic(font.Italic());
    result.setUnderline(font.Underline());
    result.setStrikeOut(font.StrikeOut());
    result.setKerning(false);
    result.setStyleStrategy(font.NoAntialias ? QFont::NoAntialias : QFont::PreferDefault);

    int characterHeight = kDefaultCharacterHeight;
    if (font.Height < 0) {
        characterHeight = font.Height == INT32_MIN ? INT32_MAX : -font.Height;
    } else if (font.Height > 0) {
        // A cell height: find the character height whose ascent + descent is that cell.
        result.setPixelSize(std::min(font.Height, 4096));
        QFontMetrics metrics(result);
        int cell = std::max(1, metrics.ascent() + metrics.descent());
        characterHeight =
            std::max(1, static_cast<int>(static_cast<int64_t>(font.Height) * font.Height / cell));
    }
    // Qt refuses huge pixel sizes; no drawing needs more than this.
    result.setPixelSize(std::clamp(characterHeight, 1, 4096));
    return result;
}

} // namespace markplate
