#include "cli_test.h"

#include "printing/pdf_pages.h"
#include "raster/image_file_samples.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>

namespace markplate::testing {
namespace {

// "BMP, CUR, ...": the formats an error about an output name offers.
std::string WritableFormats() {
    QStringList names;
    for (const QByteArray& format : QImageWriter::supportedImageFormats())
        names << QString::fromLatin1(format).toUpper();
    return names.join(", ").toStdString();
}

const std::string kExampleDiagram = std::string(MARKPLATE_SOURCE_DIR) + "/examples/example.zrd";

struct Folder {
    QTemporaryDir dir;
    std::string Path(const std::string& name) const {
        return dir.filePath(QString::fromStdString(name)).toStdString();
    }
};

// An image of the example page's pixel size (385 x 289 at 96 dpi) filled with one colour.
QImage Filled(QImage::Format format, QRgb colour) {
    QImage image(385, 289, format);
    image.fill(QColor::fromRgba(colour));
    return image;
}

int CountDifferent(const QImage& a, const QImage& b) {
    int different = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            different += a.pixel(x, y) != b.pixel(x, y);
    return different;
}

TEST(RenderCommand, WithoutImageDrawsOnAWhitePageOfThePageSize) {
    Folder folder;
    struct Case {
        std::vector<std::string> Extra;
        int Width, Height;
        QPoint InsideNote; // a point of the note's fill, which spans 1/4 to 3/2 inch across, 3/2 to 2 down
    } cases[] = {
        {{}, 385, 289, {40, 150}}, // 4 x 3 inches: the far edges land on pixels 384 and 288
        {{"--dpi", "48"}, 193, 145, {20, 75}},
        {{"--dpi", "150", "--antialias"}, 601, 451, {60, 234}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"render", kExampleDiagram, "-o", folder.Path("page.png")};
        arguments.insert(arguments.end(), c.Extra.begin(), c.Extra.end());
        auto result = RunMarkplate(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(result.err.empty()) << result.err;
        QImage image(QString::fromStdString(folder.Path("page.png")));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), c.Width);
        EXPECT_EQ(image.height(), c.Height);
        EXPECT_FALSE(image.hasAlphaChannel());
        EXPECT_EQ(image.pixel(0, image.height() - 1), qRgb(255, 255, 255));
        EXPECT_EQ(image.pixel(c.InsideNote), qRgb(0xE0, 0xFF, 0xFF));
        EXPECT_EQ(image.pixel(c.InsideNote - QPoint(c.InsideNote.x() / 2 + 4, 0)), qRgb(255, 255, 255));
        EXPECT_GT(CountDifferent(image, Filled(QImage::Format_RGB32, 0xFFFFFFFF).scaled(image.size())), 1000);
    }
}

// The example diagram is kept as JSON; the stored file must be what that source builds.
TEST(RenderCommand, ExampleDiagramIsBuiltFromItsSource) {
    Folder folder;
    auto result = RunMarkplate({"build", std::string(MARKPLATE_SOURCE_DIR) + "/examples/example.json", "-o",
                                folder.Path("example.zrd")});
    ASSERT_EQ(result.status, 0) << result.err;
    QFile built(QString::fromStdString(folder.Path("example.zrd")));
    QFile stored(QString::fromStdString(kExampleDiagram));
    ASSERT_TRUE(built.open(QIODevice::ReadOnly));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(built.readAll(), stored.readAll());
}

TEST(RenderCommand, AntialiasingChangesOnlyEdgePixels) {
    Folder folder;
    auto plain = RunMarkplate({"render", kExampleDiagram, "-o", folder.Path("plain.png")});
    auto smooth = RunMarkplate({"render", kExampleDiagram, "-o", folder.Path("smooth.png"), "--antialias"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(smooth.status, 0) << smooth.err;
    QImage a(QString::fromStdString(folder.Path("plain.png"))),
        b(QString::fromStdString(folder.Path("smooth.png")));
    const int different = CountDifferent(a, b);
    EXPECT_GT(different, 0);
    EXPECT_LT(different, a.width() * a.height() / 4);
}

// The pixels the antialiased example drawing may change on any image: those it changes on a white or on
// a black page, and their neighbours.
std::vector<bool> DrawnArea(const Folder& folder, int width, int height) {
    std::vector<bool> drawn(static_cast<size_t>(width) * height);
    for (QRgb background : {qRgb(255, 255, 255), qRgb(0, 0, 0)}) {
        QImage page(width, height, QImage::Format_RGB32);
        page.fill(background);
        EXPECT_TRUE(page.save(QString::fromStdString(folder.Path("area.png"))));
        auto result = RunMarkplate({"render", kExampleDiagram, folder.Path("area.png"), "-o",
                                    folder.Path("area-out.png"), "--antialias"});
        EXPECT_EQ(result.status, 0) << result.err;
        const QImage image = Decoded(folder.Path("area-out.png"));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF))
                    for (int v = std::max(0, y - 1); v <= std::min(height - 1, y + 1); ++v)
                        for (int u = std::max(0, x - 1); u <= std::min(width - 1, x + 1); ++u)
                            drawn[static_cast<size_t>(v) * width + u] = true;
    }
    return drawn;
}

// Drawn onto images of every kind, the example leaves every pixel outside what it draws byte for byte as
// it was (index, alpha also of a BMP, 16-bit values; JPEG within the codec's loss), and what it draws is
// visible: changed pixels are opaque, also over transparent ones. Where Qt cannot write the kind, one note
// says so.
TEST(RenderCommand, ChangesOnlyWhatItDrawsOnImagesOfEveryKind) {
    Folder folder;
    const int width = 385, height = 289;
    const std::vector<bool> area = DrawnArea(folder, width, height);
    const auto areaSize = std::count(area.begin(), area.end(), true);
    ASSERT_GT(areaSize, 5000);
    ASSERT_LT(areaSize, width * height / 2);
    for (const auto& sample : SampleImages(width, height)) {
        SCOPED_TRACE(sample.Name);
        const std::string input = folder.Path("in." + std::string(sample.Suffix));
        const std::string output = folder.Path("out." + std::string(sample.Suffix));
        QFile file(QString::fromStdString(input));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(sample.Bytes);
        file.close();
        auto result = RunMarkplate({"render", kExampleDiagram, input, "-o", output, "--antialias"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(result.err.empty() ||
                    (result.err.rfind("markplate: render: note: " + output + " is written as ", 0) == 0 &&
                     result.err.find('\n') == result.err.size() - 1))
            << result.err;

        const QImage before = Decoded(input);
        const QImage after = Decoded(output).convertToFormat(before.format(), before.colorTable());
        ASSERT_EQ(after.size(), before.size());
        // JPEG loses detail each time it is written: outside the drawing the result is what writing the
        // image again gives. It codes 16 x 16 blocks together: a block the drawing touches may change
        // anywhere, and its colours blend 2 pixels into the next block.
        QImage reencoded;
        if (sample.Lossy)
            reencoded.loadFromData(EncodeWithQt(before, sample.Suffix));
        std::vector<bool> reach = area;
        if (sample.Lossy)
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if (area[static_cast<size_t>(y) * width + x])
                        for (int v = std::max(0, y / 16 * 16 - 2); v < std::min(height, y / 16 * 16 + 18);
                             ++v)
                            for (int u = std::max(0, x / 16 * 16 - 2); u < std::min(width, x / 16 * 16 + 18);
                                 ++u)
                                reach[static_cast<size_t>(v) * width + u] = true;
        int64_t movedOutside = 0, visible = 0, translucentChanged = 0, overTransparent = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const QColor was = before.pixelColor(x, y), is = after.pixelColor(x, y);
                bool same = PixelBytes(before, x, y) == PixelBytes(after, x, y);
                if (sample.Lossy) {
                    const QColor plain = reencoded.pixelColor(x, y);
                    same = std::abs(plain.red() - is.red()) <= 2 &&
                           std::abs(plain.green() - is.green()) <= 2 &&
                           std::abs(plain.blue() - is.blue()) <= 2;
                }
                if (!reach[static_cast<size_t>(y) * width + x]) {
                    movedOutside += !same;
                    continue;
                }
                if (same)
                    continue;
                ++visible;
                translucentChanged += is.alpha() != 255;
                overTransparent += was.alpha() == 0;
            }
        EXPECT_EQ(movedOutside, 0);
        EXPECT_GT(visible, areaSize / 10);
        EXPECT_EQ(translucentChanged, 0);
        if (before.hasAlphaChannel() && !sample.Name.starts_with("palette")) {
            EXPECT_GT(overTransparent, 100);
        }
    }
}

TEST(RenderCommand, ErrorsAreOneLineAndLeaveTheOutputAlone) {
    Folder folder;
    const std::string output = folder.Path("kept.png");
    QFile kept(QString::fromStdString(output));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("old contents");
    kept.close();
    QFile notDiagram(QString::fromStdString(folder.Path("not.zrd")));
    ASSERT_TRUE(notDiagram.open(QIODevice::WriteOnly));
    notDiagram.write("PK\x03\x04 not a diagram");
    notDiagram.close();

    struct Case {
        std::vector<std::string> Arguments;
        std::string Err;
    } cases[] = {
        {{"render", kExampleDiagram}, "markplate: render needs an output file (-o OUTPUT)\n"},
        {{"render", "-o", output},
         "markplate: render needs a diagram file and at most one image; see 'markplate --help'\n"},
        {{"render", kExampleDiagram, "-o", output, "--page", "2"},
         "markplate: render: the diagram has no page 2 (it has 1)\n"},
        {{"render", kExampleDiagram, "-o", output, "--page", "0"},
         "markplate: render: --page needs a page number from 1\n"},
        {{"render", kExampleDiagram, "-o", output, "--dpi", "-3"},
         "markplate: render: --dpi needs a resolution above 0 and at most 64008\n"},
        {{"render", kExampleDiagram, "-o", output, "--dpi"},
         "markplate: render: the option --dpi needs a value\n"},
        {{"render", kExampleDiagram, "-o", output, "--frob"},
         "markplate: render: unknown option '--frob'; see 'markplate --help'\n"},
        {{"render", kExampleDiagram, "-o", folder.Path("out.nosuchformat")},
         "markplate: render: " + folder.Path("out.nosuchformat") +
             ": Qt cannot write NOSUCHFORMAT images; it "
             "writes " +
             WritableFormats() + "\n"},
        {{"render", folder.Path("not.zrd"), "-o", output},
         "markplate: render: " + folder.Path("not.zrd") + ": Invalid diagram\n"},
        {{"render", kExampleDiagram, kExampleDiagram, "-o", output}, ""},
        {{"render", kExampleDiagram, "-o", output, "--dpi", "100000"},
         "markplate: render: --dpi needs a resolution above 0 and at most 64008\n"},
        {{"render", kExampleDiagram, "-o", output, "-o", output},
         "markplate: render: the option -o is given more than once\n"},
        {{"render", kExampleDiagram, "--antialias", "--output", output, "-o", output, "--antialias"},
         "markplate: render: the option -o is given more than once\n"},
        {{"render", kExampleDiagram, "-o", output, "--dpi", "20000"},
         "markplate: render: the page is too large at this resolution\n"},
    };
    for (const auto& c : cases) {
        auto result = RunMarkplate(c.Arguments);
        EXPECT_EQ(result.status, 1) << c.Arguments.back();
        EXPECT_TRUE(result.out.empty());
        if (!c.Err.empty())
            EXPECT_EQ(result.err, c.Err);
        else
            EXPECT_EQ(result.err.rfind("markplate: render: cannot read the image", 0), 0u) << result.err;
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    }
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old contents"));
}

// The same run under a file-size limit (prlimit from util-linux).
CommandResult RunWithFileSizeLimit(int bytes, const std::vector<std::string>& arguments) {
    std::vector<std::string> wrapped = {"--fsize=" + std::to_string(bytes), MARKPLATE_EXE};
    wrapped.insert(wrapped.end(), arguments.begin(), arguments.end());
    QStringList list;
    for (const auto& argument : wrapped)
        list << QString::fromStdString(argument);
    QProcess process;
    process.start("prlimit", list);
    process.waitForFinished(120000);
    CommandResult result;
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput().toStdString();
    result.err = process.readAllStandardError().toStdString();
    return result;
}

QByteArray Contents(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Damaged images, paths that are no image files and outputs Qt cannot write are refused before anything
// is written; a write that fails part way (a file-size limit) leaves the old file. Each is one line and
// exit status 1.
TEST(RenderCommand, RefusesDamagedInputAndFailedWritesWithoutTouchingFiles) {
    Folder folder;
    auto write = [&](const std::string& name, const QByteArray& bytes) {
        QFile file(QString::fromStdString(folder.Path(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return folder.Path(name);
    };
    const QImage pattern = PatternImage(385, 289, QImage::Format_RGB32, false);
    const QByteArray png = EncodeWithQt(pattern, "png"), bmp = EncodeWithQt(pattern, "bmp");
    const std::string halfBmp = write("half.bmp", bmp.left(bmp.size() / 2));
    const std::string halfPng = write("half.png", png.left(png.size() / 2));
    const std::string whole = write("whole.png", png);
    const std::string fifo = folder.Path("pipe.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string fresh = folder.Path("fresh.png");

    struct Case {
        std::vector<std::string> Arguments;
        std::string Message; // the error line starts with it
        std::string Kept;    // a file that must keep its contents
        bool Limited = false;
    } cases[] = {
        {{halfBmp, "-o", fresh}, halfBmp + " is damaged: the pixel data ends after ", halfBmp},
        {{halfPng, "-o", halfPng}, halfPng + " is damaged: ", halfPng},
        {{fifo, "-o", fresh}, fifo + " is not a regular file", ""},
        {{folder.Path(""), "-o", fresh}, folder.Path("") + " is a directory", ""},
        {{whole, "-o", folder.Path("out.gif")},
         folder.Path("out.gif") + ": Qt cannot write GIF images; it writes ",
         whole},
        {{whole, "-o", whole}, whole + ": cannot write: File too large", whole, true},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Without Qt's WEBP writer the name is refused, not given the input's PNG bytes.
    if (!QImageWriter::supportedImageFormats().contains("webp"))
        all.push_back(
            {{whole, "-o", folder.Path("out.webp")},
             folder.Path("out.webp") + ": Qt cannot write WEBP images; it writes " + WritableFormats(),
             whole});
    for (const auto& c : all) {
        SCOPED_TRACE(c.Message);
        const QByteArray kept = c.Kept.empty() ? QByteArray() : Contents(c.Kept);
        std::vector<std::string> arguments = {"render", kExampleDiagram};
        arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
        const CommandResult result =
            c.Limited ? RunWithFileSizeLimit(4096, arguments) : RunMarkplate(arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err.rfind("markplate: render: " + c.Message, 0), 0u) << result.err;
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
        if (!c.Kept.empty()) {
            EXPECT_EQ(Contents(c.Kept), kept);
        }
        EXPECT_FALSE(QFile::exists(QString::fromStdString(fresh)));
        EXPECT_FALSE(QFile::exists(QString::fromStdString(folder.Path("out.gif"))));
        EXPECT_FALSE(QFile::exists(QString::fromStdString(folder.Path("out.webp"))));
        // No temporary file is left beside the outputs.
        EXPECT_EQ(QDir(folder.dir.path()).entryList(QDir::Files | QDir::System).size(), 4);
    }
}

// The example with a second page of another size (2 x 5 inches unless given) holding the same drawing.
std::string TwoPageExample(const Folder& folder, int32_t Width = 2 * 64008, int32_t Height = 5 * 64008) {
    QFile source(QString(MARKPLATE_SOURCE_DIR) + "/examples/example.json");
    if (!source.open(QIODevice::ReadOnly))
        return {};
    QJsonObject diagram = QJsonDocument::fromJson(source.readAll()).object();
    QJsonArray pages = diagram["pages"].toArray();
    QJsonObject second = pages[0].toObject();
    second["FWidth"] = Width;
    second["FHeight"] = Height;
    pages.append(second);
    diagram["pages"] = pages;
    QFile json(QString::fromStdString(folder.Path("two.json")));
    if (!json.open(QIODevice::WriteOnly))
        return {};
    json.write(QJsonDocument(diagram).toJson());
    json.close();
    auto built = RunMarkplate({"build", folder.Path("two.json"), "-o", folder.Path("two.zrd")});
    return built.status == 0 ? folder.Path("two.zrd") : std::string();
}

// A PDF page is the diagram page printed as vectors: its size is the page's, its texts are text, its only
// image is the diagram's picture, and at the resolution it was laid out at it looks like the rendered page.
TEST(RenderCommand, PdfPagesArePrintedAsVectorsOnPaperOfThePageSize) {
    if (const std::string missing = PopplerMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    Folder folder;
    const std::string pdf = folder.Path("page.pdf"), png = folder.Path("page.png");
    for (const char* dpi : {"96", "1200"}) {
        SCOPED_TRACE(dpi);
        auto result = RunMarkplate({"render", kExampleDiagram, "-o", pdf, "--dpi", dpi});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(result.err.empty()) << result.err;
        const QString file = QString::fromStdString(pdf);
        EXPECT_EQ(PdfInfo(file, "Pages"), "1");
        EXPECT_EQ(PdfInfo(file, "Page size"), "288 x 216 pts"); // 4 x 3 inches
        const std::string text = PdfText(file);
        for (const char* word : {"Markplate on a picture", "Start", "Check", "Done", "xy = 2"})
            EXPECT_NE(text.find(word), std::string::npos) << word << " in:\n" << text;
        const QStringList images =
            QString::fromUtf8(RunTool("pdfimages", {"-list", file})).split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(images.size(), 3) << "a heading, a rule and the one picture:\n"
                                    << images.join('\n').toStdString();
    }

    // Laid out at 96 dpi, the page matches `render` at 96 dpi. Glyph outlines are filled by the viewer
    // without the reference's hinting and smoothing, which may move a few pixels of a stroke; the viewer
    // blends the half-transparent picture itself and may round one step away.
    ASSERT_EQ(RunMarkplate({"render", kExampleDiagram, "-o", pdf, "--dpi", "96"}).status, 0);
    ASSERT_EQ(RunMarkplate({"render", kExampleDiagram, "-o", png}).status, 0);
    const QImage reference(QString::fromStdString(png));
    const QImage printed = PdfPageImage(QString::fromStdString(pdf), 1, 96);
    ASSERT_FALSE(printed.isNull());
    EXPECT_EQ(printed.size(), QSize(384, 288));
    const auto comparison = CompareAwayFromEdges(reference, printed, 1, 1);
    EXPECT_GT(comparison.Compared, printed.width() * printed.height() / 2);
    EXPECT_LE(comparison.Different, 30) << comparison.FirstDifference.toStdString();
}

TEST(RenderCommand, PdfTakesOnePageOrAllPagesEachOnItsOwnPaper) {
    if (const std::string missing = PopplerMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    Folder folder;
    const std::string diagram = TwoPageExample(folder);
    ASSERT_FALSE(diagram.empty());
    const QString pdf = QString::fromStdString(folder.Path("pages.pdf"));
    struct Case {
        std::vector<std::string> Extra;
        std::vector<std::string> Sizes;
    } cases[] = {
        {{}, {"288 x 216 pts"}},
        {{"--page", "2"}, {"144 x 360 pts"}},
        {{"--all-pages"}, {"288 x 216 pts", "144 x 360 pts"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"render", diagram, "-o", pdf.toStdString()};
        arguments.insert(arguments.end(), c.Extra.begin(), c.Extra.end());
        auto result = RunMarkplate(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(PdfInfo(pdf, "Pages"), std::to_string(c.Sizes.size()));
        for (size_t n = 0; n < c.Sizes.size(); ++n)
            EXPECT_EQ(PdfInfo(pdf, "size", int(n) + 1), c.Sizes[n]) << "page " << n + 1;
    }
}

// Paper comes in whole points: a page that is not is put on paper rounded up, so that all of it is
// printed. The page a session makes over a 1280 x 800 image (959.25 x 599.25 points) comes back from the
// PDF at 96 dpi as 1280 x 800 pixels.
TEST(RenderCommand, PdfPaperHoldsTheWholePage) {
    if (const std::string missing = PopplerMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    Folder folder;
    const std::string diagram = TwoPageExample(folder, 1279 * 64008 / 96, 799 * 64008 / 96);
    ASSERT_FALSE(diagram.empty());
    const QString pdf = QString::fromStdString(folder.Path("page.pdf"));
    auto result = RunMarkplate({"render", diagram, "-o", pdf.toStdString(), "--page", "2"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(PdfInfo(pdf, "size", 1), "960 x 600 pts");
    EXPECT_EQ(PdfPageImage(pdf, 1, 96).size(), QSize(1280, 800));
}

TEST(RenderCommand, PdfErrorsAreClearAndLeaveFilesAlone) {
    Folder folder;
    const std::string kept = folder.Path("kept.pdf");
    QFile file(QString::fromStdString(kept));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old contents");
    file.close();
    const std::string missing = folder.Path("no such folder/out.pdf");
    struct Case {
        std::vector<std::string> Arguments;
        std::string Err; // empty: only the start is checked
    } cases[] = {
        {{"render", kExampleDiagram, "-o", missing}, "markplate: render: " + missing + ": "},
        {{"render", kExampleDiagram, "-o", folder.Path("")}, ""},
        {{"render", kExampleDiagram, kExampleDiagram, "-o", kept},
         "markplate: render: a PDF output takes no image; the pages are printed on paper of their own "
         "size\n"},
        {{"render", kExampleDiagram, "-o", kept, "--antialias"},
         "markplate: render: --antialias is for image outputs, not PDF\n"},
        {{"render", kExampleDiagram, "-o", kept, "--dpi", "96.5"},
         "markplate: render: --dpi needs a whole number for PDF output\n"},
        {{"render", kExampleDiagram, "-o", kept, "--page", "2"},
         "markplate: render: the diagram has no page 2 (it has 1)\n"},
        {{"render", kExampleDiagram, "-o", kept, "--page", "1", "--all-pages"},
         "markplate: render: --page and --all-pages exclude each other\n"},
        {{"render", kExampleDiagram, "-o", folder.Path("page.png"), "--all-pages"},
         "markplate: render: --all-pages needs a PDF output\n"},
    };
    for (const Case& c : cases) {
        auto result = RunMarkplate(c.Arguments);
        EXPECT_EQ(result.status, 1) << c.Arguments[3];
        EXPECT_TRUE(result.out.empty());
        if (!c.Err.empty() && c.Err.back() == '\n')
            EXPECT_EQ(result.err, c.Err);
        else
            EXPECT_EQ(result.err.rfind(c.Err.empty() ? "markplate: render: " : c.Err, 0), 0u) << result.err;
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    }
    // A write that fails part way (a file-size limit) is not reported by Qt's PDF writer itself.
    auto limited = RunWithFileSizeLimit(4000, {"render", kExampleDiagram, "-o", kept});
    EXPECT_EQ(limited.status, 1);
    EXPECT_EQ(limited.err, "markplate: render: " + kept + ": the PDF could not be written completely\n");
    EXPECT_EQ(Contents(kept), QByteArray("old contents"));
    EXPECT_EQ(
        QDir(QString::fromStdString(folder.Path(""))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
        QStringList{"kept.pdf"});
}

} // namespace
} // namespace markplate::testing
