// Pixel format numbers of raster images, as the platform bitmap's format enumeration counts them.
#pragma once

#include <cstdint>

namespace markplate {

enum TPixelFormat : uint8_t {
    pfDevice = 0,
    pf1bit = 1,
    pf4bit = 2,
    pf8bit = 3, // palette index
    pf15bit = 4,
    pf16bit = 5, // 16-bit grey, little-endian, the significant byte second
    pf24bit = 6, // blue, green, red
    pf32bit = 7, // blue, green, red, fourth byte
    pfCustom = 8 // no pixels: the empty image; for surfaces, "keep the current format"
};

// Bytes per pixel of an image format, 0 for formats an image cannot hold.
constexpr int32_t PixelSizeOf(int32_t format) {
    switch (format) {
    case pf8bit:
        return 1;
    case pf16bit:
        return 2;
    case pf24bit:
        return 3;
    case pf32bit:
        return 4;
    default:
        return 0;
    }
}

// A colour channel as it looks with this alpha over white: how pixels that are not fully opaque show
// where the program keeps opaque colours (image files read in, host records).
inline uint8_t OverWhite(int Channel, int Alpha) {
    return static_cast<uint8_t>((Channel * Alpha + 255 * (255 - Alpha) + 127) / 255);
}

} // namespace markplate
