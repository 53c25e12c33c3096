#include "render/apply_to_image.h"

#include "model/draw_view.h"
#include "raster/fast_bitmap.h"
#include "raster/grey_conversion.h"
#include "render/page_renderer.h"

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

namespace markplate {

namespace {

constexpr uint32_t kColourBits = 0x00FFFFFFu;

// Drawing on Qt's 32-bit surfaces leaves the fourth byte alone or sets it opaque; only the colour counts.
uint32_t ColourOf(const uint8_t* BlueGreenRed) {
    return uint32_t{BlueGreenRed[0]} | (uint32_t{BlueGreenRed[1]} << 8) | (uint32_t{BlueGreenRed[2]} << 16);
}

// The colours an image's pixels show, read row by row without a test of the format per pixel.
class TImageColours {
public:
    explicit TImageColours(const TLinearBitmap& Image) : FImage(Image) {
        if (Image.PixelFormat() == pf8bit)
            for (int32_t i = 0; i < PaletteEntries; ++i)
                FPalette[i] = ColourOf(Image.Palette() + 3 * i);
    }

    // Row Y's colours into Colours (Width entries).
    void Row(int32_t Y, uint32_t* Colours) const {
        const uint8_t* row = FImage.ScanLine(Y);
        if (FImage.PixelFormat() == pf8bit) {
            for (int32_t x = 0; x < FImage.Width(); ++x)
                Colours[x] = FPalette[row[x]];
        } else {
            for (int32_t x = 0; x < FImage.Width(); ++x, row += 3)
                Colours[x] = ColourOf(row);
        }
    }

private:
    const TLinearBitmap& FImage;
    std::array<uint32_t, PaletteEntries> FPalette{};
};

// The image's colours on an opaque 32-bit surface (an 8-bit image through its palette).
TFastBitmap SurfaceOf(const TLinearBitmap& Image) {
    TFastBitmap surface;
    Image.AssignTo(surface);
    surface.SetPixelFormat(pf32bit);
    return surface;
}

void RenderOnto(TDiagramContainer& Document, int32_t PageIndex, TFastBitmap& Surface,
                const TApplyOptions& Options, const Font& DefaultFont) {
    TDrawView view;
    view.ScaleX = view.ScaleY = Options.Scale;
    view.Mode = dmOutput;
    view.Font = &DefaultFont;
    view.PageIndex = PageIndex;
    view.Container = &Document;
    // Background -1: the image itself is the background of the drawing.
    RenderPage(*Document.Page(PageIndex), Surface, view, Options.Antialias, -1);
}

// Marks the pixels whose colour on Drawn differs from the image's colour, each turned by Flip (0, or all
// colour bits for a drawing over the inverted image).
void MarkDifferences(const TLinearBitmap& Image, const TFastBitmap& Drawn, uint32_t Flip, TChangeMask& Mask) {
    const TImageColours colours(Image);
    std::vector<uint32_t> row(static_cast<size_t>(Image.Width()));
    for (int32_t y = 0; y < Image.Height(); ++y) {
        colours.Row(y, row.data());
        const auto* drawn = reinterpret_cast<const uint32_t*>(Drawn.ScanLine(y));
        uint8_t* marks = Mask.Row(y);
        for (int32_t x = 0; x < Image.Width(); ++x)
            marks[x] |= static_cast<uint8_t>(((drawn[x] ^ row[x] ^ Flip) & kColourBits) != 0);
    }
}

// Draws the page a second time over the image's inverted colours and marks every pixel that differs
// from its inverted colour there: a pixel the drawing covered with its own colour cannot keep its colour
// over both backgrounds.
void MarkCoveredPixels(TDiagramContainer& Document, int32_t PageIndex, const TLinearBitmap& Image,
                       const TApplyOptions& Options, const Font& DefaultFont, TChangeMask& Mask) {
    TFastBitmap inverted = SurfaceOf(Image);
    for (int32_t y = 0; y < inverted.Height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(inverted.ScanLine(y));
        for (int32_t x = 0; x < inverted.Width(); ++x)
            row[x] ^= kColourBits;
    }
    RenderOnto(Document, PageIndex, inverted, Options, DefaultFont);
    MarkDifferences(Image, inverted, kColourBits, Mask);
}

// The palette index a changed pixel takes: the nearest allowed entry, found once per colour.
class TNearestEntry {
public:
    TNearestEntry(const uint8_t* Palette, const std::optional<std::bitset<PaletteEntries>>& Allowed)
        : FPalette(Palette) {
        if (Allowed && Allowed->any())
            FAllowed = *Allowed;
        else
            FAllowed.set();
    }

    bool Allowed(uint8_t Index) const { return FAllowed[Index]; }

    uint8_t For(uint32_t Colour) {
        auto found = FCache.find(Colour);
        if (found != FCache.end())
            return found->second;
        // Bounded for drawings with very many colours (antialiased gradients).
        if (FCache.size() >= 65536)
            FCache.clear();
        const auto index = static_cast<uint8_t>(
            NearestPaletteIndex(FPalette, static_cast<uint8_t>(Colour >> 16),
                                static_cast<uint8_t>(Colour >> 8), static_cast<uint8_t>(Colour), FAllowed));
        FCache.emplace(Colour, index);
        return index;
    }

private:
    const uint8_t* FPalette;
    std::bitset<PaletteEntries> FAllowed;
    std::unordered_map<uint32_t, uint8_t> FCache;
};

// Calls Write(row, x, drawn pixel) for every marked pixel; the formats differ only in that write.
template <class TWrite>
void ForEachMarkedPixel(const TFastBitmap& Drawn, const TChangeMask& Mask, TLinearBitmap& Image,
                        TWrite Write) {
    for (int32_t y = 0; y < Image.Height(); ++y) {
        uint8_t* row = Image.ScanLine(y);
        const uint8_t* drawn = Drawn.ScanLine(y);
        const uint8_t* marks = Mask.Row(y);
        for (int32_t x = 0; x < Image.Width(); ++x)
            if (marks[x] != 0)
                Write(row, x, drawn + 4 * x);
    }
}

void WriteColourPixels(const TFastBitmap& Drawn, const TChangeMask& Mask, TLinearBitmap& Image) {
    ForEachMarkedPixel(Drawn, Mask, Image, [](uint8_t* Row, int32_t X, const uint8_t* Pixel) {
        Row[3 * X] = Pixel[0];
        Row[3 * X + 1] = Pixel[1];
        Row[3 * X + 2] = Pixel[2];
    });
}

// A drawn pure grey is its own level; the gamma-correct luminance would move some levels (1 becomes 0).
void WriteGreyPixels(const TFastBitmap& Drawn, const TChangeMask& Mask, TLinearBitmap& Image) {
    const TGreyConverter converter(2.2f);
    ForEachMarkedPixel(Drawn, Mask, Image, [&](uint8_t* Row, int32_t X, const uint8_t* Pixel) {
        Row[X] = Pixel[0] == Pixel[1] && Pixel[1] == Pixel[2] ? Pixel[0]
                                                              : converter.Grey(Pixel[0], Pixel[1], Pixel[2]);
    });
}

// A pixel keeps its index when its colour stayed and its entry may be drawn with.
void WritePalettePixels(const TFastBitmap& Drawn, const TChangeMask& Mask, const TApplyOptions& Options,
                        TLinearBitmap& Image) {
    TNearestEntry nearest(Image.Palette(), Options.DrawableEntries);
    const uint8_t* palette = Image.Palette();
    ForEachMarkedPixel(Drawn, Mask, Image, [&](uint8_t* Row, int32_t X, const uint8_t* Pixel) {
        const uint32_t colour = ColourOf(Pixel);
        if (colour != ColourOf(palette + 3 * Row[X]) || !nearest.Allowed(Row[X]))
            Row[X] = nearest.For(colour);
    });
}

} // namespace

Font DocumentDefaultFont(const TDiagramContainer& Document) {
    Font font;
    font.Name = Document.FFontName.empty() ? std::string("Arial") : Document.FFontName;
    font.SetSize(Document.FFontSize);
    font.Style = static_cast<uint8_t>(Document.FFontStyle & 0x0F);
    font.Charset = Document.FFontCharset;
    return font;
}

TChangeMask ApplyToImage(TDiagramContainer& Document, int32_t PageIndex, TLinearBitmap& Image,
                         const TApplyOptions& Options) {
    if (!Image.Present() || (Image.PixelFormat() != pf8bit && Image.PixelFormat() != pf24bit))
        throw ELinearBitmap(UnsupportedPixelFormatText);
    if (PageIndex < 0 || PageIndex >= Document.Count())
        throw Exception("The diagram has no page " + std::to_string(int64_t{PageIndex} + 1));
    // Tested before anything is drawn, as the grey rule depends on the palette the image has now.
    const bool greyRamp = Image.PixelFormat() == pf8bit && Image.IsGrayScale();
    const Font documentFont = DocumentDefaultFont(Document);
    const Font& font = Options.DefaultFont != nullptr ? *Options.DefaultFont : documentFont;

    TFastBitmap drawn = SurfaceOf(Image);
    RenderOnto(Document, PageIndex, drawn, Options, font);
    TChangeMask mask(Image.Width(), Image.Height());
    MarkDifferences(Image, drawn, 0, mask);
    if (Options.MarkCoveredPixels)
        MarkCoveredPixels(Document, PageIndex, Image, Options, font, mask);

    if (Image.PixelFormat() == pf24bit)
        WriteColourPixels(drawn, mask, Image);
    else if (greyRamp)
        WriteGreyPixels(drawn, mask, Image);
    else
        WritePalettePixels(drawn, mask, Options, Image);
    return mask;
}

} // namespace markplate
