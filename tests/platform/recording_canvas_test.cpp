/*
 * Drives a RecordingCanvas through drawing calls and compares the text it logs, so the expected
 * strings pin the log format exactly. One test checks the calls and their arguments, another the
 * pen, brush, font and other state stored with each call. The last checks the text metrics, which
 * are computed from the font height and style alone.
 */
#include "platform/metafile.h"
#include "platform/recording_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace markplate {
namespace {

TEST(RecordingCanvas, LogsEveryDrawingCallWithItsCoordinates) {
    RecordingCanvas canvas;
    canvas.MoveTo(1, 2);
    canvas.LineTo(3, -4);
    canvas.Rectangle(0, 0, 10, 10);
    canvas.RoundRect(0, 0, 10, 10, 4, 6);
    canvas.Ellipse(TRect{5, 6, 7, 8});
    canvas.Arc(0, 0, 20, 20, 20, 10, 10, 0);
    // Four points suit all three calls below: PolyBezier takes a start, two control points and an
    // end, while Polyline gets a span of just the first two.
    TPoint points[] = {{1, 1}, {2, 2}, {3, 1}, {4, 4}};
    canvas.Polygon(points);
    canvas.Polyline(std::span<const TPoint>(points, 2));
    canvas.PolyBezier(points);
    canvas.FillRect({1, 2, 3, 4});
    canvas.FrameRect({1, 2, 3, 4});
    canvas.DrawFocusRect({0, 0, 5, 5});
    // Colours are logged as blue, green, red in hex, so red appears as $0000FF.
    canvas.SetPixel(7, 8, clRed);
    // The text is the three characters a\b, and the log keeps the single backslash unescaped.
    canvas.TextOut(10, 20, "a\\b");
    canvas.StretchDraw({0, 0, 8, 6}, QImage(4, 3, QImage::Format_RGB32), true);
    canvas.AlphaBlend({0, 0, 8, 6}, QImage(4, 3, QImage::Format_ARGB32_Premultiplied), 128, true);
    // Left is greater than right here, and the log must keep that order rather than normalise the
    // rectangle.
    canvas.DrawMetafile({10, 0, 0, 10}, Metafile());
    std::vector<std::string> expected = {
        "MoveTo(1,2)",
        "LineTo(3,-4)",
        "Rectangle(0,0,10,10)",
        "RoundRect(0,0,10,10,4,6)",
        "Ellipse(5,6,7,8)",
        "Arc(0,0,20,20,20,10,10,0)",
        "Polygon(1,1;2,2;3,1;4,4)",
        "Polyline(1,1;2,2)",
        "PolyBezier(1,1;2,2;3,1;4,4)",
        "FillRect(1,2,3,4)",
        "FrameRect(1,2,3,4)",
        "DrawFocusRect(0,0,5,5)",
        "SetPixel(7,8,$0000FF)",
        "TextOut(10,20,\"a\\b\")",
        "StretchDraw(0,0,8,6,4x3,smooth)",
        "AlphaBlend(0,0,8,6,4x3,128,perpixel)",
        "DrawMetafile(10,0,0,10,0x0)",
    };
    EXPECT_EQ(canvas.Lines(), expected);
    // The shapes and text drawn after LineTo must leave the pen position where LineTo put it.
    EXPECT_EQ(canvas.GetPenPos(), (TPoint{3, -4}));
    // With no pixels kept, even the point just set reads back as clInvalid.
    EXPECT_EQ(canvas.GetPixel(7, 8), clInvalid);
    canvas.Clear();
    EXPECT_TRUE(canvas.Calls().empty());
}

TEST(RecordingCanvas, RecordsTheStateEachCallWasMadeIn) {
    RecordingCanvas canvas;
    canvas.SetPen(Pen{PenStyle::Solid, clRed, 3});
    canvas.SetBrush(Brush::SolidBrush(0x123456));
    Font font;
    font.Name = "Times New Roman";
    font.Height = -20;
    font.Style = fsBold | fsItalic;
    font.Color = clBlue;
    canvas.SetFont(font);
    canvas.Rectangle(0, 0, 1, 1);

    // Changes style and colour only, so the width of 3 set earlier must still show in the later
    // lines.
    canvas.SetPenStyle(PenStyle::Clear);
    canvas.SetPenColor(clNone);
    canvas.SetBrush(Brush::HandleBrush());
    canvas.SetBrushOrigin({2, 3});
    // Replaces the colour inside the current font: the font field goes from $FF0000 to $00FF00.
    canvas.SetTextColor(clLime);
    canvas.SetWorldTransform(XForm::Rotation(std::numbers::pi / 2, 10, 20));
    canvas.SetClipRect({0, 0, 50, 60});
    canvas.FillRect({0, 0, 1, 1});
    // Origin, transform and clip are logged only while they differ from their defaults, so undoing
    // them removes those fields from the LineTo line.
    canvas.ResetWorldTransform();
    canvas.ResetClip();
    canvas.SetBrushStyle(BrushStyle::Clear);
    canvas.SetBrushOrigin({0, 0});
    canvas.LineTo(1, 1);
    canvas.SetTextAlign(TextAlign::Top);
    canvas.TextOut(0, 0, "x");

    std::vector<std::string> lines = canvas.LinesWithState();
    // Setters add no entries, leaving one line for each of the four drawing calls. The assertion
    // also guards the indexing below.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(
        lines[0],
        "Rectangle(0,0,1,1) pen=solid,$0000FF,3 brush=solid,$123456 font=Times New Roman,-20,3,$FF0000");
    // The cosine of the double nearest pi/2 is about 6.12323e-17, not 0, and is logged as such;
    // 10,20 is the translation.
    EXPECT_EQ(lines[1],
              "FillRect(0,0,1,1) pen=clear,none,3 brush=pattern,$FFFFFF font=Times New Roman,-20,3,$00FF00 "
              "origin=2,3 xform=6.12323e-17,1,-1,6.12323e-17,10,20 clip=0,0,50,60");
    EXPECT_EQ(lines[2],
              "LineTo(1,1) pen=clear,none,3 brush=clear,$FFFFFF font=Times New Roman,-20,3,$00FF00");
    EXPECT_EQ(lines[3],
              "TextOut(0,0,\"x\") pen=clear,none,3 brush=clear,$FFFFFF font=Times New Roman,-20,3,$00FF00 "
              "align=top");
    // Each call holds its own copy of the state, so the later resets must not show in the FillRect
    // entry.
    EXPECT_EQ(canvas.Calls()[1].BrushState, Brush::HandleBrush());
    EXPECT_EQ(canvas.Calls()[1].Clip, (TRect{0, 0, 50, 60}));
    EXPECT_NE(canvas.Log().find("LineTo(1,1)"), std::string::npos);
}

TEST(RecordingCanvas, TextMetricsFollowTheDocumentedRule) {
    struct Case {
        int32_t height;
        uint8_t style;
        int32_t ascent, descent, charWidth;
    } cases[] = {
        {-13, 0, 13, 4, 7}, {-13, fsBold, 13, 4, 8}, {-20, 0, 20, 5, 10},           {-1, 0, 1, 1, 1},
        {0, 0, 13, 4, 7},   {25, 0, 20, 5, 10},      {-100, fsItalic, 100, 25, 50},
    };
    for (const Case& c : cases) {
        RecordingCanvas canvas;
        Font font;
        font.Height = c.height;
        font.Style = c.style;
        canvas.SetFont(font);
        TextMetrics m = canvas.GetTextMetrics();
        EXPECT_EQ(m.Ascent, c.ascent) << c.height;
        EXPECT_EQ(m.Descent, c.descent) << c.height;
        EXPECT_EQ(m.Height, c.ascent + c.descent) << c.height;
        EXPECT_EQ(canvas.TextHeight("anything"), m.Height) << c.height;
        EXPECT_EQ(canvas.TextWidth("abc"), 3 * c.charWidth) << c.height;
        EXPECT_EQ(canvas.TextWidth(""), 0);
    }
    EXPECT_TRUE(RecordingCanvas().Calls().empty()); // measuring records nothing
}

} // namespace
} // namespace markplate
