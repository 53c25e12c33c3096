// Mirroring, quarter turns and free rotation of raster images.
#pragma once

#include "raster/linear_bitmap.h"

namespace markplate {

// Columns reversed, in place.
void Mirror(TLinearBitmap& Image);
// Rows reversed, in place.
void Flip(TLinearBitmap& Image);
// Quarter turns; Rotate90 and Rotate270 make a new H x W image (with a copy of the palette) that the
// image takes over.
void Rotate90(TLinearBitmap& Image);
void Rotate180(TLinearBitmap& Image);
void Rotate270(TLinearBitmap& Image);

// Rotates by Angle (radians) about the centre into a new image just large enough for the turned corners,
// which the image then takes over. Angles within 0.0001 of a quarter turn are exact quarter turns.
// Pixels of the new image that no source pixel covers get Background (a colour), or with Background -1
// the nearest edge pixel. 8-bit images with a colour palette take the nearest pixel; all others are
// interpolated, in linear light when Gamma is not 1. 16-bit images and empty images raise
// "Unsupported pixel format".
void RotateImage(TLinearBitmap& Image, int32_t Background, double Angle, float Gamma);

} // namespace markplate
