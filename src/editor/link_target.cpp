#include "editor/link_target.h"

#include "platform/codepage.h"
#include "platform/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace markplate {

bool IsDiagramLink(const std::string& Target) {
    return QFileInfo(Cp1252ToQString(Target)).suffix().toUpper() == "ZRD";
}

std::string DiagramWindowCaption(const std::string& Target, const std::string& AppTitle) {
    return QStringToCp1252(QFileInfo(Cp1252ToQString(Target)).completeBaseName()) + " - " + AppTitle;
}

QUrl LinkTargetUrl(const std::string& Target, const std::string& BaseFolder) {
    const QString text = Cp1252ToQString(Target).trimmed();
    if (!text.isEmpty()) {
        QFileInfo file(text);
        if (file.isRelative() && !BaseFolder.empty())
            file = QFileInfo(QDir(Cp1252ToQString(BaseFolder)), text);
        if (file.exists())
            return QUrl::fromLocalFile(file.absoluteFilePath());
        // A scheme of at least two letters, so that a drive letter never passes for one.
        static const QRegularExpression scheme("^[A-Za-z][A-Za-z0-9+.-]+:\\S");
        if (scheme.match(text).hasMatch()) {
            QUrl url(text, QUrl::TolerantMode);
            if (url.isValid() && !url.scheme().isEmpty())
                return url;
        }
    }
    throw Exception("Cannot open the link \"" + Target +
                    "\": it is neither a web address nor an existing file");
}

} // namespace markplate
