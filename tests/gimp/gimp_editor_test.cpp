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

    struct Editor {
        QString Window;
        QPoint Picture; // where the layer's top-left pixel shows in the window
    };

    QImage GrabWindow(const QString& Window) {
        QFile::remove(Path("window.png"));
        Run(MARKPLATE_SCREENSHOT, {Path("window.png"), Window});
        return QImage(Path("window.png"));
    }

    // The next editor window, named after harbour.png, once the previous one (if any) is gone, and where
    // it shows Layer; a null Layer skips looking for it and takes the picture where it was.
    Editor WaitForEditor(const QImage& Layer, const QString& Previous) {
        QElapsedTimer timer;
        timer.start();
        auto editors = [&] { return Run("xdotool", {"search", "--onlyvisible", "--name", "^harbour - "}); };
        // A new client may get the same window id as one that ended, so the old window must go first.
        while (!Previous.isEmpty() && !editors().isEmpty() && timer.elapsed() < 60000)
            QThread::msleep(300);
        Editor editor;
        while (editor.Window.isEmpty() && timer.elapsed() < 180000 && FGimp.state() != QProcess::NotRunning) {
            editor.Window = editors().section('\n', 0, 0);
            if (editor.Window.isEmpty())
                QThread::msleep(500);
        }
        if (editor.Window.isEmpty()) {
            ADD_FAILURE() << "no editor window; GIMP said:\n" << GimpLog().toStdString();
            return editor;
        }
        // The caption is the image's file name without its folder and extension, then the editor's name.
        EXPECT_TRUE(Run("xdotool", {"getwindowname", editor.Window}).startsWith("harbour - "));
        if (Layer.isNull()) {
            editor.Picture = FPicture;
            return editor;
        }
        // The page shows the layer's pixels as they are (blue, green and red in their places).
        std::optional<QPoint> shown;
        while (!shown && timer.elapsed() < 200000) {
            shown = FindPicture(GrabWindow(editor.Window), Layer);
            if (!shown)
                QThread::msleep(500);
        }
        EXPECT_TRUE(shown.has_value()) << "the layer's picture is not in the editor";
        FPicture = editor.Picture = shown.value_or(QPoint());
        return editor;
    }

    // Picks "Draw rectangle" on the tool bar (its icon is the only one filled with this pale yellow) and
    // drags the rectangle Where, in layer pixels.
    void DrawRectangle(const Editor& On, const QRect& Where) {
        const QImage window = GrabWindow(On.Window).convertToFormat(QImage::Format_RGB32);
        QPoint sum;
        int count = 0;
        for (int y = 0; y < std::min(window.height(), 100); ++y)
            for (int x = 0; x < window.width(); ++x)
                if ((window.pixel(x, y) & 0xFFFFFF) == (qRgb(255, 240, 170) & 0xFFFFFF)) {
                    sum += QPoint(x, y);
                    ++count;
                }
        ASSERT_GT(count, 20) << "no rectangle tool on the tool bar";
        const QPoint button = sum / count;
        const QPoint from = On.Picture + Where.topLeft(), to = On.Picture + Where.bottomRight();
        const QPoint middle = (from + to) / 2;
        auto at = [&](const QPoint& point) {
            return QStringList{"mousemove", "--window", On.Window, QString::number(point.x()),
                               QString::number(point.y())};
        };
        Run("xdotool", at(button) << "click"
                                  << "1");
        Run("xdotool", at(from) << "mousedown"
                                << "1");
        Run("xdotool", at(middle));
        Run("xdotool", at(to));
        Run("xdotool", QStringList{"mouseup", "1"});
    }

    void CloseEditor(const Editor& Which) {
        Run("xdotool", {"windowfocus", "--sync", Which.Window});
        Run("xdotool", {"key", "--delay", "200", "alt+f", "c"});
    }

    // Answers the editor's question "Apply changes to image?" with a key.
    void Answer(const QString& Key) {
        QElapsedTimer timer;
        timer.start();
        QString question;
        while (question.isEmpty() && timer.elapsed() < 30000) {
            question = Run("xdotool", {"search", "--onlyvisible", "--name", "^Confirm$"}).section('\n', 0, 0);
            if (question.isEmpty())
                QThread::msleep(300);
        }
        ASSERT_FALSE(question.isEmpty()) << "the editor did not ask how to apply the drawing";
        Run("xdotool", {"windowfocus", "--sync", question});
        Run("xdotool", {"key", Key});
    }

    QString GimpLog() const {
        QFile log(Path("gimp.log"));
        return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
    }

    QTemporaryDir FFolder;
    QPoint FPicture;
    QProcess FXServer;
    QProcess FGimp;
    QString FDisplay;
    QProcessEnvironment FEnvironment;
};

TEST_F(GimpEditor, DrawingAppliedWithStandardLandsInTheLayerAndNoOrNothingDrawnLeaveItAlone) {
    const QImage picture(MARKPLATE_SOURCE_DIR "/examples/example.png");
    const QImage layer = picture.convertToFormat(QImage::Format_RGB888);
    ASSERT_TRUE(layer.save(Path("harbour.png")));
    // Three interactive calls on one displayed image, each followed by saving the layer.
    QString script = QString("(let* ((img (car (gimp-file-load RUN-NONINTERACTIVE %1 %1)))"
                             "       (d (car (gimp-image-get-active-drawable img))))"
                             "  (gimp-display-new img)")
                         .arg(Quoted(Path("harbour.png")));
    for (const char* name : {"closed.png", "standard.png", "declined.png"})
        script += QString("  (catch #f (plug-in-markplate RUN-INTERACTIVE img d \"\" 0))"
                          "  (file-png-save2 RUN-NONINTERACTIVE img d %1 %1 0 9 0 0 0 0 0 0 1)")
                      .arg(Quoted(Path(name)));
    StartGimp({script + ")"});

    // 1. The editor shows the layer; File > Close with nothing drawn closes it without a question.
    const Editor first = WaitForEditor(layer, {});
    ASSERT_FALSE(first.Window.isEmpty());
    // MARKPLATE_SCREENSHOT_OUT names a file for a picture of the screen at this moment (the README's).
    if (const QByteArray keep = qgetenv("MARKPLATE_SCREENSHOT_OUT"); !keep.isEmpty())
        WindowsOnly(Screen()).save(QString::fromLocal8Bit(keep));
    CloseEditor(first);

    // 2. A rectangle drawn and applied with "Standard".
    const QRect drawn(60, 50, 130, 100);
    const Editor second = WaitForEditor(layer, first.Window);
    ASSERT_FALSE(second.Window.isEmpty());
    ASSERT_NO_FATAL_FAILURE(DrawRectangle(second, drawn));
    CloseEditor(second);
    ASSERT_NO_FATAL_FAILURE(Answer("Return")); // "Standard" is the default button

    // 3. Another rectangle, answered with "&No".
    const Editor third = WaitForEditor(QImage(), second.Window);
    ASSERT_FALSE(third.Window.isEmpty());
    ASSERT_NO_FATAL_FAILURE(DrawRectangle(third, drawn.translated(150, 60)));
    CloseEditor(third);
    ASSERT_NO_FATAL_FAILURE(Answer("alt+n"));

    ASSERT_TRUE(FGimp.waitForFinished(180000)) << "GIMP did not finish; it said:\n"
                                               << GimpLog().toStdString();
    EXPECT_FALSE(GimpLog().contains("fatal error")) << GimpLog().toStdString();
    const QImage closed(Path("closed.png")), standard(Path("standard.png")), declined(Path("declined.png"));
    ASSERT_FALSE(closed.isNull() || standard.isNull() || declined.isNull()) << GimpLog().toStdString();
    EXPECT_EQ(DifferingPixels(closed, layer), 0);
    EXPECT_EQ(DifferingPixels(declined, standard), 0);

    // The applied rectangle: white inside (the default fill), every change within its bounds (grid
    // snapping may move a corner by a few pixels).
    const QImage before = layer.convertToFormat(QImage::Format_RGB32);
    const QImage after = standard.convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(after.pixel(drawn.center()), qRgb(255, 255, 255));
    EXPECT_NE(before.pixel(drawn.center()), qRgb(255, 255, 255));
    int changed = 0, outside = 0;
    const QRect bounds = drawn.adjusted(-8, -8, 8, 8);
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (after.pixel(x, y) != before.pixel(x, y)) {
                ++changed;
                outside += !bounds.contains(x, y);
            }
    EXPECT_GT(changed, drawn.width() * drawn.height() / 2);
    EXPECT_EQ(outside, 0);
}

} // namespace
