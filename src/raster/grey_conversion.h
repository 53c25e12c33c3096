// Conversion of colour images to 8-bit grey, gamma-correct.
#pragma once

#include "raster/gamma_tables.h"
#include "raster/linear_bitmap.h"

#include <array>
#include <cstdint>
#include <vector>

namespace markplate {

// Converts blue, green and red bytes to grey bytes: with Gamma other than 1 (or AlwaysLinear) the luminance
// in linear light encoded back with the gamma, else round((2 red + 3 green + blue) / 6).
class TGreyConverter {
public:
    explicit TGreyConverter(float Gamma, bool AlwaysLinear = false);

    uint8_t Grey(uint8_t blue, uint8_t green, uint8_t red) const {
        if (FLinear) {
            int32_t index = RoundNonNegative(FBlue[blue] + FGreen[green] + FRed[red]);
            return FEncode[index < EncodeTableSize ? index : EncodeTableSize - 1];
        }
        // round((2 red + 3 green + blue) / 6), halves to even, in integers.
        int32_t sum = 2 * red + 3 * green + blue;
        int32_t quotient = sum / 6;
        int32_t remainder = sum % 6;
        if (remainder > 3 || (remainder == 3 && (quotient & 1) != 0))
            ++quotient;
        return static_cast<uint8_t>(quotient);
    }

private:
    bool FLinear;
    // The channel's linear value times its luminance weight, per channel byte.
    std::array<double, 256> FBlue{};
    std::array<double, 256> FGreen{};
    std::array<double, 256> FRed{};
    std::vector<uint8_t> FEncode;
};

// Dest becomes an 8-bit grey image (grey-ramp palette) of Source's size. With Gamma other than 1 each
// pixel is the luminance in linear light encoded back with the gamma; with Gamma 1 it is
// round((2 red + 3 green + blue) / 6). A same-sized 8-bit Dest keeps its pixel memory.
void ConvertToGrey(const TLinearBitmap& Source, TLinearBitmap& Dest, float Gamma);

// Image becomes 8-bit grey. 8-bit images keep their pixel memory (their palette is turned to grey);
// 24- and 32-bit images get a new block; other formats raise "Unsupported pixel format".
void ConvertToGreyInPlace(TLinearBitmap& Image, float Gamma);

} // namespace markplate
