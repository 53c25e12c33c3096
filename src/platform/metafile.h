// A vector picture kept as SVG bytes: recorded through a Canvas, drawn stretched into any rectangle,
// stored and copied as its bytes.
#pragma once

#include "platform/canvas.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QPainter;
class QRectF;
class QSvgRenderer;

namespace markplate {

class Metafile {
public:
    // The empty metafile: no bytes, size 0 x 0, draws nothing.
    Metafile() = default;
    // Takes stored bytes as they are. The size comes from the document (its width and height, else its
    // view box); bytes that do not parse keep size 0 x 0, stay unchanged and draw nothing. The picture is
    // drawn from SelfContainedSvg(bytes): it never reads a file or the network.
    static Metafile FromBytes(std::string bytes);

    const std::string& Bytes() const { return bytes_; }
    // Size in the picture's own units (pixels at recording).
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    bool IsEmpty() const { return bytes_.empty(); }
    // True when the bytes parse as a picture.
    bool IsValid() const;

    // Same as canvas.DrawMetafile(dest, *this).
    void Draw(Canvas& canvas, const TRect& dest) const;
    // Renders into a target rectangle of a painter (in the painter's current coordinates); a target
    // with negative width or height mirrors the picture. Does nothing when the bytes do not parse.
    void Render(QPainter& painter, const QRectF& target) const;

    friend bool operator==(const Metafile& a, const Metafile& b) { return a.bytes_ == b.bytes_; }

private:
    std::string bytes_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    // Parsed once, shared by copies.
    std::shared_ptr<QSvgRenderer> renderer_;
};

// Records drawing into a new metafile of the given size in pixels.
class MetafileRecorder {
public:
    MetafileRecorder(int32_t width, int32_t height);
    ~MetafileRecorder();
    MetafileRecorder(const MetafileRecorder&) = delete;
    MetafileRecorder& operator=(const MetafileRecorder&) = delete;

    // The canvas to draw on; valid until Finish.
    Canvas& GetCanvas();
    // Ends the recording and returns the picture; the recorder is spent afterwards.
    Metafile Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The SVG document with every reference to anything outside it removed, for drawing: a picture inside a
// document is data and must not read the user's files or the network, nor wait on a device or a pipe.
// Kept: references to elements of the same document ("#id") and embedded PNG, JPEG, GIF or BMP images
// (base64 "data:" addresses of <image>). Removed: every other href and xlink:href, url(...) values that
// do not name an element of the document, style sheet imports, processing instructions (an
// xml-stylesheet one names a file), the document type declaration, comments and xml:base. Returns
// nothing when the bytes are not well-formed XML.
std::optional<std::string> SelfContainedSvg(std::string_view Svg);

// A copy of the picture, same size, mirrored left-right and/or top-bottom (redrawn, not flagged).
Metafile MirrorMetafile(const Metafile& source, bool mirrorX, bool mirrorY);

} // namespace markplate
