// Drawing a page in its passes: background with the page shadow, printer margin lines, the shadow pass
// and the objects of the stencil and of every layer.
#pragma once

#include "model/diagram.h"
#include "model/draw_view.h"

namespace markplate {

class Canvas;

// The page sheet (white for output modes, RGB (249, 247, 240) while editing) with a black outline and the
// dark grey page shadow to the right and below.
void DrawPageBackground(const TDiagramPage& Page, Canvas& C, const TDrawView& View);
// Light grey lines across the page at the margins (Left/Top: the left-top margin point; Right/Bottom: the
// right-bottom one; units).
void DrawMarginLines(const TDiagramPage& Page, Canvas& C, const TDrawView& View, const TRect& Margins);
// The stencil of the view's container (when there is one), then the page's layers, bottom first.
void DrawPage(const TDiagramPage& Page, Canvas& C, const TDrawView& View);
// The same order with the antialiasing pass of every object.
void DrawPageAntialiased(const TDiagramPage& Page, Canvas& C, const TDrawView& View);
// The shadows of the stencil's and the layers' objects, with the view shifted by the shadow distance.
// Does nothing without a container in the view.
void DrawPageShadows(const TDiagramPage& Page, Canvas& C, const TDrawView& View);

} // namespace markplate
