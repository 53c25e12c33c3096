// Small builders and readers for raster images in tests.
#pragma once

#include "raster/linear_bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace markplate::testing {

// An image of the given format whose bytes are Bytes, row after row (Width x PixelSize bytes per row).
inline TLinearBitmap ImageFromBytes(int32_t Width, int32_t Height, int32_t Format,
                                    const std::vector<uint8_t>& Bytes) {
    TLinearBitmap image(Width, Height, Format);
    const size_t rowBytes = static_cast<size_t>(Width) * image.PixelSize();
    EXPECT_EQ(Bytes.size(), rowBytes * Height);
    for (int32_t y = 0; y < Height; ++y)
        std::memcpy(image.ScanLine(y), Bytes.data() + rowBytes * y, rowBytes);
    if (Format == pf8bit)
        image.SetPalette(DefaultGreyPalette());
    return image;
}

// The image's pixel bytes, row after row, without padding.
inline std::vector<uint8_t> BytesOf(const TLinearBitmap& Image) {
    std::vector<uint8_t> bytes;
    const size_t rowBytes = static_cast<size_t>(Image.Width()) * Image.PixelSize();
    for (int32_t y = 0; y < Image.Height(); ++y)
        bytes.insert(bytes.end(), Image.ScanLine(y), Image.ScanLine(y) + rowBytes);
    return bytes;
}

inline std::vector<uint8_t> PaletteOf(const TLinearBitmap& Image) {
    return std::vector<uint8_t>(Image.Palette(), Image.Palette() + PaletteBytes);
}

// A 24-bit (or other format) image of random bytes.
inline TLinearBitmap RandomImage(int32_t Width, int32_t Height, int32_t Format, unsigned Seed) {
    std::mt19937 random(Seed);
    TLinearBitmap image(Width, Height, Format);
    for (int32_t y = 0; y < Height; ++y)
        for (int32_t x = 0; x < Width * image.PixelSize(); ++x)
            image.ScanLine(y)[x] = static_cast<uint8_t>(random());
    if (Format == pf8bit)
        for (int32_t i = 0; i < PaletteBytes; ++i)
            image.Palette()[i] = static_cast<uint8_t>(random());
    return image;
}

// Expects F to raise an ELinearBitmap with the text.
template <typename F> void ExpectBitmapError(F f, const std::string& text) {
    try {
        f();
        ADD_FAILURE() << "no error, expected \"" << text << "\"";
    } catch (const ELinearBitmap& error) {
        EXPECT_EQ(error.Message(), text);
    }
}

inline void ExpectEmpty(const TLinearBitmap& image) {
    EXPECT_FALSE(image.Present());
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(image.Height(), 0);
    EXPECT_EQ(image.Size(), 0);
    EXPECT_EQ(image.PixelSize(), 0);
    EXPECT_EQ(image.PixelFormat(), pfCustom);
    EXPECT_EQ(image.Map(), nullptr);
    EXPECT_EQ(image.Palette(), nullptr);
}

} // namespace markplate::testing
