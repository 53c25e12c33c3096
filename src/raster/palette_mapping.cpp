/*
 * Reduces an image to 8-bit pixels that index a 256-entry palette, each pixel getting the entry
 * nearest to its colour. MapToPalette brings 16- and 32-bit images to 24 bits and then picks one
 * of two paths. A 24-bit image is written into a second bitmap whose blocks Image takes over, with
 * a cache so that repeated colours skip the palette search. An 8-bit image keeps its pixel block
 * and has its indexes translated through a table.
 */
#include "raster/palette_mapping.h"

#include <array>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace markplate {

namespace {

// Packs the three channels into the low 24 bits, so two pixels share a key exactly when their
// colours match: bytes 1, 2, 3 give 0x030201.
uint32_t ColourKey(const uint8_t* pixel) {
    return uint32_t{pixel[0]} | (uint32_t{pixel[1]} << 8) | (uint32_t{pixel[2]} << 16);
}

// The palette of the image's first 256 distinct colours, in the order they appear; the rest black.
std::array<uint8_t, PaletteBytes> PaletteFromImage(const TLinearBitmap& Image) {
    std::array<uint8_t, PaletteBytes> palette{};
    std::unordered_set<uint32_t> seen;
    int32_t count = 0;
    // Both loops stop at 256 colours, so the last copy goes to offset 765 and ends within the 768
    // bytes.
    for (int32_t y = 0; y < Image.Height() && count < PaletteEntries; ++y) {
        const uint8_t* pixel = Image.ScanLine(y);
        for (int32_t x = 0; x < Image.Width() && count < PaletteEntries; ++x, pixel += 3) {
            if (seen.insert(ColourKey(pixel)).second) {
                std::memcpy(palette.data() + 3 * count, pixel, 3);
                ++count;
            }
        }
    }
    return palette;
}

void MapColourImage(TLinearBitmap& Image, const uint8_t* Palette) {
    std::array<uint8_t, PaletteBytes> built{};
    if (Palette == nullptr) {
        built = PaletteFromImage(Image);
        Palette = built.data();
    }
    TLinearBitmap mapped(Image.Width(), Image.Height(), pf8bit);
    mapped.SetPalette(Palette);
    // Nearest entries found once per distinct colour; the cache is bounded for many-coloured images.
    std::unordered_map<uint32_t, uint8_t> nearest;
    for (int32_t y = 0; y < Image.Height(); ++y) {
        const uint8_t* pixel = Image.ScanLine(y);
        uint8_t* target = mapped.ScanLine(y);
        for (int32_t x = 0; x < Image.Width(); ++x, pixel += 3) {
            uint32_t key = ColourKey(pixel);
            auto found = nearest.find(key);
            if (found == nearest.end()) {
                // Emptying the cache costs only repeated searches, since a colour finds the same
                // entry again; found is set anew just below because clear invalidates iterators.
                if (nearest.size() >= 65536)
                    nearest.clear();
                found = nearest
                            .emplace(key, static_cast<uint8_t>(
                                              NearestPaletteIndex(Palette, pixel[2], pixel[1], pixel[0])))
                            .first;
            }
            target[x] = found->second;
        }
    }
    Image.TakeOver(mapped);
}

void MapIndexedImage(TLinearBitmap& Image, const uint8_t* Palette) {
    if (Palette == nullptr || std::memcmp(Palette, Image.Palette(), PaletteBytes) == 0)
        return;
    std::array<uint8_t, PaletteEntries> table{};
    const uint8_t* current = Image.Palette();
    for (int32_t i = 0; i < PaletteEntries; ++i) {
        const uint8_t* entry = current + 3 * i;
        table[i] = static_cast<uint8_t>(NearestPaletteIndex(Palette, entry[2], entry[1], entry[0]));
    }
    for (int32_t y = 0; y < Image.Height(); ++y) {
        uint8_t* row = Image.ScanLine(y);
        for (int32_t x = 0; x < Image.Width(); ++x)
            row[x] = table[row[x]];
    }
    // The palette goes in last: the table above is computed from the old contents, which this call
    // replaces.
    Image.SetPalette(Palette);
}

} // namespace

void MapToPalette(TLinearBitmap& Image, const uint8_t* Palette) {
    if (Image.PixelFormat() == pf16bit || Image.PixelFormat() == pf32bit)
        Image.SetPixelFormat(pf24bit);
    switch (Image.PixelFormat()) {
    case pf24bit:
        MapColourImage(Image, Palette);
        return;
    case pf8bit:
        MapIndexedImage(Image, Palette);
        return;
    default:
        throw ELinearBitmap(UnsupportedPixelFormatText);
    }
}

} // namespace markplate
