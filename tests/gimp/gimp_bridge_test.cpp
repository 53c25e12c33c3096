// The bridge inside a real GIMP 2.10: installed into a temporary HOME by the install script, called from
// a batch script in one GIMP run, its results compared with `markplate render` and with the input.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>

namespace {

// The images the tests make from the example picture, by kind.
const char* const kKinds[] = {"rgb", "rgba", "grey", "indexed"};

QImage MakeInput(const QImage& Example, const QString& Kind) {
    if (Kind == "rgb")
        return Example.convertToFormat(QImage::Format_RGB888);
    if (Kind == "grey")
        return Example.convertToFormat(QImage::Format_Grayscale8);
    if (Kind == "indexed")
        return Example.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    // Alpha that varies across the picture, also under the drawing, and is 0 in one corner band.
    QImage rgba = Example.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < rgba.height(); ++y)
        for (int x = 0; x < rgba.width(); ++x) {
            const QRgb colour = rgba.pixel(x, y);
            const int alpha = y < 6 ? 0 : (x * 7 + y * 3) % 256;
            rgba.setPixel(x, y, qRgba(qRed(colour), qGreen(colour), qBlue(colour), alpha));
        }
    return rgba;
}

// The example at 16 bits per channel, each sample off the 8-bit value's exact multiple by a little (less
// than half a step of 8 bits), so that 8 bits read it as the example and lost precision shows.
QImage MakeDeepInput(const QImage& Example) {
    const QImage rgb = Example.convertToFormat(QImage::Format_RGB32);
    QImage deep(rgb.size(), QImage::Format_RGBX64);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb colour = rgb.pixel(x, y);
            const int offset = (x * 13 + y * 7) % 100;
            const auto deepen = [&](int value) {
                return static_cast<quint16>(value * 257 + (value > 127 ? -offset : offset));
            };
            deep.setPixelColor(
                x, y,
                QColor::fromRgba64(deepen(qRed(colour)), deepen(qGreen(colour)), deepen(qBlue(colour))));
        }
    return deep;
}

struct GimpRun {
    std::unique_ptr<QTemporaryDir> Folder;
    QString Errors; // GIMP's console output
    QString FakeLog;
    QString PluginRc; // what GIMP recorded of its plug-ins' procedures
    QString SkipReason;
    QString Failure;

    QString Path(const QString& Name) const { return Folder->filePath(Name); }
};

QString Quoted(const QString& Text) {
    QString escaped = Text;
    escaped.replace("\\", "\\\\").replace("\"", "\\\"");
    return "\"" + escaped + "\"";
}

bool RunProcess(const QString& Program, const QStringList& Arguments, const QProcessEnvironment& Environment,
                QString& Output, int TimeoutMs) {
    QProcess process;
    process.setProcessEnvironment(Environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(Program, Arguments);
    if (!process.waitForFinished(TimeoutMs)) {
        process.kill();
        process.waitForFinished();
        Output = QString::fromLocal8Bit(process.readAll()) + "\n(timed out or did not start)";
        return false;
    }
    Output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Installs the bridge and runs every GIMP call of the tests in one GIMP process (starting GIMP is slow).
GimpRun RunGimpOnce() {
    GimpRun run;
    const QString gimp = QStandardPaths::findExecutable("gimp");
    if (gimp.isEmpty()) {
        run.SkipReason = "GIMP is not installed (scripts/setup-deps.sh installs gimp)";
        return run;
    }
    run.Folder = std::make_unique<QTemporaryDir>();
    const QString home = run.Path("home");
    QDir().mkpath(home);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.remove("XDG_CONFIG_HOME");
    environment.remove("GIMP2_DIRECTORY");
    environment.insert("MARKPLATE_FAKE_LOG", run.Path("fake.log"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");

    // A copy of the stand-in plug-in, which the batch script later spoils to see a library that no longer
    // loads reported by its path.
    QFile::copy(MARKPLATE_FAKE_PLUGIN, run.Path("libspoiled.so"));
    QString output;
    if (!RunProcess(MARKPLATE_SOURCE_DIR "/scripts/install-gimp-plugin.sh",
                    {"--build-dir", MARKPLATE_BUILD_DIR, "--library", run.Path("libspoiled.so")}, environment,
                    output, 120000)) {
        run.Failure = "install-gimp-plugin.sh failed: " + output;
        return run;
    }
    const QString installed = home + "/.config/GIMP/2.10/plug-ins/markplate-gimp/";
    if (!QFile::exists(installed + "markplate-gimp")) {
        run.Failure = "the install script did not install into HOME: " + output;
        return run;
    }
    // The editor looks for its template palette and the manual beside the bridge.
    if (!QFile::exists(installed + "Flowchart.zrt") || !QFile::exists(installed + "Markplate.html") ||
        QDir(installed + "manual").isEmpty()) {
        run.Failure = "the install script left out the palette or the manual: " + output;
        return run;
    }

    const QImage example(MARKPLATE_SOURCE_DIR "/examples/example.png");
    for (const char* kind : kKinds) {
        const QString name = QString("in-%1.png").arg(kind);
        if (!MakeInput(example, kind).save(run.Path(name))) {
            run.Failure = "cannot write " + name;
            return run;
        }
    }
    if (!MakeDeepInput(example).save(run.Path("in-rgb16.png"))) {
        run.Failure = "cannot write in-rgb16.png";
        return run;
    }
    QFile::copy(run.Path("in-rgb.png"), run.Path("decline-rgb.png"));
    QFile damaged(run.Path("damaged.zrd"));
    damaged.open(QIODevice::WriteOnly);
    damaged.write(QByteArray("ZRd") + QByteArray(40, '\x7f'));
    damaged.close();

    const QString diagram = Quoted(MARKPLATE_SOURCE_DIR "/examples/example.zrd");
    auto file = [&](const QString& name) { return Quoted(run.Path(name)); };
    // Script-Fu forgets definitions between batch commands, so each command starts with them.
    // (markplate-case IN OUT MODE DIAGRAM ANTIALIAS PREPARE): PREPARE turns the loaded layer into the one
    // to draw on; that drawable is saved, at its own size.
    const QString prelude =
        "(define (markplate-case in out mode diagram aa prepare)"
        " (let* ((img (car (gimp-file-load RUN-NONINTERACTIVE in in)))"
        "        (d (prepare img (car (gimp-image-get-active-drawable img)))))"
        "   (catch #f (plug-in-markplate mode img d diagram aa))"
        "   (file-png-save2 RUN-NONINTERACTIVE img d out out 0 9 0 0 0 0 0 0 1)"
        "   (gimp-image-delete img)))"
        "(define (as-is img d) d)"
        // The layer moved inside a larger canvas.
        "(define (with-offsets img d)"
        " (gimp-image-resize img (+ (car (gimp-image-width img)) 40) (+ (car "
        "(gimp-image-height img)) 30) 0 0)"
        " (gimp-layer-set-offsets d 17 11) d)"
        // A selection: like every GIMP filter, the drawing lands only inside it.
        "(define (with-selection img d) (gimp-image-select-rectangle img CHANNEL-OP-REPLACE 0 0 120 90) d)"
        // A copy of the layer pasted as a floating selection over it.
        "(define (floating img d) (gimp-edit-copy d) (car (gimp-edit-paste d FALSE)))";
    QStringList batch;
    for (const char* kind : kKinds) {
        batch << QString("(markplate-case %1 %2 RUN-NONINTERACTIVE %3 0 as-is)")
                     .arg(file(QString("in-%1.png").arg(kind)), file(QString("batch-%1.png").arg(kind)),
                          diagram);
        batch << QString("(markplate-case %1 %2 RUN-INTERACTIVE \"\" 0 as-is)")
                     .arg(file(QString("in-%1.png").arg(kind)), file(QString("fake-%1.png").arg(kind)));
    }
    batch << QString("(markplate-case %1 %2 RUN-NONINTERACTIVE %3 0 with-selection)")
                 .arg(file("in-rgb.png"), file("batch-selection.png"), diagram);
    batch << QString("(markplate-case %1 %2 RUN-NONINTERACTIVE %3 0 as-is)")
                 .arg(file("in-rgb16.png"), file("batch-rgb16.png"), diagram);
    batch << QString("(markplate-case %1 %2 RUN-NONINTERACTIVE %3 1 as-is)")
                 .arg(file("in-rgb.png"), file("batch-rgb-antialiased.png"), diagram);
    batch << QString("(markplate-case %1 %2 RUN-NONINTERACTIVE %3 0 with-offsets)")
                 .arg(file("in-rgb.png"), file("batch-offsets.png"), diagram);
    batch << QString("(markplate-case %1 %2 RUN-NONINTERACTIVE %3 0 floating)")
                 .arg(file("in-rgb.png"), file("batch-floating.png"), diagram);
    batch << QString("(markplate-case %1 %2 RUN-INTERACTIVE \"\" 0 as-is)")
                 .arg(file("decline-rgb.png"), file("fake-declined.png"));
    // Calls that fail: each its own batch command, so that GIMP prints its error and goes on.
    batch << QString("(markplate-case %1 %2 RUN-NONINTERACTIVE %3 0 as-is)")
                 .arg(file("in-rgb.png"), file("missing-diagram.png"), file("no-such-diagram.zrd"));
    const auto failing = [&](const QString& call) { batch << call; };
    failing(QString("(let* ((img (car (gimp-file-load RUN-NONINTERACTIVE %1 %1)))"
                    "       (d (car (gimp-image-get-active-drawable img))))"
                    "  (plug-in-markplate RUN-NONINTERACTIVE img d %2 0))")
                .arg(file("in-rgb.png"), file("damaged.zrd")));
    failing(QString("(let* ((img (car (gimp-file-load RUN-NONINTERACTIVE %1 %1)))"
                    "       (g (car (gimp-layer-group-new img))))"
                    "  (gimp-image-insert-layer img g 0 -1)"
                    "  (plug-in-markplate RUN-NONINTERACTIVE img g %2 0))")
                .arg(file("in-rgb.png"), diagram));
    // A layer too large for the record's 32-bit sizes (the editor's limit), and one too large to draw on
    // as markplate render would.
    const struct {
        const char* Size;
        const char* Mode;
    } large[] = {{"40000 30000", "RUN-INTERACTIVE"}, {"10000 8000", "RUN-NONINTERACTIVE"}};
    for (const auto& layer : large)
        failing(QString("(let* ((img (car (gimp-image-new %2 RGB)))"
                        "       (l (car (gimp-layer-new img %2 RGB-IMAGE \"big\" 100 LAYER-MODE-NORMAL))))"
                        "  (gimp-image-insert-layer img l 0 -1)"
                        "  (plug-in-markplate %3 img l %1 0))")
                    .arg(diagram, layer.Size, layer.Mode));
    failing(QString("(let* ((img (car (gimp-file-load RUN-NONINTERACTIVE %1 %1)))"
                    "       (d (car (gimp-image-get-active-drawable img))))"
                    "  (plug-in-markplate RUN-NONINTERACTIVE img d \"\" 0))")
                .arg(file("in-rgb.png")));
    // The plug-in library is overwritten with a picture; the next interactive call names it.
    batch << QString(
                 "(let* ((img (car (gimp-file-load RUN-NONINTERACTIVE %1 %1))))"
                 "  (file-png-save2 RUN-NONINTERACTIVE img (car (gimp-image-get-active-drawable img)) %2 %2"
                 "   0 9 0 0 0 0 0 0 1))")
                 .arg(file("in-grey.png"), file("libspoiled.so"));
    failing(QString("(let* ((img (car (gimp-file-load RUN-NONINTERACTIVE %1 %1)))"
                    "       (d (car (gimp-image-get-active-drawable img))))"
                    "  (plug-in-markplate RUN-INTERACTIVE img d \"\" 0))")
                .arg(file("in-rgb.png")));
    batch << "(gimp-quit 0)";

    QStringList arguments{"-i", "-d", "-f", "--no-splash", "--batch-interpreter", "plug-in-script-fu-eval"};
    for (const QString& command : batch)
        arguments << "-b"
                  << (command.startsWith("(gimp-quit") ? command : "(begin " + prelude + command + ")");
    RunProcess(gimp, arguments, environment, run.Errors, 600000);
    QFile pluginRc(home + "/.config/GIMP/2.10/pluginrc");
    if (pluginRc.open(QIODevice::ReadOnly))
        run.PluginRc = QString::fromUtf8(pluginRc.readAll());
    QFile log(run.Path("fake.log"));
    if (log.open(QIODevice::ReadOnly))
        run.FakeLog = QString::fromUtf8(log.readAll());
    return run;
}

class GimpBridge : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sRun = RunGimpOnce(); }
    static void TearDownTestSuite() { sRun = GimpRun(); }

    void SetUp() override {
        if (!sRun.SkipReason.isEmpty())
            GTEST_SKIP() << sRun.SkipReason.toStdString();
        ASSERT_TRUE(sRun.Failure.isEmpty()) << sRun.Failure.toStdString();
    }

    static QImage Load(const QString& Name) {
        QImage image(sRun.Path(Name));
        EXPECT_FALSE(image.isNull()) << Name.toStdString() << " was not written; GIMP said:\n"
                                     << sRun.Errors.toStdString();
        return image;
    }

    // markplate render of the example diagram onto an input image.
    static QImage Render(const QString& Input, bool Antialias) {
        const QString output = sRun.Path("render-" + QString(Antialias ? "aa-" : "") + Input);
        QStringList arguments{"render", MARKPLATE_SOURCE_DIR "/examples/example.zrd", sRun.Path(Input), "-o",
                              output};
        if (Antialias)
            arguments << "--antialias";
        QString said;
        EXPECT_TRUE(
            RunProcess(MARKPLATE_EXE, arguments, QProcessEnvironment::systemEnvironment(), said, 120000))
            << said.toStdString();
        return QImage(output);
    }

    static GimpRun sRun;
};

GimpRun GimpBridge::sRun;

// Pixels whose colour (and, separately, alpha) differ between two images of the same size.
struct Difference {
    int Colour = 0;
    int Alpha = 0;
};

Difference Compare(const QImage& A, const QImage& B) {
    Difference difference;
    const QImage a = A.convertToFormat(QImage::Format_ARGB32), b = B.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            difference.Colour += (p & 0xFFFFFF) != (q & 0xFFFFFF);
            difference.Alpha += qAlpha(p) != qAlpha(q);
        }
    return difference;
}

TEST_F(GimpBridge, MenuEntryComesFromThePluginsRegistration) {
    const qsizetype procedure = sRun.PluginRc.indexOf("(proc-def \"plug-in-markplate\"");
    ASSERT_GE(procedure, 0) << "GIMP did not register the procedure";
    const QString definition = sRun.PluginRc.mid(procedure, 2000);
    // The stand-in's caption ends in an e-acute of its code page, which GIMP must get as UTF-8.
    EXPECT_TRUE(definition.contains(QString::fromUtf8("\"Text and vector graphics \xC3\xA9...\"")))
        << definition.toStdString();
    EXPECT_TRUE(definition.contains("(menu-path \"<Image>/Filters/Plugins\")")) << definition.toStdString();
    EXPECT_TRUE(definition.contains("\"Add text and vector grahics to the bitmap\""))
        << definition.toStdString();
}

TEST_F(GimpBridge, BatchRunGivesTheSamePixelsAsMarkplateRender) {
    struct Case {
        const char* Output;
        const char* Input;
        bool Antialias;
        QImage::Format Format; // what GIMP saved: the layer keeps its kind
    };
    const Case cases[] = {
        {"batch-rgb.png", "in-rgb.png", false, QImage::Format_RGB32},
        {"batch-rgba.png", "in-rgba.png", false, QImage::Format_ARGB32},
        {"batch-grey.png", "in-grey.png", false, QImage::Format_Grayscale8},
        {"batch-indexed.png", "in-indexed.png", false, QImage::Format_Indexed8},
        {"batch-rgb-antialiased.png", "in-rgb.png", true, QImage::Format_RGB32},
        // A layer with offsets and a floating selection are drawn on as their own pixels.
        {"batch-offsets.png", "in-rgb.png", false, QImage::Format_RGB32},
        {"batch-floating.png", "in-rgb.png", false, QImage::Format_ARGB32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Output);
        const QImage input = Load(c.Input), result = Load(c.Output);
        const QImage expected = Render(c.Input, c.Antialias);
        ASSERT_FALSE(result.isNull());
        ASSERT_FALSE(expected.isNull());
        ASSERT_EQ(result.size(), input.size());
        EXPECT_EQ(result.format(), c.Format);
        EXPECT_GT(Compare(result, input).Colour, 1000) << "the drawing is missing";
        const Difference difference = Compare(result, expected);
        EXPECT_EQ(difference.Colour, 0);
        EXPECT_EQ(difference.Alpha, 0);
    }
}

TEST_F(GimpBridge, SelectionLimitsTheDrawingAsForAnyFilter) {
    const QImage input = Load("in-rgb.png").convertToFormat(QImage::Format_RGB32);
    const QImage result = Load("batch-selection.png").convertToFormat(QImage::Format_RGB32);
    const QImage drawn = Render("in-rgb.png", false).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(result.size(), input.size());
    int inside = 0, wrong = 0;
    for (int y = 0; y < input.height(); ++y)
        for (int x = 0; x < input.width(); ++x) {
            const bool selected = x < 120 && y < 90;
            inside += selected && drawn.pixel(x, y) != input.pixel(x, y);
            wrong += result.pixel(x, y) != (selected ? drawn : input).pixel(x, y);
        }
    EXPECT_GT(inside, 100) << "the drawing reaches into the selection";
    EXPECT_EQ(wrong, 0);
}

TEST_F(GimpBridge, SixteenBitLayerIsDrawnOnIn8BitsAndKeepsTheFullPrecisionOfTheRest) {
    const QImage input = Load("in-rgb16.png").convertToFormat(QImage::Format_RGBX64);
    const QImage result = Load("batch-rgb16.png");
    ASSERT_EQ(result.size(), input.size());
    EXPECT_EQ(result.depth(), 64) << "GIMP kept 16 bits per channel";
    const QImage deep = result.convertToFormat(QImage::Format_RGBX64);
    // The drawing's pixels are those markplate render changes on the 8-bit example.
    const QImage plain = Load("in-rgb.png").convertToFormat(QImage::Format_RGB32);
    const QImage drawn = Render("in-rgb.png", false).convertToFormat(QImage::Format_RGB32);
    int drawnPixels = 0, wrong = 0;
    for (int y = 0; y < input.height(); ++y)
        for (int x = 0; x < input.width(); ++x) {
            const QRgb colour = drawn.pixel(x, y);
            const bool changed = colour != plain.pixel(x, y);
            drawnPixels += changed;
            const QRgba64 want =
                changed ? qRgba64(qRed(colour) * 257, qGreen(colour) * 257, qBlue(colour) * 257, 65535)
                        : input.pixelColor(x, y).rgba64();
            wrong += deep.pixelColor(x, y).rgba64() != want;
        }
    EXPECT_GT(drawnPixels, 1000);
    EXPECT_EQ(wrong, 0);
}

TEST_F(GimpBridge, InteractiveRunHandsTheLayerToThePluginAndTakesBackWhatItPainted) {
    // The stand-in plug-in paints the block x 3..9, y 2..5: blue into 24-bit pixels, index 1 into a
    // colour map image, grey level 200 into a grey image. The block becomes opaque; every other pixel
    // stays as it was, alpha included.
    for (const char* kind : kKinds) {
        SCOPED_TRACE(kind);
        const QImage input = Load(QString("in-%1.png").arg(kind)).convertToFormat(QImage::Format_ARGB32);
        const QImage saved = Load(QString("fake-%1.png").arg(kind));
        ASSERT_EQ(saved.size(), input.size());
        const QImage result = saved.convertToFormat(QImage::Format_ARGB32);
        const QString k(kind);
        const QRgb painted = k == "indexed" ? saved.colorTable().value(1)
                             : k == "grey"  ? qRgb(200, 200, 200)
                                            : qRgb(0, 0, 255);
        int wrong = 0;
        for (int y = 0; y < input.height(); ++y)
            for (int x = 0; x < input.width(); ++x) {
                const bool inBlock = x >= 3 && x < 10 && y >= 2 && y < 6;
                const QRgb want = inBlock ? (painted | 0xFF000000u) : input.pixel(x, y);
                wrong += result.pixel(x, y) != want;
            }
        EXPECT_EQ(wrong, 0);
        if (k == "indexed") {
            EXPECT_EQ(saved.colorTable(), Load("in-indexed.png").colorTable());
        }
    }
    // What the plug-in was told: the image by its file name, no main window in a batch run, the format.
    for (const char* kind : kKinds) {
        const QString k(kind);
        const QString expected = QString("name=%1\nowner=0\nformat=%2\nsize=385x289\npalette=%3\n")
                                     .arg(sRun.Path("in-" + k + ".png"))
                                     .arg(k == "indexed" || k == "grey" ? 1 : 3)
                                     .arg(k == "indexed" ? 1 : 0);
        EXPECT_TRUE(sRun.FakeLog.contains(expected)) << expected.toStdString() << "\nin\n"
                                                     << sRun.FakeLog.toStdString();
    }
}

TEST_F(GimpBridge, NothingChangesWhenThePluginDoesNotApplyOrTheCallFails) {
    struct Case {
        const char* Output;
        const char* Input;
    };
    for (const Case c :
         {Case{"fake-declined.png", "decline-rgb.png"}, Case{"missing-diagram.png", "in-rgb.png"}}) {
        SCOPED_TRACE(c.Output);
        const QImage result = Load(c.Output), input = Load(c.Input);
        const Difference difference = Compare(result, input);
        EXPECT_EQ(difference.Colour, 0);
        EXPECT_EQ(difference.Alpha, 0);
    }
}

TEST_F(GimpBridge, FailuresReachGimpWithTheirReason) {
    const char* const reasons[] = {
        "damaged.zrd",            // a damaged diagram: the reader's error
        "a layer group has none", // a layer group
        "40000 x 30000 pixels need more than 2 GB",
        "10000 x 8000 pixels; at most 67108864 pixels",
        "needs a diagram file name",
    };
    const QString unloadable = "Cannot load the Markplate plug-in library " + sRun.Path("libspoiled.so");
    EXPECT_TRUE(sRun.Errors.contains(unloadable)) << sRun.Errors.toStdString();
    for (const char* reason : reasons) {
        EXPECT_TRUE(sRun.Errors.contains(reason)) << reason << " not in GIMP's output:\n"
                                                  << sRun.Errors.toStdString();
    }
    // GIMP reports a plug-in that crashed as a fatal error; no call may end that way.
    EXPECT_FALSE(sRun.Errors.contains("fatal error")) << sRun.Errors.toStdString();
}

} // namespace
