/*
 * Checks the rectangle, ellipse and flowchart shapes: their bounds, gradient fill, shadow,
 * resizing, drawing calls, link points and stream records. Shapes mostly come from NewRectangle,
 * CreateNew or CreateFlowchart with default colours and widths already set, and tests clear the
 * text or line colour where these would add to the drawing. Drawing is largely compared as text on
 * a RecordingCanvas; real images are used where pixels matter. RoundTrip writes a shape, reads it
 * into a new one and makes sure that the record was used up exactly.
 */
#include "model/ellipse_object.h"
#include "model/flowchart_object.h"
#include "model/rectangle_object.h"

#include "model/diagram.h"
#include "persistence/mem_stream.h"
#include "platform/qt_canvas.h"
#include "platform/recording_canvas.h"
#include "test_objects.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace markplate {
namespace {

using testing::UnitView;

std::unique_ptr<TRectangleObject> NewRectangle(TRect r) {
    auto object = TBaseObject::CreateNew<TRectangleObject>();
    object->FRect = r;
    return object;
}

TEST(ShapeBounds, GrowByHalfTheOutlineAndByTheFlowchartOverhang) {
    // An outline adds half its width on each side, rounded up: 3 gives 2. With clNone it adds
    // nothing, however wide. The slanted kinds reach out sideways by an eighth of the height, 800
    // / 8 = 100, and fkOddRounded2 by half the height on the right alone, 800 / 2 = 400. Overhang
    // and outline add up: 100 + 5 = 105.
    struct Case {
        int32_t kind; // 0: a rectangle
        TColor lineColor;
        int32_t lineWidth;
        TRect expected;
    } cases[] = {
        {0, clNone, 2000, {0, 0, 1000, 800}},
        {0, clBlack, 2000, {-1000, -1000, 2000, 1800}},
        {0, clBlack, 3, {-2, -2, 1002, 802}},
        {fkSlantRight, clNone, 666, {-100, 0, 1100, 800}},
        {fkSlantLeft, clBlack, 10, {-105, -5, 1105, 805}},
        {fkOddRounded2, clNone, 666, {0, 0, 1400, 800}},
        {fkRounded1, clNone, 666, {0, 0, 1000, 800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::unique_ptr<TShapeObject> shape;
        if (c.kind == 0)
            shape = NewRectangle({0, 0, 1000, 800});
        else
            shape = TFlowchartObject::CreateFlowchart(c.kind);
        shape->FRect = {0, 0, 1000, 800};
        shape->FLineColor = c.lineColor;
        shape->FLineWidth = c.lineWidth;
        EXPECT_EQ(shape->GetBounds(), c.expected);
    }
}

// A gradient figure far larger than the surface builds only the strip the surface shows, and the pixels
// are those of the whole strip laid from the figure's edge.
TEST(ShapeGradient, OnlyTheVisiblePartOfTheStripIsBuiltWithTheSamePixels) {
    for (const TColor gradient : {clBlue, clBlue | GradientVerticalBit}) {
        const bool vertical = (gradient & GradientVerticalBit) != 0;
        auto shape = NewRectangle({-150, -150, 150, 150}); // 300 pixels, centred on the origin
        shape->FLineColor = clNone;
        shape->SetProperty(propFillColor, clRed);
        shape->SetProperty(propGradientColor, gradient);

        // The reference shows the whole figure; the window sees only the middle 40 x 40 pixels of it.
        QImage whole(320, 320, QImage::Format_RGB32);
        whole.fill(Qt::white);
        TDrawView wholeView = UnitView(dmOutput);
        wholeView.OffsetX = wholeView.OffsetY = 160;
        {
            // The canvas lives in a block of its own so that painting has ended before the image
            // is read.
            QtCanvas canvas(whole);
            shape->Draw(canvas, wholeView, 0);
        }
        QImage window(40, 40, QImage::Format_RGB32);
        window.fill(Qt::white);
        TDrawView windowView = UnitView(dmOutput);
        // Both views put unit 0 at their centre, 160 and 20, so the window matches the part of the
        // whole that starts at 160 - 20 = 140.
        windowView.OffsetX = windowView.OffsetY = 20;
        {
            QtCanvas canvas(window);
            shape->Draw(canvas, windowView, 0);
        }
        // GradientStrip holds the strip of the last Draw, here the one for the window; its size
        // along the gradient is what must stay within 40 pixels.
        EXPECT_LE(vertical ? shape->GradientStrip().height() : shape->GradientStrip().width(), 40);
        EXPECT_EQ(window, whole.copy(140, 140, 40, 40)) << (vertical ? "vertical" : "horizontal");

        // Millions of pixels wide: the strip stays as small as the surface.
        shape->FRect = {-(1 << 23), -(1 << 23), 1 << 23, 1 << 23};
        shape->Draw(*std::make_unique<QtCanvas>(window), windowView, 0);
        EXPECT_LE(std::max(shape->GradientStrip().width(), shape->GradientStrip().height()), 40);
    }
}

TEST(ShapeGradient, StripStepsRoundHalvesToEvenAndRunByDirection) {
    auto shape = NewRectangle({0, 0, 2, 0}); // 3 device pixels wide at scale 1
    shape->FLineColor = clNone;
    shape->SetProperty(propFillColor, clRed);
    shape->SetProperty(propGradientColor, clBlue);
    RecordingCanvas canvas;
    shape->Draw(canvas, UnitView(), 0);
    const QImage& strip = shape->GradientStrip();
    ASSERT_EQ(strip.size(), QSize(3, 1));
    EXPECT_EQ(PixelToColor(strip.pixel(0, 0)), clRed);
    // The middle lies 127.5 from either end. That step rounds to 128, which leaves 255 - 128 = 127
    // red and gives 128 blue.
    EXPECT_EQ(PixelToColor(strip.pixel(1, 0)), RGB(127, 0, 128));
    EXPECT_EQ(PixelToColor(strip.pixel(2, 0)), clBlue);
    // The strip is a pattern brush laid from the figure's corner; the origin is reset afterwards.
    const RecordedCall& fill = canvas.Calls().front();
    EXPECT_EQ(fill.Text(), "Rectangle(0,0,3,1)");
    EXPECT_EQ(fill.BrushState.Style, BrushStyle::Pattern);
    EXPECT_EQ(canvas.GetBrushOrigin(), (TPoint{0, 0}));

    shape->FRect = {10, 20, 11, 22};
    shape->SetProperty(propGradientColor, clBlue | GradientVerticalBit);
    canvas.Clear();
    shape->Draw(canvas, UnitView(), 0);
    // The strip is a single pixel across the gradient, since the pattern brush repeats it; along
    // the gradient it has 22 - 20 + 1 = 3 pixels.
    ASSERT_EQ(shape->GradientStrip().size(), QSize(1, 3));
    EXPECT_EQ(PixelToColor(shape->GradientStrip().pixel(0, 0)), clBlue); // gradient colour on top
    EXPECT_EQ(PixelToColor(shape->GradientStrip().pixel(0, 2)), clRed);
    EXPECT_EQ(canvas.Calls().front().BrushOrigin, (TPoint{10, 20}));
}

TEST(ShapeShadow, OnlyFilledShapesCastAGreyOutlineFreeTextFreeCopy) {
    auto shape = NewRectangle({0, 0, 100, 50});
    shape->SetText("label");
    RecordingCanvas canvas;
    TDrawView view = UnitView(dmShadow);

    // Without a fill there is nothing to cast a shadow, even though the outline is still black.
    shape->FFillColor = clNone;
    shape->DrawShadow(canvas, view);
    EXPECT_TRUE(canvas.Calls().empty());

    shape->FFillColor = clYellow;
    shape->FGradientColor = clBlue;
    // The gradient doesn't show in the shadow, which is one solid colour without pen or text.
    // DrawShadow must leave the shape's own colours and text as they were, as the last checks
    // show.
    shape->DrawShadow(canvas, view);
    ASSERT_EQ(canvas.Lines(), std::vector<std::string>{"Rectangle(0,0,101,51)"});
    const RecordedCall& call = canvas.Calls().front();
    EXPECT_EQ(call.PenState.Style, PenStyle::Clear);
    EXPECT_EQ(call.BrushState.Style, BrushStyle::Solid);
    EXPECT_EQ(call.BrushState.Color, ShadowColor);
    EXPECT_EQ(shape->FFillColor, clYellow);
    EXPECT_EQ(shape->FLineColor, clBlack);
    EXPECT_EQ(shape->FText, "label");
}

TEST(ShapeResize, CtrlOnACornerMakesTheHeightFollowTheWidth) {
    // Ctrl makes the box square by setting the height to the new width; dy is 0 throughout, so any
    // vertical movement comes from that. With hTopRight and dx 20 the width is 120, the bottom
    // stays at 50 and the top goes to 50 - 120 = -70. With hTopLeft and dx 150 the width stops at
    // 0, so moved reports 100 instead of 150.
    struct Case {
        int handle;
        int32_t dx;
        TRect expected;
        TPoint moved;
    } cases[] = {
        {hBottomRight, 20, {0, 0, 120, 120}, {20, 70}},    {hTopRight, 20, {0, -70, 120, 50}, {20, -70}},
        {hBottomLeft, -30, {-30, 0, 100, 130}, {-30, 80}}, {hTopLeft, 60, {60, 10, 100, 50}, {60, 10}},
        {hTopLeft, 150, {100, 50, 100, 50}, {100, 50}}, // never past the opposite side
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        auto shape = NewRectangle({0, 0, 100, 50});
        TPoint moved;
        shape->MoveHandle(c.dx, 0, moved, mfCtrl | mfShift, TPoint{1, 1}, c.handle);
        EXPECT_EQ(shape->FRect, c.expected);
        EXPECT_EQ(moved, c.moved);
    }
    // Without Ctrl, and on a side handle, the ordinary resize applies.
    auto shape = NewRectangle({0, 0, 100, 50});
    TPoint moved;
    shape->MoveHandle(20, 0, moved, mfCtrl, TPoint{1, 1}, hRightMiddle);
    EXPECT_EQ(shape->FRect, (TRect{0, 0, 120, 50}));
}

TEST(ShapeDrawing, FiguresByClassAndKindOnTheRecordingCanvas) {
    // Device figures end one past the rectangle's right and bottom: 110 becomes 111. RoundRect
    // takes the corner diameter, twice the radius of 5. The slanted figure is 40 high, so its top
    // edge shifts right and its bottom edge left by 40 / 8 = 5. A kind without a figure of its own
    // falls back to a rectangle.
    struct Case {
        std::string name;
        std::function<std::unique_ptr<TShapeObject>()> make;
        std::vector<std::string> expected; // lines before the text and link point drawing
    } cases[] = {
        {"sharp rectangle",
         [] {
             return NewRectangle({10, 20, 110, 70});
         },
         {"Rectangle(10,20,111,71)"}},
        {"rounded rectangle",
         [] {
             auto r = NewRectangle({10, 20, 110, 70});
             r->FCornerRadius = 5;
             return r;
         },
         {"RoundRect(10,20,111,71,10,10)"}},
        {"ellipse",
         [] {
             auto e = TBaseObject::CreateNew<TEllipseObject>();
             e->FRect = {0, 0, 40, 30};
             return std::unique_ptr<TShapeObject>(std::move(e));
         },
         {"Ellipse(0,0,41,31)"}},
        {"side bars",
         [] {
             auto f = TFlowchartObject::CreateFlowchart(fkSideBars);
             f->FRect = {0, 0, 79, 39};
             f->FLineWidth = 2;
             return std::unique_ptr<TShapeObject>(std::move(f));
         },
         {"Rectangle(0,0,80,40)", "MoveTo(10,1)", "LineTo(10,39)", "MoveTo(70,1)", "LineTo(70,39)"}},
        {"rounded 2",
         [] {
             auto f = TFlowchartObject::CreateFlowchart(fkRounded2);
             f->FRect = {0, 0, 79, 40};
             return std::unique_ptr<TShapeObject>(std::move(f));
         },
         {"RoundRect(0,0,80,41,21,21)"}},
        {"slant right",
         [] {
             auto f = TFlowchartObject::CreateFlowchart(fkSlantRight);
             f->FRect = {0, 0, 79, 39};
             return std::unique_ptr<TShapeObject>(std::move(f));
         },
         {"Polygon(5,0;85,0;75,40;-5,40)"}},
        {"unknown kind",
         [] {
             auto f = TFlowchartObject::CreateFlowchart(7);
             f->FRect = {0, 0, 9, 9};
             return std::unique_ptr<TShapeObject>(std::move(f));
         },
         {"Rectangle(0,0,10,10)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto shape = c.make();
        shape->SetText("");
        RecordingCanvas canvas;
        shape->Draw(canvas, UnitView(dmOutput), 0);
        EXPECT_EQ(canvas.Lines(), c.expected) << canvas.Log();
    }
}

TEST(ShapeDrawing, OddRoundedKindsFollowTheHalfCircleTable) {
    auto shape = TFlowchartObject::CreateFlowchart(fkOddRounded1);
    shape->FRect = {0, 0, 199, 59}; // device 200 x 60: q = 30
    // The outline runs round the left half circle in points 0 to 15 and up the right end in 16 to
    // 31. For fkOddRounded1 the right end starts at 200 - 30 / 2 = 185; for fkOddRounded2 it
    // starts at 200 + 30 = 230.
    const std::vector<TPoint> points = shape->OutlinePolygon(TRect{0, 0, 200, 60});
    ASSERT_EQ(points.size(), 32u);
    EXPECT_EQ(points[0], (TPoint{30, 0}));    // i = 0: the top of the left half circle
    EXPECT_EQ(points[15], (TPoint{30, 60}));  // back at the bottom
    EXPECT_EQ(points[16], (TPoint{185, 60})); // the right end is half as deep
    EXPECT_EQ(points[31], (TPoint{185, 0}));
    shape->FKind = fkOddRounded2;
    EXPECT_EQ(shape->OutlinePolygon(TRect{0, 0, 200, 60})[16], (TPoint{230, 60})); // reaches beyond R
    RecordingCanvas canvas;
    shape->SetText("");
    shape->Draw(canvas, UnitView(dmOutput), 0);
    // After Draw, FPenExtent is the overhang of 30 plus twice the default line width of 666.
    EXPECT_EQ(shape->FPenExtent, 30 + 2 * 666);
}

TEST(ShapeDrawing, AntialiasBasePassDrawsOnlyExactParts) {
    // The base pass draws what falls exactly on pixels and sets FNeedsFinePass when something is
    // left. For the rounded outline it fills from pixel 1 on and draws the four straight edges
    // between the corners, 10 to 91 along the top, leaving the arcs out. A sharp rectangle is
    // complete unless it has an outline and shadows are on, and a shape with neither line nor fill
    // leaves nothing to do.
    struct Case {
        std::string name;
        TColor line;
        TColor fill;
        int32_t radius;
        bool shadows;
        std::vector<std::string> expected;
        bool finePass;
    } cases[] = {
        {"outlined rounded",
         clBlack,
         clWhite,
         10,
         false,
         {"RoundRect(1,1,101,51,20,20)", "MoveTo(10,0)", "LineTo(91,0)", "MoveTo(10,50)", "LineTo(91,50)",
          "MoveTo(0,10)", "LineTo(0,41)", "MoveTo(100,10)", "LineTo(100,41)"},
         true},
        {"outlined sharp", clBlack, clWhite, 0, false, {"Rectangle(0,0,101,51)"}, false},
        {"outlined sharp with shadows", clBlack, clWhite, 0, true, {"Rectangle(0,0,101,51)"}, true},
        {"filled rounded", clNone, clWhite, 10, false, {"RoundRect(1,1,100,50,20,20)"}, true},
        {"filled sharp", clNone, clWhite, 0, false, {"Rectangle(0,0,101,51)"}, false},
        {"nothing", clNone, clNone, 10, false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto shape = NewRectangle({0, 0, 100, 50});
        shape->SetText("");
        shape->FLineColor = c.line;
        shape->FFillColor = c.fill;
        shape->FLineWidth = 1;
        shape->FCornerRadius = c.radius;
        TDiagramContainer container;
        container.FObjectShadows = c.shadows;
        TDrawView view = UnitView(dmAntialiasBase);
        view.Container = &container;
        RecordingCanvas canvas;
        // The flag starts with the opposite value, so a Draw that forgot to write it would fail in
        // either direction.
        shape->FNeedsFinePass = !c.finePass;
        shape->Draw(canvas, view, 0);
        EXPECT_EQ(canvas.Lines(), c.expected) << canvas.Log();
        EXPECT_EQ(shape->FNeedsFinePass, c.finePass);
    }
}

TEST(ShapeDrawing, HitAreaUsesTheObjectColourAndAWidePen) {
    auto shape = NewRectangle({0, 0, 100, 50});
    shape->SetText("");
    RecordingCanvas canvas, hit;
    TDrawView view = UnitView(dmEdit);
    view.HitCanvas = &hit;
    shape->Draw(canvas, view, 7);
    ASSERT_FALSE(hit.Calls().empty());
    const RecordedCall& area = hit.Calls().front();
    EXPECT_EQ(area.Text(), "Rectangle(0,0,101,51)");
    EXPECT_EQ(area.PenState.Width, 666); // max(pen width, 3) at scale 1
    // Pen and brush share the colour for index 7, so a hit on the outline and one inside lead to
    // the same object.
    EXPECT_EQ(area.PenState.Color, HitColor(7, 0));
    EXPECT_EQ(area.BrushState.Color, HitColor(7, 0));

    shape->FFillColor = clNone;
    shape->FLineColor = clNone;
    hit.Clear();
    shape->Draw(canvas, view, 7);
    EXPECT_EQ(hit.Calls().front().PenState.Width, 0);
    // Without fill or line the area is still sent to the hit canvas, but the clear brush leaves
    // the inside unpainted, so what was painted beneath it can still be hit.
    EXPECT_EQ(hit.Calls().front().BrushState.Style, BrushStyle::Clear);
}

TEST(ShapeDrawing, DegenerateShapesDrawAndHitTestOnRealPixels) {
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QImage hitImage(40, 40, QImage::Format_RGB32);
    hitImage.fill(Qt::white);
    QtCanvas canvas(image), hit(hitImage);
    TDrawView view = UnitView(dmEdit);
    view.HitCanvas = &hit;
    // A single point, a rectangle reversed both ways and one reversed along x that starts at the
    // image's edge. Real canvases are used because a recording one would merely note the calls.
    for (TRect r : {TRect{10, 10, 10, 10}, TRect{30, 30, 5, 5}, TRect{0, 0, -20, 15}}) {
        auto rectangle = NewRectangle(r);
        rectangle->FCornerRadius = 3;
        EXPECT_NO_THROW(rectangle->Draw(canvas, view, 1));
        auto ellipse = TBaseObject::CreateNew<TEllipseObject>();
        ellipse->FRect = r;
        EXPECT_NO_THROW(ellipse->Draw(canvas, view, 2));
        for (int32_t kind : {fkSideBars, fkSlantLeft, fkOddRounded2}) {
            auto flowchart = TFlowchartObject::CreateFlowchart(kind);
            flowchart->FRect = r;
            EXPECT_NO_THROW(flowchart->Draw(canvas, view, 3));
        }
    }
}

TEST(ShapeLinkPoints, RectanglesKeepTheSharedDefaultAsAStateOfItsOwn) {
    auto rectangle = NewRectangle({0, 0, 100, 50});
    EXPECT_TRUE(rectangle->SharesDefaultLinkPoints());
    EXPECT_EQ(rectangle->FLinkPoints, TShapeObject::DefaultLinkPoints());

    TMemStream shared;
    rectangle->SaveToStream(shared);
    TMemStream own;
    // Setting own points ends the sharing. Each point takes 16 bytes, two doubles, so the two
    // points make the record 32 bytes longer while the count field keeps its size.
    rectangle->SetProperty(propLinkPoints, TFloatPointArray{{0, 0}, {1, 1}});
    EXPECT_FALSE(rectangle->SharesDefaultLinkPoints());
    rectangle->SaveToStream(own);
    // The shared state is a count of -1 with no points; an own list stores its points.
    EXPECT_EQ(own.Size() - shared.Size(), 2 * 16);

    // Copying from a shape that shares passes the state on.
    auto copy = NewRectangle({0, 0, 1, 1});
    copy->SetProperty(propLinkPoints, TFloatPointArray{{0.5, 0.5}});
    auto source = NewRectangle({0, 0, 10, 10});
    // Assign passes on the sharing itself, so the single own point gives way to the five default
    // ones.
    copy->Assign(*source);
    EXPECT_TRUE(copy->SharesDefaultLinkPoints());
    EXPECT_EQ(copy->FLinkPoints.size(), 5u);

    // Ellipses and flowchart symbols always use the default and do not report property 19.
    EXPECT_FALSE(HasProperty(TEllipseObject().GetPropertyMask(), propLinkPoints));
    EXPECT_FALSE(HasProperty(TFlowchartObject().GetPropertyMask(), propLinkPoints));
}

// Saves an object, rewinds and loads it into a default constructed T. The position check catches a
// reader that takes fewer or more bytes than the writer put out, which inside a list would throw
// off each following record.
template <class T> std::unique_ptr<T> RoundTrip(const T& object, int version) {
    TMemStream stream;
    object.SaveToStream(stream);
    stream.Seek(0);
    auto copy = std::make_unique<T>();
    copy->LoadFromStreamVersion(stream, version);
    EXPECT_EQ(stream.Position(), stream.Size());
    return copy;
}

TEST(ShapeRecords, EveryClassRoundTripsEveryField) {
    auto rectangle = NewRectangle({-5, 6, 700, 800});
    rectangle->FName = "Box";
    rectangle->SetText("a\\Bb");
    rectangle->FLineColor = clRed;
    rectangle->FLineWidth = 1234;
    rectangle->FFillColor = clAqua;
    rectangle->FGradientColor = clBlue | GradientVerticalBit;
    rectangle->FCornerRadius = 99;
    rectangle->SetProperty(propLinkPoints, TFloatPointArray{{0.25, 0.75}, {1, 0}});
    auto rectangleCopy = RoundTrip(*rectangle, 26);
    // Walking the mask compares each property the class reports, so a property added to the mask
    // later is covered here without a change.
    for (int id = 0; id < kPropertyCount; ++id) {
        if (HasProperty(rectangle->GetPropertyMask(), id)) {
            EXPECT_EQ(rectangleCopy->GetProperty(id), rectangle->GetProperty(id)) << id;
        }
    }
    EXPECT_FALSE(rectangleCopy->SharesDefaultLinkPoints());
    EXPECT_TRUE(RoundTrip(*NewRectangle({0, 0, 1, 1}), 26)->SharesDefaultLinkPoints());

    auto flowchart = TFlowchartObject::CreateFlowchart(fkOddRounded1);
    flowchart->FRect = {1, 2, 3, 4};
    flowchart->FFillColor = clNone;
    auto flowchartCopy = RoundTrip(*flowchart, 26);
    EXPECT_EQ(flowchartCopy->FKind, fkOddRounded1);
    EXPECT_EQ(flowchartCopy->FName, "Odd rounded 1");
    EXPECT_EQ(flowchartCopy->FFillColor, clNone);
    EXPECT_EQ(flowchartCopy->FGradientColor, clNone);

    auto ellipse = TBaseObject::CreateNew<TEllipseObject>();
    ellipse->FRect = {3, 4, 50, 60};
    ellipse->FLineWidth = 7;
    auto ellipseCopy = RoundTrip(*ellipse, 26);
    EXPECT_EQ(ellipseCopy->FRect, ellipse->FRect);
    EXPECT_EQ(ellipseCopy->FLineWidth, 7);
    EXPECT_TRUE(ellipseCopy->SharesDefaultLinkPoints());
}

TEST(ShapeRecords, OlderVersionsReadWithoutGradientCornersOrOwnLinkPoints) {
    // A version 14 rectangle record: text record (v < 22: no angle), line, fill; no gradient, radius or
    // link points.
    TMemStream stream;
    // SaveToStream takes no version, so an old record has to be spelled out by hand; text merely
    // holds some of its values. The order of the writes below is the format and mustn't change.
    TTextObject text;
    text.FName = "Old";
    text.FRect = {0, 0, 10, 10};
    text.FText = "x\\U2\\u";
    text.FTextXAlign = 2;
    // Write the fields an old writer wrote, field by field.
    WriteShortString(text.FName, stream);
    for (int32_t v : {0, 0, 10, 10})
        stream.WriteInt32(v);
    stream.WriteUInt8(0);                // anchors (version 13 and later)
    WriteLongString(text.FText, stream); // text
    stream.WriteInt8(2);                 // centred
    stream.WriteInt8(0);
    stream.WriteUInt32(clBlack);
    stream.WriteInt32(1778);      // margin (version 11 and later)
    stream.WriteInt32(500);       // line width
    stream.WriteUInt32(clGreen);  // line colour
    stream.WriteUInt32(clYellow); // fill
    stream.Seek(0);
    TRectangleObject rectangle;
    rectangle.LoadFromStreamVersion(stream, 14);
    // Reading has to end exactly here: taking a gradient, radius or link points from a version 14
    // record would run past the end.
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_EQ(rectangle.FFillColor, clYellow);
    EXPECT_EQ(rectangle.FGradientColor, clNone);
    EXPECT_EQ(rectangle.FCornerRadius, 0);
    EXPECT_TRUE(rectangle.SharesDefaultLinkPoints());
    // The record does hold a margin of 1778, which loading replaces with 0.
    EXPECT_EQ(rectangle.FTextMargin, 0); // centred text of old files had no margin
}

TEST(ShapeCreation, NewShapesTakeTheDefaultsThenTheTemplate) {
    auto rectangle = TBaseObject::CreateNew<TRectangleObject>();
    EXPECT_EQ(rectangle->FFillColor, clWhite);
    EXPECT_EQ(rectangle->FGradientColor, clNone);
    EXPECT_EQ(rectangle->FLineWidth, 666);
    EXPECT_EQ(rectangle->FLineColor, clBlack);
    EXPECT_EQ(rectangle->FTextMargin, 1778);
    EXPECT_EQ(rectangle->FName, "Rectangle");

    auto flowchart = TFlowchartObject::CreateFlowchart(fkSlantLeft);
    EXPECT_EQ(flowchart->FName, "Slant left");
    EXPECT_EQ(TFlowchartObject::CreateFlowchart(12)->FName, "Flowchart");

    // A template of another class works: the red fill and the width of this rectangle replace the
    // defaults of the new ellipse.
    TRectangleObject style;
    style.FFillColor = clRed;
    style.FLineWidth = 42;
    auto styled = TBaseObject::CreateNew<TEllipseObject>(&style);
    EXPECT_EQ(styled->FFillColor, clRed);
    EXPECT_EQ(styled->FLineWidth, 42);
}

} // namespace
} // namespace markplate
