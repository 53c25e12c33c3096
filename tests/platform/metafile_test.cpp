#include "platform/metafile.h"
#include "platform/qt_canvas.h"

#include "gui_application.h"
#include "pixel_helpers.h"

#include <gtest/gtest.h>

namespace markplate {
namespace {

using test::ColorAt;
using test::InkOf;
using test::WhiteImage;

class MetafileTest : public ::testing::Test {
protected:
    void SetUp() override { test::EnsureGuiApplication(); }

    // 20 x 10: the left half red, the rest empty.
    static Metafile LeftHalfRed() {
        MetafileRecorder recorder(20, 10);
        Canvas& canvas = recorder.GetCanvas();
        canvas.SetPen(Pen{PenStyle::Clear, clBlack, 1});
        canvas.SetBrush(Brush::SolidBrush(clRed));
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
    EXPECT_EQ(ColorAt(image, 12, 12), clRed);
    EXPECT_EQ(ColorAt(image, 28, 28), clRed);
    EXPECT_EQ(ColorAt(image, 40, 20), clWhite);
    test::Ink ink = InkOf(image);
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
        canvas.DrawMetafile({20, 0, 0, 10}, metafile);
    }
    EXPECT_EQ(ColorAt(flagged, 2, 5), clWhite);
    EXPECT_EQ(ColorAt(flagged, 17, 5), clRed);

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
    EXPECT_EQ(a, b);
}

TEST_F(MetafileTest, BytesThatDoNotParseDrawNothingAndStayUnchanged) {
    const std::string junk[] = {std::string("\x01\x00\x00\x00 EMF junk", 13), "<svg", "<html></html>",
                                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"-5\""};
    for (const std::string& bytes : junk) {
        Metafile metafile = Metafile::FromBytes(bytes);
        EXPECT_FALSE(metafile.IsValid());
        EXPECT_FALSE(metafile.IsEmpty());
        EXPECT_EQ(metafile.Bytes(), bytes);
        EXPECT_EQ(metafile.Width(), 0);
        QImage image = WhiteImage(10, 10);
        {
            QtCanvas canvas(image);
            canvas.DrawMetafile({0, 0, 10, 10}, metafile);
        }
        EXPECT_EQ(InkOf(image).count, 0);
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
    EXPECT_GT(ink.count, 400) << metafile.Bytes();
    EXPECT_NEAR(ink.bounds.Right, 400, 2);
    EXPECT_NEAR(ink.bounds.Bottom, 300, 2);
}

} // namespace
} // namespace markplate
