/*
 * Turns pixels or palette entries into grey bytes through a TGreyConverter whose tables are built
 * before the loops. The two functions call each other: ConvertToGrey runs the row loop itself for
 * 24-bit sources and sends other formats through a copy to ConvertToGreyInPlace, which brings
 * 32-bit images to 24 bits and calls back with a separate destination. An 8-bit image is finished
 * by remapping its indices.
 */
#include "raster/grey_conversion.h"

#include "raster/gamma_tables.h"
#include "raster/parallel_for.h"

#include <array>
#include <cstring>

namespace markplate {

namespace {

// The channel weights of the luminance, adding up to 256 (0.1145, 0.5866 and 0.2989 of 256).
constexpr double BlueWeight = 29.312;
constexpr double GreenWeight = 150.1696;
constexpr double RedWeight = 76.5184;

} // namespace

TGreyConverter::TGreyConverter(float Gamma, bool AlwaysLinear) : FLinear(AlwaysLinear || Gamma != 1.0f) {
    if (!FLinear)
        return;
    const TLinearTable linear = MakeLinearTable(Gamma);
    // White sums to 255 x 256 = 65280, the last index of this table; Grey caps the index there in
    // case rounding goes past it.
    FEncode = MakeEncodeTable(Gamma);
    // Products taken once per channel value; the sum per pixel is the same as from the formula.
    for (int i = 0; i < 256; ++i) {
        FBlue[i] = linear[i] * BlueWeight;
        FGreen[i] = linear[i] * GreenWeight;
        FRed[i] = linear[i] * RedWeight;
    }
}

void ConvertToGrey(const TLinearBitmap& Source, TLinearBitmap& Dest, float Gamma) {
    if (&Source == &Dest) {
        ConvertToGreyInPlace(Dest, Gamma);
        return;
    }
    if (Source.PixelFormat() != pf24bit) {
        Dest.Assign(Source);
        ConvertToGreyInPlace(Dest, Gamma);
        return;
    }
    const TGreyConverter converter(Gamma);
    Dest.New(Source.Width(), Source.Height(), pf8bit, 0);
    Dest.SetPalette(DefaultGreyPalette());
    const int32_t width = Source.Width();
    // Each row reads and writes only its own pixels, so the rows can run in any order.
    ParallelFor(
        0, Source.Height() - 1,
        [&](int32_t y) {
            const uint8_t* pixel = Source.ScanLine(y);
            uint8_t* target = Dest.ScanLine(y);
            for (int32_t x = 0; x < width; ++x, pixel += 3)
                target[x] = converter.Grey(pixel[0], pixel[1], pixel[2]);
        },
        1, 1);
}

void ConvertToGreyInPlace(TLinearBitmap& Image, float Gamma) {
    if (Image.PixelFormat() == pf32bit)
        Image.SetPixelFormat(pf24bit);
    switch (Image.PixelFormat()) {
    case pf24bit: {
        // A separate 24-bit call goes straight to the row loop of ConvertToGrey, so the two
        // functions do not go round again.
        TLinearBitmap grey;
        ConvertToGrey(Image, grey, Gamma);
        Image.TakeOver(grey);
        return;
    }
    case pf8bit: {
        // Palette entries go through the gamma formula even for gamma 1.
        const TGreyConverter converter(Gamma, true);
        std::array<uint8_t, PaletteEntries> greyOf{};
        const uint8_t* palette = Image.Palette();
        for (int32_t i = 0; i < PaletteEntries; ++i) {
            const uint8_t* entry = palette + 3 * i;
            greyOf[i] = converter.Grey(entry[0], entry[1], entry[2]);
        }
        for (int32_t y = 0; y < Image.Height(); ++y) {
            uint8_t* row = Image.ScanLine(y);
            for (int32_t x = 0; x < Image.Width(); ++x)
                row[x] = greyOf[row[x]];
        }
        // The pixels now hold grey levels. The ramp may replace the old colours only here, after
        // greyOf was worked out from them.
        Image.SetPalette(DefaultGreyPalette());
        return;
    }
    default:
        throw ELinearBitmap(UnsupportedPixelFormatText);
    }
}

} // namespace markplate
