#include "platform/rasterising_canvas.h"

#include "platform/metafile.h"
#include "platform/qt_canvas.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

namespace markplate {
namespace {

int32_t Minus(int32_t Value, int32_t Shift) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{Value} - Shift, INT32_MIN, INT32_MAX));
}

TRect Shifted(TRect Rect, TPoint Shift) {
    return TRect{Minus(Rect.Left, Shift.X), Minus(Rect.Top, Shift.Y), Minus(Rect.Right, Shift.X),
                 Minus(Rect.Bottom, Shift.Y)};
}

} // namespace

RasterisingCanvas::RasterisingCanvas(std::unique_ptr<Canvas> Target, std::optional<TColor> Paper)
    : target_(std::move(Target)), paper_(Paper) {
    state_.PenState = target_->GetPen();
    state_.BrushState = target_->GetBrush();
    state_.BrushOrigin = target_->GetBrushOrigin();
    state_.FontState = target_->GetFont();
    state_.Align = target_->GetTextAlign();
    state_.Transform = target_->GetWorldTransform();
    state_.PenPos = target_->GetPenPos();
}

RasterisingCanvas::~RasterisingCanvas() = default;

void RasterisingCanvas::Keep(Draw Call) {
    drawn_.emplace_back(state_, std::move(Call));
}

void RasterisingCanvas::SetPen(const Pen& pen) {
    state_.PenState = pen;
    target_->SetPen(pen);
}

void RasterisingCanvas::SetBrush(const Brush& brush) {
    state_.BrushState = brush;
    target_->SetBrush(brush);
}

void RasterisingCanvas::SetBrushOrigin(TPoint origin) {
    state_.BrushOrigin = origin;
    target_->SetBrushOrigin(origin);
}

void RasterisingCanvas::SetFont(const Font& font) {
    state_.FontState = font;
    target_->SetFont(font);
}

void RasterisingCanvas::SetTextAlign(TextAlign align) {
    state_.Align = align;
    target_->SetTextAlign(align);
}

void RasterisingCanvas::SetWorldTransform(const XForm& transform) {
    state_.Transform = transform;
    target_->SetWorldTransform(transform);
}

void RasterisingCanvas::SetClipRect(const TRect& rect) {
    state_.Clip = rect;
    target_->SetClipRect(rect);
}

void RasterisingCanvas::ResetClip() {
    state_.Clip.reset();
    target_->ResetClip();
}

void RasterisingCanvas::MoveTo(int32_t x, int32_t y) {
    state_.PenPos = {x, y};
    target_->MoveTo(x, y);
}

void RasterisingCanvas::LineTo(int32_t x, int32_t y) {
    Keep([x, y](Canvas& On, TPoint) { On.LineTo(x, y); });
    state_.PenPos = {x, y};
    target_->LineTo(x, y);
}

void RasterisingCanvas::Polyline(std::span<const TPoint> points) {
    Keep([p = std::vector<TPoint>(points.begin(), points.end())](Canvas& On, TPoint) { On.Polyline(p); });
    target_->Polyline(points);
}

void RasterisingCanvas::PolyBezier(std::span<const TPoint> points) {
    Keep([p = std::vector<TPoint>(points.begin(), points.end())](Canvas& On, TPoint) { On.PolyBezier(p); });
    target_->PolyBezier(points);
}

void RasterisingCanvas::Arc(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t startX,
                            int32_t startY, int32_t endX, int32_t endY) {
    Keep([=](Canvas& On, TPoint) { On.Arc(left, top, right, bottom, startX, startY, endX, endY); });
    target_->Arc(left, top, right, bottom, startX, startY, endX, endY);
}

void RasterisingCanvas::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Keep([=](Canvas& On, TPoint) { On.Rectangle(left, top, right, bottom); });
    target_->Rectangle(left, top, right, bottom);
}

void RasterisingCanvas::RoundRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                  int32_t cornerWidth, int32_t cornerHeight) {
    Keep([=](Canvas& On, TPoint) { On.RoundRect(left, top, right, bottom, cornerWidth, cornerHeight); });
    target_->RoundRect(left, top, right, bottom, cornerWidth, cornerHeight);
}

void RasterisingCanvas::Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Keep([=](Canvas& On, TPoint) { On.Ellipse(left, top, right, bottom); });
    target_->Ellipse(left, top, right, bottom);
}

void RasterisingCanvas::Polygon(std::span<const TPoint> points) {
    Keep([p = std::vector<TPoint>(points.begin(), points.end())](Canvas& On, TPoint) { On.Polygon(p); });
    target_->Polygon(points);
}

void RasterisingCanvas::FillRect(const TRect& rect) {
    Keep([rect](Canvas& On, TPoint) { On.FillRect(rect); });
    target_->FillRect(rect);
}

void RasterisingCanvas::FrameRect(const TRect& rect) {
    Keep([rect](Canvas& On, TPoint) { On.FrameRect(rect); });
    target_->FrameRect(rect);
}

void RasterisingCanvas::DrawFocusRect(const TRect& rect) {
    // Placed in device pixels, whatever the world transform.
    Keep([rect](Canvas& On, TPoint Shift) { On.DrawFocusRect(Shifted(rect, Shift)); });
    target_->DrawFocusRect(rect);
}

void RasterisingCanvas::SetPixel(int32_t x, int32_t y, TColor color) {
    Keep([=](Canvas& On, TPoint) { On.SetPixel(x, y, color); });
    target_->SetPixel(x, y, color);
}

void RasterisingCanvas::TextOut(int32_t x, int32_t y, std::string_view text) {
    Keep([x, y, t = std::string(text)](Canvas& On, TPoint) { On.TextOut(x, y, t); });
    target_->TextOut(x, y, text);
}

void RasterisingCanvas::StretchDraw(const TRect& dest, const QImage& image, bool smooth) {
    Keep([dest, image, smooth](Canvas& On, TPoint) { On.StretchDraw(dest, image, smooth); });
    target_->StretchDraw(dest, image, smooth);
}

void RasterisingCanvas::AlphaBlend(const TRect& dest, const QImage& image, uint8_t opacity,
                                   bool perPixelAlpha) {
    Keep([=](Canvas& On, TPoint) { On.AlphaBlend(dest, image, opacity, perPixelAlpha); });
    target_->AlphaBlend(dest, image, opacity, perPixelAlpha);
}

void RasterisingCanvas::DrawMetafile(const TRect& dest, const Metafile& metafile) {
    Keep([dest, metafile](Canvas& On, TPoint) { On.DrawMetafile(dest, metafile); });
    target_->DrawMetafile(dest, metafile);
}

QImage RasterisingCanvas::ReadBack(const TRect& rect) {
    QImage image = ReadBackImage(rect);
    if (image.isNull())
        return {};
    if (paper_)
        image.fill(QColor(GetRValue(*paper_), GetGValue(*paper_), GetBValue(*paper_)));
    {
        // The image's pixel (0, 0) is the target's device pixel (Left, Top): every device position moves
        // by that much, through the transform for what is placed in world coordinates.
        const TPoint shift{rect.Left, rect.Top};
        QtCanvas on(image);
        for (const auto& [state, draw] : drawn_) {
            on.SetPen(state.PenState);
            on.SetBrush(state.BrushState);
            on.SetBrushOrigin({Minus(state.BrushOrigin.X, shift.X), Minus(state.BrushOrigin.Y, shift.Y)});
            on.SetFont(state.FontState);
            on.SetTextAlign(state.Align);
            XForm transform = state.Transform;
            transform.Dx -= shift.X;
            transform.Dy -= shift.Y;
            on.SetWorldTransform(transform);
            if (state.Clip)
                on.SetClipRect(Shifted(*state.Clip, shift));
            else
                on.ResetClip();
            on.MoveTo(state.PenPos.X, state.PenPos.Y);
            draw(on, shift);
        }
    }
    return image;
}

} // namespace markplate
