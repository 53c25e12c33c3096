#include "raster/image_file.h"

#include "raster/image_file_samples.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <map>

namespace markplate::testing {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

struct Folder {
    QTemporaryDir dir;
    std::string Path(const std::string& name) const {
        return dir.filePath(QString::fromStdString(name)).toStdString();
    }
    std::string Write(const std::string& name, const QByteArray& bytes) const {
        QFile file(QString::fromStdString(Path(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return Path(name);
    }
};

bool IsPaletteKind(const std::string& name) {
    return name.find("palette") != std::string::npos;
}

bool IsGreyKind(const std::string& name) {
    return name == "grey" || name == "16-bit grey";
}

// Read and written back unchanged, every kind comes back pixel for pixel, alpha included (a BMP with an
// alpha channel too, which Qt's writer alone would turn opaque), and says so in one line where Qt writes
// another kind.
TEST(ImageFile, EveryKindBecomesItsRecordAndComesBackUnchanged) {
    Folder folder;
    const std::map<std::string, std::string> notes = {
        {"2-bit palette", "PNG 8-bit palette; the image was PNG 2-bit palette"},
        {"4-bit palette", "PNG 8-bit palette; the image was PNG 4-bit palette"},
        {"grey with alpha", "PNG 8-bit RGBA; the image was PNG 8-bit grey with alpha"},
    };
    for (const auto& sample : SampleImages(kWidth, kHeight)) {
        SCOPED_TRACE(sample.Name);
        const std::string path = folder.Write("in." + std::string(sample.Suffix), sample.Bytes);
        TImageFile image = TImageFile::Read(path);
        const TPluginImage record = image.Record();
        EXPECT_EQ(record.Width, kWidth);
        EXPECT_EQ(record.Height, kHeight);
        const bool indexed = IsPaletteKind(sample.Name) || IsGreyKind(sample.Name);
        EXPECT_EQ(record.PixelFormat, indexed ? HostFormatIndexed8 : HostFormatBgr24);
        EXPECT_EQ(record.Palette != nullptr, IsPaletteKind(sample.Name));
        EXPECT_GE(record.BytesPerLine, kWidth * record.PixelFormat);

        const std::string output = folder.Path("out." + std::string(sample.Suffix));
        const std::string note = image.Write(output);
        const auto expectedNote = notes.find(sample.Name);
        EXPECT_EQ(note, expectedNote == notes.end() ? "" : output + " is written as " + expectedNote->second);

        const QImage before = Decoded(path), after = Decoded(output);
        ASSERT_EQ(after.size(), before.size());
        if (IsPaletteKind(sample.Name)) {
            EXPECT_EQ(after.colorTable(), before.colorTable());
        }
        int different = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                if (sample.Lossy) {
                    const QRgb a = before.pixel(x, y), b = after.pixel(x, y);
                    different += std::abs(qRed(a) - qRed(b)) > 8 || std::abs(qGreen(a) - qGreen(b)) > 8 ||
                                 std::abs(qBlue(a) - qBlue(b)) > 8;
                } else {
                    different +=
                        PixelBytes(before, x, y) != PixelBytes(after.convertToFormat(before.format()), x, y);
                }
            }
        EXPECT_EQ(different, 0);
    }
}

// Translucent pixels show in the record as they look over white; a pixel whose record colour changes
// comes back in that colour, opaque; all others keep their bytes (alpha, 16-bit values).
TEST(ImageFile, ChangedRecordPixelsComeBackOpaqueInTheirNewColour) {
    Folder folder;
    struct Case {
        std::string Kind;
        QPoint Transparent; // a fully transparent pixel of the pattern
    } cases[] = {{"RGBA", {0, 0}}, {"16-bit RGBA", {0, 0}}, {"BMP with alpha", {0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind);
        const auto samples = SampleImages(kWidth, kHeight);
        const auto sample =
            std::find_if(samples.begin(), samples.end(), [&](auto& s) { return s.Name == c.Kind; });
        const std::string path = folder.Write("in." + std::string(sample->Suffix), sample->Bytes);
        TImageFile image = TImageFile::Read(path);
        const QImage before = Decoded(path);
        ASSERT_LT(qAlpha(before.pixel(c.Transparent)), 2);
        EXPECT_TRUE(image.HasTransparency());
        TPluginImage record = image.Record();
        auto* pixel = static_cast<uint8_t*>(record.Pixels) + c.Transparent.y() * record.BytesPerLine +
                      3 * c.Transparent.x();
        EXPECT_EQ(pixel[0], 255); // over white
        pixel[0] = 30;
        pixel[1] = 20;
        pixel[2] = 10;
        // A covered pixel whose record colour stayed becomes opaque as well.
        TChangeMask covered(kWidth, kHeight);
        covered.Mark(c.Transparent.x() + 1, c.Transparent.y());
        const QImage result = image.Result(&covered);
        EXPECT_EQ(result.format(), before.format());
        EXPECT_EQ(result.pixel(c.Transparent), qRgba(10, 20, 30, 255));
        EXPECT_EQ(qAlpha(result.pixel(c.Transparent + QPoint(1, 0))), 255);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (y != c.Transparent.y() || x > c.Transparent.x() + 1) {
                    ASSERT_EQ(PixelBytes(result, x, y), PixelBytes(before, x, y)) << x << "," << y;
                }
    }
}

// In a palette image with transparent entries a changed pixel ends on an opaque entry, also when the
// host picked a transparent one; 16-bit grey keeps its low bytes wherever the record did not change.
TEST(ImageFile, ChangedPixelsOfPaletteAndGreyImagesKeepTheFilesKind) {
    Folder folder;
    const auto samples = SampleImages(kWidth, kHeight);
    for (const auto& sample : samples) {
        if (sample.Name != "palette with transparency" && sample.Name != "16-bit grey")
            continue;
        SCOPED_TRACE(sample.Name);
        const std::string path = folder.Write("in.png", sample.Bytes);
        TImageFile image = TImageFile::Read(path);
        const QImage before = Decoded(path);
        TPluginImage record = image.Record();
        auto* pixels = static_cast<uint8_t*>(record.Pixels);
        const std::bitset<PaletteEntries> drawable = image.DrawableEntries();
        if (sample.Name == "palette with transparency") {
            EXPECT_FALSE(drawable[1]);
            EXPECT_TRUE(drawable[0]);
            ASSERT_EQ(before.pixelIndex(5, 0), 1);
            pixels[5] = 4; // another transparent entry
            const QImage result = image.Result();
            EXPECT_EQ(qAlpha(result.pixel(5, 0)), 255);
            EXPECT_TRUE(drawable[static_cast<size_t>(result.pixelIndex(5, 0))]);
        } else {
            EXPECT_EQ(drawable.count(), PaletteEntries);
            pixels[5] = 77;
            const QImage result = image.Result();
            EXPECT_EQ(result.format(), QImage::Format_Grayscale16);
            EXPECT_EQ(reinterpret_cast<const quint16*>(result.constScanLine(0))[5], 77 * 257);
            EXPECT_EQ(reinterpret_cast<const quint16*>(result.constScanLine(0))[6],
                      reinterpret_cast<const quint16*>(before.constScanLine(0))[6]);
        }
    }
}

TEST(ImageFile, RefusesWhatIsNotAWholeImageFile) {
    Folder folder;
    const QByteArray png = EncodeWithQt(PatternImage(kWidth, kHeight, QImage::Format_RGB32, false), "png");
    const QByteArray bmp = EncodeWithQt(PatternImage(kWidth, kHeight, QImage::Format_RGB32, false), "bmp");
    const QByteArray jpeg = EncodeWithQt(PatternImage(kWidth, kHeight, QImage::Format_RGB32, false), "jpg");
    // Cut in its coded rows, a JPEG decodes with grey rows and only a warning.
    const QByteArray photo = EncodeWithQt(PatternImage(400, 300, QImage::Format_RGB32, false), "jpg");
    const std::string fifo = folder.Path("pipe.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A huge image announced by a header alone is refused before anything is decoded.
    QByteArray huge("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    AppendBigEndian(header, 8193);
    AppendBigEndian(header, 8193);
    header.append("\x08\x00\x00\x00\x00", 5);
    AppendPngChunk(huge, "IHDR", header);
    AppendPngChunk(huge, "IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    AppendPngChunk(huge, "IEND", {});

    struct Case {
        std::string Path;
        std::string Message;
    } cases[] = {
        {folder.Path(""), " is a directory"},
        {fifo, " is not a regular file"},
        {"/dev/zero", " is not a regular file"},
        {folder.Path("missing.png"), "cannot read the image '"},
        {folder.Write("text.png", "not an image at all"), "cannot read the image '"},
        {folder.Write("half.bmp", bmp.left(bmp.size() / 2)), " is damaged: the pixel data ends after"},
        {folder.Write("row.bmp", bmp.left(bmp.size() - 3 * kWidth)), " is damaged: "},
        {folder.Write("half.png", png.left(png.size() / 2)), " is damaged: "},
        {folder.Write("tail.png", png.left(png.size() - 20)), " is damaged: "},
        {folder.Write("half.jpg", jpeg.left(jpeg.size() / 2)), " is damaged: "},
        {folder.Write("rows.jpg", photo.left(photo.size() * 3 / 4)),
         " is damaged: Corrupt JPEG data: premature end"},
        {folder.Write("huge.png", huge), " is too large: 8193 x 8193 pixels (at most 67108864)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        try {
            TImageFile::Read(c.Path);
            ADD_FAILURE() << "read";
        } catch (const EImageFile& error) {
            EXPECT_NE(error.Message().find(c.Message), std::string::npos) << error.Message();
            EXPECT_NE(error.Message().find(c.Path), std::string::npos) << error.Message();
        }
    }
}

// Qt's own allocation limit is lower than ours: an 8000 x 8000 image must still load.
TEST(ImageFile, LoadsImagesUpToThePixelLimit) {
    Folder folder;
    QImage large(8000, 8000, QImage::Format_Grayscale8);
    large.fill(90);
    large.scanLine(7999)[7999] = 3;
    const std::string path = folder.Write("large.png", EncodeWithQt(large, "png"));
    large = QImage();
    TImageFile image = TImageFile::Read(path);
    const TPluginImage record = image.Record();
    ASSERT_EQ(record.Width, 8000);
    EXPECT_EQ(static_cast<const uint8_t*>(record.Pixels)[int64_t{7999} * record.BytesPerLine + 7999], 3);
}

// The output's suffix names the format; without a suffix, the format the image was read in. A suffix that
// names no format that can be written (one Qt reads but cannot write, or one it does not know, such as
// WEBP without its plug-in) is refused with the formats that can be written, never written in another.
TEST(ImageFile, ChoosesTheOutputFormatOrNamesWhyNot) {
    struct Case {
        std::string Path;
        QByteArray ReadAs;
        QByteArray Format; // empty: refused
        std::string Message;
    } cases[] = {
        {"/x/out.PNG", "", "png", ""},
        {"out.jpg", "png", "jpg", ""},
        {"image", "jpeg", "jpeg", ""},
        {"image.nosuchformat", "bmp", "",
         "image.nosuchformat: Qt cannot write NOSUCHFORMAT images; it writes "},
        // Written as WEBP where Qt has the plug-in, refused where it has not: never as the JPEG it was read
        // in.
        {"out.webp", "jpeg", QImageWriter::supportedImageFormats().contains("webp") ? "webp" : "",
         "out.webp: Qt cannot write WEBP images; it writes "},
        {"out.gif", "png", "", "out.gif: Qt cannot write GIF images; it writes "},
        {"image", "gif", "", "image: Qt cannot write GIF images; it writes "},
        {"out", "", "", "cannot tell an image format from the name 'out'; Qt writes "},
        {"out.nosuchformat", "", "", "out.nosuchformat: Qt cannot write NOSUCHFORMAT images; it writes "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path + " " + c.ReadAs.toStdString());
        try {
            EXPECT_EQ(TImageFile::WritableFormatFor(c.Path, c.ReadAs), c.Format);
            EXPECT_FALSE(c.Format.isEmpty());
        } catch (const EImageFile& error) {
            EXPECT_TRUE(c.Format.isEmpty());
            EXPECT_EQ(error.Message().rfind(c.Message, 0), 0u) << error.Message();
            EXPECT_NE(error.Message().find("PNG, "), std::string::npos) << error.Message();
        }
    }
}

// A file-size limit below the image's size makes the write fail part way: an error, and the old file
// stays as it was.
TEST(ImageFile, AFailedWriteLeavesTheOldFile) {
    Folder folder;
    const std::string path = folder.Write("kept.png", "old contents");
    const TImageFile image = TImageFile::Read(folder.Write(
        "in.png", EncodeWithQt(PatternImage(kWidth, kHeight, QImage::Format_RGB32, false), "png")));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    try {
        image.Write(path);
        ADD_FAILURE() << "written";
    } catch (const EInOutError& error) {
        EXPECT_NE(error.Message().find(path), std::string::npos) << error.Message();
        EXPECT_NE(error.Message().find("too large"), std::string::npos) << error.Message();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    QFile kept(QString::fromStdString(path));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old contents"));
    EXPECT_EQ(QDir(folder.dir.path()).entryList(QDir::Files).size(), 2); // no temporary file left
}

} // namespace
} // namespace markplate::testing
