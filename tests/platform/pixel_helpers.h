// Small helpers to look at what a canvas painted on an image.
#pragma once

#include "platform/colors.h"
#include "platform/geometry.h"

#include <QImage>

#include <cstdint>

namespace markplate::test {

inline QImage WhiteImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(0xFFFFFFFFu);
    return image;
}

inline TColor ColorAt(const QImage& image, int x, int y) {
    return PixelToColor(reinterpret_cast<const uint32_t*>(image.constScanLine(y))[x]);
}

// Number of pixels that differ from the background colour, and their bounding box (exclusive).
struct Ink {
    int count = 0;
    TRect bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
};

inline Ink InkOf(const QImage& image, TColor background = clWhite) {
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (ColorAt(image, x, y) != background) {
                ++ink.count;
                ink.bounds.Left = std::min(ink.bounds.Left, x);
                ink.bounds.Top = std::min(ink.bounds.Top, y);
                ink.bounds.Right = std::max(ink.bounds.Right, x + 1);
                ink.bounds.Bottom = std::max(ink.bounds.Bottom, y + 1);
            }
    return ink;
}

} // namespace markplate::test
