/*
 * Keeps a QImage together with copies of its size and row length, so that pixel loops can read
 * these without asking Qt. The methods here that put another image in place end in Refresh, which
 * rejects formats outside the three surface depths and takes the figures anew. Changes of size or
 * format build a new image and then swap it in, while Assign writes into the present one when it
 * can.
 */
#include "raster/fast_bitmap.h"

#include "raster/linear_bitmap.h"

#include <QColor>
#include <QList>

#include <algorithm>
#include <cstring>

namespace markplate {

namespace {

QList<QRgb> GreyColourTable() {
    QList<QRgb> table(PaletteEntries);
    for (int i = 0; i < PaletteEntries; ++i)
        table[i] = qRgb(i, i, i);
    return table;
}

// An image of the given size and format filled with a colour.
QImage FilledImage(int32_t Width, int32_t Height, QImage::Format Format, TColor Colour) {
    if (Width < 0 || Height < 0)
        throw ELinearBitmap(InvalidBitmapSizeText);
    // A size with no pixels gives a null image instead of an error, so the surface is then simply
    // Empty.
    if (Width == 0 || Height == 0)
        return QImage();
    QImage image(Width, Height, Format);
    if (image.isNull())
        throw ELinearBitmap(OutOfMemoryText);
    // Filling an 8-bit image looks the colour up in its table, so the table has to be there first:
    // white finds entry 255, while a colour that is no grey finds none and fills with index 0.
    if (Format == QImage::Format_Indexed8)
        image.setColorTable(GreyColourTable());
    image.fill(QColor(GetRValue(Colour), GetGValue(Colour), GetBValue(Colour)));
    return image;
}

} // namespace

QImage::Format QImageFormatOf(int32_t Format) {
    switch (Format) {
    case pf8bit:
        return QImage::Format_Indexed8;
    case pf24bit:
        return QImage::Format_BGR888;
    case pf32bit:
        return QImage::Format_RGB32;
    default:
        throw ELinearBitmap(UnsupportedPixelFormatText);
    }
}

TFastBitmap::TFastBitmap(int32_t Width, int32_t Height, int32_t Format, TColor Colour)
    : FBrushColour(Colour) {
    FImage = FilledImage(Width, Height, QImageFormatOf(Format), Colour);
    Refresh();
}

TFastBitmap::TFastBitmap(const QImage& Image) {
    SetImage(Image);
}

TPixelFormat TFastBitmap::PixelFormat() const {
    switch (FImage.format()) {
    case QImage::Format_Indexed8:
        return pf8bit;
    case QImage::Format_BGR888:
        return pf24bit;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return pf32bit;
    default:
        return pfCustom;
    }
}

void TFastBitmap::SetImage(QImage Image) {
    FImage = std::move(Image);
    Refresh();
}

void TFastBitmap::Refresh() {
    // A null image has no format and so also reads as pfCustom; testing for it first lets an empty
    // surface through with zero sizes.
    if (!FImage.isNull() && PixelFormat() == pfCustom) {
        throw ELinearBitmap(UnsupportedPixelFormatText);
    }
    FWidth = FImage.width();
    FHeight = FImage.height();
    // QImage rows are whole 32-bit words: Width rounded up to 4 bytes for 8 bits, 3 x Width rounded up
    // for 24 bits, 4 x Width for 32 bits.
    FBytesPerLine = FImage.isNull() ? 0 : static_cast<int32_t>(FImage.bytesPerLine());
}

void TFastBitmap::SetSize(int32_t Width, int32_t Height, int32_t Format) {
    QImage::Format format = Format == pfCustom ? (FImage.isNull() ? QImage::Format_RGB32 : FImage.format())
                                               : QImageFormatOf(Format);
    // Brought to the new format before the copy below, which moves raw bytes and so needs equal
    // pixel sizes.
    QImage source = FImage.format() == format || FImage.isNull() ? FImage : FImage.convertToFormat(format);
    if (source.width() == Width && source.height() == Height) {
        FImage = std::move(source);
    } else {
        QImage image = FilledImage(Width, Height, format, FBrushColour);
        if (format == QImage::Format_Indexed8 && !source.isNull())
            image.setColorTable(source.colorTable());
        int32_t rows = std::min(Height, static_cast<int32_t>(source.height()));
        int32_t width = std::min(Width, static_cast<int32_t>(source.width()));
        // Copies the overlap only: 5 pixels of 24 bits are 15 bytes, and the filled rest stays.
        size_t bytes = static_cast<size_t>(width) * (image.depth() / 8);
        for (int32_t y = 0; y < rows; ++y)
            std::memcpy(image.scanLine(y), source.constScanLine(y), bytes);
        FImage = std::move(image);
    }
    Refresh();
}

void TFastBitmap::ZeroFill() {
    // The cap keeps narrower pixels inside their row: 5 pixels of 8 bits ask for 20 bytes, but the
    // row has 8.
    size_t bytes = std::min(static_cast<size_t>(FWidth) * 4, static_cast<size_t>(FBytesPerLine));
    for (int32_t y = 0; y < FHeight; ++y)
        std::memset(FImage.scanLine(y), 0, bytes);
}

void TFastBitmap::SetPixelFormat(int32_t Format) {
    QImage::Format format = QImageFormatOf(Format);
    if (FImage.isNull() || FImage.format() == format)
        return;
    // Left alone, Qt would pick a palette of its own; handing it the ramp makes the indices grey
    // levels.
    QImage converted =
        format == QImage::Format_Indexed8
            ? FImage.convertToFormat(format, GreyColourTable(), Qt::ThresholdDither | Qt::AvoidDither)
            : FImage.convertToFormat(format);
    if (converted.isNull())
        throw ELinearBitmap(OutOfMemoryText);
    SetImage(std::move(converted));
}

void TFastBitmap::Assign(const TFastBitmap& Source) {
    if (&Source == this)
        return;
    // With the same shape this surface keeps its own image, and its figures stay true without
    // Refresh. The brush colour is not copied on either path.
    if (!FImage.isNull() && Source.FWidth == FWidth && Source.FHeight == FHeight &&
        Source.FImage.format() == FImage.format()) {
        size_t bytes = static_cast<size_t>(std::min(FBytesPerLine, Source.FBytesPerLine));
        for (int32_t y = 0; y < FHeight; ++y)
            std::memcpy(FImage.scanLine(y), Source.FImage.constScanLine(y), bytes);
        if (FImage.format() == QImage::Format_Indexed8)
            FImage.setColorTable(Source.FImage.colorTable());
        return;
    }
    FImage = Source.FImage;
    Refresh();
}

} // namespace markplate
