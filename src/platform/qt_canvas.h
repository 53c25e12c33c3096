// The Canvas over QPainter: on a QImage (off-screen surfaces, the hit map), on any paint device
// (widgets, printers, SVG generators) or on a painter a paint event already holds.
#pragma once

#include "platform/canvas.h"

#include <QPainter>

#include <memory>

class QPaintDevice;

namespace markplate {

class QtCanvas : public Canvas {
public:
    // Draws on the image, which must outlive the canvas. GetPixel reads it back (32-bit formats). Only
    // one canvas can paint on a device at a time (Qt allows one active painter); a second draws nothing,
    // so end or destroy the first before painting the same image again. A null image draws nothing.
    explicit QtCanvas(QImage& image);
    // Draws on any paint device; GetPixel answers clInvalid unless the device is a QImage. On devices that
    // record vectors (SVG generator, printer) one-pixel lines are stroked as hairlines instead of being
    // set pixel by pixel, so they stay lines when the recording is scaled.
    explicit QtCanvas(QPaintDevice* device);
    // Draws through a painter that is already active, in device coordinates (the painter's own transform is
    // not applied) and inside the painter's clipping; the painter's state is restored afterwards.
    explicit QtCanvas(QPainter& painter);
    ~QtCanvas() override;
    QtCanvas(const QtCanvas&) = delete;
    QtCanvas& operator=(const QtCanvas&) = delete;

    // Ends painting early (the image is then complete); drawing afterwards does nothing.
    void End();
    // How many fonts the canvas holds converted for Qt (each distinct name, height, style and smoothing
    // it used, up to a bound).
    size_t ResolvedFontCount() const;

    // Texts shaped once are kept with their widths and glyphs, per thread and across canvases, so that a
    // label drawn on every frame is not shaped again; the least recently used go first once the kept
    // bytes pass the limit. A limit of 0 keeps nothing (every text is shaped where it is used). Either
    // way the same pixels and widths come out.
    static constexpr size_t kDefaultShapedTextBytes = size_t{8} << 20;
    static size_t ShapedTextCacheBytes();
    static size_t ShapedTextCacheEntries();
    static void SetShapedTextCacheLimit(size_t bytes);

    void SetPen(const Pen& pen) override { pen_ = pen; }
    const Pen& GetPen() const override { return pen_; }
    void SetBrush(const Brush& brush) override { brush_ = brush; }
    const Brush& GetBrush() const override { return brush_; }
    void SetBrushOrigin(TPoint origin) override { brushOrigin_ = origin; }
    TPoint GetBrushOrigin() const override { return brushOrigin_; }
    void SetFont(const Font& font) override;
    const Font& GetFont() const override { return font_; }
    void SetTextAlign(TextAlign align) override { textAlign_ = align; }
    TextAlign GetTextAlign() const override { return textAlign_; }
    void SetWorldTransform(const XForm& transform) override { transform_ = transform; }
    const XForm& GetWorldTransform() const override { return transform_; }
    void SetClipRect(const TRect& rect) override;
    void ResetClip() override;
    // The surface within the clipping, while the world transform is the identity.
    std::optional<TRect> VisibleBounds() const override;

    void MoveTo(int32_t x, int32_t y) override { penPos_ = {x, y}; }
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
    TColor GetPixel(int32_t x, int32_t y) const override;
    // On an image (an off-screen surface, a widget's back buffer): its pixels as drawn so far. Other
    // devices cannot be read: null (RasterisingCanvas reads those).
    QImage ReadBack(const TRect& rect) override;
    void TextOut(int32_t x, int32_t y, std::string_view text) override;
    int32_t TextWidth(std::string_view text) override;
    int32_t TextHeight(std::string_view text) override;
    TextMetrics GetTextMetrics() override;
    void StretchDraw(const TRect& dest, const QImage& image, bool smooth) override;
    void AlphaBlend(const TRect& dest, const QImage& image, uint8_t opacity, bool perPixelAlpha) override;
    void DrawMetafile(const TRect& dest, const Metafile& metafile) override;

private:
    struct Impl;
    struct ResolvedFont;
    class Shaper;
    // The current font converted for Qt, from the canvas's cache of fonts.
    const ResolvedFont& CurrentFont();
    std::unique_ptr<Impl> impl_;
    Pen pen_;
    Brush brush_;
    TPoint brushOrigin_;
    Font font_;
    TextAlign textAlign_ = TextAlign::Baseline;
    XForm transform_;
    TPoint penPos_;
};

} // namespace markplate
