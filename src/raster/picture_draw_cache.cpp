/*
 * Turns raster images into 32-bit platform images for drawing and keeps the latest conversion,
 * with one scaled copy of it, in each cache object. Get compares a key taken from the picture with
 * the stored one and converts again when they differ; Shrunk goes through Get first, so a changed
 * picture also discards the scaled copy. The bytes kept by the caches are charged to one
 * process-wide total under a cap, and an image that does not fit is still returned, only not kept.
 * StretchPart works apart from the cache and computes just one rectangle of a stretched image.
 */
#include "raster/picture_draw_cache.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace markplate {

namespace {

// Room for a few 4K pictures (33 MB each as RGB32).
constexpr size_t kDefaultByteCap = size_t{256} << 20;

std::atomic<size_t> HeldTotal{0};
std::atomic<size_t> Cap{kDefaultByteCap};

// Reserves Bytes under the cap; false (nothing reserved) when they do not fit.
bool Reserve(size_t Bytes) {
    // When another thread changes the total in between, the exchange fails and reloads held, and
    // the cap is tested again with the new value. Two threads therefore cannot both claim the same
    // remaining room.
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
    // Formats are checked before the loop because its default branch reads whatever is left as
    // 4-byte pixels.
    const TPixelFormat format = Picture.PixelFormat();
    if (width > 0 && height > 0 && format != pf8bit && format != pf16bit && format != pf24bit &&
        format != pf32bit)
        throw ELinearBitmap(UnsupportedPixelFormatText);
    // Palette pictures look their colours up; 16-bit grey shows its high byte through the grey ramp.
    const uint8_t* palette =
        format == pf8bit && Picture.Palette() != nullptr ? Picture.Palette() : DefaultGreyPalette();
    // Entries are stored blue, green, red, so offset 3 * i + 2 is the red one. Building the table
    // once leaves a single lookup per pixel.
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
            // The high byte comes second in memory: the value 0x8040 is stored as 40 80 and shows
            // as grey 0x80.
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

namespace {

// Where each pixel of a stretched row or column samples its source: the two neighbours and the weight
// (0 to 256) of the second, from the pixel's centre mapped into the source.
struct TSample {
    int32_t First;
    int32_t Second;
    uint32_t Weight;
};

// From and Count are in stretched pixels, so a part samples exactly as it would within the whole.
// Stretching 4 pixels to 8 gives a step of 0.5. Smoothed, pixel 1 has its centre at 0.75 and
// position 0.25, so it mixes source pixels 0 and 1 with weight 64. Pixel 0 has position -0.25;
// both neighbours clamp to 0, so its weight has no effect.
std::vector<TSample> SamplesAlong(int32_t Source, int32_t Stretched, int32_t From, int32_t Count,
                                  bool Smooth) {
    std::vector<TSample> samples(static_cast<size_t>(std::max(Count, 0)));
    const double step = static_cast<double>(Source) / Stretched;
    for (int32_t i = 0; i < Count; ++i) {
        const double centre = (From + i + 0.5) * step;
        TSample& sample = samples[static_cast<size_t>(i)];
        if (!Smooth) {
            sample.First = sample.Second =
                std::clamp(static_cast<int32_t>(std::floor(centre)), 0, Source - 1);
            sample.Weight = 0;
            continue;
        }
        const double position = centre - 0.5;
        const double first = std::floor(position);
        sample.First = std::clamp(static_cast<int32_t>(first), 0, Source - 1);
        sample.Second = std::clamp(static_cast<int32_t>(first) + 1, 0, Source - 1);
        // A fraction just under 1 can round to 256, which makes Mix return the second colour
        // alone.
        sample.Weight = static_cast<uint32_t>(std::lround((position - first) * 256));
    }
    return samples;
}

// (A * (256 - W) + B * W) / 256 for each of the four bytes.
inline QRgb Mix(QRgb A, QRgb B, uint32_t W) {
    if (W == 0)
        return A;
    const uint32_t v = 256 - W;
    // Two channels are mixed in one multiplication. Each has 8 spare bits above it and the sum is
    // at most 255 * 256, so nothing carries into its neighbour. Channels 100 and 200 with W = 64
    // give (19200 + 12800) / 256 = 125.
    const uint32_t redBlue = (((A & 0xFF00FF) * v + (B & 0xFF00FF) * W) >> 8) & 0xFF00FF;
    const uint32_t alphaGreen = ((((A >> 8) & 0xFF00FF) * v + ((B >> 8) & 0xFF00FF) * W) >> 8) & 0xFF00FF;
    return redBlue | (alphaGreen << 8);
}

} // namespace

// Part is given in coordinates of the stretched Width x Height image. The result has the size of
// Part, and unusable input, including any depth other than 32 bits, gives a null image.
QImage StretchPart(const QImage& Image, int32_t Width, int32_t Height, const QRect& Part, bool Smooth) {
    if (Image.isNull() || Width <= 0 || Height <= 0 || Part.isEmpty() || Image.depth() != 32)
        return QImage();
    QImage part(Part.width(), Part.height(), Image.format());
    if (part.isNull())
        throw ELinearBitmap(OutOfMemoryText);
    const std::vector<TSample> columns =
        SamplesAlong(Image.width(), Width, Part.left(), Part.width(), Smooth);
    const std::vector<TSample> rows = SamplesAlong(Image.height(), Height, Part.top(), Part.height(), Smooth);
    for (int32_t y = 0; y < Part.height(); ++y) {
        const TSample& row = rows[static_cast<size_t>(y)];
        const auto* upper = reinterpret_cast<const QRgb*>(Image.constScanLine(row.First));
        const auto* lower = reinterpret_cast<const QRgb*>(Image.constScanLine(row.Second));
        auto* target = reinterpret_cast<QRgb*>(part.scanLine(y));
        for (int32_t x = 0; x < Part.width(); ++x) {
            const TSample& column = columns[static_cast<size_t>(x)];
            // Mixes along both source rows first and then between them. Without smoothing the
            // weights are 0, and Mix hands back its first colour.
            const QRgb top = Mix(upper[column.First], upper[column.Second], column.Weight);
            const QRgb bottom = Mix(lower[column.First], lower[column.Second], column.Weight);
            target[x] = Mix(top, bottom, row.Weight);
        }
    }
    return part;
}

TPictureDrawCache::~TPictureDrawCache() {
    Drop();
}

// Copies nothing from Other: the target only gives up what it holds, so no bytes are charged
// twice. Self-assignment keeps the contents.
TPictureDrawCache& TPictureDrawCache::operator=(const TPictureDrawCache& Other) {
    if (this != &Other)
        Drop();
    return *this;
}

// The palette is compared by content, since it can be replaced at the same address. Pixels enter
// only by address, so writing into the same block leaves the key unchanged.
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
    // Dropping first returns the old bytes to the total, making room for the new image, and leaves
    // the cache empty if the conversion throws.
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

QImage TPictureDrawCache::Shrunk(const TLinearBitmap& Picture, int32_t Width, int32_t Height) {
    QImage picture = Get(Picture);
    if (!FShrunk.isNull() && FShrunk.width() == Width && FShrunk.height() == Height && !FImage.isNull())
        return FShrunk;
    // The count is given back and zeroed before scaling, so that a later Drop cannot subtract it a
    // second time.
    HeldTotal -= FShrunkBytes;
    FShrunkBytes = 0;
    FShrunk = QImage();
    QImage shrunk = picture.scaled(Width, Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const auto bytes = static_cast<size_t>(shrunk.sizeInBytes());
    // Kept only beside a kept conversion, so that its key stands for both.
    if (!FImage.isNull() && !shrunk.isNull() && Reserve(bytes)) {
        FShrunk = shrunk;
        FShrunkBytes = bytes;
    }
    return shrunk;
}

// Zeroing the counts makes a repeated call harmless to the unsigned total, which would otherwise
// wrap around.
void TPictureDrawCache::Drop() {
    HeldTotal -= FBytes + FShrunkBytes;
    FBytes = FShrunkBytes = 0;
    FImage = QImage();
    FShrunk = QImage();
}

size_t TPictureDrawCache::HeldBytes() {
    return HeldTotal.load();
}

size_t TPictureDrawCache::ByteCap() {
    return Cap.load();
}

// A lower cap frees nothing already held; it only makes later reservations fail until the total
// has come down.
void TPictureDrawCache::SetByteCap(size_t Bytes) {
    Cap.store(Bytes);
}

} // namespace markplate
