/*
 * Keeps an uncompressed raster in one memory block, rows top to bottom and colours as blue, green,
 * red, with a separate 256-entry palette for 8-bit images, and copies it to and from Qt images and
 * other pictures. New sets up the block that the copying methods then fill row by row. Format
 * changes build a complete second block first and hand it to AdoptBlock, which swaps it in and
 * frees the old one. Code that walks pixels must go through ScanLine or PixelAddress, because rows
 * may be padded until PackRows is called.
 */
#include "raster/linear_bitmap.h"

#include "platform/canvas.h"
#include "platform/metafile.h"
#include "platform/qt_canvas.h"
#include "platform/rounding.h"
#include "raster/fast_bitmap.h"
#include "raster/picture_draw_cache.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace markplate {

namespace {

// The largest pixel block an image may have (Size is a 32-bit value and one byte is added to it).
constexpr int64_t MaxBlockSize = 2147483646;

// Entry i takes bytes 3 * i to 3 * i + 2, all three holding i, so entry 200 is the bytes 600 to
// 602, each 200. An index into this palette is therefore its own grey level.
constexpr std::array<uint8_t, PaletteBytes> MakeGreyRamp() {
    std::array<uint8_t, PaletteBytes> ramp{};
    for (int i = 0; i < PaletteEntries; ++i)
        ramp[3 * i] = ramp[3 * i + 1] = ramp[3 * i + 2] = static_cast<uint8_t>(i);
    return ramp;
}

constexpr std::array<uint8_t, PaletteBytes> GreyRamp = MakeGreyRamp();

[[noreturn]] void Raise(const char* text) {
    throw ELinearBitmap(text);
}

// The grey byte that stands for a colour in formats without colour: (2 red + 3 green + blue + 3) div 6.
uint8_t GreyByteOf(TColor colour) {
    // The weights add up to 6, so the result fits a byte: white gives (510 + 765 + 255 + 3) / 6 =
    // 255 and pure red (510 + 3) / 6 = 85.
    return static_cast<uint8_t>((2 * GetRValue(colour) + 3 * GetGValue(colour) + GetBValue(colour) + 3) / 6);
}

} // namespace

// The pointer leads to constant static storage: copy from it, as SetPalette does, and do not pass
// it to FreeRasterBlock.
const uint8_t* DefaultGreyPalette() {
    return GreyRamp.data();
}

// Compares all the palette's bytes, so a single entry that differs makes the answer false, as does
// a null palette.
bool IsGreyRamp(const uint8_t* palette) {
    return palette != nullptr && std::memcmp(palette, GreyRamp.data(), PaletteBytes) == 0;
}

// Searches for the smallest squared distance over the three colour bytes. The result is -1 when no
// entry is allowed, so a caller with a restricted set must check before using it as an index. The
// largest distance, 3 * 255 * 255 = 195075, is far below the starting value, so any allowed entry
// beats it.
int32_t NearestPaletteIndex(const uint8_t* palette, uint8_t red, uint8_t green, uint8_t blue,
                            const std::bitset<PaletteEntries>& allowed) {
    int32_t best = -1;
    int32_t bestDistance = INT32_MAX;
    for (int32_t i = 0; i < PaletteEntries; ++i) {
        if (!allowed[i])
            continue;
        const uint8_t* entry = palette + 3 * i;
        int32_t db = entry[0] - blue;
        int32_t dg = entry[1] - green;
        int32_t dr = entry[2] - red;
        int32_t distance = db * db + dg * dg + dr * dr;
        // Strictly less, so that of several equally near entries the lowest index wins.
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
            if (distance == 0)
                break;
        }
    }
    return best;
}

int32_t NearestPaletteIndex(const uint8_t* palette, uint8_t red, uint8_t green, uint8_t blue) {
    return NearestPaletteIndex(palette, red, green, blue, std::bitset<PaletteEntries>().set());
}

// Raises instead of returning null. Zero bytes are asked for as one, because malloc may answer a
// request for zero with null, which would look like a lack of memory. The bytes are not
// initialised, and the block must go back through FreeRasterBlock.
uint8_t* AllocateRasterBlock(size_t Bytes) {
    auto* block = static_cast<uint8_t*>(std::malloc(Bytes == 0 ? 1 : Bytes));
    if (block == nullptr)
        Raise(OutOfMemoryText);
    return block;
}

void FreeRasterBlock(uint8_t* Block) {
    std::free(Block);
}

TLinearBitmap::TLinearBitmap(int32_t Width, int32_t Height, int32_t Format) {
    New(Width, Height, Format, 0);
}

TLinearBitmap::TLinearBitmap(const TAssignObject& Source) {
    Assign(Source);
}

TLinearBitmap::TLinearBitmap(const QImage& Source) {
    Assign(Source);
}

TLinearBitmap::TLinearBitmap(const TLinearBitmap& Source) : TAssignObject(Source) {
    CopyFromLinear(Source);
}

TLinearBitmap& TLinearBitmap::operator=(const TLinearBitmap& Source) {
    if (this != &Source)
        CopyFromLinear(Source);
    return *this;
}

TLinearBitmap::~TLinearBitmap() {
    // Only this class's own blocks are freed here; subclasses that share memory release theirs first.
    if (FPresent || FMap != nullptr || FPalette != nullptr)
        TLinearBitmap::Dispose();
}

// Forgets the pointers without freeing anything, so ReleaseMap and ReleasePalette have to run
// first or owned memory leaks.
void TLinearBitmap::ResetFields() {
    FWidth = 0;
    FHeight = 0;
    FPixelFormat = pfCustom;
    FBytesPerLine = 0;
    FPixelSize = 0;
    FSize = 0;
    FPresent = false;
    FMap = nullptr;
    FPalette = nullptr;
}

// A block that OwnsMap does not claim is only forgotten, since somebody else frees it.
// ReleasePalette follows the same rule for the palette.
void TLinearBitmap::ReleaseMap() {
    if (FMap != nullptr && OwnsMap())
        FreeRasterBlock(FMap);
    FMap = nullptr;
}

void TLinearBitmap::ReleasePalette() {
    if (FPalette != nullptr && OwnsPalette())
        FreeRasterBlock(FPalette);
    FPalette = nullptr;
}

void TLinearBitmap::Dispose() {
    ReleaseMap();
    ReleasePalette();
    ResetFields();
}

// Makes the image ready for pixels of the given size and format; BytesPerLine 0 asks for packed
// rows. When size and format already match it returns at once, keeping pixels, palette and the
// present row length, so callers must not assume that BytesPerLine took effect. Otherwise the new
// pixels are uninitialised. On any failure, wrong arguments included, the old image is gone as
// well and the object is left empty.
void TLinearBitmap::New(int32_t Width, int32_t Height, int32_t Format, int32_t BytesPerLine) {
    if (FPresent && Width == FWidth && Height == FHeight && Format == FPixelFormat)
        return;
    try {
        int32_t pixelSize = PixelSizeOf(Format);
        if (pixelSize == 0)
            Raise(UnsupportedPixelFormatText);
        if (Width <= 0 || Height <= 0)
            Raise(InvalidBitmapSizeText);
        // Counted in 64 bits, before any 32-bit product is formed: for 3 bytes a pixel the limit
        // is 715827882 pixels. Passing this check also guarantees that the row length computed
        // next fits 32 bits.
        if (int64_t{Width} * Height > MaxBlockSize / pixelSize)
            Raise(OutOfMemoryText);
        int32_t rowBytes = Width * pixelSize;
        if (BytesPerLine != 0 && BytesPerLine < rowBytes)
            Raise(InvalidBitmapSizeText);
        int32_t bytesPerLine = BytesPerLine != 0 ? BytesPerLine : rowBytes;
        // A padded row length must not make the block larger than an image may be either.
        if (int64_t{bytesPerLine} * Height > MaxBlockSize)
            Raise(OutOfMemoryText);

        // The old block goes before the new one is requested, so that both need not fit in memory
        // together.
        ReleaseMap();
        // An existing palette stays with its entries when the new image is 8-bit too; a newly
        // allocated one holds arbitrary bytes until SetPalette or the caller fills it.
        if (Format == pf8bit) {
            if (FPalette == nullptr)
                FPalette = AllocateRasterBlock(PaletteBytes);
        } else {
            ReleasePalette();
        }
        FSize = 0;
        FPresent = false;
        int32_t size = bytesPerLine * Height;
        FMap = AllocateRasterBlock(static_cast<size_t>(size) + 1);
        FWidth = Width;
        FHeight = Height;
        FPixelFormat = static_cast<TPixelFormat>(Format);
        FPixelSize = pixelSize;
        FBytesPerLine = bytesPerLine;
        FSize = size;
        FPresent = true;
    } catch (...) {
        Dispose();
        throw;
    }
}

// Copies the entries into the image's own palette. It quietly does nothing when the image has no
// palette or Source is null; the image's own palette is skipped because memcpy must not be given
// overlapping memory.
void TLinearBitmap::SetPalette(const uint8_t* Source) {
    if (FPalette != nullptr && Source != nullptr && Source != FPalette)
        std::memcpy(FPalette, Source, PaletteBytes);
}

// Copies size, format, pixels and palette into memory of this object's own; an empty source
// empties this image.
void TLinearBitmap::CopyFromLinear(const TLinearBitmap& Source) {
    if (&Source == this)
        return;
    if (!Source.Present()) {
        Dispose();
        return;
    }
    New(Source.Width(), Source.Height(), Source.PixelFormat(), 0);
    // Only the pixel bytes of each row are copied, each side using its own row length, because
    // either image may have padded rows.
    size_t rowBytes = static_cast<size_t>(FWidth) * FPixelSize;
    for (int32_t y = 0; y < FHeight; ++y)
        std::memmove(ScanLine(y), Source.ScanLine(y), rowBytes);
    if (FPixelFormat == pf8bit)
        SetPalette(Source.Palette() != nullptr ? Source.Palette() : DefaultGreyPalette());
}

// Another linear bitmap is copied directly; any other kind of source is left to the base class.
void TLinearBitmap::Assign(const TAssignObject& Source) {
    if (const auto* linear = dynamic_cast<const TLinearBitmap*>(&Source)) {
        CopyFromLinear(*linear);
        return;
    }
    TAssignObject::Assign(Source);
}

// Picks the format that needs the least conversion. Indexed and 8-bit grey images stay 8-bit,
// BGR888 stays 24-bit and the common 32-bit formats are taken byte for byte. Other 32-bit deep
// formats are first converted to ARGB32 or RGB32, and the rest, such as 1-bit or 16-bit grey
// images, become 24-bit.
void TLinearBitmap::Assign(const QImage& Source) {
    QImage image;
    int32_t format = pf24bit;
    switch (Source.format()) {
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
        image = Source;
        format = pf8bit;
        break;
    case QImage::Format_BGR888:
        image = Source;
        format = pf24bit;
        break;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        image = Source;
        format = pf32bit;
        break;
    default:
        // A null image is passed on as it is: New then refuses its size of 0 by 0, raises and
        // leaves this image empty.
        if (Source.isNull()) {
            image = Source;
        } else if (Source.depth() == 32) {
            image = Source.convertToFormat(Source.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                    : QImage::Format_RGB32);
            format = pf32bit;
        } else {
            image = Source.convertToFormat(QImage::Format_BGR888);
        }
        if (image.isNull() && !Source.isNull())
            Raise(OutOfMemoryText);
        break;
    }
    New(image.width(), image.height(), format, 0);
    // Qt pads its rows to a multiple of 4 bytes: a 24-bit row of 5 pixels has 15 bytes of colour
    // but takes 16. Copying the whole block at once would shift every following row.
    size_t rowBytes = static_cast<size_t>(FWidth) * FPixelSize;
    for (int32_t y = 0; y < FHeight; ++y)
        std::memcpy(ScanLine(y), image.constScanLine(y), rowBytes);
    if (format == pf8bit) {
        const QList<QRgb> table = image.colorTable();
        if (image.format() == QImage::Format_Grayscale8 || table.isEmpty()) {
            SetPalette(DefaultGreyPalette());
        } else {
            // A Qt colour table may have fewer than 256 colours, while the palette here is always
            // full size, so the remaining entries become black.
            for (int32_t i = 0; i < PaletteEntries; ++i) {
                QRgb entry = i < table.size() ? table[i] : qRgb(0, 0, 0);
                FPalette[3 * i] = static_cast<uint8_t>(qBlue(entry));
                FPalette[3 * i + 1] = static_cast<uint8_t>(qGreen(entry));
                FPalette[3 * i + 2] = static_cast<uint8_t>(qRed(entry));
            }
        }
    }
}

void TLinearBitmap::Assign(const TFastBitmap& Source) {
    Assign(Source.Image());
}

// Draws the picture at its own size onto a white 32-bit surface and keeps the result as a 24-bit
// image.
void TLinearBitmap::Assign(const Metafile& Source) {
    // A picture without a size fails as New would, leaving the image empty.
    if (Source.Width() <= 0 || Source.Height() <= 0) {
        Dispose();
        Raise(InvalidBitmapSizeText);
    }
    // The drawing surface needs 4 bytes a pixel, so this limit is stricter than the one New sets
    // for the 24-bit result.
    if (int64_t{Source.Width()} * Source.Height() > MaxBlockSize / 4) {
        Dispose();
        Raise(OutOfMemoryText);
    }
    QImage image(Source.Width(), Source.Height(), QImage::Format_RGB32);
    if (image.isNull())
        Raise(OutOfMemoryText);
    // A new QImage has uninitialised pixels, so whatever the picture leaves uncovered would
    // otherwise show random bytes.
    image.fill(Qt::white);
    {
        // The canvas lives only in this block, so that it is destroyed before the image it paints
        // on is converted.
        QtCanvas canvas(image);
        Source.Draw(canvas, TRect{0, 0, Source.Width(), Source.Height()});
    }
    Assign(image.convertToFormat(QImage::Format_BGR888));
}

// An 8-bit image becomes an indexed one with its palette, and a 16-bit image an indexed one with
// the grey ramp. An empty image leaves Dest as it was, and Dest is replaced only once the new
// image is complete.
void TLinearBitmap::AssignTo(QImage& Dest) const {
    if (!FPresent)
        return;
    QImage::Format format = QImage::Format_Indexed8;
    if (FPixelFormat == pf24bit)
        format = QImage::Format_BGR888;
    else if (FPixelFormat == pf32bit)
        format = QImage::Format_RGB32;
    QImage image(FWidth, FHeight, format);
    if (image.isNull())
        Raise(OutOfMemoryText);
    if (format == QImage::Format_Indexed8) {
        const uint8_t* palette =
            FPixelFormat == pf8bit && FPalette != nullptr ? FPalette : DefaultGreyPalette();
        QList<QRgb> table(PaletteEntries);
        for (int32_t i = 0; i < PaletteEntries; ++i)
            table[i] = qRgb(palette[3 * i + 2], palette[3 * i + 1], palette[3 * i]);
        image.setColorTable(table);
    }
    for (int32_t y = 0; y < FHeight; ++y) {
        const uint8_t* source = ScanLine(y);
        uint8_t* target = image.scanLine(y);
        // Qt gets one byte for each 16-bit sample, the second of its two, which is the high byte
        // in little-endian order: the bytes 34 12 (hexadecimal) give 12.
        if (FPixelFormat == pf16bit) {
            for (int32_t x = 0; x < FWidth; ++x)
                target[x] = source[2 * x + 1];
        } else {
            std::memcpy(target, source, static_cast<size_t>(FWidth) * FPixelSize);
        }
    }
    Dest = std::move(image);
}

void TLinearBitmap::AssignTo(TFastBitmap& Dest) const {
    if (!FPresent)
        return;
    QImage image;
    AssignTo(image);
    Dest.SetImage(std::move(image));
}

// Removes the padding between rows. The new block is allocated and filled before the old one is
// released, so running out of memory leaves the image unchanged.
void TLinearBitmap::RepackRows() {
    size_t rowBytes = static_cast<size_t>(FWidth) * FPixelSize;
    size_t size = rowBytes * static_cast<size_t>(FHeight);
    uint8_t* block = AllocateRasterBlock(size + 1);
    for (int32_t y = 0; y < FHeight; ++y)
        std::memcpy(block + rowBytes * static_cast<size_t>(y), ScanLine(y), rowBytes);
    block[size] = 0;
    ReleaseMap();
    FMap = block;
    FBytesPerLine = static_cast<int32_t>(rowBytes);
    FSize = static_cast<int32_t>(size);
}

// Afterwards the rows of a present image follow each other without gaps, so it can be read as one
// run of FWidth * FHeight pixels.
void TLinearBitmap::PackRows() {
    if (FPresent && FBytesPerLine != FWidth * FPixelSize)
        RepackRows();
}

// Final step of each conversion: takes ownership of Block and Palette and frees what they replace.
// Block must have room for one byte beyond the packed pixels, which is set to zero here. Width and
// height stay, and Palette is null unless the format is 8-bit. The old pixels and palette may be
// gone afterwards, so a conversion must have finished reading them.
void TLinearBitmap::AdoptBlock(uint8_t* Block, TPixelFormat Format, uint8_t* Palette) {
    const int32_t pixelSize = PixelSizeOf(Format);
    const size_t size = static_cast<size_t>(FWidth) * FHeight * pixelSize;
    Block[size] = 0;
    ReleaseMap();
    ReleasePalette();
    FMap = Block;
    FPalette = Palette;
    FPixelFormat = Format;
    FPixelSize = pixelSize;
    FBytesPerLine = FWidth * pixelSize;
    FSize = static_cast<int32_t>(size);
}

// Looks 8-bit pixels up in the palette, repeats the second byte of a 16-bit sample as grey, and
// drops the fourth byte of a 32-bit pixel. It must not be called on an image that is already
// 24-bit, because the default case steps 4 bytes a pixel.
void TLinearBitmap::ConvertTo24() {
    size_t count = static_cast<size_t>(FWidth) * FHeight;
    uint8_t* block = AllocateRasterBlock(count * 3 + 1);
    for (int32_t y = 0; y < FHeight; ++y) {
        const uint8_t* source = ScanLine(y);
        uint8_t* target = block + static_cast<size_t>(y) * FWidth * 3;
        for (int32_t x = 0; x < FWidth; ++x, target += 3) {
            switch (FPixelFormat) {
            case pf8bit: {
                const uint8_t* entry = FPalette + 3 * source[x];
                target[0] = entry[0];
                target[1] = entry[1];
                target[2] = entry[2];
                break;
            }
            case pf16bit:
                target[0] = target[1] = target[2] = source[2 * x + 1];
                break;
            default: // 32 bits: the first three bytes
                std::memcpy(target, source + 4 * x, 3);
                break;
            }
        }
    }
    AdoptBlock(block, pf24bit);
}

void TLinearBitmap::ConvertTo32() {
    // Checked before anything is converted, so an image that is too large keeps its old format.
    if (int64_t{FWidth} * FHeight > MaxBlockSize / 4)
        Raise(OutOfMemoryText);
    // 8-bit and 16-bit images take the way over 24 bits, so that one loop serves them all. If the
    // second allocation fails, the image remains as a complete 24-bit one.
    if (FPixelFormat != pf24bit)
        ConvertTo24();
    size_t count = static_cast<size_t>(FWidth) * FHeight;
    uint8_t* block = AllocateRasterBlock(count * 4 + 1);
    for (int32_t y = 0; y < FHeight; ++y) {
        const uint8_t* source = ScanLine(y);
        uint8_t* target = block + static_cast<size_t>(y) * FWidth * 4;
        for (int32_t x = 0; x < FWidth; ++x) {
            std::memcpy(target + 4 * x, source + 3 * x, 3);
            target[4 * x + 3] = 0;
        }
    }
    AdoptBlock(block, pf32bit);
}

// A 16-bit image keeps its grey levels, cut to one byte, under the grey ramp. Colour images are
// mapped to a fixed palette that does not depend on their content, so the step loses colour and
// converting back does not restore it.
void TLinearBitmap::ConvertTo8() {
    if (FPixelFormat == pf32bit)
        ConvertTo24();
    size_t count = static_cast<size_t>(FWidth) * FHeight;
    uint8_t* block = AllocateRasterBlock(count + 1);
    uint8_t* palette = nullptr;
    // Until AdoptBlock takes the pixel block nothing else refers to it, so it has to be freed here
    // if the palette cannot be allocated.
    try {
        palette = AllocateRasterBlock(PaletteBytes);
    } catch (...) {
        FreeRasterBlock(block);
        throw;
    }
    if (FPixelFormat == pf16bit) {
        std::memcpy(palette, DefaultGreyPalette(), PaletteBytes);
        for (int32_t y = 0; y < FHeight; ++y) {
            const uint8_t* source = ScanLine(y);
            uint8_t* target = block + static_cast<size_t>(y) * FWidth;
            for (int32_t x = 0; x < FWidth; ++x)
                target[x] = source[2 * x + 1];
        }
    } else {
        // A fixed 3-3-2 colour cube: red in the top three bits, green in the next three, blue in two.
        for (int32_t i = 0; i < PaletteEntries; ++i) {
            // Stretches the levels 0 to 7 over 0 to 255, so level 5 becomes 182; the four blue
            // levels need only steps of 85. The lowest and highest levels give exact black and
            // white.
            palette[3 * i + 2] = static_cast<uint8_t>(Round(((i >> 5) & 7) * 255.0L / 7));
            palette[3 * i + 1] = static_cast<uint8_t>(Round(((i >> 2) & 7) * 255.0L / 7));
            palette[3 * i] = static_cast<uint8_t>((i & 3) * 85);
        }
        for (int32_t y = 0; y < FHeight; ++y) {
            const uint8_t* source = ScanLine(y);
            uint8_t* target = block + static_cast<size_t>(y) * FWidth;
            for (int32_t x = 0; x < FWidth; ++x) {
                const uint8_t* pixel = source + 3 * x;
                // Puts the top bits of each colour where the palette loop expects them. Red 200,
                // green 100, blue 50 give 192 + 3 * 4 + 0 = 204, and entry 204 holds red 219,
                // green 109, blue 0.
                target[x] = static_cast<uint8_t>((pixel[2] & 0xE0) + (pixel[1] / 32) * 4 + (pixel[0] >> 6));
            }
        }
    }
    AdoptBlock(block, pf8bit, palette);
}

// 16-bit is accepted as a source but not as a target. The format is checked first, so an
// unsupported one raises even for an empty image.
void TLinearBitmap::SetPixelFormat(int32_t Format) {
    if (Format != pf8bit && Format != pf24bit && Format != pf32bit)
        Raise(UnsupportedPixelFormatText);
    if (!FPresent || Format == FPixelFormat)
        return;
    if (Format == pf24bit)
        ConvertTo24();
    else if (Format == pf32bit)
        ConvertTo32();
    else
        ConvertTo8();
}

// Sets every byte of the block, row padding included. In an 8-bit image Value is thus a palette
// index, not a colour.
void TLinearBitmap::Clear(uint8_t Value) {
    if (FMap != nullptr && FSize > 0)
        std::memset(FMap, Value, static_cast<size_t>(FSize));
}

// Moves the pixels and palette over without copying those the source owns, and leaves the source
// empty. This image's old content is freed first, which is why taking over from itself must be
// caught above.
void TLinearBitmap::TakeOver(TLinearBitmap& Source) {
    if (&Source == this)
        return;
    Dispose();
    // The source gives up its pixels; memory it does not own (a host's) is copied first.
    Source.PrepareForTakeOver();
    FWidth = Source.FWidth;
    FHeight = Source.FHeight;
    FPixelFormat = Source.FPixelFormat;
    FBytesPerLine = Source.FBytesPerLine;
    FPixelSize = Source.FPixelSize;
    FSize = Source.FSize;
    FPresent = Source.FPresent;
    FMap = Source.FMap;
    FPalette = Source.FPalette;
    // Cleared before Dispose, which would otherwise free the memory this image has just taken.
    Source.FMap = nullptr;
    Source.FPalette = nullptr;
    Source.Dispose();
}

// The pixels are copied, not moved, and Source is emptied only after that has succeeded.
void TLinearBitmap::TakeOver(QImage& Source) {
    Assign(Source);
    Source = QImage();
}

// Copies the part of Source that falls inside both this image and the given rectangle. Formats
// must be equal, and 8-bit pixels are copied as indices without comparing the palettes.
void TLinearBitmap::PasteImage(const TLinearBitmap& Source, int32_t X, int32_t Y, int32_t Width,
                               int32_t Height) {
    if (Source.PixelFormat() != FPixelFormat)
        Raise(UnsupportedPixelFormatText);
    if (!FPresent || !Source.Present())
        return;
    // Worked out in 64 bits so that X + Width cannot overflow. With X = -3, Width = 10, a source 8
    // wide and a target 100 wide, left is 0 and right is min(100, 7, 5) = 5, so source columns 3
    // to 7 land in columns 0 to 4.
    int64_t left = std::max<int64_t>(0, X);
    int64_t top = std::max<int64_t>(0, Y);
    int64_t right = std::min({int64_t{FWidth}, int64_t{X} + Width, int64_t{X} + Source.Width()});
    int64_t bottom = std::min({int64_t{FHeight}, int64_t{Y} + Height, int64_t{Y} + Source.Height()});
    if (right <= left || bottom <= top)
        return;
    size_t bytes = static_cast<size_t>(right - left) * FPixelSize;
    for (int64_t y = top; y < bottom; ++y)
        std::memmove(PixelAddress(static_cast<int32_t>(left), static_cast<int32_t>(y)),
                     Source.PixelAddress(static_cast<int32_t>(left - X), static_cast<int32_t>(y - Y)), bytes);
}

// Like PasteImage, but copies only where the mask is not zero. The mask needs the size of Source
// because both are read at the same coordinates.
void TLinearBitmap::PasteMasked(const TLinearBitmap& Source, const TLinearBitmap& Mask, int32_t X,
                                int32_t Y) {
    if (Source.PixelFormat() != FPixelFormat || Mask.PixelFormat() != FPixelFormat)
        Raise(UnsupportedPixelFormatText);
    if (Mask.Width() != Source.Width() || Mask.Height() != Source.Height())
        Raise(InvalidBitmapSizeText);
    if (!FPresent || !Source.Present())
        return;
    int64_t left = std::max<int64_t>(0, X);
    int64_t top = std::max<int64_t>(0, Y);
    int64_t right = std::min(int64_t{FWidth}, int64_t{X} + Source.Width());
    int64_t bottom = std::min(int64_t{FHeight}, int64_t{Y} + Source.Height());
    if (right <= left || bottom <= top)
        return;
    size_t bytes = static_cast<size_t>(right - left) * FPixelSize;
    for (int64_t y = top; y < bottom; ++y) {
        auto sx = static_cast<int32_t>(left - X);
        auto sy = static_cast<int32_t>(y - Y);
        uint8_t* target = PixelAddress(static_cast<int32_t>(left), static_cast<int32_t>(y));
        const uint8_t* source = Source.PixelAddress(sx, sy);
        const uint8_t* mask = Mask.PixelAddress(sx, sy);
        // The test is made for each byte, not each pixel: in a 24-bit mask the bytes 255, 0, 0 let
        // only the blue of that pixel through.
        for (size_t i = 0; i < bytes; ++i)
            if (mask[i] != 0)
                target[i] = source[i];
    }
}

// Coordinates outside the image read the nearest edge pixel, whereas SetPixel ignores them. An
// empty image raises, because it has no edge to clamp to, and so does a 16-bit one.
TColor TLinearBitmap::GetPixel(int32_t X, int32_t Y) const {
    if (!FPresent)
        Raise(InvalidBitmapSizeText);
    X = std::clamp(X, 0, FWidth - 1);
    Y = std::clamp(Y, 0, FHeight - 1);
    const uint8_t* pixel = PixelAddress(X, Y);
    switch (FPixelFormat) {
    case pf8bit:
        // Palette entries have the same byte order as colour pixels, so the case below can read
        // either.
        pixel = FPalette + 3 * pixel[0];
        [[fallthrough]];
    case pf24bit:
    case pf32bit:
        return RGB(pixel[2], pixel[1], pixel[0]);
    default:
        Raise(UnsupportedPixelFormatText);
    }
}

void TLinearBitmap::SetPixel(int32_t X, int32_t Y, TColor Colour) {
    if (!FPresent || X < 0 || Y < 0 || X >= FWidth || Y >= FHeight)
        return;
    uint8_t red = GetRValue(Colour);
    uint8_t green = GetGValue(Colour);
    uint8_t blue = GetBValue(Colour);
    uint8_t* pixel = PixelAddress(X, Y);
    switch (FPixelFormat) {
    case pf8bit: {
        // Tries the entry numbered like the red value first. Under the grey ramp a grey such as
        // 120, 120, 120 is found at index 120 without a search.
        const uint8_t* entry = FPalette + 3 * red;
        if (entry[0] == blue && entry[1] == green && entry[2] == red)
            pixel[0] = red;
        else
            pixel[0] = static_cast<uint8_t>(NearestPaletteIndex(FPalette, red, green, blue));
        break;
    }
    case pf24bit:
    // The fourth byte of a 32-bit pixel keeps its value.
    case pf32bit:
        pixel[0] = blue;
        pixel[1] = green;
        pixel[2] = red;
        break;
    default:
        Raise(UnsupportedPixelFormatText);
    }
}

void TLinearBitmap::ClearToColour(TColor Colour) {
    if (!FPresent)
        return;
    if (Colour == 0) {
        Clear(0);
        return;
    }
    if (FPixelFormat == pf24bit || FPixelFormat == pf32bit) {
        // Colour images get the colour itself (the fourth byte 0, as a conversion to 32 bits leaves it).
        const uint8_t pixel[4] = {GetBValue(Colour), GetGValue(Colour), GetRValue(Colour), 0};
        for (int32_t y = 0; y < FHeight; ++y) {
            uint8_t* row = ScanLine(y);
            for (int32_t x = 0; x < FWidth; ++x)
                std::memcpy(row + static_cast<size_t>(x) * FPixelSize, pixel,
                            static_cast<size_t>(FPixelSize));
        }
        return;
    }
    // 8-bit and 16-bit images get the grey byte in every byte, with no palette search. Pure red
    // gives 85, which an 8-bit image shows as that grey only when its palette is the grey ramp.
    Clear(GreyByteOf(Colour));
}

// An 8-bit image is judged by its palette alone, so one that uses only the grey entries of a
// coloured palette is not counted as grey. A 24-bit image is scanned up to its first coloured
// pixel, and a 32-bit one is reported as not grey without looking at its pixels.
bool TLinearBitmap::IsGrayScale() const {
    if (!FPresent)
        return false;
    switch (FPixelFormat) {
    case pf8bit:
        return IsGreyRamp(FPalette);
    case pf16bit:
        return true;
    case pf24bit:
        for (int32_t y = 0; y < FHeight; ++y) {
            const uint8_t* pixel = ScanLine(y);
            for (int32_t x = 0; x < FWidth; ++x, pixel += 3)
                if (pixel[0] != pixel[1] || pixel[1] != pixel[2])
                    return false;
        }
        return true;
    default:
        return false;
    }
}

// An empty image draws nothing and leaves the target untouched.
void TLinearBitmap::DrawStretched(Canvas& Target, const TRect& Rect, bool Smooth) const {
    if (!FPresent)
        return;
    Target.StretchDraw(Rect, ConvertForDrawing(*this), Smooth);
}

} // namespace markplate
