/*
 * Forwards each call to the target canvas at once, and also keeps each drawing call as a closure
 * paired with a copy of the state it was made in. State changes and moves of the pen are not kept
 * as entries; they update FState, which the next kept call copies. ReadBack replays the entries,
 * oldest first, through a QtCanvas on a fresh image whose origin is the corner of the requested
 * rectangle. Neither the target nor the list changes in a replay, so it can be repeated, at a cost
 * that grows with the calls kept.
 */
#include "platform/rasterising_canvas.h"

#include "platform/metafile.h"
#include "platform/qt_canvas.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

namespace markplate {
namespace {

// Subtracts in 64 bits and clamps, so a coordinate near the limits stays at the limit instead of
// wrapping round: INT32_MIN less 1 is still INT32_MIN.
int32_t Minus(int32_t Value, int32_t Shift) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{Value} - Shift, INT32_MIN, INT32_MAX));
}

// Moves a device rectangle into the image's pixels: with a shift of (10, 20), the edges 15, 25,
// 40, 60 become 5, 5, 30, 40.
TRect Shifted(TRect Rect, TPoint Shift) {
    return TRect{Minus(Rect.Left, Shift.X), Minus(Rect.Top, Shift.Y), Minus(Rect.Right, Shift.X),
                 Minus(Rect.Bottom, Shift.Y)};
}

} // namespace

// Target must not be null. Its settings are taken over so that calls made before the first setter
// replay with the pen, font and transform the target already had. The body reads FTarget because
// the parameter has been moved from.
RasterisingCanvas::RasterisingCanvas(std::unique_ptr<Canvas> Target, std::optional<TColor> Paper)
    : FTarget(std::move(Target)), FPaper(Paper) {
    FState.PenState = FTarget->GetPen();
    FState.BrushState = FTarget->GetBrush();
    FState.BrushOrigin = FTarget->GetBrushOrigin();
    FState.FontState = FTarget->GetFont();
    FState.Align = FTarget->GetTextAlign();
    FState.Transform = FTarget->GetWorldTransform();
    FState.PenPos = FTarget->GetPenPos();
}

RasterisingCanvas::~RasterisingCanvas() = default;

// The whole state is copied, so later setters cannot alter entries already kept. Callers run this
// before changing FState themselves. The list grows until ForgetDrawing.
void RasterisingCanvas::Keep(Draw Call) {
    FDrawn.emplace_back(FState, std::move(Call));
}

// Like the setters below, writes both copies: FState for the calls kept later, and the target for
// drawing now and for the getters, which answer from it.
void RasterisingCanvas::SetPen(const Pen& pen) {
    FState.PenState = pen;
    FTarget->SetPen(pen);
}

void RasterisingCanvas::SetBrush(const Brush& brush) {
    FState.BrushState = brush;
    FTarget->SetBrush(brush);
}

void RasterisingCanvas::SetBrushOrigin(TPoint origin) {
    FState.BrushOrigin = origin;
    FTarget->SetBrushOrigin(origin);
}

void RasterisingCanvas::SetFont(const Font& font) {
    FState.FontState = font;
    FTarget->SetFont(font);
}

void RasterisingCanvas::SetTextAlign(TextAlign align) {
    FState.Align = align;
    FTarget->SetTextAlign(align);
}

void RasterisingCanvas::SetWorldTransform(const XForm& transform) {
    FState.Transform = transform;
    FTarget->SetWorldTransform(transform);
}

void RasterisingCanvas::SetClipRect(const TRect& rect) {
    FState.Clip = rect;
    FTarget->SetClipRect(rect);
}

void RasterisingCanvas::ResetClip() {
    FState.Clip.reset();
    FTarget->ResetClip();
}

// Needs no entry of its own, since the position travels in the state of the next kept call.
void RasterisingCanvas::MoveTo(int32_t x, int32_t y) {
    FState.PenPos = {x, y};
    FTarget->MoveTo(x, y);
}

// Kept before the position changes, because the replayed line must start at the old one: after
// MoveTo(0, 0) and LineTo(10, 0), a LineTo(10, 5) is kept with PenPos (10, 0).
void RasterisingCanvas::LineTo(int32_t x, int32_t y) {
    Keep([x, y](Canvas& On, TPoint) { On.LineTo(x, y); });
    FState.PenPos = {x, y};
    FTarget->LineTo(x, y);
}

// The span only borrows the caller's points, so the closure holds its own vector for replays that
// come later.
void RasterisingCanvas::Polyline(std::span<const TPoint> points) {
    Keep([p = std::vector<TPoint>(points.begin(), points.end())](Canvas& On, TPoint) { On.Polyline(p); });
    FTarget->Polyline(points);
}

void RasterisingCanvas::PolyBezier(std::span<const TPoint> points) {
    Keep([p = std::vector<TPoint>(points.begin(), points.end())](Canvas& On, TPoint) { On.PolyBezier(p); });
    FTarget->PolyBezier(points);
}

void RasterisingCanvas::Arc(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t startX,
                            int32_t startY, int32_t endX, int32_t endY) {
    Keep([=](Canvas& On, TPoint) { On.Arc(left, top, right, bottom, startX, startY, endX, endY); });
    FTarget->Arc(left, top, right, bottom, startX, startY, endX, endY);
}

void RasterisingCanvas::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Keep([=](Canvas& On, TPoint) { On.Rectangle(left, top, right, bottom); });
    FTarget->Rectangle(left, top, right, bottom);
}

void RasterisingCanvas::RoundRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                  int32_t cornerWidth, int32_t cornerHeight) {
    Keep([=](Canvas& On, TPoint) { On.RoundRect(left, top, right, bottom, cornerWidth, cornerHeight); });
    FTarget->RoundRect(left, top, right, bottom, cornerWidth, cornerHeight);
}

void RasterisingCanvas::Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Keep([=](Canvas& On, TPoint) { On.Ellipse(left, top, right, bottom); });
    FTarget->Ellipse(left, top, right, bottom);
}

void RasterisingCanvas::Polygon(std::span<const TPoint> points) {
    Keep([p = std::vector<TPoint>(points.begin(), points.end())](Canvas& On, TPoint) { On.Polygon(p); });
    FTarget->Polygon(points);
}

// Capturing a reference parameter by value copies the rectangle itself, so the entry does not
// depend on the caller's object.
void RasterisingCanvas::FillRect(const TRect& rect) {
    Keep([rect](Canvas& On, TPoint) { On.FillRect(rect); });
    FTarget->FillRect(rect);
}

void RasterisingCanvas::FrameRect(const TRect& rect) {
    Keep([rect](Canvas& On, TPoint) { On.FrameRect(rect); });
    FTarget->FrameRect(rect);
}

void RasterisingCanvas::DrawFocusRect(const TRect& rect) {
    // Placed in device pixels, whatever the world transform.
    Keep([rect](Canvas& On, TPoint Shift) { On.DrawFocusRect(Shifted(rect, Shift)); });
    FTarget->DrawFocusRect(rect);
}

void RasterisingCanvas::SetPixel(int32_t x, int32_t y, TColor color) {
    Keep([=](Canvas& On, TPoint) { On.SetPixel(x, y, color); });
    FTarget->SetPixel(x, y, color);
}

// The view is copied into a string, as its characters may be gone by the time of a replay.
void RasterisingCanvas::TextOut(int32_t x, int32_t y, std::string_view text) {
    Keep([x, y, t = std::string(text)](Canvas& On, TPoint) { On.TextOut(x, y, t); });
    FTarget->TextOut(x, y, text);
}

// QImage shares its pixels between copies until one is modified, so keeping the image here does
// not duplicate them.
void RasterisingCanvas::StretchDraw(const TRect& dest, const QImage& image, bool smooth) {
    Keep([dest, image, smooth](Canvas& On, TPoint) { On.StretchDraw(dest, image, smooth); });
    FTarget->StretchDraw(dest, image, smooth);
}

void RasterisingCanvas::AlphaBlend(const TRect& dest, const QImage& image, uint8_t opacity,
                                   bool perPixelAlpha) {
    Keep([=](Canvas& On, TPoint) { On.AlphaBlend(dest, image, opacity, perPixelAlpha); });
    FTarget->AlphaBlend(dest, image, opacity, perPixelAlpha);
}

void RasterisingCanvas::DrawMetafile(const TRect& dest, const Metafile& metafile) {
    Keep([dest, metafile](Canvas& On, TPoint) { On.DrawMetafile(dest, metafile); });
    FTarget->DrawMetafile(dest, metafile);
}

QImage RasterisingCanvas::ReadBack(const TRect& rect) {
    QImage image = ReadBackImage(rect);
    if (image.isNull())
        return {};
    if (FPaper)
        image.fill(QColor(GetRValue(*FPaper), GetGValue(*FPaper), GetBValue(*FPaper)));
    {
        // The image's pixel (0, 0) is the target's device pixel (Left, Top): every device position moves
        // by that much, through the transform for what is placed in world coordinates.
        const TPoint shift{rect.Left, rect.Top};
        // The inner scope ends this canvas, and with it the painting, before the image is
        // returned.
        QtCanvas on(image);
        for (const auto& [state, draw] : FDrawn) {
            on.SetPen(state.PenState);
            on.SetBrush(state.BrushState);
            on.SetBrushOrigin({Minus(state.BrushOrigin.X, shift.X), Minus(state.BrushOrigin.Y, shift.Y)});
            on.SetFont(state.FontState);
            on.SetTextAlign(state.Align);
            XForm transform = state.Transform;
            // The shift is applied after the transform, in device pixels. With an identity
            // transform and Left at 100, a point at x 130 lands on pixel 30.
            transform.Dx -= shift.X;
            transform.Dy -= shift.Y;
            on.SetWorldTransform(transform);
            // One canvas serves all entries, so an entry without a clip must remove the one its
            // predecessor may have set.
            if (state.Clip)
                on.SetClipRect(Shifted(*state.Clip, shift));
            else
                on.ResetClip();
            // Not shifted here: the position is in the same coordinates as the arguments of
            // LineTo, and the transform set above already carries the shift.
            on.MoveTo(state.PenPos.X, state.PenPos.Y);
            draw(on, shift);
        }
    }
    return image;
}

} // namespace markplate
