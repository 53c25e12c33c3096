// The interactive path end to end: GIMP with its user interface, on an X server of the test's own
// (Xvfb), calls the procedure interactively from a batch command; the Markplate editor opens over the
// layer, driven with synthetic X events (xdotool), and the saved image shows what came back.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

QString Quoted(const QString& Text) {
    QString escaped = Text;
    escaped.replace("\\", "\\\\").replace("\"", "\\\"");
    return "\"" + escaped + "\"";
}

// Where the whole of Picture appears unchanged inside Screen, if it does.
std::optional<QPoint> FindPicture(const QImage& Screen, const QImage& Picture) {
    const QImage screen = Screen.convertToFormat(QImage::Format_RGB32);
    const QImage picture = Picture.convertToFormat(QImage::Format_RGB32);
    for (int oy = 0; oy + picture.height() <= screen.height(); ++oy)
        for (int ox = 0; ox + picture.width() <= screen.width(); ++ox) {
            bool same = true;
            for (int y = 0; same && y < picture.height(); ++y)
                same = std::equal(reinterpret_cast<const QRgb*>(picture.constScanLine(y)),
                                  reinterpret_cast<const QRgb*>(picture.constScanLine(y)) + picture.width(),
                                  reinterpret_cast<const QRgb*>(screen.constScanLine(oy + y)) + ox);
            if (same)
                return QPoint(ox, oy);
        }
    return std::nullopt;
}

// The screen cut to the windows on it (the X server's empty screen is black).
QImage WindowsOnly(const QImage& Screen) {
    const QImage screen = Screen.convertToFormat(QImage::Format_RGB32);
    int right = 0, bottom = 0;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            if ((screen.pixel(x, y) & 0xFFFFFF) != 0) {
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
    return screen.copy(0, 0, right, bottom);
}

int DifferingPixels(const QImage& A, const QImage& B) {
    if (A.size() != B.size())
        return -1;
    const QImage a = A.convertToFormat(QImage::Format_ARGB32), b = B.convertToFormat(QImage::Format_ARGB32);
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y);
    return differing;
}

class GimpEditor : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* program : {"gimp", "Xvfb", "xdotool"})
            if (QStandardPaths::findExecutable(program).isEmpty())
                GTEST_SKIP() << program << " is not installed (scripts/setup-deps.sh installs it)";
        ASSERT_TRUE(QFile::exists(MARKPLATE_PLUGIN_LIBRARY)) << "libMarkplate.so is not built";
        ASSERT_TRUE(FFolder.isValid());
        StartXServer();
        FEnvironment = QProcessEnvironment::systemEnvironment();
        FEnvironment.insert("HOME", Path("home"));
        FEnvironment.insert("DISPLAY", FDisplay);
        FEnvironment.remove("XDG_CONFIG_HOME");
        FEnvironment.remove("GIMP2_DIRECTORY");
        FEnvironment.remove("QT_QPA_PLATFORM");
        QDir().mkpath(Path("home"));
        QProcess install;
        install.setProcessEnvironment(FEnvironment);
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(MARKPLATE_SOURCE_DIR "/scripts/install-gimp-plugin.sh",
                      {"--build-dir", MARKPLATE_BUILD_DIR});
        ASSERT_TRUE(install.waitForFinished(120000) && install.exitCode() == 0)
            << install.readAll().toStdString();
    }

    void TearDown() override {
        if (FGimp.state() != QProcess::NotRunning) {
            FGimp.kill();
            FGimp.waitForFinished();
        }
        if (FXServer.state() != QProcess::NotRunning) {
            FXServer.terminate();
            if (!FXServer.waitForFinished(5000))
                FXServer.kill();
        }
        if (HasFailure()) {
            FFolder.setAutoRemove(false);
            std::printf("kept for a look: %s (gimp.log, screen.png)\n", qPrintable(FFolder.path()));
        }
    }

    QString Path(const QString& Name) const { return FFolder.filePath(Name); }

    // An X server on a display number it picks itself.
    void StartXServer() {
        FXServer.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
        ASSERT_TRUE(FXServer.waitForStarted(10000));
        QElapsedTimer timer;
        timer.start();
        while (!FXServer.canReadLine() && timer.elapsed() < 20000)
            FXServer.waitForReadyRead(500);
        const QString number = QString::fromLatin1(FXServer.readLine()).trimmed();
        ASSERT_FALSE(number.isEmpty()) << "Xvfb did not start";
        FDisplay = ":" + number;
    }

    // GIMP with its windows runs each batch command in turn; the last one quits.
    void StartGimp(const QStringList& Commands) {
        QStringList arguments{"--no-splash", "--batch-interpreter", "plug-in-script-fu-eval"};
        for (const QString& command : Commands)
            arguments << "-b" << command;
        arguments << "-b"
                  << "(gimp-quit 1)";
        FGimp.setProcessEnvironment(FEnvironment);
        FGimp.setProcessChannelMode(QProcess::MergedChannels);
        FGimp.setStandardOutputFile(Path("gimp.log"));
        FGimp.start("gimp", arguments);
        ASSERT_TRUE(FGimp.waitForStarted(10000));
    }

    QString Run(const QString& Program, const QStringList& Arguments, int TimeoutMs = 30000) {
        QProcess process;
        process.setProcessEnvironment(FEnvironment);
        process.start(Program, Arguments);
        if (!process.waitForFinished(TimeoutMs)) {
            process.kill();
            process.waitForFinished();
            return {};
        }
        return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    }

    // The id of the first window whose name matches Pattern, waiting up to TimeoutMs.
    QString WaitForWindow(const QString& Pattern, int TimeoutMs) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < TimeoutMs) {
            const QString ids = Run("xdotool", {"search", "--onlyvisible", "--name", Pattern});
            if (!ids.isEmpty())
                return ids.split('\n').first();
            if (FGimp.state() == QProcess::NotRunning)
                break;
            QThread::msleep(500);
        }
        return {};
    }

    QImage Screen() {
        Run(MARKPLATE_SCREENSHOT, {Path("screen.png")});
        return QImage(Path("screen.png"));
    }

    QString GimpLog() const {
        QFile log(Path("gimp.log"));
        return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
    }

    QTemporaryDir FFolder;
    QProcess FXServer;
    QProcess FGimp;
    QString FDisplay;
    QProcessEnvironment FEnvironment;
};

TEST_F(GimpEditor, EditorOpensOverTheLayerAndClosingWithoutADrawingLeavesItUnchanged) {
    const QImage picture(MARKPLATE_SOURCE_DIR "/examples/example.png");
    ASSERT_TRUE(picture.convertToFormat(QImage::Format_RGB888).save(Path("harbour.png")));
    const QString in = Quoted(Path("harbour.png")), out = Quoted(Path("out.png"));
    StartGimp({QString("(let* ((img (car (gimp-file-load RUN-NONINTERACTIVE %1 %1)))"
                       "       (d (car (gimp-image-get-active-drawable img))))"
                       "  (gimp-display-new img)"
                       "  (catch #f (plug-in-markplate RUN-INTERACTIVE img d \"\" 0))"
                       "  (file-png-save2 RUN-NONINTERACTIVE img d %2 %2 0 9 0 0 0 0 0 0 1))")
                   .arg(in, out)});

    // The caption is the image's file name without its folder and extension, then the editor's name.
    const QString window = WaitForWindow("^harbour - ", 180000);
    ASSERT_FALSE(window.isEmpty()) << "no editor window; GIMP said:\n" << GimpLog().toStdString();
    EXPECT_TRUE(Run("xdotool", {"getwindowname", window}).startsWith("harbour - "));

    // The page shows the layer's pixels as they are (blue, green and red in their places).
    QElapsedTimer timer;
    timer.start();
    std::optional<QPoint> shown;
    while (!shown && timer.elapsed() < 20000) {
        shown = FindPicture(Screen(), picture);
        if (!shown)
            QThread::msleep(500);
    }
    EXPECT_TRUE(shown.has_value()) << "the layer's picture is not on the screen";
    // MARKPLATE_SCREENSHOT_OUT names a file for a picture of the screen at this moment (the README's).
    if (const QByteArray keep = qgetenv("MARKPLATE_SCREENSHOT_OUT"); !keep.isEmpty())
        WindowsOnly(QImage(Path("screen.png"))).save(QString::fromLocal8Bit(keep));

    // File > Close with nothing drawn: the editor closes without a question and nothing is applied.
    Run("xdotool", {"windowfocus", "--sync", window});
    Run("xdotool", {"key", "--delay", "200", "alt+f", "c"});
    ASSERT_TRUE(FGimp.waitForFinished(180000)) << "GIMP did not finish; it said:\n"
                                               << GimpLog().toStdString();
    const QImage saved(Path("out.png"));
    ASSERT_FALSE(saved.isNull()) << GimpLog().toStdString();
    EXPECT_EQ(DifferingPixels(saved, QImage(Path("harbour.png"))), 0);
    EXPECT_FALSE(GimpLog().contains("fatal error")) << GimpLog().toStdString();
}

} // namespace
