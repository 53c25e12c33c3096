// The 32-bit form a raster picture is drawn from: converting a large picture costs more than drawing it,
// so an object that draws a picture keeps the converted form while the picture stays the same.
#pragma once

#include "raster/linear_bitmap.h"

#include <QImage>

#include <array>
#include <cstddef>
#include <cstdint>

namespace markplate {

// The picture's pixels as an RGB32 image, palette and grey pictures resolved to colours; a null image for
// a picture without pixels. Raises on an unknown pixel format or when memory runs out.
QImage ConvertForDrawing(const TLinearBitmap& Picture);

// The pixels of Image stretched to Width x Height that fall into Part (a rectangle of the stretched
// picture), each computed from its own position in the stretched picture only: a part comes out the same
// wherever it is drawn, so a picture drawn band by band, or at another scroll position, matches one drawn
// whole. Smooth interpolates between the four nearest pixels, else the nearest pixel is taken. Image is a
// 32-bit image; so is the result.
QImage StretchPart(const QImage& Image, int32_t Width, int32_t Height, const QRect& Part, bool Smooth);

// One object's converted picture.
//
// Invalidation: the kept image is used only while its key matches the picture being drawn: the same
// picture object, the same pixel memory, size, pixel format, row length and palette. A replaced,
// reallocated or reformatted picture is converted anew; the owner calls Drop when it changes pixels in
// place (turning, mirroring).
//
// Cap: all kept conversions of the process together hold at most ByteCap() bytes; a conversion that does
// not fit is drawn once and not kept.
class TPictureDrawCache {
public:
    TPictureDrawCache() = default;
    ~TPictureDrawCache();
    // A copy starts empty: the conversion belongs to the picture of the object that made it.
    TPictureDrawCache(const TPictureDrawCache&) {}
    TPictureDrawCache& operator=(const TPictureDrawCache& Other);

    // The converted picture, from the kept image when its key matches.
    QImage Get(const TLinearBitmap& Picture);
    // The converted picture shrunk smoothly to Width x Height (as QImage::scaled does), kept for the
    // current key and size: a picture shown smaller than it is is scaled once per zoom, not per frame.
    QImage Shrunk(const TLinearBitmap& Picture, int32_t Width, int32_t Height);
    void Drop();
    bool Holds() const { return !FImage.isNull() || !FShrunk.isNull(); }

    // Bytes held by all kept conversions, and their cap (the default, or what SetByteCap set).
    static size_t HeldBytes();
    static size_t ByteCap();
    static void SetByteCap(size_t Bytes);

private:
    struct TKey {
        const TLinearBitmap* Picture = nullptr;
        const uint8_t* Pixels = nullptr;
        int32_t Width = 0;
        int32_t Height = 0;
        int32_t Format = 0;
        int32_t BytesPerLine = 0;
        std::array<uint8_t, PaletteBytes> Palette{};
        bool operator==(const TKey&) const = default;
    };
    static TKey KeyOf(const TLinearBitmap& Picture);

    TKey FKey;
    QImage FImage;
    size_t FBytes = 0;
    QImage FShrunk;
    size_t FShrunkBytes = 0;
};

} // namespace markplate
