// Windows bitmaps whose pixels keep their opacity. Qt writes colour bitmaps with 24 bits per pixel and so
// drops alpha; a bitmap with 32 bits per pixel and an alpha mask in its header keeps it, and readers that
// know the mask (Qt among them) read the opacity back.
#pragma once

#include <QByteArray>
#include <QImage>

namespace markplate {

// The whole file: a version 5 header with bit-field masks for blue, green, red and alpha (bytes blue,
// green, red, alpha of each pixel, not premultiplied), rows bottom-up. Image must not be null.
QByteArray EncodeBmpWithAlpha(const QImage& Image);

} // namespace markplate
