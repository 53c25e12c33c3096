/*
 * Holds the parts of the canvas that need no drawing backend. The setters for a single attribute
 * copy the current pen, brush or font, change the copy and pass it to the virtual setter, so an
 * implementation sees every state change through one call per object.
 */
#include "platform/canvas.h"

#include <cmath>

namespace markplate {

Brush Brush::HandleBrush() {
    QImage tile(2, 2, QImage::Format_RGB32);
    tile.setPixel(0, 0, 0xFF000000u);
    tile.setPixel(1, 1, 0xFF000000u);
    tile.setPixel(1, 0, 0xFFFFFFFFu);
    tile.setPixel(0, 1, 0xFFFFFFFFu);
    return PatternBrush(tile);
}

// For a quarter turn c is 0 and s is 1, so the point (1, 0) lands at (centerX, centerY + 1), below
// the centre and thus clockwise on the screen.
XForm XForm::Rotation(double angle, double centerX, double centerY) {
    double c = std::cos(angle);
    double s = std::sin(angle);
    return XForm{c, s, -s, c, centerX, centerY};
}

void Canvas::SetPenColor(TColor color) {
    Pen pen = GetPen();
    pen.Color = color;
    SetPen(pen);
}

void Canvas::SetPenWidth(int32_t width) {
    Pen pen = GetPen();
    pen.Width = width;
    SetPen(pen);
}

void Canvas::SetPenStyle(PenStyle style) {
    Pen pen = GetPen();
    pen.Style = style;
    SetPen(pen);
}

void Canvas::SetBrushColor(TColor color) {
    Brush brush = GetBrush();
    brush.Color = color;
    brush.Style = BrushStyle::Solid;
    // Brush equality also compares the tile, so a leftover one would make two equal solid brushes
    // differ.
    brush.Pattern = QImage();
    SetBrush(brush);
}

void Canvas::SetBrushStyle(BrushStyle style) {
    Brush brush = GetBrush();
    brush.Style = style;
    SetBrush(brush);
}

QImage Canvas::ReadBack(const TRect&) {
    return {};
}

QImage Canvas::ReadBackImage(const TRect& rect) {
    // Widened before subtracting, since the distance between two 32-bit edges may not fit in 32
    // bits.
    const int64_t width = int64_t{rect.Right} - rect.Left, height = int64_t{rect.Bottom} - rect.Top;
    if (width <= 0 || height <= 0 || width * height > kMaxReadBackPixels)
        return {};
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
    // New QImage pixels are uninitialised, and a failed allocation leaves the image null.
    if (!image.isNull())
        image.fill(Qt::transparent);
    return image;
}

void Canvas::SetTextColor(TColor color) {
    Font font = GetFont();
    font.Color = color;
    SetFont(font);
}

} // namespace markplate
