// The raster image: one block of rows in memory with an optional 256-colour palette.
#pragma once

#include "persistence/assign.h"
#include "platform/colors.h"
#include "platform/errors.h"
#include "platform/geometry.h"
#include "raster/pixel_format.h"

#include <bitset>
#include <cstddef>
#include <cstdint>

class QImage;

namespace markplate {

class Canvas;
class Metafile;
class TFastBitmap;

// Errors of raster images; the texts are the three below.
class ELinearBitmap : public Exception {
public:
    using Exception::Exception;
};

inline constexpr const char* UnsupportedPixelFormatText = "Unsupported pixel format";
inline constexpr const char* InvalidBitmapSizeText = "Invalid bitmap size";
inline constexpr const char* OutOfMemoryText = "Out of memory";

// A palette is 256 entries of blue, green and red.
inline constexpr int32_t PaletteEntries = 256;
inline constexpr int32_t PaletteBytes = 3 * PaletteEntries;

// The process-wide grey ramp: entry i is (i, i, i). Every grey palette is a copy of it.
const uint8_t* DefaultGreyPalette();
bool IsGreyRamp(const uint8_t* palette);

// The index of the palette entry nearest to (red, green, blue): smallest sum of squared channel
// differences, the lowest index winning a tie.
int32_t NearestPaletteIndex(const uint8_t* palette, uint8_t red, uint8_t green, uint8_t blue);
// The same among the allowed entries only; -1 when none is allowed.
int32_t NearestPaletteIndex(const uint8_t* palette, uint8_t red, uint8_t green, uint8_t blue,
                            const std::bitset<PaletteEntries>& allowed);

// Rows are addressed from Map; row 0 is the top row. The pixel block has one byte more than Size, so a
// 32-bit read at the last 3-byte pixel stays inside it.
class TLinearBitmap : public TAssignObject {
public:
    TLinearBitmap() = default;
    TLinearBitmap(int32_t Width, int32_t Height, int32_t Format);
    explicit TLinearBitmap(const TAssignObject& Source);
    explicit TLinearBitmap(const QImage& Source);
    TLinearBitmap(const TLinearBitmap& Source);
    TLinearBitmap& operator=(const TLinearBitmap& Source);
    ~TLinearBitmap() override;

    std::string ClassName() const override { return "TLinearBitmap"; }

    // Copies another image (or a platform bitmap) into this one.
    void Assign(const TAssignObject& Source) override;
    virtual void Assign(const QImage& Source);
    virtual void Assign(const TFastBitmap& Source);
    // A vector picture is drawn at its own size into a white 24-bit image.
    virtual void Assign(const Metafile& Source);
    using TAssignObject::AssignTo;
    // Copies this image into a platform bitmap; an empty image leaves it unchanged.
    virtual void AssignTo(QImage& Dest) const;
    virtual void AssignTo(TFastBitmap& Dest) const;

    virtual uint8_t* ScanLine(int32_t Row) const { return FMap + ptrdiff_t{Row} * FBytesPerLine; }
    // Converts the pixels to another format (8, 24 or 32 bits) into a new block without row padding.
    virtual void SetPixelFormat(int32_t Format);
    // Allocates an image. Nothing happens when the image is present with the same size and format.
    virtual void New(int32_t Width, int32_t Height, int32_t Format, int32_t BytesPerLine = 0);
    // Frees pixels and palette and becomes empty.
    virtual void Dispose();
    virtual bool IsMapped() const { return false; }
    // Fills all Size bytes with Value.
    virtual void Clear(uint8_t Value);
    // Empties this image and moves Source's pixels, palette and size into it, leaving Source empty.
    virtual void TakeOver(TLinearBitmap& Source);
    // A platform bitmap is copied and then emptied.
    virtual void TakeOver(QImage& Source);
    // Removes row padding.
    virtual void PackRows();
    virtual void ReleaseMapping() {}
    // Copies the overlap of the Width x Height block of Source placed at (X, Y) into this image.
    virtual void PasteImage(const TLinearBitmap& Source, int32_t X, int32_t Y, int32_t Width, int32_t Height);
    // Copies Source placed at (X, Y), each byte only where the byte at the same place in Mask is not 0.
    virtual void PasteMasked(const TLinearBitmap& Source, const TLinearBitmap& Mask, int32_t X, int32_t Y);

    uint8_t* PixelAddress(int32_t X, int32_t Y) const {
        return FMap + ptrdiff_t{Y} * FBytesPerLine + ptrdiff_t{X} * FPixelSize;
    }
    // The colour at (X, Y), with the coordinates clamped into the image.
    TColor GetPixel(int32_t X, int32_t Y) const;
    // Stores a colour; coordinates outside the image are ignored. 8-bit images store the nearest entry.
    void SetPixel(int32_t X, int32_t Y, TColor Colour);
    void ClearToColour(TColor Colour);
    bool IsGrayScale() const;
    // The whole image copied stretched into a device rectangle of the canvas.
    void DrawStretched(Canvas& Target, const TRect& Rect, bool Smooth) const;

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    TPixelFormat PixelFormat() const { return FPixelFormat; }
    int32_t BytesPerLine() const { return FBytesPerLine; }
    int32_t PixelSize() const { return FPixelSize; }
    int32_t Size() const { return FSize; }
    bool Present() const { return FPresent; }
    uint8_t* Map() const { return FMap; }
    // 768 bytes (blue, green, red per entry) for 8-bit images, else null.
    uint8_t* Palette() const { return FPalette; }
    // Replaces the palette's contents (8-bit images only).
    void SetPalette(const uint8_t* Source);

protected:
    // Whether the pixel block and the palette are this image's own to free (the host adapter's are not).
    virtual bool OwnsMap() const { return true; }
    virtual bool OwnsPalette() const { return true; }

    // Frees (or, when not owned, forgets) the pixel block or the palette.
    void ReleaseMap();
    void ReleasePalette();
    // Copies the rows into a new unpadded block, which replaces the pixel block.
    void RepackRows();
    // The image with no pixels: no block, no palette, format none.
    void ResetFields();
    // Called on a source before TakeOver moves its blocks away: memory not owned must be copied first.
    virtual void PrepareForTakeOver() {}

    int32_t FWidth = 0;
    int32_t FHeight = 0;
    TPixelFormat FPixelFormat = pfCustom;
    int32_t FBytesPerLine = 0;
    int32_t FPixelSize = 0;
    int32_t FSize = 0;
    bool FPresent = false;
    uint8_t* FMap = nullptr;
    uint8_t* FPalette = nullptr;

private:
    // Replaces pixels and palette by an unpadded block of Format (Size + 1 bytes) and its palette.
    void AdoptBlock(uint8_t* Block, TPixelFormat Format, uint8_t* Palette = nullptr);
    void ConvertTo24();
    void ConvertTo32();
    void ConvertTo8();
    void CopyFromLinear(const TLinearBitmap& Source);
};

// Allocates a pixel block of Size + 1 bytes or a palette; raises "Out of memory" when that fails.
uint8_t* AllocateRasterBlock(size_t Bytes);
void FreeRasterBlock(uint8_t* Block);

} // namespace markplate
