// Mapping images onto a palette of 256 colours (nearest colour, no dithering).
#pragma once

#include "raster/linear_bitmap.h"

namespace markplate {

// Image becomes 8-bit with Palette (768 bytes: blue, green, red per entry). Without a palette one is
// built from the image's first 256 distinct colours in memory order, so an image of at most 256 colours
// is reproduced exactly. An 8-bit image is remapped only when Palette is given and differs from its own.
// 16- and 32-bit images are converted to 24 bits first; an empty image raises "Unsupported pixel format".
void MapToPalette(TLinearBitmap& Image, const uint8_t* Palette);

} // namespace markplate
