// Image files of every kind a user may hand to markplate, made in the test: with Qt's writers where they
// can write the kind, and by hand where they cannot (2- and 4-bit palette PNGs, grey with alpha, BMP with
// alpha). Every pixel differs from its neighbours in some byte, so that a pixel moved or rewritten shows.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QList>

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace markplate::testing {

inline void AppendBigEndian(QByteArray& Bytes, uint32_t Value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        Bytes.append(static_cast<char>((Value >> shift) & 0xFF));
}

inline void AppendLittleEndian(QByteArray& Bytes, uint32_t Value, int Count) {
    for (int i = 0; i < Count; ++i)
        Bytes.append(static_cast<char>((Value >> (8 * i)) & 0xFF));
}

inline void AppendPngChunk(QByteArray& File, const char* Type, const QByteArray& Data) {
    AppendBigEndian(File, static_cast<uint32_t>(Data.size()));
    QByteArray typed = QByteArray(Type) + Data;
    File += typed;
    AppendBigEndian(File, static_cast<uint32_t>(
                              crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), typed.size())));
}

// A PNG file of any bit depth and colour type (0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA).
// Sample(x, y, channel) gives each sample's value; a palette's alpha values go into a tRNS chunk.
inline QByteArray EncodePng(int Width, int Height, int Depth, int ColourType, const QList<QRgb>& Palette,
                            const std::function<uint32_t(int, int, int)>& Sample) {
    const int channels = ColourType == 2 ? 3 : ColourType == 4 ? 2 : ColourType == 6 ? 4 : 1;
    QByteArray raw;
    for (int y = 0; y < Height; ++y) {
        raw.append('\0'); // no filter
        uint32_t bits = 0;
        int count = 0;
        for (int x = 0; x < Width; ++x)
            for (int c = 0; c < channels; ++c) {
                const uint32_t value = Sample(x, y, c);
                if (Depth == 16) {
                    raw.append(static_cast<char>(value >> 8));
                    raw.append(static_cast<char>(value & 0xFF));
                    continue;
                }
                bits = (bits << Depth) | value;
                count += Depth;
                if (count == 8) {
                    raw.append(static_cast<char>(bits));
                    bits = 0;
                    count = 0;
                }
            }
        if (count > 0)
            raw.append(static_cast<char>(bits << (8 - count)));
    }
    std::vector<Bytef> packed(compressBound(static_cast<uLong>(raw.size())));
    uLongf packedSize = static_cast<uLongf>(packed.size());
    compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(raw.constData()),
              static_cast<uLong>(raw.size()), 9);

    QByteArray file("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    AppendBigEndian(header, static_cast<uint32_t>(Width));
    AppendBigEndian(header, static_cast<uint32_t>(Height));
    header.append(static_cast<char>(Depth));
    header.append(static_cast<char>(ColourType));
    header.append(QByteArray(3, '\0'));
    AppendPngChunk(file, "IHDR", header);
    if (!Palette.isEmpty()) {
        QByteArray plte, trns;
        for (QRgb entry : Palette) {
            plte.append(static_cast<char>(qRed(entry)));
            plte.append(static_cast<char>(qGreen(entry)));
            plte.append(static_cast<char>(qBlue(entry)));
            trns.append(static_cast<char>(qAlpha(entry)));
        }
        AppendPngChunk(file, "PLTE", plte);
        if (trns.count(static_cast<char>(0xFF)) != trns.size())
            AppendPngChunk(file, "tRNS", trns);
    }
    AppendPngChunk(
        file, "IDAT",
        QByteArray(reinterpret_cast<const char*>(packed.data()), static_cast<qsizetype>(packedSize)));
    AppendPngChunk(file, "IEND", {});
    return file;
}

// A 32-bit BMP with an alpha channel (a version 5 header with bit masks), rows bottom-up.
inline QByteArray EncodeBmpWithAlpha(const QImage& Image) {
    const QImage argb = Image.convertToFormat(QImage::Format_ARGB32);
    const uint32_t dataSize = static_cast<uint32_t>(argb.width()) * argb.height() * 4;
    QByteArray file("BM");
    AppendLittleEndian(file, 14 + 124 + dataSize, 4);
    AppendLittleEndian(file, 0, 4);
    AppendLittleEndian(file, 14 + 124, 4);
    AppendLittleEndian(file, 124, 4);
    AppendLittleEndian(file, static_cast<uint32_t>(argb.width()), 4);
    AppendLittleEndian(file, static_cast<uint32_t>(argb.height()), 4);
    AppendLittleEndian(file, 1, 2);
    AppendLittleEndian(file, 32, 2);
    AppendLittleEndian(file, 3, 4); // bit fields
    AppendLittleEndian(file, dataSize, 4);
    AppendLittleEndian(file, 2835, 4);
    AppendLittleEndian(file, 2835, 4);
    AppendLittleEndian(file, 0, 4);
    AppendLittleEndian(file, 0, 4);
    for (uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u})
        AppendLittleEndian(file, mask, 4);
    AppendLittleEndian(file, 0x73524742, 4); // "sRGB"
    file.append(QByteArray(124 - 60, '\0'));
    for (int y = argb.height() - 1; y >= 0; --y)
        file.append(reinterpret_cast<const char*>(argb.constScanLine(y)), argb.width() * 4);
    return file;
}

inline QByteArray EncodeWithQt(const QImage& Image, const char* Format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, Format);
    if (QByteArray(Format) == "jpg")
        writer.setQuality(95);
    return writer.write(Image) ? bytes : QByteArray();
}

// A smooth colour pattern with a varying alpha: fully transparent, half and fully opaque bands.
inline QRgb PatternColour(int X, int Y, bool Alpha) {
    const int alpha = Alpha ? ((X / 16 + Y / 16) % 3) * 255 / 2 : 255;
    return qRgba((X * 255) / 400, (Y * 255) / 300, (X + Y) % 200 + 30, alpha == 127 ? 128 : alpha);
}

inline QImage PatternImage(int Width, int Height, QImage::Format Format, bool Alpha) {
    QImage image(Width, Height, QImage::Format_ARGB32);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            image.setPixel(x, y, PatternColour(x, y, Alpha));
    return image.convertToFormat(Format);
}

// A 16-bit pattern whose low bytes matter: an 8-bit round trip would change them.
inline QImage Pattern16(int Width, int Height, QImage::Format Format) {
    QImage image(Width, Height, Format);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            image.setPixelColor(
                x, y,
                QColor::fromRgba64(static_cast<quint16>(x * 160 + 7), static_cast<quint16>(y * 200 + 3),
                                   static_cast<quint16>((x * y) % 60000 + 11),
                                   static_cast<quint16>(((x / 16 + y / 16) % 3) * 32767 + 1)));
    return image;
}

// A palette of Count colours; with Transparent, every third entry is fully transparent and every
// fifth half transparent; with Repeated, odd entries repeat the colour of the entry before them.
inline QList<QRgb> SamplePalette(int Count, bool Transparent, bool Repeated) {
    QList<QRgb> table;
    for (int i = 0; i < Count; ++i) {
        const int k = Repeated ? i - i % 2 : i;
        int alpha = 255;
        if (Transparent && i % 3 == 1)
            alpha = 0;
        else if (Transparent && i % 5 == 2)
            alpha = 128;
        table.append(qRgba((k * 97) % 256, (k * 53 + 40) % 256, (k * 31 + 90) % 256, alpha));
    }
    return table;
}

inline uint32_t PaletteIndexAt(int X, int Y, int Count) {
    return static_cast<uint32_t>((X / 3 + Y / 5 + (X * Y) % 7) % Count);
}

inline QImage IndexedPattern(int Width, int Height, const QList<QRgb>& Table) {
    QImage image(Width, Height, QImage::Format_Indexed8);
    image.setColorTable(Table);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            image.setPixel(x, y, PaletteIndexAt(x, y, static_cast<int>(Table.size())));
    return image;
}

struct SampleImage {
    std::string Name;
    const char* Suffix;
    QByteArray Bytes;
    bool Lossy = false; // JPEG: decoded pixels may move within the codec's loss
};

// One file of every kind, Width x Height pixels.
inline std::vector<SampleImage> SampleImages(int Width, int Height) {
    auto palettePng = [&](int depth, bool transparent, bool repeated) {
        const QList<QRgb> table = SamplePalette(1 << depth, transparent, repeated);
        return EncodePng(Width, Height, depth, 3, table, [&](int x, int y, int) {
            return PaletteIndexAt(x, y, static_cast<int>(table.size()));
        });
    };
    QImage mono(Width, Height, QImage::Format_Mono);
    mono.setColorTable({qRgb(250, 250, 240), qRgb(20, 30, 90)});
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            mono.setPixel(x, y, PaletteIndexAt(x, y, 2));
    return {
        {"1-bit palette", "png", EncodeWithQt(mono, "png")},
        {"2-bit palette", "png", palettePng(2, false, false)},
        {"4-bit palette", "png", palettePng(4, false, false)},
        {"8-bit palette", "png", palettePng(8, false, false)},
        {"palette with transparency", "png", palettePng(8, true, false)},
        {"palette repeating colours with other transparency", "png", palettePng(8, true, true)},
        {"4-bit palette BMP", "bmp",
         EncodeWithQt(IndexedPattern(Width, Height, SamplePalette(16, false, false)), "bmp")},
        {"grey", "png", EncodeWithQt(PatternImage(Width, Height, QImage::Format_Grayscale8, false), "png")},
        {"grey with alpha", "png",
         EncodePng(Width, Height, 8, 4, {},
                   [](int x, int y, int c) {
                       return c == 0 ? (x + 2 * y) % 256 : qAlpha(PatternColour(x, y, true));
                   })},
        {"16-bit grey", "png", EncodeWithQt(Pattern16(Width, Height, QImage::Format_Grayscale16), "png")},
        {"RGB", "png", EncodeWithQt(PatternImage(Width, Height, QImage::Format_RGB32, false), "png")},
        {"RGBA", "png", EncodeWithQt(PatternImage(Width, Height, QImage::Format_ARGB32, true), "png")},
        {"16-bit RGB", "png", EncodeWithQt(Pattern16(Width, Height, QImage::Format_RGBX64), "png")},
        {"16-bit RGBA", "png", EncodeWithQt(Pattern16(Width, Height, QImage::Format_RGBA64), "png")},
        {"BMP", "bmp", EncodeWithQt(PatternImage(Width, Height, QImage::Format_RGB32, false), "bmp")},
        {"BMP with alpha", "bmp",
         EncodeBmpWithAlpha(PatternImage(Width, Height, QImage::Format_ARGB32, true))},
        {"JPEG", "jpg", EncodeWithQt(PatternImage(Width, Height, QImage::Format_RGB32, false), "jpg"), true},
    };
}

// An image file decoded as Qt reads it.
inline QImage Decoded(const std::string& path) {
    QImageReader reader(QString::fromStdString(path));
    return reader.read();
}

// Every byte a pixel holds: its index in palette images, else all channels at 16 bits.
inline quint64 PixelBytes(const QImage& image, int x, int y) {
    if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono ||
        image.format() == QImage::Format_MonoLSB)
        return static_cast<quint64>(image.pixelIndex(x, y));
    return image.pixelColor(x, y).rgba64();
}

} // namespace markplate::testing
