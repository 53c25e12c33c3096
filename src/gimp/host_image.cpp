/*
 * Owns a layer's pixels and palette, exposes them through a record that points into them, and
 * works out what has changed since. A pixel counts as changed when its bytes differ from the copy
 * made by KeepOriginal or when the covered mask marks it. KeepOriginal therefore has to run after
 * the pixels are filled in and before ChangedSpan or PixelChanged is called. The palette is
 * compared in the same way with the copy that SetColourMap keeps.
 */
#include "gimp/host_image.h"

#include "model/units.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

namespace markplate::gimp {
namespace {

constexpr int32_t kPaletteEntries = 256;
// The largest pixel block the plug-in's images address with 32-bit sizes.
constexpr int64_t kMaxPixelBytes = 2147483646;
// Pages are measured at this resolution when the drawing is applied without a window.
constexpr int64_t kPixelsPerInch = 96;

std::string SizeText(int32_t Width, int32_t Height) {
    return std::to_string(Width) + " x " + std::to_string(Height) + " pixels";
}

} // namespace

HostImage::HostImage(int32_t Width, int32_t Height, int32_t Format) {
    if (Width < 1 || Height < 1)
        throw EHostImage("The layer is empty (" + SizeText(Width, Height) + ")");
    if (Format != HostFormatIndexed8 && Format != HostFormatBgr24)
        throw EHostImage("Unsupported pixel format");
    // Format serves as the number of bytes per pixel, and rows have no padding. The 64-bit product
    // keeps the check itself from overflowing: 50000 x 20000 at 3 bytes is 3000000000 and is
    // refused.
    const int64_t rowBytes = int64_t{Width} * Format;
    if (rowBytes * Height > kMaxPixelBytes)
        throw EHostImage("The layer is too large for Markplate: " + SizeText(Width, Height) +
                         " need more than 2 GB of pixels");
    const int64_t limit = std::numeric_limits<int32_t>::max();
    // A long, thin layer can pass the byte limit and still fail here.
    if (int64_t{Width} * UnitsPerInch / kPixelsPerInch > limit ||
        int64_t{Height} * UnitsPerInch / kPixelsPerInch > limit)
        throw EHostImage("The layer is too large for Markplate: " + SizeText(Width, Height) +
                         " exceed the page coordinates");
    FPixels.assign(size_t(rowBytes) * size_t(Height), 0);
    FRecord.Width = Width;
    FRecord.Height = Height;
    FRecord.BytesPerLine = static_cast<int32_t>(rowBytes);
    FRecord.PixelFormat = Format;
    // FPixels is never resized after this, so the record's pointer stays valid.
    FRecord.Pixels = FPixels.data();
}

void HostImage::SetColourMap(const uint8_t* Colours, int32_t Count) {
    if (Count < 1 || Count > kPaletteEntries)
        throw EHostImage("The indexed image has " + std::to_string(Count) +
                         " colours in its colour map; Markplate needs 1 to 256");
    FColourCount = Count;
    FPalette.resize(3 * kPaletteEntries);
    for (int32_t i = 0; i < kPaletteEntries; ++i) {
        // With 2 colours, entries 2 to 255 all copy entry 0.
        const uint8_t* rgb = Colours + 3 * (i < Count ? i : 0);
        FPalette[3 * i] = rgb[2];
        FPalette[3 * i + 1] = rgb[1];
        FPalette[3 * i + 2] = rgb[0];
    }
    FGivenPalette = FPalette;
    FRecord.Palette = FPalette.data();
}

bool HostImage::ColourMapChanged() const {
    // Compares only the image's own entries, 48 bytes for 16 colours; changes to the filler
    // entries do not count.
    return !FPalette.empty() &&
           std::memcmp(FPalette.data(), FGivenPalette.data(), 3 * size_t(FColourCount)) != 0;
}

void HostImage::KeepOriginal() {
    FOriginal = FPixels;
}

void HostImage::MarkCovered(TChangeMask Covered) {
    // The mask is later indexed with the layer's coordinates, so its size must match exactly.
    if (Covered.Width() != Width() || Covered.Height() != Height())
        throw EHostImage("The covered pixels do not match the layer's size");
    FCovered = std::move(Covered);
}

std::optional<PixelSpan> HostImage::ChangedSpan(int32_t Y) const {
    std::optional<PixelSpan> span = BytesChangedSpan(Y);
    // Width 0 means that no mask was given, and the bytes alone decide.
    if (FCovered.Width() == 0)
        return span;
    const uint8_t* covered = FCovered.Row(Y);
    const uint8_t* end = covered + Width();
    const uint8_t* first = std::find_if(covered, end, [](uint8_t mark) { return mark != 0; });
    if (first == end)
        return span;
    const auto last = std::find_if(std::make_reverse_iterator(end), std::make_reverse_iterator(first),
                                   [](uint8_t mark) { return mark != 0; });
    // base() of the reverse match is already one past the last mark: marks at 2 and 5 give First 2
    // and End 6.
    const PixelSpan marked{static_cast<int32_t>(first - covered),
                           static_cast<int32_t>(last.base() - covered)};
    if (!span)
        return marked;
    // The smallest span around both, which may enclose unchanged pixels: 1 to 3 and 6 to 8 give 1
    // to 8.
    return PixelSpan{std::min(span->First, marked.First), std::max(span->End, marked.End)};
}

std::optional<PixelSpan> HostImage::BytesChangedSpan(int32_t Y) const {
    const size_t pixelSize = size_t(PixelSize());
    const uint8_t* now = Row(Y);
    const uint8_t* before = FOriginal.data() + size_t(Y) * size_t(BytesPerLine());
    const size_t rowBytes = size_t(Width()) * pixelSize;
    const auto firstDiff = std::mismatch(now, now + rowBytes, before);
    if (firstDiff.first == now + rowBytes)
        return std::nullopt;
    size_t last = rowBytes;
    // Needs no lower bound, because a differing byte is known to exist.
    while (now[last - 1] == before[last - 1])
        --last;
    const size_t first = size_t(firstDiff.first - now);
    // Rounds outwards to whole pixels: at 3 bytes per pixel, differences from byte 7 to byte 10
    // give First 2 and End 4.
    return PixelSpan{static_cast<int32_t>(first / pixelSize),
                     static_cast<int32_t>((last + pixelSize - 1) / pixelSize)};
}

bool HostImage::PixelChanged(int32_t X, int32_t Y) const {
    if (FCovered.Width() != 0 && FCovered.Changed(X, Y))
        return true;
    const size_t offset = size_t(Y) * size_t(BytesPerLine()) + size_t(X) * size_t(PixelSize());
    return std::memcmp(FPixels.data() + offset, FOriginal.data() + offset, size_t(PixelSize())) != 0;
}

void HostImage::KeepIndexesInColourMap() {
    // Without a palette, or with all 256 entries in use, every index is already valid.
    if (FPalette.empty() || FColourCount >= kPaletteEntries)
        return;
    // What each index past the colour map stands for, worked out once.
    uint8_t replacement[kPaletteEntries];
    for (int32_t i = 0; i < kPaletteEntries; ++i) {
        replacement[i] = static_cast<uint8_t>(i);
        if (i < FColourCount)
            continue;
        const uint8_t* wanted = PaletteEntry(i);
        int32_t best = 0;
        int32_t bestDistance = std::numeric_limits<int32_t>::max();
        // Stops at an exact match.
        for (int32_t j = 0; j < FColourCount && bestDistance > 0; ++j) {
            const uint8_t* entry = PaletteEntry(j);
            int32_t distance = 0;
            for (int c = 0; c < 3; ++c)
                distance += (entry[c] - wanted[c]) * (entry[c] - wanted[c]);
            // The strict comparison keeps the lowest index on a tie: if entries 2 and 3 both equal
            // the wanted colour, 2 is taken.
            if (distance < bestDistance) {
                best = j;
                bestDistance = distance;
            }
        }
        replacement[i] = static_cast<uint8_t>(best);
    }
    // The image's own indexes map to themselves, so only those past the colour map change.
    for (uint8_t& index : FPixels)
        index = replacement[index];
}

} // namespace markplate::gimp
