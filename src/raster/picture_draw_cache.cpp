#include "raster/picture_draw_cache.h"

#include <atomic>
#include <cstring>

namespace markplate {

namespace {

// Room for a few 4K pictures (33 MB each as RGB32).
constexpr size_t kDefaultByteCap = size_t{256} << 20;

std::atomic<size_t> HeldTotal{0};
std::atomic<size_t> Cap{kDefaultByteCap};

// Reserves Bytes under the cap; false (nothing reserved) when they do not fit.
bool Reserve(size_t Bytes) {
    size_t held = HeldTotal.load();
    do {
        if (held + Bytes > Cap.load())
            return false;
    } while (!HeldTotal.compare_exchange_weak(held, held + Bytes));
    return true;
}

} // namespace

QImage ConvertForDrawing(const TLinearBitmap& Picture) {
    if (!Picture.Present())
        return QImage();
    const int32_t width = Picture.Width();
    const int32_t height = Picture.Height();
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        throw ELinearBitmap(OutOfMemoryText);
    const TPixelFormat format = Picture.PixelFormat();
    if (width > 0 && height > 0 && format != pf8bit && format != pf16bit && format != pf24bit &&
        format != pf32bit)
        throw ELinearBitmap(UnsupportedPixelFormatText);
    // Palette pictures look their colours up; 16-bit grey shows its high byte through the grey ramp.
    const uint8_t* palette =
        format == pf8bit && Picture.Palette() != nullptr ? Picture.Palette() : DefaultGreyPalette();
    std::array<QRgb, PaletteEntries> colours{};
    for (int32_t i = 0; i < PaletteEntries; ++i)
        colours[i] = qRgb(palette[3 * i + 2], palette[3 * i + 1], palette[3 * i]);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* source = Picture.ScanLine(y);
        auto* target = reinterpret_cast<QRgb*>(image.scanLine(y));
        switch (format) {
        case pf8bit:
            for (int32_t x = 0; x < width; ++x)
                target[x] = colours[source[x]];
            break;
        case pf16bit:
            for (int32_t x = 0; x < width; ++x)
                target[x] = colours[source[2 * x + 1]];
            break;
        case pf24bit:
            for (int32_t x = 0; x < width; ++x, source += 3)
                target[x] = qRgb(source[2], source[1], source[0]);
            break;
        default:
            for (int32_t x = 0; x < width; ++x, source += 4)
                target[x] = qRgb(source[2], source[1], source[0]);
            break;
        }
    }
    return image;
}

TPictureDrawCache::~TPictureDrawCache() {
    Drop();
}

TPictureDrawCache& TPictureDrawCache::operator=(const TPictureDrawCache& Other) {
    if (this != &Other)
        Drop();
    return *this;
}

TPictureDrawCache::TKey TPictureDrawCache::KeyOf(const TLinearBitmap& Picture) {
    TKey key;
    key.Picture = &Picture;
    key.Pixels = Picture.Map();
    key.Width = Picture.Width();
    key.Height = Picture.Height();
    key.Format = Picture.PixelFormat();
    key.BytesPerLine = Picture.BytesPerLine();
    if (Picture.PixelFormat() == pf8bit && Picture.Palette() != nullptr)
        std::memcpy(key.Palette.data(), Picture.Palette(), PaletteBytes);
    return key;
}

QImage TPictureDrawCache::Get(const TLinearBitmap& Picture) {
    TKey key = KeyOf(Picture);
    if (!FImage.isNull() && key == FKey)
        return FImage;
    Drop();
    QImage image = ConvertForDrawing(Picture);
    const auto bytes = static_cast<size_t>(image.sizeInBytes());
    if (!image.isNull() && Reserve(bytes)) {
        FImage = image;
        FKey = key;
        FBytes = bytes;
    }
    return image;
}

void TPictureDrawCache::Drop() {
    if (FImage.isNull())
        return;
    HeldTotal -= FBytes;
    FBytes = 0;
    FImage = QImage();
}

size_t TPictureDrawCache::HeldBytes() {
    return HeldTotal.load();
}

size_t TPictureDrawCache::ByteCap() {
    return Cap.load();
}

void TPictureDrawCache::SetByteCap(size_t Bytes) {
    Cap.store(Bytes);
}

} // namespace markplate
