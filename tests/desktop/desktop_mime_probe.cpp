// Checks of the desktop files that need Qt:
//   desktop_mime_probe types DESKTOP_ENTRY   every image type the entry offers is one Qt reads and writes
//   desktop_mime_probe icons FOLDER          every PNG under FOLDER/NxN/ is N pixels square
// Prints what is wrong and exits with 1.
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>
#include <QTextStream>

#include <cstdio>

namespace {

// Returns the exit code for main: 0 when the offered image types pass, 1 otherwise.
int CheckTypes(const QString& Entry) {
    QFile file(Entry);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::printf("cannot read %s\n", qPrintable(Entry));
        return 1;
    }
    QStringList types;
    QTextStream in(&file);
    bool mainGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // A key counts only inside the main group, so a MimeType line under another header is
        // ignored. "MimeType=" is 9 characters long, and the usual trailing semicolon adds no
        // empty type.
        if (line.startsWith('['))
            mainGroup = line == "[Desktop Entry]";
        else if (mainGroup && line.startsWith("MimeType="))
            types = line.mid(9).split(';', Qt::SkipEmptyParts);
    }
    const QList<QByteArray> writable = QImageWriter::supportedMimeTypes();
    const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    // An entry without types is a failure, since the loop below would otherwise have nothing to
    // object to.
    int failures = types.isEmpty() ? 1 : 0;
    if (types.isEmpty())
        std::printf("the entry offers no MimeType\n");
    for (const QString& type : types) {
        if (!type.startsWith("image/"))
            continue;
        if (!writable.contains(type.toLatin1()) || !readable.contains(type.toLatin1())) {
            std::printf("%s: Qt cannot read and write it back\n", qPrintable(type));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

int CheckIcons(const QString& Folder) {
    int failures = 0, checked = 0;
    // A path containing /48x48/ captures 48 and 48, the width and height the image must have.
    const QRegularExpression sized("/(\\d+)x(\\d+)/");
    QDirIterator it(Folder, {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QRegularExpressionMatch match = sized.match(path);
        const QImage image(path);
        ++checked;
        // An unreadable PNG gives a null image and fails here. An alpha channel is required as
        // well as the right size.
        if (!match.hasMatch() || image.isNull() || image.width() != match.captured(1).toInt() ||
            image.height() != match.captured(2).toInt() || !image.hasAlphaChannel()) {
            std::printf("%s: %dx%d, alpha %d\n", qPrintable(path), image.width(), image.height(),
                        image.hasAlphaChannel());
            ++failures;
        }
    }
    if (checked == 0)
        std::printf("no PNG icons under %s\n", qPrintable(Folder));
    // Finding no icon fails too, so a wrong folder cannot pass.
    return failures == 0 && checked > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // Qt's image format plugins are looked up through the application's library paths, so the
    // application object comes first.
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 3 && arguments[1] == "types")
        return CheckTypes(arguments[2]);
    if (arguments.size() == 3 && arguments[1] == "icons")
        return CheckIcons(arguments[2]);
    std::printf("usage: desktop_mime_probe types DESKTOP_ENTRY | icons FOLDER\n");
    // Distinguishes a wrong call from a failed check, which returns 1.
    return 2;
}
