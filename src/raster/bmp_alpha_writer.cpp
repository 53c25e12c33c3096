/*
 * Builds a complete 32-bit BMP file with alpha in memory: file header, version 5 info header, then
 * the pixels. The header has no structure of its own; the order and widths of the writer calls are
 * the layout, so a call added, dropped or moved shifts every field after it.
 */
#include "raster/bmp_alpha_writer.h"

#include "platform/errors.h"
#include "raster/linear_bitmap.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace markplate {
namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 124; // BITMAPV5HEADER
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kSrgbColourSpace = 0x73524742; // 'sRGB'
constexpr uint32_t kPerceptualIntent = 4;         // LCS_GM_IMAGES
// 96 / 0.0254 is 3779.5, rounded up.
constexpr uint32_t kPixelsPerMetre96Dpi = 3780;

// Appends each value at the end of the referenced array, lowest byte first, on any machine: 0x4D42
// becomes 42 4D.
class TLittleEndianWriter {
public:
    explicit TLittleEndianWriter(QByteArray& Bytes) : FBytes(Bytes) {}
    void U16(uint16_t Value) { Put(Value, 2); }
    void U32(uint32_t Value) { Put(Value, 4); }
    void Zeros(int Count) { FBytes.append(Count, '\0'); }

private:
    void Put(uint32_t Value, int Count) {
        for (int i = 0; i < Count; ++i)
            FBytes.append(static_cast<char>((Value >> (8 * i)) & 0xFF));
    }
    QByteArray& FBytes;
};

} // namespace

QByteArray EncodeBmpWithAlpha(const QImage& Image) {
    // BMP gets straight colours, so premultiplied input is converted back. A null result, from a
    // null image or a failed allocation, raises the error below.
    const QImage straight = Image.convertToFormat(QImage::Format_ARGB32);
    if (straight.isNull())
        throw ELinearBitmap(OutOfMemoryText);
    const uint32_t width = static_cast<uint32_t>(straight.width());
    const uint32_t height = static_cast<uint32_t>(straight.height());
    // In 32 bits, 32768 x 32768 x 4 would wrap to 0 and pass the size check.
    const uint64_t pixelBytes = uint64_t{width} * height * 4;
    const uint64_t fileBytes = kFileHeaderBytes + kInfoHeaderBytes + pixelBytes;
    if (fileBytes > 0x7FFFFFFF)
        throw ELinearBitmap(OutOfMemoryText);

    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(fileBytes));
    TLittleEndianWriter out(bytes);
    out.U16(0x4D42); // "BM"
    out.U32(static_cast<uint32_t>(fileBytes));
    out.U32(0);
    // Offset of the pixels from the start of the file: 14 + 124 = 138.
    out.U32(kFileHeaderBytes + kInfoHeaderBytes);

    // From here to the reserved field the calls must add up to exactly 124 bytes.
    out.U32(kInfoHeaderBytes);
    out.U32(width);
    out.U32(height); // positive: bottom-up rows
    out.U16(1);      // planes
    out.U16(32);     // bits per pixel
    out.U32(kBitFields);
    out.U32(static_cast<uint32_t>(pixelBytes));
    out.U32(kPixelsPerMetre96Dpi);
    out.U32(kPixelsPerMetre96Dpi);
    out.U32(0);          // colours used
    out.U32(0);          // colours important
    out.U32(0x00FF0000); // red mask
    out.U32(0x0000FF00); // green mask
    out.U32(0x000000FF); // blue mask
    out.U32(0xFF000000); // alpha mask
    out.U32(kSrgbColourSpace);
    out.Zeros(36 + 12); // end points and gamma: unused with sRGB
    out.U32(kPerceptualIntent);
    out.U32(0); // profile data
    out.U32(0); // profile size
    out.U32(0); // reserved

    // A QRgb is 0xAARRGGBB, in little-endian memory blue, green, red, alpha: the order the masks give.
    static_assert(std::endian::native == std::endian::little);
    const qsizetype start = bytes.size();
    bytes.resize(start + static_cast<qsizetype>(pixelBytes));
    // Four bytes a pixel always meet BMP's 4-byte row alignment, so no padding is needed.
    const size_t rowBytes = size_t{width} * 4;
    // Rows are stored from the bottom up: with a height of 3, image row 0 goes to file row 2 and
    // row 2 directly after the headers.
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(bytes.data() + start + static_cast<qsizetype>((height - 1 - y) * rowBytes),
                    straight.constScanLine(static_cast<int>(y)), rowBytes);
    return bytes;
}

} // namespace markplate
