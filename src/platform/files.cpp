#include "platform/files.h"

#include "platform/errors.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

namespace markplate {

namespace {

QString ToQPath(const std::string& path) {
    return QString::fromStdString(path);
}

[[noreturn]] void Raise(const char* what, const std::string& path, const QString& reason) {
    throw EInOutError(std::string(what) + " \"" + path + "\": " + reason.toStdString());
}

} // namespace

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
    QSaveFile file(ToQPath(path));
    if (!file.open(QIODevice::WriteOnly))
        Raise("Cannot create file", path, file.errorString());
    qint64 written = 0;
    while (written < static_cast<qint64>(bytes.size())) {
        qint64 n = file.write(bytes.data() + written, static_cast<qint64>(bytes.size()) - written);
        if (n <= 0) {
            QString reason = file.errorString();
            file.cancelWriting();
            Raise("Cannot write file", path, reason);
        }
        written += n;
    }
    if (!file.commit())
        Raise("Cannot write file", path, file.errorString());
}

std::string ReadWholeFile(const std::string& path) {
    QFile file(ToQPath(path));
    if (!file.open(QIODevice::ReadOnly))
        Raise("Cannot open file", path, file.errorString());
    std::string result;
    char buffer[65536];
    for (;;) {
        qint64 n = file.read(buffer, sizeof buffer);
        if (n < 0)
            Raise("Cannot read file", path, file.errorString());
        if (n == 0)
            break;
        result.append(buffer, static_cast<size_t>(n));
    }
    return result;
}

} // namespace markplate
