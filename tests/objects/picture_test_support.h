// Helpers of the picture object tests: simple views and small images.
#pragma once

#include "model/draw_view.h"
#include "raster/linear_bitmap.h"

namespace markplate::picture_testing {

// One device pixel per 1/Scale units, origin at (OffsetX, OffsetY).
inline TDrawView SimpleView(double Scale, int32_t OffsetX = 0, int32_t OffsetY = 0,
                            TDrawMode Mode = dmOutput) {
    TDrawView view;
    view.ScaleX = view.ScaleY = Scale;
    view.OffsetX = OffsetX;
    view.OffsetY = OffsetY;
    view.Mode = Mode;
    return view;
}

inline TLinearBitmap SolidImage(int32_t Width, int32_t Height, TColor Colour) {
    TLinearBitmap image(Width, Height, pf24bit);
    image.ClearToColour(Colour);
    return image;
}

inline TLinearBitmap GreyImage(int32_t Width, int32_t Height, uint8_t Value) {
    TLinearBitmap image(Width, Height, pf8bit);
    image.SetPalette(DefaultGreyPalette());
    image.Clear(Value);
    return image;
}

} // namespace markplate::picture_testing
