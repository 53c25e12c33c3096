// The drawing surface with direct row access: a platform bitmap (QImage) that a QtCanvas paints on.
#pragma once

#include "platform/colors.h"
#include "raster/pixel_format.h"

#include <QImage>

#include <cstdint>

namespace markplate {

// Rows are counted in two orders. ScanLine(Row) counts image rows from the top. MemoryRow(I) counts in the
// order of a bottom-up device-independent bitmap: memory row 0 is the bottom image row, memory row I is
// image row Height - 1 - I.
class TFastBitmap {
public:
    TFastBitmap() = default;
    // A Width x Height surface in Format (8, 24 or 32 bits) filled with Colour, which also becomes the
    // brush colour that fills pixels gained by a later SetSize.
    TFastBitmap(int32_t Width, int32_t Height, int32_t Format, TColor Colour);
    // A surface over a copy of an image (8-, 24- or 32-bit formats).
    explicit TFastBitmap(const QImage& Image);

    // Sets the format (unless it is pfCustom, which keeps the current one) and the size, then Refresh.
    // The old contents stay at the top left; pixels gained are filled with the brush colour.
    void SetSize(int32_t Width, int32_t Height, int32_t Format = pfCustom);
    // Re-reads the size and row length; formats other than 8, 24 and 32 bits raise
    // "Unsupported pixel format".
    void Refresh();
    // Sets 4 x Width bytes of every row to 0 (for 32-bit surfaces).
    void ZeroFill();
    // Converts the pixels to another of the three formats (8-bit through a grey ramp).
    void SetPixelFormat(int32_t Format);
    // Copies another surface: directly row by row when size and format agree, else by sharing its image.
    void Assign(const TFastBitmap& Source);

    uint8_t* MemoryRow(int32_t I) { return FImage.scanLine(FHeight - 1 - I); }
    const uint8_t* MemoryRow(int32_t I) const { return FImage.constScanLine(FHeight - 1 - I); }
    uint8_t* ScanLine(int32_t Row) { return FImage.scanLine(Row); }
    const uint8_t* ScanLine(int32_t Row) const { return FImage.constScanLine(Row); }
    // Memory row 0 (the bottom image row).
    uint8_t* Bits() { return FHeight > 0 ? MemoryRow(0) : nullptr; }

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    int32_t BytesPerLine() const { return FBytesPerLine; }
    TPixelFormat PixelFormat() const;
    bool Empty() const { return FImage.isNull(); }

    TColor BrushColour() const { return FBrushColour; }
    void SetBrushColour(TColor Colour) { FBrushColour = Colour; }

    // The platform bitmap, for painting with a QtCanvas; call Refresh after replacing or resizing it.
    QImage& Image() { return FImage; }
    const QImage& Image() const { return FImage; }
    // Replaces the pixels by an image (8-, 24- or 32-bit formats) and refreshes.
    void SetImage(QImage Image);

private:
    QImage FImage;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int32_t FBytesPerLine = 0;
    TColor FBrushColour = clWhite;
};

// The QImage format of a surface format (8, 24 or 32 bits); anything else raises "Unsupported pixel format".
QImage::Format QImageFormatOf(int32_t Format);

} // namespace markplate
