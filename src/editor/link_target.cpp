#include "editor/link_target.h"

#include "platform/codepage.h"
#include "platform/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace markplate {

namespace {

// How much of a target messages show: enough for any address a person reads.
constexpr size_t kShownTargetLength = 160;

// A file the desktop would run rather than show: anything executable, a desktop launcher (by its name or
// by its content, which the desktop also sniffs), a script or a binary program.
bool IsProgram(const QString& Path) {
    const QFileInfo link(Path);
    const QFileInfo file(link.canonicalFilePath());
    if (!file.isFile())
        return false;
    const auto launcherName = [](const QFileInfo& Info) {
        return Info.fileName().endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive);
    };
    if (launcherName(link) || launcherName(file))
        return true;
    if ((file.permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther)) != 0)
        return true;
    QFile content(file.filePath());
    if (!content.open(QIODevice::ReadOnly))
        return true; // what cannot be looked at is not handed on
    const QByteArray head = content.read(4096);
    return head.startsWith("#!") ||
           head.startsWith("\x7f"
                           "ELF") ||
           head.contains("[Desktop Entry]");
}

} // namespace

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
    throw Exception("Cannot open the link \"" + ShownLinkTarget(Target) +
                    "\": it is neither a web address nor an existing file");
}

TLinkDecision DecideLink(const std::string& Target, const std::string& BaseFolder) {
    TLinkDecision decision;
    decision.Url = LinkTargetUrl(Target, BaseFolder);
    const QString scheme = decision.Url.scheme().toLower();
    if (decision.Url.isLocalFile()) {
        const QString path = decision.Url.toLocalFile();
        if (IsProgram(path))
            decision.Action = TLinkAction::Refuse;
        else if (IsDiagramLink(QStringToCp1252(path)) && QFileInfo(path).isFile())
            decision.Action = TLinkAction::Open;
    } else if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        decision.Action = TLinkAction::Open;
    }
    return decision;
}

std::string ShownLinkTarget(const std::string& Target) {
    std::string shown = Target;
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f')
            c = '?';
    if (shown.size() <= kShownTargetLength)
        return shown;
    const size_t half = (kShownTargetLength - 3) / 2;
    return shown.substr(0, half) + "..." + shown.substr(shown.size() - half);
}

} // namespace markplate
