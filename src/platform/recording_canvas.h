// A canvas that draws nothing and records every drawing call with its device coordinates and the state
// it was made in, for tests of drawing code.
//
// Text metrics are fixed so that layout can be asserted exactly. With c the character height (-Height
// for a negative font height, 13 for 0; for a positive cell height H: H - H div 5):
//   ascent = c, descent = (c + 3) div 4, text height = ascent + descent, internal leading = descent
//   (for a positive H: descent = H div 5, ascent = H - descent, so the cell is exactly H);
//   every character (bytes, whatever the font name) is (c + 1) div 2 pixels wide, plus 1 when bold.
//   Example: Height -13 gives ascent 13, descent 4, text height 17, characters 7 wide ("AB" = 14).
//
// Line format (Text()): the operation name and its arguments, comma-separated, no spaces:
//   MoveTo(x,y) LineTo(x,y) Rectangle(l,t,r,b) RoundRect(l,t,r,b,cw,ch) Ellipse(l,t,r,b)
//   Arc(l,t,r,b,sx,sy,ex,ey) Polygon(x,y;x,y;...) Polyline(...) PolyBezier(...) FillRect(l,t,r,b)
//   FrameRect(l,t,r,b) DrawFocusRect(l,t,r,b) SetPixel(x,y,$BBGGRR) TextOut(x,y,"text")
//   StretchDraw(l,t,r,b,WxH,smooth|plain) AlphaBlend(l,t,r,b,WxH,opacity,perpixel|constant)
//   DrawMetafile(l,t,r,b,WxH) ReadBack(l,t,r,b)
// Colours are written as the colour value in six hex digits ($0000FF is red), clNone as "none".
// TextWithState() appends " pen=solid|clear,$COLOUR,W brush=solid|clear|pattern,$COLOUR
// font=NAME,HEIGHT,STYLE,$COLOUR" and, when set, " align=top" (text placed by its top), " origin=x,y"
// (brush origin not 0,0), " xform=m11,m12,m21,m22,dx,dy" and " clip=l,t,r,b".
#pragma once

#include "platform/canvas.h"

#include <optional>
#include <string>
#include <vector>

namespace markplate {

struct RecordedCall {
    std::string Op;   // "Rectangle"
    std::string Args; // "0,0,10,10"
    Pen PenState;
    Brush BrushState;
    TPoint BrushOrigin;
    Font FontState;
    TextAlign Align = TextAlign::Baseline;
    XForm Transform;
    std::optional<TRect> Clip;

    std::string Text() const { return Op + "(" + Args + ")"; }
    std::string TextWithState() const;
};

class RecordingCanvas : public Canvas {
public:
    const std::vector<RecordedCall>& Calls() const { return calls_; }
    std::vector<std::string> Lines() const;
    std::vector<std::string> LinesWithState() const;
    // LinesWithState joined with newlines (for failure messages).
    std::string Log() const;
    void Clear() { calls_.clear(); }
    // How often text was measured (TextWidth), for tests of how much work layout does.
    int64_t TextWidthCalls() const { return textWidthCalls_; }

    // Metrics for any font under the rule above.
    static TextMetrics MetricsFor(const Font& font);
    static int32_t CharWidthFor(const Font& font);

    void SetPen(const Pen& pen) override { pen_ = pen; }
    const Pen& GetPen() const override { return pen_; }
    void SetBrush(const Brush& brush) override { brush_ = brush; }
    const Brush& GetBrush() const override { return brush_; }
    void SetBrushOrigin(TPoint origin) override { brushOrigin_ = origin; }
    TPoint GetBrushOrigin() const override { return brushOrigin_; }
    void SetFont(const Font& font) override { font_ = font; }
    const Font& GetFont() const override { return font_; }
    void SetTextAlign(TextAlign align) override { textAlign_ = align; }
    TextAlign GetTextAlign() const override { return textAlign_; }
    void SetWorldTransform(const XForm& transform) override { transform_ = transform; }
    const XForm& GetWorldTransform() const override { return transform_; }
    void SetClipRect(const TRect& rect) override { clip_ = rect; }
    void ResetClip() override { clip_.reset(); }
    // The clip rectangle, while the world transform is the identity: a recording has no surface.
    std::optional<TRect> VisibleBounds() const override;

    void MoveTo(int32_t x, int32_t y) override;
    void LineTo(int32_t x, int32_t y) override;
    TPoint GetPenPos() const override { return penPos_; }
    void Polyline(std::span<const TPoint> points) override;
    void PolyBezier(std::span<const TPoint> points) override;
    void Arc(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t startX, int32_t startY,
             int32_t endX, int32_t endY) override;
    void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    using Canvas::Rectangle;
    void RoundRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t cornerWidth,
                   int32_t cornerHeight) override;
    void Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    using Canvas::Ellipse;
    void Polygon(std::span<const TPoint> points) override;
    void FillRect(const TRect& rect) override;
    void FrameRect(const TRect& rect) override;
    void DrawFocusRect(const TRect& rect) override;
    void SetPixel(int32_t x, int32_t y, TColor color) override;
    TColor GetPixel(int32_t, int32_t) const override { return clInvalid; }
    // Records ReadBack(l,t,r,b); nothing is drawn, so the answer is transparent.
    QImage ReadBack(const TRect& rect) override;
    void TextOut(int32_t x, int32_t y, std::string_view text) override;
    int32_t TextWidth(std::string_view text) override;
    int32_t TextHeight(std::string_view text) override;
    TextMetrics GetTextMetrics() override { return MetricsFor(font_); }
    void StretchDraw(const TRect& dest, const QImage& image, bool smooth) override;
    void AlphaBlend(const TRect& dest, const QImage& image, uint8_t opacity, bool perPixelAlpha) override;
    void DrawMetafile(const TRect& dest, const Metafile& metafile) override;

private:
    void Record(std::string op, std::string args);

    std::vector<RecordedCall> calls_;
    int64_t textWidthCalls_ = 0;
    Pen pen_;
    Brush brush_;
    TPoint brushOrigin_;
    Font font_;
    TextAlign textAlign_ = TextAlign::Baseline;
    XForm transform_;
    std::optional<TRect> clip_;
    TPoint penPos_;
};

} // namespace markplate
