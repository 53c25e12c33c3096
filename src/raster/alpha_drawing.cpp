/*
 * Combines a picture with a separate opacity mask and passes surfaces to a canvas for blending.
 * PremultiplyAlpha produces the 32-bit layout that DrawPremultiplied expects, while DrawBlended
 * applies one opacity to the whole bitmap.
 */
#include "raster/alpha_drawing.h"

#include "platform/canvas.h"

namespace markplate {

namespace {

// round(alpha x channel / 255); 255 is odd, so there are no halves to settle.
uint8_t Scale(uint32_t alpha, uint32_t channel) {
    // For 200 x 200 the product is 40000, which is 156 with remainder 220, so the result is 157.
    // The largest product, 65025, gives 255 and still fits the byte.
    uint32_t product = alpha * channel;
    uint32_t quotient = product / 255;
    return static_cast<uint8_t>(quotient + (2 * (product % 255) > 255 ? 1 : 0));
}

} // namespace

std::unique_ptr<TFastBitmap> PremultiplyAlpha(const TLinearBitmap& Image, const TLinearBitmap& Alpha) {
    // Without an image the mask is not checked at all.
    if (Image.Present() && Alpha.PixelFormat() != pf8bit)
        throw ELinearBitmap(UnsupportedPixelFormatText);
    if (Image.Present() && (Alpha.Width() != Image.Width() || Alpha.Height() != Image.Height()))
        throw ELinearBitmap(InvalidBitmapSizeText);
    auto bitmap = std::make_unique<TFastBitmap>();
    Image.AssignTo(*bitmap);
    if (bitmap->Empty())
        return bitmap;
    // The loop below steps four bytes a pixel, whatever format the image came in.
    bitmap->SetPixelFormat(pf32bit);
    const int32_t height = bitmap->Height();
    for (int32_t y = 0; y < height; ++y) {
        // Image row y is memory row H - 1 - y.
        uint8_t* pixel = bitmap->MemoryRow(height - 1 - y);
        const uint8_t* alpha = Alpha.ScanLine(y);
        for (int32_t x = 0; x < bitmap->Width(); ++x, pixel += 4) {
            uint8_t a = alpha[x];
            pixel[0] = Scale(a, pixel[0]);
            pixel[1] = Scale(a, pixel[1]);
            pixel[2] = Scale(a, pixel[2]);
            // The colours are scaled by this same value, so none exceeds it; opacity 0 leaves four
            // zero bytes.
            pixel[3] = a;
        }
    }
    return bitmap;
}

void DrawBlended(const QImage& Bitmap, Canvas& Target, const TRect& Rect, uint8_t Opacity) {
    if (Bitmap.isNull())
        return;
    Target.AlphaBlend(Rect, Bitmap, Opacity, false);
}

void DrawBlended(const TFastBitmap& Bitmap, Canvas& Target, const TRect& Rect, uint8_t Opacity) {
    DrawBlended(Bitmap.Image(), Target, Rect, Opacity);
}

void DrawPremultiplied(const TFastBitmap& Bitmap, Canvas& Target, const TRect& Rect, uint8_t Opacity) {
    if (Bitmap.Empty())
        return;
    // Other formats have no fourth byte to read as opacity.
    if (Bitmap.PixelFormat() != pf32bit)
        throw ELinearBitmap(UnsupportedPixelFormatText);
    const QImage& image = Bitmap.Image();
    if (image.format() == QImage::Format_ARGB32_Premultiplied) {
        Target.AlphaBlend(Rect, image, Opacity, true);
        return;
    }
    // The same bytes read as premultiplied blue, green, red and opacity, without a copy.
    const QImage premultiplied(image.constBits(), image.width(), image.height(), image.bytesPerLine(),
                               QImage::Format_ARGB32_Premultiplied);
    // The wrapper borrows the bitmap's memory, so it is valid only while Bitmap lives and is not
    // resized.
    Target.AlphaBlend(Rect, premultiplied, Opacity, true);
}

} // namespace markplate
