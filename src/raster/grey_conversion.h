// Conversion of colour images to 8-bit grey, gamma-correct.
#pragma once

#include "raster/linear_bitmap.h"

namespace markplate {

// Dest becomes an 8-bit grey image (grey-ramp palette) of Source's size. With Gamma other than 1 each
// pixel is the luminance in linear light encoded back with the gamma; with Gamma 1 it is
// round((2 red + 3 green + blue) / 6). A same-sized 8-bit Dest keeps its pixel memory.
void ConvertToGrey(const TLinearBitmap& Source, TLinearBitmap& Dest, float Gamma);

// Image becomes 8-bit grey. 8-bit images keep their pixel memory (their palette is turned to grey);
// 24- and 32-bit images get a new block; other formats raise "Unsupported pixel format".
void ConvertToGreyInPlace(TLinearBitmap& Image, float Gamma);

} // namespace markplate
