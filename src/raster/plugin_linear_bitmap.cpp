#include "raster/plugin_linear_bitmap.h"

#include <cstring>

namespace markplate {

TPluginLinearBitmap::TPluginLinearBitmap(const TPluginImage& Image) {
    AttachToHost(Image);
}

TPluginLinearBitmap::~TPluginLinearBitmap() {
    // Before the base destructor, which frees whatever it finds.
    Dispose();
}

void TPluginLinearBitmap::AttachToHost(const TPluginImage& Image) {
    Dispose();
    if (Image.Width < 1 || Image.Height < 1 || Image.Pixels == nullptr)
        throw ELinearBitmap(InvalidBitmapSizeText);
    TPixelFormat format = pfCustom;
    switch (Image.PixelFormat) {
    case HostFormatIndexed8:
        format = pf8bit;
        break;
    case HostFormatBgr24:
        format = pf24bit;
        break;
    case HostFormatBgrx32:
        format = pf32bit;
        break;
    default:
        throw ELinearBitmap(UnsupportedPixelFormatText);
    }
    const int32_t pixelSize = Image.PixelFormat;
    // Rows shorter than the pixels or a block beyond 32-bit sizes would read outside the host's memory.
    if (int64_t{Image.BytesPerLine} < int64_t{Image.Width} * pixelSize ||
        int64_t{Image.BytesPerLine} * Image.Height > INT32_MAX)
        throw ELinearBitmap(InvalidBitmapSizeText);

    uint8_t* palette = nullptr;
    if (format == pf8bit) {
        if (Image.Palette != nullptr) {
            palette = static_cast<uint8_t*>(Image.Palette);
        } else {
            palette = AllocateRasterBlock(PaletteBytes);
            std::memcpy(palette, DefaultGreyPalette(), PaletteBytes);
        }
    }
    FHostMap = static_cast<uint8_t*>(Image.Pixels);
    FHostPalette = static_cast<uint8_t*>(Image.Palette);
    FPalette = palette;
    FPixelFormat = format;
    FPixelSize = pixelSize;
    FMap = FHostMap;
    FWidth = Image.Width;
    FHeight = Image.Height;
    FBytesPerLine = Image.BytesPerLine;
    FSize = Image.BytesPerLine * Image.Height;
    FPresent = true;
}

void TPluginLinearBitmap::Dispose() {
    if (FMap == FHostMap)
        FMap = nullptr;
    if (FPalette == FHostPalette)
        FPalette = nullptr;
    FHostMap = nullptr;
    FHostPalette = nullptr;
    TLinearBitmap::Dispose();
}

void TPluginLinearBitmap::DetachFromHost() {
    if (!FPresent || FMap == nullptr || FMap != FHostMap)
        return;
    RepackRows(); // the host's block is not ours, so it is left in place
    FHostMap = nullptr;
}

void TPluginLinearBitmap::SetPixelFormat(int32_t Format) {
    if (Format != pf8bit && Format != pf24bit && Format != pf32bit)
        throw ELinearBitmap(UnsupportedPixelFormatText);
    if (!FPresent || Format == FPixelFormat)
        return;
    DetachFromHost();
    TLinearBitmap::SetPixelFormat(Format);
}

void TPluginLinearBitmap::PrepareForTakeOver() {
    DetachFromHost();
    // The palette stays shared after detaching; whoever takes the image over gets a copy of it.
    if (FPalette != nullptr && FPalette == FHostPalette) {
        uint8_t* palette = AllocateRasterBlock(PaletteBytes);
        std::memcpy(palette, FPalette, PaletteBytes);
        FPalette = palette;
    }
    FHostPalette = nullptr;
}

} // namespace markplate
