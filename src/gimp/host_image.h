// A layer's colours as a host image record that the bridge owns, and what the session changed in it.
// Pixels that are not fully opaque show in the record as they look over white, as image files do for
// `markplate render`; a pixel the drawing changes becomes opaque, every other pixel keeps its alpha.
#pragma once

#include "host/host_protocol.h"
#include "platform/errors.h"
#include "raster/change_mask.h"
#include "raster/pixel_format.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace markplate::gimp {

// The layer cannot be handed to the plug-in (too large, no colour map, ...). The message says why.
class EHostImage : public Exception {
public:
    using Exception::Exception;
};

// The first and one past the last pixel of a row that differ.
struct PixelSpan {
    int32_t First = 0;
    int32_t End = 0;
};

class HostImage {
public:
    // Format is HostFormatIndexed8 or HostFormatBgr24. EHostImage when the rows would not fit the
    // protocol's 32-bit sizes or the page of that many pixels would not fit 32-bit page coordinates.
    HostImage(int32_t Width, int32_t Height, int32_t Format);

    int32_t Width() const { return FRecord.Width; }
    int32_t Height() const { return FRecord.Height; }
    int32_t PixelSize() const { return FRecord.PixelFormat; }
    int32_t BytesPerLine() const { return FRecord.BytesPerLine; }
    uint8_t* Row(int32_t Y) { return FPixels.data() + size_t(Y) * size_t(FRecord.BytesPerLine); }
    const uint8_t* Row(int32_t Y) const { return FPixels.data() + size_t(Y) * size_t(FRecord.BytesPerLine); }

    // An 8-bit image gets a colour map: Colours (red, green, blue each) becomes the palette, entries past
    // them repeat the first one, so that a nearest-colour search never prefers them. Without a colour map
    // the record's palette stays null and means the grey ramp.
    void SetColourMap(const uint8_t* Colours, int32_t Count);
    int32_t ColourCount() const { return FColourCount; }
    // Entry I of the palette as blue, green, red; null without a colour map.
    const uint8_t* PaletteEntry(int32_t I) const {
        return FPalette.empty() ? nullptr : FPalette.data() + 3 * size_t(I);
    }
    // True when the first ColourCount() entries differ from the colour map given.
    bool ColourMapChanged() const;

    // Some pixel is not fully opaque; a drawing may then cover a pixel with the very colour the record
    // shows for it, which changes the pixel (it becomes opaque) but not the record.
    bool HasTransparency() const { return FTransparent; }
    void SetHasTransparency(bool Transparent) { FTransparent = Transparent; }

    // Remembers the pixels as they are now; ChangedSpan compares against them.
    void KeepOriginal();
    // Pixels the drawing covered, which count as changed whatever their bytes.
    void MarkCovered(TChangeMask Covered);
    std::optional<PixelSpan> ChangedSpan(int32_t Y) const;
    bool PixelChanged(int32_t X, int32_t Y) const;

    // Pixel indexes that point past the image's own colours become the lowest entry of the same colour,
    // or else the nearest of the image's own colours.
    void KeepIndexesInColourMap();

    TPluginImage& Record() { return FRecord; }

private:
    std::optional<PixelSpan> BytesChangedSpan(int32_t Y) const;

    TPluginImage FRecord{};
    std::vector<uint8_t> FPixels;
    std::vector<uint8_t> FPalette;
    std::vector<uint8_t> FGivenPalette;
    std::vector<uint8_t> FOriginal;
    TChangeMask FCovered;
    int32_t FColourCount = 0;
    bool FTransparent = false;
};

} // namespace markplate::gimp
