/*
 * Checks vector pictures that are recorded from canvas calls, kept as SVG bytes and drawn again
 * through a canvas. A recorder hands out a canvas, and finishing it yields the picture, whose
 * bytes can be stored and loaded. Later tests feed in documents that name files, a pipe or
 * oversized pictures, and demand that only what the document itself carries reaches the image.
 * Pixels are read once the painting canvas has gone out of scope.
 */
#include "platform/metafile.h"
#include "platform/qt_canvas.h"

#include "gui_application.h"
#include "pixel_helpers.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace markplate {
namespace {

using test::ColorAt;
using test::InkOf;
using test::WhiteImage;

class MetafileTest : public ::testing::Test {
protected:
    // Runs before each test; the first call creates the application and later ones find it already
    // there.
    void SetUp() override { test::EnsureGuiApplication(); }

    // 20 x 10: the left half red, the rest empty.
    static Metafile LeftHalfRed() {
        MetafileRecorder recorder(20, 10);
        Canvas& canvas = recorder.GetCanvas();
        canvas.SetPen(Pen{PenStyle::Clear, clBlack, 1});
        canvas.SetBrush(Brush::SolidBrush(clRed));
        // Right and bottom are exclusive, so columns 0 to 9 of the 20 become red.
        canvas.FillRect({0, 0, 10, 10});
        return recorder.Finish();
    }
};

TEST_F(MetafileTest, RecordedDrawingIsStretchedIntoTheRectangle) {
    Metafile metafile = LeftHalfRed();
    ASSERT_TRUE(metafile.IsValid());
    EXPECT_EQ(metafile.Width(), 20);
    EXPECT_EQ(metafile.Height(), 10);
    EXPECT_NE(metafile.Bytes().find("<svg"), std::string::npos);

    QImage image = WhiteImage(60, 40);
    {
        QtCanvas canvas(image);
        metafile.Draw(canvas, {10, 10, 50, 30}); // twice the size
    }
    // The scale is 2 in both directions and the offset 10: red columns 0 to 9 land on 10 to 29, so
    // (28, 28) is still red while (40, 20) lies in the empty half.
    EXPECT_EQ(ColorAt(image, 12, 12), clRed);
    EXPECT_EQ(ColorAt(image, 28, 28), clRed);
    EXPECT_EQ(ColorAt(image, 40, 20), clWhite);
    test::Ink ink = InkOf(image);
    // InkOf counts a pixel of any other colour than white, so a smoothed edge may move a bound by
    // one.
    EXPECT_NEAR(ink.bounds.Left, 10, 1);
    EXPECT_NEAR(ink.bounds.Right, 30, 1);
    EXPECT_NEAR(ink.bounds.Top, 10, 1);
    EXPECT_NEAR(ink.bounds.Bottom, 30, 1);
}

TEST_F(MetafileTest, MirroredRectangleOrCopyShowsThePictureTheOtherWayRound) {
    Metafile metafile = LeftHalfRed();
    QImage flagged = WhiteImage(20, 10);
    {
        QtCanvas canvas(flagged);
        // Left 20 and right 0 ask for a horizontal mirror image: the red half has to end up in
        // columns 10 to 19.
        canvas.DrawMetafile({20, 0, 0, 10}, metafile);
    }
    EXPECT_EQ(ColorAt(flagged, 2, 5), clWhite);
    EXPECT_EQ(ColorAt(flagged, 17, 5), clRed);

    // Here the picture itself is mirrored, left to right only, and then drawn into an ordinary
    // rectangle. The pixels have to match those of the reversed rectangle above, and the size
    // stays 20 x 10.
    Metafile mirrored = MirrorMetafile(metafile, true, false);
    EXPECT_EQ(mirrored.Width(), 20);
    EXPECT_EQ(mirrored.Height(), 10);
    QImage copy = WhiteImage(20, 10);
    {
        QtCanvas canvas(copy);
        canvas.DrawMetafile({0, 0, 20, 10}, mirrored);
    }
    EXPECT_EQ(ColorAt(copy, 2, 5), clWhite);
    EXPECT_EQ(ColorAt(copy, 17, 5), clRed);
}

TEST_F(MetafileTest, StoredBytesComeBackAsTheSamePicture) {
    Metafile metafile = LeftHalfRed();
    Metafile loaded = Metafile::FromBytes(metafile.Bytes());
    EXPECT_EQ(loaded, metafile);
    EXPECT_EQ(loaded.Width(), 20);
    EXPECT_EQ(loaded.Height(), 10);
    QImage a = WhiteImage(20, 10), b = WhiteImage(20, 10);
    {
        QtCanvas ca(a), cb(b);
        ca.DrawMetafile({0, 0, 20, 10}, metafile);
        cb.DrawMetafile({0, 0, 20, 10}, loaded);
    }
    // QImage compares the pixels themselves, so the two drawings have to agree without any
    // tolerance.
    EXPECT_EQ(a, b);
}

TEST_F(MetafileTest, BytesThatDoNotParseDrawNothingAndStayUnchanged) {
    // The length of 13 keeps the three zero bytes in the first string. The others are a tag cut
    // short, a document with another root element, and an svg tag with a negative width that is
    // never closed.
    const std::string junk[] = {std::string("\x01\x00\x00\x00 EMF junk", 13), "<svg", "<html></html>",
                                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"-5\""};
    for (const std::string& bytes : junk) {
        Metafile metafile = Metafile::FromBytes(bytes);
        EXPECT_FALSE(metafile.IsValid());
        // Invalid is not the same as empty: bytes that cannot be drawn are still kept, so they can
        // be stored again unchanged.
        EXPECT_FALSE(metafile.IsEmpty());
        EXPECT_EQ(metafile.Bytes(), bytes);
        EXPECT_EQ(metafile.Width(), 0);
        QImage image = WhiteImage(10, 10);
        {
            QtCanvas canvas(image);
            canvas.DrawMetafile({0, 0, 10, 10}, metafile);
        }
        EXPECT_EQ(InkOf(image).count, 0);
        // With nothing readable to mirror, the bytes have to come back as they were, neither
        // wrapped nor dropped.
        EXPECT_EQ(MirrorMetafile(metafile, true, true).Bytes(), bytes);
    }
    Metafile empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_FALSE(empty.IsValid());
}

TEST_F(MetafileTest, FinishingTwiceGivesAnEmptyPicture) {
    MetafileRecorder recorder(5, 5);
    recorder.GetCanvas().SetPixel(1, 1, clBlack);
    EXPECT_TRUE(recorder.Finish().IsValid());
    // The second call gives no copy of the first picture, so a caller has to keep the result of
    // the first.
    EXPECT_TRUE(recorder.Finish().IsEmpty());
}

TEST_F(MetafileTest, ThinLinesAreRecordedAsLinesNotPixels) {
    MetafileRecorder recorder(200, 150);
    Canvas& canvas = recorder.GetCanvas();
    canvas.SetPen(Pen{PenStyle::Solid, clBlack, 1});
    canvas.MoveTo(0, 0);
    canvas.LineTo(200, 150);
    Metafile metafile = recorder.Finish();
    // One element for the line instead of one per pixel run.
    EXPECT_LT(metafile.Bytes().size(), 2000u) << metafile.Bytes();

    QImage image = WhiteImage(400, 300);
    {
        QtCanvas target(image);
        target.DrawMetafile({0, 0, 400, 300}, metafile);
    }
    test::Ink ink = InkOf(image);
    // At twice the recorded size the line crosses 400 columns; one stretched as separate dots
    // would leave columns unpainted and fall short.
    EXPECT_GT(ink.count, 400) << metafile.Bytes();
    EXPECT_NEAR(ink.bounds.Right, 400, 2);
    EXPECT_NEAR(ink.bounds.Bottom, 300, 2);
}

// Hostile pictures: a document names files beside it, each of which would paint the picture red.
class OutsideReferenceTest : public MetafileTest {
protected:
    void SetUp() override {
        // This override replaces the base version, so it has to be called explicitly or the tests
        // would draw without an application.
        MetafileTest::SetUp();
        ASSERT_TRUE(FFolder.isValid());
        QImage red(4, 4, QImage::Format_RGB32);
        red.fill(QColor(255, 0, 0));
        ASSERT_TRUE(red.save(Path("red.png"), "PNG"));
        // The same red picture is also kept as base64 text, so that a test can embed what another
        // names as a file.
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        red.save(&png, "PNG");
        RedPngBase64 = png.data().toBase64().toStdString();
        WriteText("red.css", "rect { fill: #ff0000; }\n");
        WriteText("other.svg", Svg("<rect id=\"r\" width=\"10\" height=\"10\" fill=\"#ff0000\"/>"));
    }
    QString Path(const char* name) const { return FFolder.filePath(name); }
    std::string PathText(const char* name) const { return Path(name).toStdString(); }
    // A fatal assertion can only stand in a function returning void. If it fails it ends this
    // function, not the test that called it. The file is flushed and closed when the local object
    // is destroyed.
    void WriteText(const char* name, const std::string& text) const {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    // Wraps the body in a 10 x 10 document. The prolog goes before the root element, where an XML
    // declaration or a style sheet instruction has to stand.
    static std::string Svg(const std::string& body, const std::string& prolog = "") {
        return prolog +
               "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
               "width=\"10\" height=\"10\">" +
               body + "</svg>";
    }
    // Red pixels of the picture drawn into a 10 x 10 image.
    static int RedPixels(const std::string& bytes) {
        QImage image = WhiteImage(10, 10);
        {
            QtCanvas canvas(image);
            canvas.DrawMetafile({0, 0, 10, 10}, Metafile::FromBytes(bytes));
        }
        // Only pure red counts: 0 means that nothing red was painted, 100 that red fills the whole
        // image.
        int red = 0;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                red += ColorAt(image, x, y) == clRed;
        return red;
    }

    std::string RedPngBase64;

private:
    // Holds red.png, red.css and other.svg. Each test gets a fixture of its own, so files a test
    // adds do not reach the next one.
    QTemporaryDir FFolder;
};

TEST_F(OutsideReferenceTest, ReferencesOutsideTheDocumentDrawNothing) {
    // An image element left open on purpose; each case appends its reference and the closing
    // characters.
    const std::string image = "<image x=\"0\" y=\"0\" width=\"10\" height=\"10\" ";
    // A complete document that refers to red.png. Embedded as data, it carries the outside
    // reference one level deeper, where a look at the outer document alone would miss it.
    const std::string nested = Svg(image + "xlink:href=\"" + PathText("red.png") + "\"/>");
    // The same file is named by plain path, with and without the xlink prefix, as a file URL and
    // after blanks. Further cases go through nested documents, style sheets and parts of another
    // SVG.
    const std::string hostile[] = {
        Svg(image + "xlink:href=\"" + PathText("red.png") + "\"/>"),
        Svg(image + "href=\"" + PathText("red.png") + "\"/>"),
        Svg(image + "xlink:href=\"file://" + PathText("red.png") + "\"/>"),
        Svg(image + "xlink:href=\"  " + PathText("red.png") + "\"/>"),
        Svg(image + "xlink:href=\"data:image/svg+xml;base64," +
            QByteArray::fromStdString(nested).toBase64().toStdString() + "\"/>"),
        // The renderer decodes from the last "base64,": a picture behind a harmless one.
        Svg(image + "xlink:href=\"data:image/png;base64," + RedPngBase64 + "base64," +
            QByteArray::fromStdString(nested).toBase64().toStdString() + "\"/>"),
        Svg("<rect width=\"10\" height=\"10\"/>",
            "<?xml version=\"1.0\"?>\n<?xml-stylesheet type=\"text/css\" href=\"" + PathText("red.css") +
                "\"?>\n"),
        Svg("<style>@import url(" + PathText("red.css") + ");</style><rect width=\"10\" height=\"10\"/>"),
        Svg("<style><![CDATA[@import \"" + PathText("red.css") +
            "\";]]></style><rect width=\"10\" height=\"10\"/>"),
        Svg("<use xlink:href=\"" + PathText("other.svg") + "#r\"/>"),
        Svg("<rect width=\"10\" height=\"10\" fill=\"url(" + PathText("other.svg") + "#g)\"/>"),
        Svg("<rect width=\"10\" height=\"10\" style=\"fill:url('" + PathText("other.svg") + "#g')\"/>"),
    };
    for (const std::string& bytes : hostile) {
        Metafile metafile = Metafile::FromBytes(bytes);
        EXPECT_EQ(metafile.Bytes(), bytes) << "the stored bytes stay as they are";
        // Some cases hold a rectangle that may still be painted in its default black, so red
        // pixels are counted and not ink in general.
        EXPECT_EQ(RedPixels(bytes), 0) << bytes;
    }
}

TEST_F(OutsideReferenceTest, EmbeddedImagesAndReferencesWithinTheDocumentStillDraw) {
    // The counterpart to the test above: a filter that removed every reference would pass there
    // and fail here. Data URLs of pictures, ids within the document and inline styles have to keep
    // working.
    const std::string kept[] = {
        Svg("<image x=\"0\" y=\"0\" width=\"10\" height=\"10\" xlink:href=\"data:image/png;base64," +
            RedPngBase64 + "\"/>"),
        Svg("<defs><rect id=\"r\" width=\"10\" height=\"10\" fill=\"#ff0000\"/></defs><use "
            "xlink:href=\"#r\"/>"),
        Svg("<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#ff0000\"/>"
            "<stop offset=\"1\" stop-color=\"#ff0000\"/></linearGradient></defs>"
            "<rect width=\"10\" height=\"10\" style=\"fill:url(#g)\"/>"),
        Svg("<style>rect { fill: #ff0000; }</style><rect width=\"10\" height=\"10\"/>"),
    };
    for (const std::string& bytes : kept)
        EXPECT_EQ(RedPixels(bytes), 100) << bytes;

    // A picture recorded from a drawing keeps its look.
    MetafileRecorder recorder(10, 10);
    QImage red(2, 2, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    // RedPixels loads the picture again from its bytes, so the drawn image survives only if the
    // recorder put its pixels into them.
    recorder.GetCanvas().StretchDraw({0, 0, 10, 10}, red, false);
    EXPECT_EQ(RedPixels(recorder.Finish().Bytes()), 100);
}

// The header of a BMP file claiming Width x Height pixels of 24 bits, with no pixels after it.
std::string BmpHeaderBase64(int32_t Width, int32_t Height) {
    QByteArray bytes(54, '\0');
    // Writes the value with its lowest byte first: 4096, or 0x1000, becomes the bytes 00 10 00 00.
    // The unsigned cast keeps the shifts independent of the sign.
    const auto put = [&](int At, int32_t Value) {
        for (int i = 0; i < 4; ++i)
            bytes[At + i] = static_cast<char>((static_cast<uint32_t>(Value) >> (8 * i)) & 0xFF);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    // Both the claimed file size and the start of the pixels are 54, the 14 bytes of the file
    // header plus the 40 of the header after it.
    put(2, 54);
    put(10, 54);
    put(14, 40);
    put(18, Width);
    put(22, Height);
    bytes[26] = 1;  // planes
    bytes[28] = 24; // bits per pixel
    return bytes.toBase64().toStdString();
}

// The renderer decodes every picture of a document when it reads it: a few kilobytes of headers could
// claim gigabytes. The pictures of one document share one budget, checked on their headers.
TEST_F(OutsideReferenceTest, EmbeddedPicturesShareOnePixelBudget) {
    const auto image = [](const std::string& Base64, const char* Type) {
        return "<image width=\"10\" height=\"10\" xlink:href=\"data:image/" + std::string(Type) + ";base64," +
               Base64 + "\"/>";
    };
    const std::string big = BmpHeaderBase64(4096, 4000); // 16,384,000 pixels: two fit, a third does not
    // The fourth picture claims about 4.3 billion pixels. Neither it nor the third may use up the
    // budget or end the check, or the small valid picture at the end would be lost.
    const std::string bytes = Svg(image(big, "bmp") + image(big, "bmp") + image(big, "bmp") +
                                  image(BmpHeaderBase64(65535, 65535), "bmp") +
                                  image("iVBORw0KGgpub3QgYSBoZWFkZXI=", "png") + image(RedPngBase64, "png"));
    const std::optional<std::string> kept = SelfContainedSvg(bytes);
    ASSERT_TRUE(kept);
    int bigOnes = 0;
    // The big pictures share one text, so its occurrences in the result tell how many were kept.
    for (size_t at = kept->find(big); at != std::string::npos; at = kept->find(big, at + 1))
        ++bigOnes;
    EXPECT_EQ(bigOnes, 2);
    EXPECT_EQ(kept->find(BmpHeaderBase64(65535, 65535)), std::string::npos);
    EXPECT_EQ(kept->find("iVBORw0KGgpub3QgYSBoZWFkZXI="), std::string::npos); // no size in its header
    EXPECT_NE(kept->find(RedPngBase64), std::string::npos);                   // what is left suffices
}

// A reference to a pipe would wait for a writer forever. Whoever opens the pipe for reading is found by
// opening its other end without waiting, which also sets a stuck reader free, so the test cannot hang.
TEST_F(OutsideReferenceTest, APipeNamedByThePictureIsNeverOpened) {
    std::string fifo = PathText("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string hostile[] = {
        Svg("<image width=\"10\" height=\"10\" xlink:href=\"" + fifo + "\"/>"),
        Svg("<rect width=\"10\" height=\"10\"/>",
            "<?xml-stylesheet type=\"text/css\" href=\"" + fifo + "\"?>"),
    };
    for (const std::string& bytes : hostile) {
        // Written by the drawing thread and polled by this one, hence atomic.
        std::atomic<bool> done = false;
        // Drawing runs in a thread of its own, because a blocked open would otherwise stop the
        // test from probing the pipe.
        std::thread draw([&] {
            RedPixels(bytes);
            done = true;
        });
        bool opened = false;
        while (!done) {
            // With O_NONBLOCK, opening for writing fails while nobody has the pipe open for
            // reading and succeeds once a reader is there or waiting.
            int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                // The successful open lets a waiting reader go on, and closing the descriptor then
                // gives it the end of the file.
                opened = true;
                ::close(writer);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The thread uses done and bytes by reference, so it has to end before this round of the
        // loop does.
        draw.join();
        EXPECT_FALSE(opened) << bytes;
    }
}

TEST(SelfContainedSvg, KeepsTheDocumentAndRefusesTextThatIsNotXml) {
    std::optional<std::string> kept = SelfContainedSvg(
        "<!DOCTYPE svg [<!ENTITY w \"10\">]><!-- note --><svg xmlns=\"http://www.w3.org/2000/svg\" "
        "width=\"&w;\" "
        "xml:base=\"/etc/\"><text x=\"1\">a &lt; b</text><a href=\"https://example.com/\"><rect/></a></svg>");
    ASSERT_TRUE(kept);
    // The entity w stands for 10. Since the DOCTYPE that declares it is removed, its value has to
    // be written out in the attribute.
    EXPECT_NE(kept->find("width=\"10\""), std::string::npos) << *kept;
    // The escape has to survive the rewriting; a bare < in the text would make the result
    // malformed.
    EXPECT_NE(kept->find("a &lt; b"), std::string::npos) << *kept;
    for (const char* gone : {"DOCTYPE", "note", "xml:base", "example.com"})
        EXPECT_EQ(kept->find(gone), std::string::npos) << gone << " in " << *kept;
    // A tag cut short, a mismatched end tag, control bytes and two root elements: none is
    // well-formed XML, so no text is returned.
    for (const char* junk : {"<svg", "<svg></g>", "\x01\x02", "<svg/><svg/>"})
        EXPECT_FALSE(SelfContainedSvg(junk)) << junk;
}

} // namespace
} // namespace markplate
