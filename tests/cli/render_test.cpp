#include "cli_test.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPoint>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace markplate::testing {
namespace {

const std::string kExampleDiagram = std::string(MARKPLATE_SOURCE_DIR) + "/examples/example.zrd";

struct Folder {
    QTemporaryDir dir;
    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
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

// The result keeps the image's kind of pixels: colour stays colour with its alpha, a grey-ramp image
// stays grey, any other palette image keeps its palette.
TEST(RenderCommand, WritesBackInTheImageFormat) {
    Folder folder;
    QImage translucent = Filled(QImage::Format_ARGB32, qRgba(0, 128, 0, 77));
    QImage grey = Filled(QImage::Format_RGB32, qRgb(90, 90, 90)).convertToFormat(QImage::Format_Grayscale8);
    QList<QRgb> table = {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 0, 255)};
    QImage palette(385, 289, QImage::Format_Indexed8);
    palette.setColorTable(table);
    palette.fill(0);
    QList<QRgb> almostGrey;
    for (int i = 0; i < 256; ++i)
        almostGrey.append(qRgb(i, i, i));
    almostGrey[200] = qRgb(255, 0, 0);
    QImage notGrey(385, 289, QImage::Format_Indexed8);
    notGrey.setColorTable(almostGrey);
    notGrey.fill(255);

    QImage mono(385, 289, QImage::Format_Mono);
    QList<QRgb> twoColours = {qRgb(255, 255, 255), qRgb(0, 0, 0)};
    mono.setColorTable(twoColours);
    mono.fill(0);
    ASSERT_TRUE(mono.save(QString::fromStdString(folder.Path("mono.png"))));
    ASSERT_TRUE(translucent.save(QString::fromStdString(folder.Path("translucent.png"))));
    ASSERT_TRUE(grey.save(QString::fromStdString(folder.Path("grey.png"))));
    ASSERT_TRUE(palette.save(QString::fromStdString(folder.Path("palette.bmp"))));
    ASSERT_TRUE(notGrey.save(QString::fromStdString(folder.Path("notgrey.bmp"))));

    auto render = [&](const char* input, const char* output) {
        auto result = RunMarkplate(
            {"render", kExampleDiagram, folder.Path(input), "-o", folder.Path(output), "--antialias"});
        EXPECT_EQ(result.status, 0) << result.err;
        QImage image(QString::fromStdString(folder.Path(output)));
        EXPECT_EQ(image.size(), QSize(385, 289));
        return image;
    };

    QImage drawn = render("translucent.png", "translucent-out.png");
    ASSERT_TRUE(drawn.hasAlphaChannel());
    drawn = drawn.convertToFormat(QImage::Format_ARGB32);
    int changed = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            ASSERT_EQ(qAlpha(drawn.pixel(x, y)), 77) << x << "," << y;
            changed += (drawn.pixel(x, y) & 0xFFFFFF) != 0x008000;
        }
    EXPECT_GT(changed, 1000);

    drawn = render("grey.png", "grey-out.png");
    EXPECT_TRUE(drawn.isGrayscale());
    EXPECT_EQ(drawn.pixel(0, 288), qRgb(90, 90, 90));
    EXPECT_GT(CountDifferent(drawn, grey), 1000);

    for (auto [input, colours] : {std::pair{"palette.bmp", table}, std::pair{"notgrey.bmp", almostGrey},
                                  std::pair{"mono.png", twoColours}}) {
        drawn = render(input, "palette-out.bmp");
        EXPECT_EQ(drawn.colorTable(), colours) << input;
        if (colours.size() > 2) { // the drawing's colours find red or blue entries, not only greys
            EXPECT_FALSE(drawn.allGray()) << input;
        }
        EXPECT_GT(CountDifferent(drawn, drawn.copy(0, 0, 1, 1).scaled(drawn.size())), 1000) << input;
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
         "markplate: render: --dpi needs a resolution above 0 and at most 64008\n"},
        {{"render", kExampleDiagram, "-o", output, "--frob"},
         "markplate: render: unknown option '--frob'; see 'markplate --help'\n"},
        {{"render", kExampleDiagram, "-o", folder.Path("out.nosuchformat")},
         "markplate: render: cannot tell an image format from the name '" + folder.Path("out.nosuchformat") +
             "'\n"},
        {{"render", folder.Path("not.zrd"), "-o", output}, "markplate: Invalid diagram\n"},
        {{"render", kExampleDiagram, kExampleDiagram, "-o", output}, ""},
        {{"render", kExampleDiagram, "-o", output, "--dpi", "100000"},
         "markplate: render: --dpi needs a resolution above 0 and at most 64008\n"},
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

} // namespace
} // namespace markplate::testing
