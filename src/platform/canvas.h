// The drawing surface every object draws through. Coordinates are integer device pixels; the state
// (pen, brush, font, world transform, clipping) stays until changed, as on a Windows device context.
//
// Semantics every implementation keeps (the drawing code's numbers rely on them):
// - Rectangle, RoundRect and Ellipse cover Left..Right-1 and Top..Bottom-1 when drawn with a pen; with
//   a clear pen the fill covers one pixel less to the right and at the bottom (Left..Right-2).
// - FillRect and FrameRect cover Left..Right-1, Top..Bottom-1 with the brush and never use the pen.
// - LineTo leaves out the last pixel; the pen position moves to the end point.
// - Polygon outlines pass through every vertex (a polygon with vertices on x = 10 reaches column 10);
//   its fill covers the pixels whose centres lie inside (alternate fill rule).
// - Pen width 0 and 1 both mean one device pixel.
// - Shapes are never antialiased, so a colour painted is the colour read back.
// - Texts are bytes in the Windows-1252 code page; for the font named "Symbol" they are Symbol codes.
#pragma once

#include "platform/colors.h"
#include "platform/font.h"
#include "platform/geometry.h"

#include <QImage>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace markplate {

class Metafile;

enum class PenStyle : uint8_t { Solid, Clear };

struct Pen {
    PenStyle Style = PenStyle::Solid;
    TColor Color = clBlack;
    int32_t Width = 1; // 0 and 1: one device pixel

    friend bool operator==(const Pen&, const Pen&) = default;
};

enum class BrushStyle : uint8_t { Solid, Clear, Pattern };

struct Brush {
    BrushStyle Style = BrushStyle::Solid;
    TColor Color = clWhite;
    // The tile of a pattern brush (any 32-bit format; the fourth byte is ignored). Tiles are laid out in
    // device pixels from the canvas's brush origin.
    QImage Pattern;

    static Brush SolidBrush(TColor color) { return Brush{BrushStyle::Solid, color, {}}; }
    static Brush ClearBrush() { return Brush{BrushStyle::Clear, clWhite, {}}; }
    static Brush PatternBrush(const QImage& tile) { return Brush{BrushStyle::Pattern, clWhite, tile}; }
    // The selection handle brush: a 2 x 2 tile, black at (0, 0) and (1, 1), white at the other two.
    static Brush HandleBrush();

    friend bool operator==(const Brush& a, const Brush& b) {
        return a.Style == b.Style && a.Color == b.Color && a.Pattern == b.Pattern;
    }
};

// An affine world transform: x' = x * M11 + y * M21 + Dx, y' = x * M12 + y * M22 + Dy.
struct XForm {
    double M11 = 1, M12 = 0, M21 = 0, M22 = 1, Dx = 0, Dy = 0;

    bool IsIdentity() const { return M11 == 1 && M12 == 0 && M21 == 0 && M22 == 1 && Dx == 0 && Dy == 0; }
    // Rotation by angle (radians; positive turns clockwise on the screen, y pointing down) followed by
    // a move of the origin to (centerX, centerY): x' = x cos a - y sin a + cx, y' = x sin a + y cos a + cy.
    static XForm Rotation(double angle, double centerX, double centerY);

    friend bool operator==(const XForm&, const XForm&) = default;
};

struct TextMetrics {
    int32_t Ascent = 0;          // baseline to the top of the cell
    int32_t Descent = 0;         // baseline to the bottom of the cell
    int32_t Height = 0;          // Ascent + Descent
    int32_t InternalLeading = 0; // Height minus the character height (em size)
};

// Where TextOut puts its point: on the baseline (the default here) or at the top of the text cell.
enum class TextAlign : uint8_t { Baseline, Top };

class Canvas {
public:
    virtual ~Canvas() = default;

    // State.
    virtual void SetPen(const Pen& pen) = 0;
    virtual const Pen& GetPen() const = 0;
    void SetPenColor(TColor color);
    void SetPenWidth(int32_t width);
    void SetPenStyle(PenStyle style);

    virtual void SetBrush(const Brush& brush) = 0;
    virtual const Brush& GetBrush() const = 0;
    void SetBrushColor(TColor color); // also makes the brush solid
    void SetBrushStyle(BrushStyle style);
    // Device pixel at which the pattern tile's (0, 0) lies; (0, 0) by default.
    virtual void SetBrushOrigin(TPoint origin) = 0;
    virtual TPoint GetBrushOrigin() const = 0;

    // The font's colour is the text colour.
    virtual void SetFont(const Font& font) = 0;
    virtual const Font& GetFont() const = 0;
    void SetTextColor(TColor color);
    virtual void SetTextAlign(TextAlign align) = 0;
    virtual TextAlign GetTextAlign() const = 0;

    virtual void SetWorldTransform(const XForm& transform) = 0;
    virtual const XForm& GetWorldTransform() const = 0;
    void ResetWorldTransform() { SetWorldTransform(XForm{}); }

    // Restricts drawing to a device rectangle (not moved by the world transform); ResetClip lifts it.
    virtual void SetClipRect(const TRect& rect) = 0;
    virtual void ResetClip() = 0;
    // The device rectangle (Right and Bottom exclusive) outside which nothing drawn with the current
    // world transform can show, when the canvas knows one. Drawing code may leave out what lies wholly
    // outside it; none by default.
    virtual std::optional<TRect> VisibleBounds() const { return std::nullopt; }

    // Lines and outlines with the pen.
    virtual void MoveTo(int32_t x, int32_t y) = 0;
    virtual void LineTo(int32_t x, int32_t y) = 0;
    virtual TPoint GetPenPos() const = 0;
    virtual void Polyline(std::span<const TPoint> points) = 0;
    // 1 + 3n points: start, then two control points and an end point per segment.
    virtual void PolyBezier(std::span<const TPoint> points) = 0;
    // The part of the ellipse in the box that runs counterclockwise (on the screen) from the ray
    // through (startX, startY) to the ray through (endX, endY), both from the box's centre.
    virtual void Arc(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t startX, int32_t startY,
                     int32_t endX, int32_t endY) = 0;

    // Filled figures: the brush inside, the pen around.
    virtual void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    // Corners are quarters of an ellipse of cornerWidth x cornerHeight pixels.
    virtual void RoundRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t cornerWidth,
                           int32_t cornerHeight) = 0;
    virtual void Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
    virtual void Polygon(std::span<const TPoint> points) = 0;

    // The rectangle filled with the brush, no pen.
    virtual void FillRect(const TRect& rect) = 0;
    // A one-pixel frame along the inside of the rectangle, painted with the brush.
    virtual void FrameRect(const TRect& rect) = 0;
    // A dotted one-pixel frame that inverts what is under it; drawing it twice restores the picture.
    virtual void DrawFocusRect(const TRect& rect) = 0;

    virtual void SetPixel(int32_t x, int32_t y, TColor color) = 0;
    // clInvalid outside the surface or where the surface cannot be read.
    virtual TColor GetPixel(int32_t x, int32_t y) const = 0;
    // What has been drawn so far in the device rectangle (Right and Bottom exclusive; not moved by the
    // world transform), at the surface's own resolution, as a Format_ARGB32 image of the rectangle's size.
    // Parts of the rectangle outside the surface are transparent. A null image where the canvas cannot
    // tell (the default), and for an empty rectangle or one of more than kMaxReadBackPixels pixels.
    virtual QImage ReadBack(const TRect& rect);
    static constexpr int64_t kMaxReadBackPixels = int64_t{1} << 26;
    // A transparent Format_ARGB32 image of the rectangle's size, or null when ReadBack answers null for it.
    static QImage ReadBackImage(const TRect& rect);

    // Text (bytes, see above) at (x, y) on the baseline or at the cell's top (SetTextAlign), in the font's
    // colour. With a solid brush the text cell is filled with the brush colour first.
    virtual void TextOut(int32_t x, int32_t y, std::string_view text) = 0;
    virtual int32_t TextWidth(std::string_view text) = 0;
    // The height of the text cell (the font's ascent + descent), also for an empty text.
    virtual int32_t TextHeight(std::string_view text) = 0;
    virtual TextMetrics GetTextMetrics() = 0;

    // The whole image copied into the device rectangle (source copy; the fourth byte is ignored).
    // Smooth averages the source pixels (the halftone stretch); otherwise nearest pixels are taken.
    // A rectangle with Left > Right or Top > Bottom mirrors the image.
    virtual void StretchDraw(const TRect& dest, const QImage& image, bool smooth) = 0;
    // The whole image stretched into the rectangle and blended over the surface with a constant opacity
    // (0..255). With perPixelAlpha the image's fourth byte is its premultiplied opacity
    // (Format_ARGB32_Premultiplied layout); otherwise the image is opaque.
    virtual void AlphaBlend(const TRect& dest, const QImage& image, uint8_t opacity, bool perPixelAlpha) = 0;
    // The metafile stretched into the rectangle; Left > Right or Top > Bottom mirrors it. A metafile
    // whose bytes do not parse draws nothing.
    virtual void DrawMetafile(const TRect& dest, const Metafile& metafile) = 0;
};

} // namespace markplate
