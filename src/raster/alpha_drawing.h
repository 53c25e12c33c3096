// Premultiplied alpha and alpha-blended drawing of surfaces.
#pragma once

#include "platform/geometry.h"
#include "raster/fast_bitmap.h"
#include "raster/linear_bitmap.h"

#include <memory>

namespace markplate {

class Canvas;

// A new 32-bit surface holding Image with each channel scaled by the opacity in Alpha (an 8-bit image of
// the same size) and that opacity in the fourth byte. Alpha of another format raises
// "Unsupported pixel format", of another size "Invalid bitmap size".
std::unique_ptr<TFastBitmap> PremultiplyAlpha(const TLinearBitmap& Image, const TLinearBitmap& Alpha);

// The whole bitmap stretched into Rect and blended over the canvas with a constant opacity (0..255);
// the fourth byte is ignored.
void DrawBlended(const TFastBitmap& Bitmap, Canvas& Target, const TRect& Rect, uint8_t Opacity);
void DrawBlended(const QImage& Bitmap, Canvas& Target, const TRect& Rect, uint8_t Opacity);

// Like DrawBlended, with the fourth byte of a 32-bit premultiplied bitmap as per-pixel opacity.
void DrawPremultiplied(const TFastBitmap& Bitmap, Canvas& Target, const TRect& Rect, uint8_t Opacity);

} // namespace markplate
