// A canvas over a device whose pixels cannot be read (a printer, an SVG recording): it passes every call on
// to that device's canvas and keeps what was drawn, so that the pixels of a device rectangle drawn so far
// are made on demand by drawing it again onto an image of that rectangle.
#pragma once

#include "platform/canvas.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace markplate {

class RasterisingCanvas : public Canvas {
public:
    // Draws on Target (owned). Paper, when given, is the colour beneath everything drawn (a printer's
    // white page); without it undrawn pixels are transparent.
    explicit RasterisingCanvas(std::unique_ptr<Canvas> Target, std::optional<TColor> Paper = std::nullopt);
    ~RasterisingCanvas() override;

    Canvas& Target() { return *FTarget; }
    // A new page: what was drawn before no longer lies beneath.
    void ForgetDrawing() { FDrawn.clear(); }
    size_t DrawnCalls() const { return FDrawn.size(); }

    void SetPen(const Pen& pen) override;
    const Pen& GetPen() const override { return FTarget->GetPen(); }
    void SetBrush(const Brush& brush) override;
    const Brush& GetBrush() const override { return FTarget->GetBrush(); }
    void SetBrushOrigin(TPoint origin) override;
    TPoint GetBrushOrigin() const override { return FTarget->GetBrushOrigin(); }
    void SetFont(const Font& font) override;
    const Font& GetFont() const override { return FTarget->GetFont(); }
    void SetTextAlign(TextAlign align) override;
    TextAlign GetTextAlign() const override { return FTarget->GetTextAlign(); }
    void SetWorldTransform(const XForm& transform) override;
    const XForm& GetWorldTransform() const override { return FTarget->GetWorldTransform(); }
    void SetClipRect(const TRect& rect) override;
    void ResetClip() override;
    std::optional<TRect> VisibleBounds() const override { return FTarget->VisibleBounds(); }

    void MoveTo(int32_t x, int32_t y) override;
    void LineTo(int32_t x, int32_t y) override;
    TPoint GetPenPos() const override { return FTarget->GetPenPos(); }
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
    TColor GetPixel(int32_t x, int32_t y) const override { return FTarget->GetPixel(x, y); }
    void TextOut(int32_t x, int32_t y, std::string_view text) override;
    int32_t TextWidth(std::string_view text) override { return FTarget->TextWidth(text); }
    int32_t TextHeight(std::string_view text) override { return FTarget->TextHeight(text); }
    TextMetrics GetTextMetrics() override { return FTarget->GetTextMetrics(); }
    void StretchDraw(const TRect& dest, const QImage& image, bool smooth) override;
    void AlphaBlend(const TRect& dest, const QImage& image, uint8_t opacity, bool perPixelAlpha) override;
    void DrawMetafile(const TRect& dest, const Metafile& metafile) override;

    // Everything drawn so far (since ForgetDrawing) drawn again, at the target's resolution, onto an
    // image of the rectangle over the paper.
    QImage ReadBack(const TRect& rect) override;

private:
    // The state a call was made in.
    struct State {
        Pen PenState;
        Brush BrushState;
        TPoint BrushOrigin;
        Font FontState;
        TextAlign Align = TextAlign::Baseline;
        XForm Transform;
        std::optional<TRect> Clip;
        TPoint PenPos;
    };
    // One call, made again on a canvas whose device origin lies at Shift of the target's device space.
    using Draw = std::function<void(Canvas& On, TPoint Shift)>;
    void Keep(Draw Call);

    std::unique_ptr<Canvas> FTarget;
    std::optional<TColor> FPaper;
    State FState;
    std::vector<std::pair<State, Draw>> FDrawn;
};

} // namespace markplate
