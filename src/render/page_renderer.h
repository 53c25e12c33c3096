// Draws one page of a diagram into a pixel surface, plainly or antialiased by selective supersampling:
// only the pixels where the sharp drawing and the complete drawing differ, and their neighbours, are
// replaced by a gamma-correct mean of a drawing at twice the resolution.
#pragma once

#include "model/diagram.h"
#include "model/draw_view.h"
#include "platform/colors.h"
#include "raster/fast_bitmap.h"

#include <cstdint>

namespace markplate {

// Renders Page onto Target. View is the caller's (taken by value); its mode should be dmOutput and it must
// have no hit canvas. Antialiasing needs a 32-bit target (others are drawn plainly). Background -1 keeps the
// target's pixels under the drawing; a colour starts the helper surfaces from that colour.
void RenderPage(const TDiagramPage& Page, TFastBitmap& Target, TDrawView View, bool Antialias,
                int32_t Background);
// Renders one layer as the only layer of a page; the layer stays with its owner.
void RenderLayer(TDiagramLayer& Layer, TFastBitmap& Target, const TDrawView& View, bool Antialias,
                 int32_t Background);

// The combination step: every pixel of Target (32-bit, W x H) that differs from Reference (W x H) away
// from the border, together with its eight neighbours, becomes the gamma-correct mean of its 2 x 2 block
// in HighResolution (2W x 2H), with red leaning to the left sample and blue to the right. Returns the
// number of pixels replaced.
int64_t CombineAntialiased(TFastBitmap& Target, const TFastBitmap& Reference,
                           const TFastBitmap& HighResolution);

} // namespace markplate
