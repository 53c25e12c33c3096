/*
 * Mirrors and turns raster images, leaving the result in the image passed in. Mirror and Flip swap
 * pixels in place and Rotate180 runs both, while the other two quarter turns fill a new image that
 * Image takes over at the end. RotateImage hands angles close to a quarter turn to these exact
 * functions. For other angles it sizes and fills a new image, then walks the target pixels and
 * looks up the source position each came from, so the turned picture gets no holes. Palette and
 * gamma decide between nearest pixel, plain interpolation and interpolation in linear light.
 */
#include "raster/rotation.h"

#include "platform/rounding.h"
#include "raster/gamma_tables.h"
#include "raster/parallel_for.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace markplate {

namespace {

// In radians: a point 5000 pixels from the centre moves by half a pixel at this angle.
constexpr double QuarterTurnTolerance = 0.0001;

// The image (W x H) turned into a new H x W image: result(X, Y) = source(SourceX(X, Y), SourceY(X, Y)).
template <typename SourceOf> void TurnQuarter(TLinearBitmap& Image, SourceOf sourceOf) {
    if (!Image.Present())
        return;
    const int32_t pixelSize = Image.PixelSize();
    TLinearBitmap result(Image.Height(), Image.Width(), Image.PixelFormat());
    // The indexes are copied unchanged, so they need the same palette to show the same colours.
    if (Image.PixelFormat() == pf8bit)
        result.SetPalette(Image.Palette());
    for (int32_t y = 0; y < result.Height(); ++y) {
        uint8_t* target = result.ScanLine(y);
        for (int32_t x = 0; x < result.Width(); ++x, target += pixelSize) {
            auto [sx, sy] = sourceOf(x, y);
            std::memcpy(target, Image.PixelAddress(sx, sy), static_cast<size_t>(pixelSize));
        }
    }
    Image.TakeOver(result);
}

// The mapping from target back to source: an offset from the target centre, turned by Cos and Sin,
// is added to the source centre. With y pointing down, growing angles turn the picture
// counter-clockwise.
struct TRotationSetup {
    int32_t SourceWidth;
    int32_t SourceHeight;
    int32_t SourceCentreX;
    int32_t SourceCentreY;
    int32_t TargetCentreX;
    int32_t TargetCentreY;
    double Cos;
    double Sin;
    // Whether target pixels outside the source take edge pixels; if not, they keep the background
    // filled in beforehand.
    bool ClampToEdge;
};

// Nearest pixel on doubled coordinates, for images whose palette is not ordered by brightness.
void RotateNearest(const TLinearBitmap& Source, TLinearBitmap& Target, const TRotationSetup& s) {
    ParallelFor(
        0, Target.Height() - 1,
        [&](int32_t j) {
            uint8_t* row = Target.ScanLine(j);
            // Twice the distance of the pixel's middle from the centre, so the half pixel stays a
            // whole number. An offset of 3 becomes 7, and without a turn (7 - 1) / 2 gives 3
            // again.
            const double y2 = 2.0 * (j - s.TargetCentreY) + 1;
            for (int32_t i = 0; i < Target.Width(); ++i) {
                const double x2 = 2.0 * (i - s.TargetCentreX) + 1;
                int32_t x = (RoundPixel(x2 * s.Cos - y2 * s.Sin) - 1) / 2 + s.SourceCentreX;
                int32_t y = (RoundPixel(x2 * s.Sin + y2 * s.Cos) - 1) / 2 + s.SourceCentreY;
                if (x >= 0 && y >= 0 && x < s.SourceWidth && y < s.SourceHeight)
                    row[i] = *Source.PixelAddress(x, y);
            }
        },
        16, 1);
}

// The four source pixels around a sample position and the position's fractions between them.
struct TSample {
    int32_t X0;
    int32_t Y0;
    double FractionX;
    double FractionY;
};

// Splits a source coordinate into a pixel and a fraction; at the last pixel the pair is moved one to
// the left with the fraction 1. Returns false when the pair lies outside the source.
bool SplitCoordinate(double position, int32_t size, int32_t& whole, double& fraction) {
    // Negated so that NaN, for which both comparisons are false, is refused too; converting such a
    // value to int32_t would be undefined.
    if (!(position > -2147483648.0 && position < 2147483647.0))
        return false;
    // Truncation goes towards zero: -0.4 gives pixel 0 with its fraction raised to 0, so positions
    // less than one pixel before the first still count as inside.
    whole = static_cast<int32_t>(std::trunc(position));
    fraction = std::max(0.0, position - whole);
    // With size 10, position 9.3 becomes pixel 8 with fraction 1, which yields pixel 9 alone and
    // keeps the right-hand neighbour within the source.
    if (int64_t{whole} + 1 == size) {
        --whole;
        fraction = 1;
    }
    return whole >= 0 && int64_t{whole} + 1 < size;
}

// Calls combine once per byte of a pixel with the upper left, upper right, lower left and lower
// right values and the two fractions. Each row writes only its own target row, and combine is
// shared by all rows, so it must not keep state between calls.
template <typename Combine>
void RotateBilinear(const TLinearBitmap& Source, TLinearBitmap& Target, const TRotationSetup& s,
                    Combine combine) {
    const int32_t channels = Source.PixelSize();
    ParallelFor(
        0, Target.Height() - 1,
        [&](int32_t j) {
            uint8_t* target = Target.ScanLine(j);
            const double dy = j - s.TargetCentreY;
            for (int32_t i = 0; i < Target.Width(); ++i, target += channels) {
                const double dx = i - s.TargetCentreX;
                const double u = s.SourceCentreX + s.Cos * dx - s.Sin * dy;
                const double v = s.SourceCentreY + s.Sin * dx + s.Cos * dy;
                int32_t x0 = 0;
                int32_t y0 = 0;
                double fx = 0;
                double fy = 0;
                bool inside = SplitCoordinate(u, s.SourceWidth, x0, fx);
                inside = SplitCoordinate(v, s.SourceHeight, y0, fy) && inside;
                int32_t x1 = x0 + 1;
                int32_t y1 = y0 + 1;
                if (!inside) {
                    if (!s.ClampToEdge)
                        continue;
                    // Outside: the nearest edge pixels.
                    auto clampX = [&](double p) {
                        return static_cast<int32_t>(std::clamp(p, 0.0, double(s.SourceWidth - 1)));
                    };
                    auto clampY = [&](double p) {
                        return static_cast<int32_t>(std::clamp(p, 0.0, double(s.SourceHeight - 1)));
                    };
                    // Clamped as doubles before the conversion, since far-off positions may not
                    // fit int32_t. With width 10, u = -2.5 gives x0 = x1 = 0 and u = 12.3 gives 9
                    // for both; when only v is outside, u = 3.25 still blends pixels 3 and 4.
                    double tu = std::isnan(u) ? 0 : std::trunc(u);
                    double tv = std::isnan(v) ? 0 : std::trunc(v);
                    x0 = clampX(tu);
                    x1 = clampX(tu + 1);
                    y0 = clampY(tv);
                    y1 = clampY(tv + 1);
                    fx = std::clamp(std::isnan(u) ? 0.0 : u - tu, 0.0, 1.0);
                    fy = std::clamp(std::isnan(v) ? 0.0 : v - tv, 0.0, 1.0);
                    if (x0 == x1)
                        fx = 0;
                    if (y0 == y1)
                        fy = 0;
                }
                const uint8_t* a = Source.PixelAddress(x0, y0);
                const uint8_t* b = Source.PixelAddress(x1, y0);
                const uint8_t* c = Source.PixelAddress(x0, y1);
                const uint8_t* d = Source.PixelAddress(x1, y1);
                for (int32_t k = 0; k < channels; ++k)
                    target[k] = combine(a[k], b[k], c[k], d[k], fx, fy);
            }
        },
        16, 1);
}

} // namespace

void Mirror(TLinearBitmap& Image) {
    if (!Image.Present())
        return;
    const size_t pixelSize = static_cast<size_t>(Image.PixelSize());
    // Holds the largest pixel, four bytes.
    uint8_t swap[4];
    for (int32_t y = 0; y < Image.Height(); ++y) {
        // Stops when the two sides meet, so the middle column of an odd width stays put.
        for (int32_t left = 0, right = Image.Width() - 1; left < right; ++left, --right) {
            uint8_t* a = Image.PixelAddress(left, y);
            uint8_t* b = Image.PixelAddress(right, y);
            std::memcpy(swap, a, pixelSize);
            std::memcpy(a, b, pixelSize);
            std::memcpy(b, swap, pixelSize);
        }
    }
}

void Flip(TLinearBitmap& Image) {
    if (!Image.Present())
        return;
    // Only the pixels are swapped, not any padding up to the row length.
    const size_t rowBytes = static_cast<size_t>(Image.Width()) * Image.PixelSize();
    for (int32_t top = 0, bottom = Image.Height() - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(Image.ScanLine(top), Image.ScanLine(top) + rowBytes, Image.ScanLine(bottom));
}

void Rotate180(TLinearBitmap& Image) {
    Flip(Image);
    Mirror(Image);
}

// The right column, read downwards, becomes the top row: a counter-clockwise turn, matching
// RotateImage at pi / 2.
void Rotate90(TLinearBitmap& Image) {
    const int32_t width = Image.Width();
    TurnQuarter(Image,
                [width](int32_t x, int32_t y) { return std::pair<int32_t, int32_t>(width - 1 - y, x); });
}

// The left column, read upwards, becomes the top row: a clockwise turn.
void Rotate270(TLinearBitmap& Image) {
    const int32_t height = Image.Height();
    TurnQuarter(Image,
                [height](int32_t x, int32_t y) { return std::pair<int32_t, int32_t>(y, height - 1 - x); });
}

void RotateImage(TLinearBitmap& Image, int32_t Background, double Angle, float Gamma) {
    // Tested before the angle, so 16-bit images are refused even for quarter turns.
    if (!Image.Present() || Image.PixelFormat() == pf16bit)
        throw ELinearBitmap(UnsupportedPixelFormatText);
    constexpr double pi = std::numbers::pi;
    constexpr double turn = 2 * pi;
    // Into 0 <= Angle < 2 pi.
    Angle = std::fmod(Angle, turn);
    // fmod keeps the sign: -pi / 2 becomes 3 pi / 2 and ends in Rotate270.
    if (Angle < 0)
        Angle += turn;
    // A tiny negative angle such as -1e-20 plus a full turn rounds to exactly 2 pi.
    if (Angle >= turn)
        Angle -= turn;
    if (std::fabs(Angle - pi) < QuarterTurnTolerance) {
        Rotate180(Image);
        return;
    }
    if (std::fabs(Angle - 3 * pi / 2) < QuarterTurnTolerance) {
        Rotate270(Image);
        return;
    }
    if (std::fabs(Angle - pi / 2) < QuarterTurnTolerance) {
        Rotate90(Image);
        return;
    }
    if (std::fabs(Angle) < QuarterTurnTolerance || std::fabs(Angle - turn) < QuarterTurnTolerance)
        return;

    const double cosine = std::cos(Angle);
    const double sine = std::sin(Angle);
    const int32_t width = Image.Width();
    const int32_t height = Image.Height();
    int64_t newWidth = 0;
    int64_t newHeight = 0;
    // Bit 0 of corner picks the right side, bit 1 the bottom. Twice the farthest corner's distance
    // from the centre is the full extent: 100 x 50 turned by 30 degrees needs 111.6 x 93.3,
    // rounded to 112 x 93.
    for (int corner = 0; corner < 4; ++corner) {
        double dx = ((corner & 1) != 0 ? width : 0) - width / 2.0;
        double dy = ((corner & 2) != 0 ? height : 0) - height / 2.0;
        newWidth = std::max<int64_t>(newWidth, std::llabs(Round64(2 * (cosine * dx - sine * dy))));
        newHeight = std::max<int64_t>(newHeight, std::llabs(Round64(2 * (sine * dx + cosine * dy))));
    }
    // Checked in 64 bits, before the sizes are narrowed for the new image.
    if (newWidth > INT32_MAX || newHeight > INT32_MAX)
        throw ELinearBitmap(OutOfMemoryText);

    TLinearBitmap rotated(static_cast<int32_t>(newWidth), static_cast<int32_t>(newHeight),
                          Image.PixelFormat());
    if (Image.PixelFormat() == pf8bit)
        rotated.SetPalette(Image.Palette());
    if (Background >= 0)
        rotated.ClearToColour(static_cast<TColor>(Background));
    else
        rotated.Clear(0); // every pixel gets a defined value, also where none is sampled

    const TRotationSetup setup{
        width,  height, width / 2,     height / 2, rotated.Width() / 2, rotated.Height() / 2,
        cosine, sine,   Background < 0};
    // Blending indexes makes sense only on a grey ramp; in a colour palette the mean of entries 10
    // and 20 is entry 15, which may be an unrelated colour.
    if (Image.PixelFormat() == pf8bit && !IsGreyRamp(Image.Palette())) {
        RotateNearest(Image, rotated, setup);
    } else if (Gamma != 1.0f) {
        const TLinearTable linear = MakeLinearTable(Gamma);
        const std::vector<uint8_t> encode = MakeEncodeTable(Gamma);
        RotateBilinear(Image, rotated, setup,
                       [&](uint8_t a, uint8_t b, uint8_t c, uint8_t d, double fx, double fy) -> uint8_t {
                           double value = ((1 - fx) * linear[a] + fx * linear[b]) * (1 - fy) +
                                          fy * ((1 - fx) * linear[c] + fx * linear[d]);
                           if (value < 0)
                               return 0;
                           if (value >= 255)
                               return 255;
                           // The encode table is indexed in steps of 1/256: 100.5 reads entry
                           // 25728. Values below 255 can round up to entry 65280, so the table
                           // must reach that far.
                           return encode[RoundNonNegative(value * 256)];
                       });
    } else {
        RotateBilinear(Image, rotated, setup,
                       [](uint8_t a, uint8_t b, uint8_t c, uint8_t d, double fx, double fy) -> uint8_t {
                           // Weights in 1/256, from 0 to 256; the products of both directions add
                           // up to 65536, which the shift removes. With a = c = 0, b = d = 200, fx
                           // = 0.25 and fy = 0.5, wx is 64, wy is 128 and the result is 50.
                           int32_t wx = std::max(0, static_cast<int32_t>(std::trunc(fx * 256 + 0.5)));
                           int32_t wy = std::max(0, static_cast<int32_t>(std::trunc(fy * 256 + 0.5)));
                           return static_cast<uint8_t>(
                               (wy * ((256 - wx) * c + wx * d) + (256 - wy) * ((256 - wx) * a + wx * b)) >>
                               16);
                       });
    }
    // Image is only read up to here, so an exception on the way leaves it as it was.
    Image.TakeOver(rotated);
}

} // namespace markplate
