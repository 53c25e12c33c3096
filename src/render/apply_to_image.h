// Applying a drawing to an image: one page of a document is rendered onto the image's own pixels and the
// result is written back in the image's pixel format. The editing session, `markplate render` and
// `markplate edit` all turn a drawing into image pixels through ApplyToImage.
//
// What comes back into the image:
// - A pixel whose colour the drawing did not change keeps its bytes exactly (its palette index, also when
//   another entry holds the same colour; its grey level).
// - A changed pixel of a 24-bit image takes the drawn colour.
// - A changed pixel of an 8-bit image whose palette is the grey ramp takes the gamma-correct (2.2)
//   luminance of the drawn colour; a drawn pure grey keeps its own level.
// - A changed pixel of any other 8-bit image takes the nearest palette entry (smallest sum of squared
//   channel differences, lowest index on a tie, no dithering).
// The palette itself is never written. The image is written only after the whole drawing succeeded: when
// an error is raised (an unsupported pixel format, an object that cannot draw, no memory) the image holds
// what it held before.
#pragma once

#include "model/diagram.h"
#include "platform/font.h"
#include "raster/change_mask.h"
#include "raster/linear_bitmap.h"

#include <bitset>
#include <cstdint>
#include <optional>

namespace markplate {

struct TApplyOptions {
    // Image pixels per page unit: the screen resolution divided by UnitsPerInch (96 / 64008 by default).
    double Scale = 96.0 / 64008.0;
    // Gamma-correct selective supersampling instead of plain rendering.
    bool Antialias = false;
    // The font texts without a font of their own are laid out with (the editor passes its drawing
    // panel's font); when null, the document's default font.
    const Font* DefaultFont = nullptr;
    // Palette images: the entries a changed pixel may take (for instance only the opaque entries of an
    // image file with transparency). Unset, or no entry allowed: every entry.
    std::optional<std::bitset<PaletteEntries>> DrawableEntries;
    // Also mark the pixels the drawing covered with exactly the colour they had, so that a caller that
    // keeps more than the colour (an alpha channel) can make them opaque. This renders the page a second
    // time, over the image's inverted colours.
    bool MarkCoveredPixels = false;
};

// Renders page PageIndex of Document onto Image and writes the result back as described above. Image is
// an 8-bit or 24-bit image (a TPluginLinearBitmap over a host's memory or any TLinearBitmap); it is
// written in place and never reallocated, and only the bytes of its pixels are written (never row
// padding). The document's stencil layer is drawn beneath the page; a caller that shows the image itself
// as a stencil picture clears the stencil first. Returns the pixels whose colour the drawing changed
// (with MarkCoveredPixels, also those it covered with their own colour).
// Raises "Unsupported pixel format" for an empty image or other formats, and an Exception naming the page
// when PageIndex is not a page of Document.
TChangeMask ApplyToImage(TDiagramContainer& Document, int32_t PageIndex, TLinearBitmap& Image,
                         const TApplyOptions& Options);

// The document's default text font: its font name (Arial when empty), size, style and character set.
Font DocumentDefaultFont(const TDiagramContainer& Document);

} // namespace markplate
