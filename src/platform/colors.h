// Colour values as the drawings store them: 0x00BBGGRR, red in the low byte.
#pragma once

#include <cstdint>

namespace markplate {

using TColor = uint32_t;

// "No colour": no line, no fill, no gradient.
constexpr TColor clNone = 0x1FFFFFFF;
// What GetPixel answers where there is no pixel to read.
constexpr TColor clInvalid = 0xFFFFFFFF;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;

constexpr TColor RGB(uint8_t red, uint8_t green, uint8_t blue) {
    return static_cast<TColor>(red) | (static_cast<TColor>(green) << 8) | (static_cast<TColor>(blue) << 16);
}
constexpr uint8_t GetRValue(TColor color) {
    return static_cast<uint8_t>(color & 0xFF);
}
constexpr uint8_t GetGValue(TColor color) {
    return static_cast<uint8_t>((color >> 8) & 0xFF);
}
constexpr uint8_t GetBValue(TColor color) {
    return static_cast<uint8_t>((color >> 16) & 0xFF);
}

// The 24 colour bits only (drops flag bits such as the gradient direction bit 31).
constexpr TColor ColorToRGB(TColor color) {
    return color & 0xFFFFFF;
}

// A colour value as a 32-bit pixel (0xAARRGGBB with alpha 255), the layout of QImage::Format_RGB32.
constexpr uint32_t ColorToPixel(TColor color) {
    return 0xFF000000u | (static_cast<uint32_t>(GetRValue(color)) << 16) |
           (static_cast<uint32_t>(GetGValue(color)) << 8) | GetBValue(color);
}
// A 32-bit pixel (0x??RRGGBB) as a colour value; the fourth byte is dropped.
constexpr TColor PixelToColor(uint32_t pixel) {
    return RGB(static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
               static_cast<uint8_t>(pixel));
}

} // namespace markplate
