// The picture work of the property editor: colour key masks, writing a picture or a vector picture to
// a file, and reading an edited picture back with its transparency.
#pragma once

#include "platform/colors.h"
#include "platform/metafile.h"
#include "raster/linear_bitmap.h"

#include <memory>
#include <optional>
#include <string>

namespace markplate {

// An 8-bit opacity image of the picture's size: 0 where the pixel is the key, 255 elsewhere. For an
// 8-bit picture Key is a palette index, for a 24-bit one a colour (its three colour bytes compared).
// Other formats raise ELinearBitmap "Unsupported pixel format".
std::shared_ptr<TLinearBitmap> MakeColorKeyMask(const TLinearBitmap& Picture, TColor Key);

// The picture as a platform image; with a mask of the picture's size, the mask becomes its alpha.
QImage PictureToImage(const TLinearBitmap& Picture, const TLinearBitmap* Mask);

// Writes the picture in the format its name's suffix names (PNG without a known suffix), replacing the
// file atomically. The mask is written as transparency only into PNG files. Raises EImageFile or
// EInOutError naming the file; the old file is then unchanged.
void WritePictureFile(const std::string& Path, const TLinearBitmap& Picture, const TLinearBitmap* Mask);

// Writes the vector picture as an SVG file, replacing the file atomically.
void WriteMetafileFile(const std::string& Path, const Metafile& Picture);

// A picture read back from a file. Mask is set when the file has transparency: its alpha channel, or
// else its transparent palette entry as a colour key.
struct TReadPicture {
    std::shared_ptr<TLinearBitmap> Picture;
    std::shared_ptr<TLinearBitmap> Mask;
};
// Raises EImageFile naming the file when it cannot be read.
TReadPicture ReadPictureFile(const std::string& Path);
// The same for an image already decoded; Image must not be null.
TReadPicture PictureFromImage(const QImage& Image);

// The picture edit round trip: the picture (with Mask as its alpha) is written to a new PNG file, readable
// only by the user, in a private temporary folder; Program is started with that file as its one argument
// (no shell; an empty Program opens the file with the desktop's default application), and after up to PauseMs
// (less when the program ends sooner) "Editing image..." waits for "Done" or "Cancel". "Done" reads the file
// back. Nothing when the user cancelled or the program could not be started (then "Error running Pixelyard"
// names it). Raises EImageFile when the file cannot be read back. The folder and the file are removed on
// every path.
std::optional<TReadPicture> EditPictureWithProgram(const TLinearBitmap& Picture, const TLinearBitmap* Mask,
                                                   const std::string& Program, int PauseMs,
                                                   const std::string& DownloadAddress);

// The natural size of a picture in units at the given screen resolution: (pixels - 1) x 64008 / dpi.
int32_t PictureNaturalLength(int32_t Pixels, double PixelsPerInch);

} // namespace markplate
