// The clipboard payloads of the editor, without the clipboard itself: the diagram block of a selection,
// the sizes of pasted and inserted pictures, and the SVG and PNG pictures rendered from a diagram block
// when another program asks for them.
#pragma once

#include "platform/font.h"
#include "platform/geometry.h"

#include <QImage>

#include <cstdint>
#include <string>
#include <string_view>

namespace markplate {

class TDiagramContainer;
class TEditorCore;

// The clipboard types the editor offers and reads.
inline constexpr const char* kDiagramMimeType = "application/x-zindrel-diagram";
inline constexpr const char* kSvgMimeType = "image/svg+xml";
inline constexpr const char* kPngMimeType = "image/png";
inline constexpr const char* kTextMimeType = "text/plain";

// The largest clipboard picture, rendered or read, in pixels (8192 x 8192).
inline constexpr int64_t kMaxClipboardPixels = int64_t{1} << 26;
// The largest side of a pasted vector picture, in its pixels (about 17 m at 96 per inch).
inline constexpr int32_t kMaxVectorPictureSide = 65536;

// The selection record inside a diagram block: the N bytes after the 4-byte count, or fewer when the
// block is cut short. Raises EInvalidDiagram for a block too short to hold the count or a negative count.
std::string_view SelectionRecordOf(std::string_view Block);

// The lengths in units of pictures put into the drawing, from their size in pixels at the screen's
// resolution: a pasted raster picture spans its pixel centres (round((Pixels - 1) x 64008 / dpi)), an
// inserted file its whole pixels (Pixels x 64008 / dpi, truncated). Vector pictures count 96 pixels
// per inch, the resolution of an SVG pixel. In 64 bits: a picture may be longer than a page can be.
int64_t PastedPictureLength(int32_t Pixels, double PixelsPerInch);
int64_t InsertedPictureLength(int32_t Pixels, double PixelsPerInch);
int64_t VectorPictureLength(int32_t Pixels);
// The rectangle of a picture put into the drawing with its top-left corner At. Raises Exception "The
// picture is larger than a page can hold" when it would reach beyond the coordinates of a page.
TRect PlacedPictureRect(TPoint At, int64_t Width, int64_t Height);

// What rendering a diagram block needs of the editor, taken when the picture is asked for.
struct TClipboardPictureSettings {
    // The screen's pixels per unit; pictures are rendered at Scale times that.
    double PixelsPerUnit = 96.0 / 64008;
    int32_t Scale = 1;
    bool Antialias = true;
    // The canvas panel's font: the views' default text font.
    Font CanvasFont;
    // The editor's document: its shadow option, fonts and the pages that layer views show. Its global
    // stencil is left out of the pictures.
    TDiagramContainer* Container = nullptr;
    int32_t PageIndex = 0;
    // The program that made the drawing, named in the SVG document's description (code page text).
    std::string Creator;
};

// The settings of a core as they are now.
TClipboardPictureSettings ClipboardPictureSettings(const TEditorCore& Core);

// The objects of a diagram block drawn as an SVG document at the settings' scale, with room for the
// shadows when the document casts them, and the creator as its description. Raises EInvalidDiagram for
// damaged data, and when the picture would have more than kMaxClipboardPixels pixels.
std::string RenderClipboardSvg(std::string_view Block, const TClipboardPictureSettings& Settings);
// The same drawn with the page rasteriser on white, antialiased per the settings, as a 24-bit image.
QImage RenderClipboardImage(std::string_view Block, const TClipboardPictureSettings& Settings);

} // namespace markplate
