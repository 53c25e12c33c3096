// markplate edit refuses what it cannot edit or write before any window opens: a clear one-line error,
// exit status 1, and the image file as it was.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct ProcessOutcome {
    int Status = -1;
    std::string Err;
};

ProcessOutcome RunMarkplate(const QStringList& Arguments, const QProcessEnvironment& Environment) {
    QProcess process;
    process.setProcessEnvironment(Environment);
    process.start(QStringLiteral(MARKPLATE_EXE), Arguments);
    // An editor that opened by mistake would wait for a person: end it, and fail.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardError().toStdString()};
}

QByteArray Chunk(const char* Type, const QByteArray& Data) {
    QByteArray chunk;
    const quint32 length = static_cast<quint32>(Data.size());
    for (int shift : {24, 16, 8, 0})
        chunk.append(char(length >> shift));
    const QByteArray body = QByteArray(Type) + Data;
    chunk.append(body);
    const quint32 crc = crc32(0, reinterpret_cast<const Bytef*>(body.constData()), body.size());
    for (int shift : {24, 16, 8, 0})
        chunk.append(char(crc >> shift));
    return chunk;
}

// A PNG whose header promises more pixels than the program draws onto; its data never comes.
QByteArray OversizedPng(quint32 Width, quint32 Height) {
    QByteArray header;
    for (quint32 value : {Width, Height})
        for (int shift : {24, 16, 8, 0})
            header.append(char(value >> shift));
    header.append("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IEND", {});
}

class EditCommand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        Environment = QProcessEnvironment::systemEnvironment();
        Environment.insert("XDG_CONFIG_HOME", Path("config"));
        // Should any case get as far as opening the editor, it opens where nobody sees it (and times out).
        Environment.insert("QT_QPA_PLATFORM", "offscreen");
        QImage image(12, 8, QImage::Format_RGB888);
        image.fill(QColor(10, 120, 230));
        ASSERT_TRUE(image.save(Path("photo.png")));
        Write("notes.txt", "not an image\n");
        Write("huge.png", OversizedPng(20000, 20000));
        QFile png(Path("photo.png"));
        ASSERT_TRUE(png.open(QIODevice::ReadOnly));
        Write("cut.png", png.readAll().left(60));
        ASSERT_TRUE(QDir(FDir.path()).mkdir("folder"));
        // A diagram's signature, then a version and data that no reader accepts.
        Write("damaged.zrd", QByteArray("\x03ZRd\x1a\x00", 6) + QByteArray(40, '\x7f'));
    }
    QString Path(const QString& Name) const { return FDir.filePath(Name); }
    QString FDirPath() const { return FDir.path(); }
    void Write(const QString& Name, const QByteArray& Bytes) {
        QFile file(Path(Name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Bytes);
    }
    QByteArray Read(const QString& Name) const {
        QFile file(Path(Name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QProcessEnvironment Environment;

private:
    QTemporaryDir FDir;
};

TEST_F(EditCommand, RefusesWhatItCannotEditOrWrite) {
    const QString photo = Path("photo.png");
    struct Case {
        const char* What;
        QStringList Arguments;
        const char* Says;
    } cases[] = {
        {"two images and one output", {photo, photo, "-o", Path("out.png")}, "-o needs exactly one image"},
        {"the clipboard and an image", {"--clipboard", photo}, "takes no image file"},
        {"a damaged diagram", {Path("damaged.zrd")}, "damaged.zrd: "},
        {"a diagram",
         {QString(MARKPLATE_SOURCE_DIR "/examples/example.zrd")},
         "is a Markplate diagram, not an image"},
        {"unknown option", {photo, "--antialias"}, "unknown option '--antialias'"},
        {"-o without a name", {photo, "-o"}, "-o needs a file name"},
        {"no such file", {Path("missing.png")}, "missing.png"},
        {"not an image", {Path("notes.txt")}, "notes.txt"},
        {"a folder", {Path("folder")}, "folder"},
        {"cut short", {Path("cut.png")}, "cut.png"},
        {"above the pixel limit", {Path("huge.png")}, "huge.png"},
        {"output in a missing folder", {photo, "-o", Path("nowhere/out.png")}, "nowhere"},
        {"output is a folder", {photo, "-o", Path("folder")}, "folder"},
        {"output format Qt cannot write", {photo, "-o", Path("out.gif")}, "out.gif"},
        {"plug-in that is no library", {photo, "--plugin", Path("notes.txt")}, "cannot load the plug-in"},
    };
    const QByteArray original = Read("photo.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const ProcessOutcome run = RunMarkplate(QStringList{"edit"} << c.Arguments, Environment);
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Err.rfind("markplate: edit", 0), 0u) << run.Err;
        EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << "one line: " << run.Err;
        EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
        EXPECT_EQ(Read("photo.png"), original);
        EXPECT_FALSE(QFile::exists(Path("out.gif")));
    }
}

TEST_F(EditCommand, WithoutADisplayItSaysSoInsteadOfEndingInQt) {
    Environment.remove("QT_QPA_PLATFORM");
    Environment.remove("DISPLAY");
    Environment.remove("WAYLAND_DISPLAY");
    const QByteArray original = Read("photo.png");
    // With an image, and without one (the file dialog that would ask for it cannot open either).
    for (const QStringList& arguments : {QStringList{"edit", Path("photo.png")}, QStringList{"edit"}}) {
        const ProcessOutcome run = RunMarkplate(arguments, Environment);
        EXPECT_EQ(run.Status, 1);
        EXPECT_NE(run.Err.find("markplate: edit: The editor cannot open a window: no display"),
                  std::string::npos)
            << run.Err;
        EXPECT_EQ(Read("photo.png"), original);
    }
}

// The host side, with a stand-in plug-in that paints pixel (1, 1) when told to apply.
class EditHost : public EditCommand {
protected:
    void SetUp() override {
        EditCommand::SetUp();
        Environment.insert("FAKE_PLUGIN_REPORT", Path("report.txt"));
    }
    ProcessOutcome Edit(const QStringList& Arguments, const char* Mode) {
        Environment.insert("FAKE_PLUGIN_MODE", Mode);
        const QString plugin = QCoreApplication::applicationDirPath() + "/libfake_plugin.so";
        return RunMarkplate(QStringList{"edit"} << Arguments << "--plugin" << plugin, Environment);
    }
    std::string Report() const { return Read("report.txt").trimmed().toStdString(); }
};

// Every kind of file is handed to the plug-in in true colour, so that a drawing keeps its colours: the
// file keeps its kind (byte for byte outside the drawing) when the drawn colours fit it exactly, and
// becomes true colour in the same format otherwise, with one line on stderr.
TEST_F(EditHost, EditsEveryKindInTrueColourAndKeepsTheKindWhereTheColoursFit) {
    QImage colour(5, 4, QImage::Format_RGB888);
    colour.fill(QColor(10, 120, 230));
    QImage palette(5, 4, QImage::Format_Indexed8);
    palette.setColorTable({qRgb(0, 0, 0), qRgb(200, 10, 10), qRgb(10, 200, 10), qRgb(10, 10, 200)});
    palette.fill(1);
    palette.setPixel(3, 2, 3);
    // As optipng stores a blank canvas: one colour.
    QImage oneColour(5, 4, QImage::Format_Indexed8);
    oneColour.setColorTable({qRgb(255, 255, 255)});
    oneColour.fill(0);
    QImage grey(5, 4, QImage::Format_Grayscale8);
    grey.fill(77);
    // Alpha is kept aside: untouched pixels keep it, the painted one becomes opaque.
    QImage translucent(5, 4, QImage::Format_ARGB32);
    translucent.fill(qRgba(40, 80, 160, 128));
    struct Case {
        const char* Name;
        QImage Image;
        const char* Paint;      // the colour the plug-in paints pixel (1, 1) with
        QImage::Format Written; // the kind of the file written
        const char* Note;       // the line on stderr after "is written as ", or ""
    } cases[] = {
        {"colour.png", colour, "255 0 0", QImage::Format_RGB32, ""},
        {"palette.png", palette, "10 200 10", QImage::Format_Indexed8, ""},
        {"palette red.png", palette, "255 0 0", QImage::Format_RGB32,
         "PNG 8-bit RGB; the image was PNG 8-bit palette"},
        {"one colour.png", oneColour, "0 0 0", QImage::Format_RGB32,
         "PNG 8-bit RGB; the image was PNG 8-bit palette"},
        {"grey.png", grey, "2 2 2", QImage::Format_Grayscale8, ""},
        {"grey red.png", grey, "255 0 0", QImage::Format_RGB32,
         "PNG 8-bit RGB; the image was PNG 8-bit grey"},
        {"translucent.png", translucent, "255 0 0", QImage::Format_ARGB32, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(c.Image.save(Path(c.Name)));
        const QImage before(Path(c.Name));
        Environment.insert("FAKE_PLUGIN_PAINT", c.Paint);
        const ProcessOutcome run = Edit({Path(c.Name)}, "apply");
        EXPECT_EQ(run.Status, 0) << run.Err;
        const std::string absolute = QFileInfo(Path(c.Name)).absoluteFilePath().toStdString();
        EXPECT_EQ(Report(), "action=1 format=3 size=5x4 palette=null owner=0 name=" + absolute);
        EXPECT_EQ(run.Err, *c.Note == 0 ? std::string()
                                        : "markplate: edit: " + Path(c.Name).toStdString() +
                                              " is written as " + c.Note + "\n");
        const QImage written(Path(c.Name));
        ASSERT_FALSE(written.isNull());
        EXPECT_EQ(written.format(), c.Written);
        int red = 0, green = 0, blue = 0;
        std::sscanf(c.Paint, "%d %d %d", &red, &green, &blue);
        EXPECT_EQ(written.pixel(1, 1), qRgb(red, green, blue));
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x)
                if (x != 1 || y != 1) {
                    EXPECT_EQ(written.pixel(x, y), before.pixel(x, y)) << x << "," << y;
                }
        if (before.format() == QImage::Format_Indexed8 && c.Written == before.format()) {
            EXPECT_EQ(written.colorTable(), before.colorTable());
            for (int y = 0; y < before.height(); ++y)
                for (int x = 0; x < before.width(); ++x)
                    EXPECT_EQ(written.pixelIndex(x, y), x == 1 && y == 1 ? 2 : before.pixelIndex(x, y));
        }
    }
}

// File names as a desktop entry passes them: with spaces, with bytes that are not UTF-8, beginning with a
// dash (after "--"), and several at once, edited one after another.
TEST_F(EditHost, TakesEveryFileNameTheDesktopPassesAndSeveralImagesInTurn) {
    const QByteArray original = Read("photo.png");
    const QByteArray latin1Name = QFile::encodeName(FDirPath()) + "/caf\xe9 photo.png";
    const QString oddName = QFile::decodeName(latin1Name);
    struct Case {
        const char* What;
        QString Name;
        QStringList Arguments; // before the name
    } cases[] = {
        {"spaces", Path("holiday photo 1.png"), {}},
        {"not UTF-8", oddName, {}},
        {"a leading dash", "-photo.png", {"--"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const QString file = c.Name.startsWith('-') ? Path(c.Name) : c.Name;
        Write(QFileInfo(file).fileName(), original);
        QProcess process;
        process.setWorkingDirectory(FDirPath());
        Environment.insert("FAKE_PLUGIN_MODE", "apply");
        process.setProcessEnvironment(Environment);
        const QString plugin = QCoreApplication::applicationDirPath() + "/libfake_plugin.so";
        process.start(QStringLiteral(MARKPLATE_EXE),
                      QStringList{"edit", "--plugin", plugin} << c.Arguments << c.Name);
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        EXPECT_EQ(QImage(file).pixel(1, 1), qRgb(255, 0, 0));
        EXPECT_NE(Report().find(QFileInfo(file).absoluteFilePath().toLocal8Bit().toStdString()),
                  std::string::npos)
            << Report();
    }

    Write("second.png", original);
    Write("third.png", original);
    const ProcessOutcome both = Edit({Path("second.png"), Path("third.png")}, "apply");
    EXPECT_EQ(both.Status, 0) << both.Err;
    EXPECT_EQ(QImage(Path("second.png")).pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(QImage(Path("third.png")).pixel(1, 1), qRgb(255, 0, 0));
}

TEST_F(EditHost, WritesNothingWhenNotAppliedAndOnlyTheOutputWhenOneIsNamed) {
    const QByteArray original = Read("photo.png");
    const ProcessOutcome declined = Edit({Path("photo.png")}, "decline");
    EXPECT_EQ(declined.Status, 2) << declined.Err;
    EXPECT_EQ(declined.Err, "");
    EXPECT_EQ(Read("photo.png"), original);

    const ProcessOutcome applied = Edit({Path("photo.png"), "-o", Path("out.png")}, "apply");
    EXPECT_EQ(applied.Status, 0) << applied.Err;
    EXPECT_EQ(Read("photo.png"), original);
    EXPECT_EQ(QImage(Path("out.png")).pixel(1, 1), qRgb(255, 0, 0));
}

} // namespace
