#include "platform/qt_font.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>
#include <unordered_map>

namespace markplate {

namespace {

std::string Lower(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

constexpr int kDefaultCharacterHeight = 13;

QFont::StyleHint StyleHintFor(const std::string& key) {
    if (key.find("courier") != std::string::npos || key.find("mono") != std::string::npos)
        return QFont::TypeWriter;
    if (key.find("times") != std::string::npos || key.find("serif") != std::string::npos)
        return key.find("sans") != std::string::npos ? QFont::SansSerif : QFont::Serif;
    return QFont::SansSerif;
}

// The installed family the font system picks for a family name it has no font of. Finding it is a
// fallback search costing milliseconds, which Qt repeats for every font made with such a name once its
// own small cache has let the answer go; a text naming thousands of fonts would cost that on every
// layout. Each name's answer is kept here instead, so the search runs once per name and the fonts made
// afterwards name an installed family.
class UnknownFamilies {
public:
    QString FamilyFor(const QString& requested, QFont::StyleHint hint) {
        std::lock_guard lock(FMutex);
        if (FInstalled.empty())
            for (const QString& family : QFontDatabase::families())
                FInstalled.emplace(family.toLower(), true);
        const QString key = requested.toLower();
        if (FInstalled.count(key) != 0)
            return requested;
        auto found = FKnown.find(key);
        if (found != FKnown.end())
            return found->second;
        if (FKnown.size() >= kMaxNames)
            FKnown.clear();
        QFont probe;
        probe.setFamilies({requested});
        probe.setStyleHint(hint);
        probe.setPixelSize(kDefaultCharacterHeight);
        // The answer may name a foundry ("Family [foundry]"); without it each style finds its best one.
        QString family = QFontInfo(probe).family().section(QStringLiteral(" ["), 0, 0);
        if (family.isEmpty())
            family = requested;
        FKnown.emplace(key, family);
        return family;
    }

private:
    static constexpr size_t kMaxNames = 16384;
    struct Hash {
        size_t operator()(const QString& text) const { return qHash(text); }
    };
    std::mutex FMutex;
    std::unordered_map<QString, bool, Hash> FInstalled;
    std::unordered_map<QString, QString, Hash> FKnown;
};

UnknownFamilies& Unknown() {
    static UnknownFamilies families;
    return families;
}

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
    return Unknown().FamilyFor(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())),
                               StyleHintFor(key));
}

QFont ToQFont(const Font& font) {
    QFont result;
    QString family = ResolveFontFamily(font.Name);
    result.setFamilies({family});
    result.setStyleHint(StyleHintFor(Lower(font.Name)));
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
