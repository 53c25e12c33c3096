/*
 * Draws a straight line in one or two passes. Draw puts down the label, the body, the end symbols
 * and a hit stroke; in antialias base mode it leaves sloped and zero-width bodies out and sets
 * FNeedsFinePass, and DrawAntialiased hands over to DrawFinePass.
 */
#include "objects/straight_line_object.h"

#include "model/draw_view.h"
#include "model/units.h"
#include "platform/canvas.h"
#include "platform/rounding.h"

#include <algorithm>

namespace markplate {

void TStraightLineObject::InitNew(const TBaseObject* Template) {
    TBaseConnectorObject::InitNew(Template);
    if (Template != nullptr) {
        // Clears the low byte, the symbol style, and keeps the size in the high byte: 0x0203
        // becomes 0x0200.
        FLineStart &= 0xFF00;
        FLineEnd &= 0xFF00;
    }
}

std::unique_ptr<TBaseObject> TStraightLineObject::CreateBlank() const {
    return std::make_unique<TStraightLineObject>();
}

void TStraightLineObject::Draw(Canvas& C, const TDrawView& View, int Index) {
    DrawLabel(C, View, Index);
    const TPoint p1 = UnitsToDevice(View, GetEndPoint(1));
    const TPoint p2 = UnitsToDevice(View, GetEndPoint(2));

    int32_t w = 2;
    if (FLineColor == clNone) {
        C.SetPenStyle(PenStyle::Clear);
    } else {
        w = Round(static_cast<long double>(FLineWidth) * View.ScaleX);
        bool sloped = p1.X != p2.X && p1.Y != p2.Y;
        // A horizontal or vertical line at least one pixel wide is drawn at once; for the others
        // the pen is cleared, and the drawing calls below still run with it.
        if (View.Mode == dmAntialiasBase && (w == 0 || sloped)) {
            C.SetPenStyle(PenStyle::Clear);
            w = 2;
            FNeedsFinePass = true;
        } else {
            C.SetPen(Pen{PenStyle::Solid, FLineColor, w});
            FNeedsFinePass = false;
        }
    }

    if (FLineStyle == lsSolid) {
        C.MoveTo(p1.X, p1.Y);
        C.LineTo(p2.X, p2.Y);
        // The platform's line leaves out its last pixel.
        if (w < 2 && C.GetPen().Style != PenStyle::Clear)
            C.SetPixel(p2.X, p2.Y, FLineColor);
    } else {
        DrawDashed(C, View, IntToFloatPoint(GetEndPoint(1)), IntToFloatPoint(GetEndPoint(2)));
    }

    if (FLineStart != 0)
        DrawLineEnd(C, View, FLineStart, p2, p1);
    if (FLineEnd != 0)
        DrawLineEnd(C, View, FLineEnd, p1, p2);

    DrawLabelBackground(C, View, Index);

    if (View.HitCanvas != nullptr) {
        // At least three pixels wide, so that a thin line can still be hit: w = 1 gives 3, w = 5
        // stays 5.
        int32_t width = FLineColor == clNone ? 0 : std::max(w, 3);
        View.HitCanvas->SetPen(Pen{PenStyle::Solid, HitColor(Index, 0), width});
        View.HitCanvas->MoveTo(p1.X, p1.Y);
        View.HitCanvas->LineTo(p2.X, p2.Y);
    }
}

void TStraightLineObject::DrawAntialiased(Canvas& C, const TDrawView& View) {
    DrawFinePass(C, View);
}

void TArrowObject::InitNew(const TBaseObject* Template) {
    InitArrowPreset(Template);
}

std::unique_ptr<TBaseObject> TArrowObject::CreateBlank() const {
    return std::make_unique<TArrowObject>();
}

} // namespace markplate
