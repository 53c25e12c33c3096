// Closed, filled figures with a label: fill colour, two-colour gradients, shadows, the square-keeping
// resize, and the outline and fill drawing shared by rectangles, ellipses, flowchart symbols and polygons.
#pragma once

#include "model/base_line_object.h"
#include "model/draw_view.h"
#include "platform/canvas.h"
#include "platform/rounding.h"

#include <QImage>

#include <algorithm>
#include <climits>
#include <span>
#include <vector>

namespace markplate {

// Bit 31 of a gradient colour: the gradient runs vertically.
constexpr TColor GradientVerticalBit = 0x80000000u;
// The corner size that makes the rounded figure routine draw an ellipse.
constexpr int32_t EllipseCorners = INT32_MAX;
// The fill of a shadow (the page drawing shifts the view by the shadow distance).
constexpr TColor ShadowColor = RGB(80, 80, 80);
// The outline width of a new shape (0.26 mm).
constexpr int32_t DefaultShapeLineWidth = 666;

class TShapeObject : public TBaseLineObject {
public:
    TColor FFillColor = clBlack;     // clNone: not filled
    TColor FGradientColor = clBlack; // clNone: plain fill; bit 31: vertical

    // Create: shares the program-wide default link points.
    TShapeObject();

    std::string ClassName() const override { return "TShapeObject"; }

    // As the base, and a shape that shares the default link points passes that state on to a shape that
    // reports link points.
    void Assign(const TAssignObject& Source) override;
    TPropertyValue GetProperty(int Id) const override;
    void SetProperty(int Id, const TPropertyValue& Value) override;
    // White fill, no gradient, a thin black outline, the default name and margin, then Template.
    void InitNew(const TBaseObject* Template) override;
    std::unique_ptr<TBaseObject> CreateBlank() const override;
    // A filled shape draws a grey copy of itself without outline and text; the caller has shifted the view.
    void DrawShadow(Canvas& C, const TDrawView& View) override;
    TPropertyMask GetPropertyMask() const override;
    // With Ctrl (mfCtrl) on a corner handle the height follows the new width.
    void MoveHandle(int32_t DX, int32_t DY, TPoint& Moved, uint8_t Flags, TPoint Grid, int Handle) override;
    void VisitRecord(TRecordFields& Fields) override;
    // The outlined figure with its link points (a polygon's vertices); none with a text inside, which
    // only classes whose figure always sets the text's pen extent can measure (FigureAndTextExtent).
    std::optional<TRect> BodyExtent(const TDrawView& View, Canvas& Measure) const override;

    // The five link points all shapes share until they get their own: centre, left, right, top, bottom.
    static const TFloatPointArray& DefaultLinkPoints();
    bool SharesDefaultLinkPoints() const { return FSharedLinkPoints; }
    // Returns to the shared default link points (a state of its own, kept in rectangle records).
    void ShareDefaultLinkPoints();

    // The cached gradient strip (null until a gradient has been drawn).
    const QImage& GradientStrip() const { return FGradientBitmap; }

protected:
    // The outlined figure with its link points.
    TRect FigureExtent(const TDrawView& View) const;
    // The link points placed in the figure's device rectangle (how a polygon's vertices are drawn).
    std::vector<TPoint> DeviceLinkPoints(const TDrawView& View) const;
    // The figure and the text laid out as after DrawRoundedFigure, which sets the pen extent.
    TRect FigureAndTextExtent(const TDrawView& View, Canvas& Measure) const;
    // The outline pen and the fill brush for a figure covering Figure (device pixels). Returns the pen
    // width in pixels, or -1 without an outline. SetPenExtent stores twice the pen width in FPenExtent.
    int32_t SetupPenAndBrush(Canvas& C, const TDrawView& View, const TRect& Figure, bool SetPenExtent);
    // Rectangle, rounded rectangle or ellipse (CornerWidth == EllipseCorners) in R, by the drawing mode.
    void DrawRoundedFigure(Canvas& C, const TDrawView& View, const TRect& R, int32_t CornerWidth,
                           int32_t CornerHeight);
    // A polygon through device points; Vertices, when given, are the exact vertices the points came from.
    void DrawPolygonFigure(Canvas& C, const TDrawView& View, std::span<const TPoint> Points,
                           const TFloatPointArray* Vertices = nullptr);
    // Paints the hit area in the object's colour: the figure drawn by Paint with a wide pen when outlined.
    template <class PaintFigure> void PaintHitArea(const TDrawView& View, int Index, PaintFigure Paint) const;

    bool FSharedLinkPoints = true;

private:
    // Resets the pattern brush origin that a gradient fill moved.
    void EndFill(Canvas& C) const;
    // Count pixels of the gradient strip of a figure Pixels wide (or high), from First pixels past its
    // edge on; rebuilt when any of these changed.
    const QImage& GradientStripFor(int32_t Pixels, int64_t First, int32_t Count);

    QImage FGradientBitmap;
    int32_t FGradientPixels = 0;
    int64_t FGradientFirst = 0;
};

// Whether the document being drawn casts object shadows.
bool DocumentCastsShadows(const TDrawView& View);

template <class PaintFigure>
void TShapeObject::PaintHitArea(const TDrawView& View, int Index, PaintFigure Paint) const {
    if (View.HitCanvas == nullptr)
        return;
    Canvas& hit = *View.HitCanvas;
    const TColor color = HitColor(Index, 0);
    int32_t width = 0;
    if (FLineColor != clNone)
        width = std::max<int32_t>(Round(static_cast<long double>(FLineWidth) * View.ScaleX), 3);
    hit.SetPen(Pen{PenStyle::Solid, color, width});
    hit.SetBrush(FFillColor == clNone ? Brush::ClearBrush() : Brush::SolidBrush(color));
    Paint(hit);
}

} // namespace markplate
