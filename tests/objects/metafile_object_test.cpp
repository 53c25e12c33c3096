/*
 * Checks metafile objects from drawing to saving, with a picture whose halves differ in colour so
 * that a turn or mirror shows in the pixels. Recording canvases pin the exact calls and transform,
 * and a QtCanvas over a QImage confirms what is painted. Other tests drag the rotation handle,
 * turn and mirror the object, and save and reload its record. Angles are in radians, and as y
 * grows downwards a positive one turns clockwise.
 */
#include "model/record_fields.h"
#include "objects/metafile_object.h"
#include "persistence/mem_stream.h"
#include "picture_test_support.h"
#include "platform/qt_canvas.h"
#include "platform/recording_canvas.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace markplate {
namespace {

using picture_testing::SimpleView;

// A 20 x 10 picture: left half red, right half blue.
Metafile TwoColours() {
    // Colours hold red in the low byte: 0x0000FF comes out as qRgb(255, 0, 0) in the render tests.
    MetafileRecorder recorder(20, 10);
    Canvas& c = recorder.GetCanvas();
    c.SetPen(Pen{PenStyle::Clear, clBlack, 1});
    c.SetBrush(Brush::SolidBrush(0x0000FF));
    c.FillRect(TRect{0, 0, 10, 10});
    c.SetBrush(Brush::SolidBrush(0xFF0000));
    c.FillRect(TRect{10, 0, 20, 10});
    return recorder.Finish();
}

std::unique_ptr<TMetafileObject> Picture(TRect R) {
    auto picture = TMetafileObject::CreateFromMetafile(TwoColours());
    picture->FRect = R;
    return picture;
}

TEST(MetafileObject, DrawsStretchedOrTurnedAboutTheCentre) {
    auto picture = Picture(TRect{0, 0, 20, 10});
    EXPECT_EQ(picture->FName, "Metafile");
    EXPECT_EQ(picture->GetPropertyMask(), 0x11u | 0x2480002u);
    RecordingCanvas canvas, hit;
    TDrawView view = SimpleView(1.0, 10, 15);
    view.HitCanvas = &hit;
    picture->Draw(canvas, view, 3);
    // The device rectangle takes one more pixel at the right and bottom: 20 x 10 moved by (10, 15)
    // ends at 30,25 and is recorded as 31,26.
    EXPECT_EQ(canvas.Lines(), std::vector<std::string>{"DrawMetafile(10,15,31,26,20x10)"});
    EXPECT_EQ(hit.Lines(), std::vector<std::string>{"FillRect(10,15,31,26)"});

    picture->SetProperty(propAngle, static_cast<float>(std::numbers::pi / 2));
    canvas.Clear();
    picture->Draw(canvas, view, 3);
    // The turned picture keeps its 21 x 11 size but is placed about the origin; the transform
    // turns it and moves it to the device centre (20, 20). Draw must then restore the world
    // transform, or later drawing would be turned too.
    ASSERT_EQ(canvas.Lines(), std::vector<std::string>{"DrawMetafile(-11,-6,10,5,20x10)"});
    const XForm& t = canvas.Calls()[0].Transform;
    EXPECT_NEAR(t.M11, 0, 1e-6);
    EXPECT_NEAR(t.M12, 1, 1e-6);
    EXPECT_DOUBLE_EQ(t.Dx, 20.0);
    EXPECT_DOUBLE_EQ(t.Dy, 20.0);
    EXPECT_TRUE(canvas.GetWorldTransform().IsIdentity());
}

TEST(MetafileObject, RealRenderShowsThePictureTurnedIntoItsRectangle) {
    auto picture = Picture(TRect{0, 0, 20, 10});
    picture->FAngle = static_cast<float>(std::numbers::pi / 2);
    QImage target(41, 41, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        QtCanvas canvas(target);
        picture->Draw(canvas, SimpleView(1.0, 10, 15), 0);
    }
    // Turned clockwise by a quarter: the left (red) half is on top, the right (blue) half below.
    EXPECT_EQ(target.pixel(20, 13), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(20, 28), qRgb(0, 0, 255));
    // The turned picture covers about x 15 to 26, so x 12 and 29 lie outside it, though the
    // unturned rectangle holds both.
    EXPECT_EQ(target.pixel(12, 20), qRgb(255, 255, 255)) << "the unturned rectangle's corner stays empty";
    EXPECT_EQ(target.pixel(29, 20), qRgb(255, 255, 255));
}

TEST(MetafileObject, HandleDragShowsTheAngleAndTheEndOfTheDragTurnsLinkPoints) {
    auto picture = Picture(TRect{0, 0, 1000, 1000});
    picture->SetProperty(propLinkPoints, TFloatPointArray{FloatPoint(0.5, 0)});
    picture->FSelected = true;
    TDrawView view = SimpleView(0.1);
    EXPECT_EQ(picture->RotationHandlePosition(view), (TPoint{50, 10}));
    RecordingCanvas canvas, hit;
    view.HitCanvas = &hit;
    picture->DrawHandles(canvas, view, 2);
    const std::vector<std::string> lines = canvas.Lines();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[8], "FrameRect(47,7,54,14)");
    EXPECT_EQ(lines[9], "Ellipse(45,5,55,15)");
    EXPECT_EQ(canvas.Calls()[9].PenState.Color, 0xA0A0A0u);
    EXPECT_EQ(hit.Calls().back().BrushState.Color, HitColor(2, hRotation));

    // Drag the handle (400 units above the centre) to the right of the centre.
    TPoint moved;
    // The offsets add to the handle's place: (500, 100) plus (400, 400) is (900, 500), level with
    // the centre, hence a quarter turn.
    picture->MoveHandle(400, 400, moved, 0, TPoint{100, 100}, hRotation);
    EXPECT_NEAR(picture->FAngle, std::numbers::pi / 2, 1e-6);
    EXPECT_EQ(picture->FRect, (TRect{0, 0, 1000, 1000}));
    EXPECT_EQ(picture->FLinkPoints[0], FloatPoint(0.5, 0)) << "link points wait for the end of the drag";

    // The quarter turn about (0.5, 0.5) takes the link point from the top middle (0.5, 0) to the
    // right middle (1, 0.5). FDragStartAngle is NaN while no drag is open, so a repeated EndDrag
    // has no turn left to apply.
    picture->EndDrag();
    EXPECT_NEAR(picture->FAngle, std::numbers::pi / 2, 1e-6);
    EXPECT_TRUE(std::isnan(picture->FDragStartAngle));
    EXPECT_EQ(picture->FRect, (TRect{0, 0, 1000, 1000}));
    EXPECT_NEAR(picture->FLinkPoints[0].X, 1.0, 1e-6);
    EXPECT_NEAR(picture->FLinkPoints[0].Y, 0.5, 1e-6);
    // A second end of drag changes nothing.
    picture->EndDrag();
    EXPECT_NEAR(picture->FAngle, std::numbers::pi / 2, 1e-6);
}

TEST(MetafileObject, RotationKeepsTheSizeAndMirroringRedrawsThePicture) {
    auto picture = Picture(TRect{0, 0, 2000, 1000});
    picture->RotateFlip(false, false, TPoint{1000, 500}, std::numbers::pi / 2);
    EXPECT_EQ(picture->FRect, (TRect{0, 0, 2000, 1000}));
    EXPECT_NEAR(picture->FAngle, std::numbers::pi / 2, 1e-6);

    TMemStream before;
    picture->SaveToStream(before);
    ASSERT_TRUE(picture->FMetafileData);
    // FMetafileData, filled by the save, belongs to the unmirrored picture, so the mirror has to
    // drop it. Drawing FMetafile directly leaves FAngle out and shows the picture itself.
    picture->RotateFlip(true, false, TPoint{1000, 500}, 0);
    EXPECT_FALSE(picture->FMetafileData);
    QImage target(20, 10, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        QtCanvas canvas(target);
        picture->FMetafile.Draw(canvas, TRect{0, 0, 20, 10});
    }
    EXPECT_EQ(target.pixel(2, 5), qRgb(0, 0, 255)) << "blue is now on the left";
    EXPECT_EQ(target.pixel(17, 5), qRgb(255, 0, 0));
}

TEST(MetafileObject, RecordsRoundTripTheBytesAndKeepBytesThatDoNotParse) {
    auto picture = Picture(TRect{1, 2, 3, 4});
    picture->FAngle = 0.25f;
    auto broken = TMetafileObject::CreateFromMetafile(Metafile::FromBytes("<svg not closed"));
    broken->FRect = TRect{0, 0, 100, 100};
    for (TMetafileObject* original : {picture.get(), broken.get()}) {
        TMemStream first;
        original->SaveToStream(first);
        TMemStream reader(first.ToBytes());
        TMetafileObject copy;
        copy.LoadFromStreamVersion(reader, 26);
        EXPECT_EQ(reader.Available(), 0);
        EXPECT_EQ(copy.FMetafile.Bytes(), original->FMetafile.Bytes());
        EXPECT_EQ(copy.FAngle, original->FAngle);
        // Comparing a second save with the first also covers fields that are not checked by name.
        TMemStream second;
        copy.SaveToStream(second);
        EXPECT_EQ(second.ToBytes(), first.ToBytes());
    }
    RecordingCanvas hit;
    QImage target(10, 10, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        QtCanvas canvas(target);
        TDrawView view = SimpleView(0.05);
        view.HitCanvas = &hit;
        broken->Draw(canvas, view, 1);
    }
    EXPECT_EQ(target.pixel(3, 3), qRgb(255, 255, 255)) << "nothing is drawn";
    // 100 units at scale 0.05 are 5 pixels plus the extra one: an unreadable picture can still be
    // hit over its whole rectangle.
    EXPECT_EQ(hit.Lines(), std::vector<std::string>{"FillRect(0,0,6,6)"});

    TMemStream negative;
    TStreamFieldWriter negativeWriter(negative);
    // The qualified call writes just the picture part, so -5 stands where the rest of the record
    // begins.
    TMetafileObject().TPictureObject::VisitRecord(negativeWriter);
    negative.WriteInt32(-5);
    TMemStream negativeReader(negative.ToBytes());
    TMetafileObject reader;
    EXPECT_THROW(reader.LoadFromStreamVersion(negativeReader, 26), Exception);
}

} // namespace
} // namespace markplate
