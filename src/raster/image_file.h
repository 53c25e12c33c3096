// Image files as the host protocol's image record and back. A file is read with Qt's image readers into
// the record a host hands to the plug-in; what the record cannot hold (alpha, 16-bit samples, the file's
// own palette size and transparency) is kept aside with the image as read, so that writing back changes
// only the pixels a drawing changed:
// - an 8-bit (or 1-, 2-, 4-bit) palette image becomes format 1 with its palette;
// - an 8-bit or 16-bit grey image becomes format 1 with a null palette (the grey ramp);
// - every other image becomes format 3 (blue, green, red).
// Pixels that are not fully opaque show in the record as they look over white.
//
// Writing back: a pixel whose record bytes are unchanged (and that the caller does not name as covered)
// keeps its original bytes: index, alpha, 16-bit values. A changed pixel takes the record's colour,
// opaque; in a palette image the nearest opaque entry. The file keeps its format, bit depth and kind of
// colour wherever Qt's writer can write them; where it cannot, Write says so in one line.
#pragma once

#include "host/host_protocol.h"
#include "platform/errors.h"
#include "raster/change_mask.h"
#include "raster/linear_bitmap.h"

#include <QByteArray>
#include <QImage>

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

namespace markplate {

// The largest image, in pixels, that is read or drawn onto (8192 x 8192): an antialiased drawing needs
// four times as many on its helper surface.
inline constexpr int64_t MaxImagePixels = int64_t{1} << 26;

// Qt refuses to decode an image that needs more memory than its allocation limit, which stays at Qt's
// default so that a picture inside an SVG drawing, or any other image Qt decodes on its own, gets no
// more. An image read on purpose lifts the limit while the scope lives, as far as an image of that many
// pixels needs at 8 bytes a pixel (16-bit RGBA), for at most MaxImagePixels pixels.
class TImageDecodingScope {
public:
    explicit TImageDecodingScope(int64_t Pixels);
    // For an image of the size its reader tells, or of Otherwise pixels when the reader cannot tell.
    TImageDecodingScope(QSize Size, int64_t Otherwise)
        : TImageDecodingScope(Size.isValid() ? int64_t{Size.width()} * Size.height() : Otherwise) {}
    ~TImageDecodingScope();
    TImageDecodingScope(const TImageDecodingScope&) = delete;
    TImageDecodingScope& operator=(const TImageDecodingScope&) = delete;

private:
    int FMegabytes;
};

// Reading or writing an image file failed; the message names the file.
class EImageFile : public Exception {
public:
    using Exception::Exception;
};

class TImageFile {
public:
    // Reads an image file. Raises EImageFile when the path is not a regular file (a directory, a FIFO or
    // a device is refused without opening it), when Qt cannot read it, when it is damaged or cut short
    // ("NAME is damaged: ..."), or when it has more than MaxImagePixels pixels.
    static TImageFile Read(const std::string& Path);
    // A white colour image that no file stands behind; written as 8-bit RGB.
    static TImageFile Blank(int32_t Width, int32_t Height);

    // From now on the record holds 24-bit colour whatever the file's kind, so that a host draws in any
    // colour. Result keeps the file's kind (palette, grey) when every changed pixel's colour is one it can
    // hold, exactly: a palette's opaque entry, a grey; otherwise the whole image becomes true colour (with
    // alpha where the file has transparency, with 16 bits where it has them). Call it before Record.
    void UseTrueColourRecord();

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    // The record over this object's pixels and palette; valid while this object lives unmoved. A host
    // (or ApplyToImage through a TPluginLinearBitmap) writes the pixels in place.
    TPluginImage Record();
    // Palette images: the entries a changed pixel may take, the opaque entries of the file's palette.
    std::bitset<PaletteEntries> DrawableEntries() const;
    // Some pixel is not fully opaque: a drawing that covers such a pixel with the colour the record
    // shows for it changes the pixel without changing the record (see Covered below).
    bool HasTransparency() const { return FTransparent; }

    // The image as it is to be written: the pixels the record changed, and those Covered marks, take the
    // record's colour; all others are as read. Covered may be null.
    QImage Result(const TChangeMask* Covered = nullptr) const;
    // The format Write uses for Path: the one its suffix names, or without a suffix, the format the file
    // was read in. Raises EImageFile as WritableFormatFor does.
    QByteArray OutputFormat(const std::string& Path) const;
    // Encodes Result in OutputFormat(Path) and replaces Path atomically. Returns "" when the written
    // image keeps the file's format, depth and kind of colour, else one line saying what it became.
    // Raises EImageFile when Qt cannot encode it and EInOutError when the file cannot be written; the
    // old file then stays as it was.
    std::string Write(const std::string& Path, const TChangeMask* Covered = nullptr) const;

    // The Qt writer format a file name's suffix names, or Fallback for a name without a suffix. Raises
    // EImageFile naming the file and listing the formats that can be written when that format cannot be
    // written (a suffix Qt does not know included) or when there is neither suffix nor Fallback.
    static QByteArray WritableFormatFor(const std::string& Path, const QByteArray& Fallback = {});

private:
    enum class TKind { Palette, Grey, Grey16, Colour };

    TImageFile() = default;
    void TakePalette(const QImage& Indexed);
    void TakeGrey(const QImage& Grey, TKind Kind);
    void TakeColours(const QImage& Colours);
    bool RecordChanged(int32_t X, int32_t Y, const TChangeMask* Covered) const;
    QImage TrueColourRecordResult(const TChangeMask* Covered) const;

    TKind FKind = TKind::Colour;
    // The image as read (in its own format), or the blank page.
    QImage FOriginal;
    // What the file was ("PNG 8-bit grey with alpha"), empty for a blank page.
    std::string FSourceKind;
    // The format the file was read in ("png"), empty for a blank page.
    QByteArray FSourceFormat;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int32_t FBytesPerLine = 0;
    int32_t FHostFormat = HostFormatBgr24;
    std::vector<uint8_t> FPixels;
    std::vector<uint8_t> FPixelsAsRead;
    // Palette images: 256 entries of blue, green, red; empty for the others.
    std::vector<uint8_t> FPalette;
    std::bitset<PaletteEntries> FOpaqueEntries;
    bool FTransparent = false;
    // A palette or grey file whose record holds 24-bit colour (UseTrueColourRecord).
    bool FTrueColourRecord = false;
};

} // namespace markplate
