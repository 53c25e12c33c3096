#include "plugin/image_caption.h"

namespace markplate {

QString ImageCaption(const std::string& ImageNameUtf8, const QString& BaseCaption) {
    if (ImageNameUtf8.empty())
        return BaseCaption;
    // The separators and the dot are single bytes that never occur inside a UTF-8 sequence.
    std::string stem = ImageNameUtf8;
    if (size_t separator = stem.find_last_of("/\\:"); separator != std::string::npos)
        stem.erase(0, separator + 1);
    if (size_t dot = stem.rfind('.'); dot != std::string::npos)
        stem.erase(dot);
    return QString::fromStdString(stem) + QStringLiteral(" - ") + BaseCaption;
}

} // namespace markplate
