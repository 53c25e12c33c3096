/*
 * Turns canvas calls into a list of records instead of pixels. Each drawing method formats its
 * arguments as text and hands them to Record, which adds a copy of the current pen, brush, font,
 * alignment, transform and clip. The list can then be read as text, with or without that state.
 * Text measurements come from arithmetic on the font's height alone, so they do not depend on
 * installed fonts.
 */
#include "platform/recording_canvas.h"

#include "platform/metafile.h"

#include <cstdio>
#include <sstream>

namespace markplate {

namespace {

// Only the low 24 bits are printed, so 0x12345678 gives "$345678". clNone is therefore compared
// with the whole value, not the masked one.
std::string Hex6(TColor color) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "$%06X", static_cast<unsigned>(color & 0xFFFFFF));
    if (color == clNone)
        return "none";
    return buffer;
}

// Joins with commas and no spaces: 1, -2, 3 gives "1,-2,3". An empty result marks the first value,
// which works because every number writes at least one character.
std::string Ints(std::initializer_list<int64_t> values) {
    std::string result;
    for (int64_t v : values) {
        if (!result.empty())
            result += ',';
        result += std::to_string(v);
    }
    return result;
}

// Points are separated by semicolons, as in "1,2;3,4"; an empty span gives an empty string.
std::string PointList(std::span<const TPoint> points) {
    std::string result;
    for (const TPoint& p : points) {
        if (!result.empty())
            result += ';';
        result += std::to_string(p.X) + "," + std::to_string(p.Y);
    }
    return result;
}

// Six significant digits without trailing zeros: 1.0 prints as "1" and 1234567.0 as "1.23457e+06".
// Values that differ only beyond the sixth digit read the same.
std::string Number(double value) {
    std::ostringstream out;
    out.precision(6);
    out << value;
    return out.str();
}

std::string RectArgs(const TRect& r) {
    return Ints({r.Left, r.Top, r.Right, r.Bottom});
}

// A negative Height is the character height with its sign turned, and INT32_MIN, which has no
// positive counterpart, becomes INT32_MAX. A positive one is a cell height, from which a fifth is
// taken for the descent: 20 gives 16, the same as the ascent in MetricsFor.
int32_t CharacterHeight(const Font& font) {
    if (font.Height < 0)
        return font.Height == INT32_MIN ? INT32_MAX : -font.Height;
    if (font.Height == 0)
        return 13;
    return font.Height - font.Height / 5;
}

} // namespace

// Pen, brush and font are written every time. Alignment, brush origin, transform and clip appear
// only when they differ from the defaults, which keeps ordinary lines short. Any pen style other
// than Solid reads as "clear", and any brush style other than Solid and Clear as "pattern".
std::string RecordedCall::TextWithState() const {
    std::string result = Text();
    result += " pen=";
    result += PenState.Style == PenStyle::Solid ? "solid" : "clear";
    result += "," + Hex6(PenState.Color) + "," + std::to_string(PenState.Width);
    result += " brush=";
    result += BrushState.Style == BrushStyle::Solid   ? "solid"
              : BrushState.Style == BrushStyle::Clear ? "clear"
                                                      : "pattern";
    result += "," + Hex6(BrushState.Color);
    result += " font=" + FontState.Name + "," + std::to_string(FontState.Height) + "," +
              std::to_string(FontState.Style) + "," + Hex6(FontState.Color);
    if (Align == TextAlign::Top)
        result += " align=top";
    if (BrushOrigin != TPoint{})
        result += " origin=" + Ints({BrushOrigin.X, BrushOrigin.Y});
    if (!Transform.IsIdentity())
        result += " xform=" + Number(Transform.M11) + "," + Number(Transform.M12) + "," +
                  Number(Transform.M21) + "," + Number(Transform.M22) + "," + Number(Transform.Dx) + "," +
                  Number(Transform.Dy);
    if (Clip)
        result += " clip=" + RectArgs(*Clip);
    return result;
}

// Bounds are known only from a clip, and only under the identity transform; otherwise the answer
// is nullopt.
std::optional<TRect> RecordingCanvas::VisibleBounds() const {
    if (!transform_.IsIdentity() || !clip_)
        return std::nullopt;
    return clip_->Normalized();
}

std::vector<std::string> RecordingCanvas::Lines() const {
    std::vector<std::string> result;
    result.reserve(calls_.size());
    for (const RecordedCall& call : calls_)
        result.push_back(call.Text());
    return result;
}

std::vector<std::string> RecordingCanvas::LinesWithState() const {
    std::vector<std::string> result;
    result.reserve(calls_.size());
    for (const RecordedCall& call : calls_)
        result.push_back(call.TextWithState());
    return result;
}

// Every call ends with a newline, the last one too; with no calls the result is empty.
std::string RecordingCanvas::Log() const {
    std::string result;
    for (const RecordedCall& call : calls_)
        result += call.TextWithState() + "\n";
    return result;
}

// A positive Height is split so that ascent and descent add up to it: 16 gives 13 and 3. Otherwise
// the ascent is the character height and a quarter of it, rounded up, is added below: -12 gives 12
// and 3, so a Height of 15.
TextMetrics RecordingCanvas::MetricsFor(const Font& font) {
    TextMetrics metrics;
    if (font.Height > 0) {
        metrics.Descent = font.Height / 5;
        metrics.Ascent = font.Height - metrics.Descent;
    } else {
        int32_t c = CharacterHeight(font);
        metrics.Ascent = c;
        metrics.Descent = static_cast<int32_t>((static_cast<int64_t>(c) + 3) / 4);
    }
    metrics.Height = metrics.Ascent + metrics.Descent;
    metrics.InternalLeading = metrics.Descent;
    return metrics;
}

// Every character is half the character height wide, rounded up, plus one when bold: a Height of 0
// counts as 13 and gives 7, or 8 in bold.
int32_t RecordingCanvas::CharWidthFor(const Font& font) {
    int32_t c = CharacterHeight(font);
    return static_cast<int32_t>((static_cast<int64_t>(c) + 1) / 2) + (font.Bold() ? 1 : 0);
}

// State is copied at the moment of the call, so later changes leave earlier records as they were.
// The pen position is not part of a record; it shows only through the MoveTo and LineTo entries.
void RecordingCanvas::Record(std::string op, std::string args) {
    RecordedCall call;
    call.Op = std::move(op);
    call.Args = std::move(args);
    call.PenState = pen_;
    call.BrushState = brush_;
    call.BrushOrigin = brushOrigin_;
    call.FontState = font_;
    call.Align = textAlign_;
    call.Transform = transform_;
    call.Clip = clip_;
    calls_.push_back(std::move(call));
}

void RecordingCanvas::MoveTo(int32_t x, int32_t y) {
    penPos_ = {x, y};
    Record("MoveTo", Ints({x, y}));
}

void RecordingCanvas::LineTo(int32_t x, int32_t y) {
    penPos_ = {x, y};
    Record("LineTo", Ints({x, y}));
}

void RecordingCanvas::Polyline(std::span<const TPoint> points) {
    Record("Polyline", PointList(points));
}

void RecordingCanvas::PolyBezier(std::span<const TPoint> points) {
    Record("PolyBezier", PointList(points));
}

void RecordingCanvas::Arc(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t startX,
                          int32_t startY, int32_t endX, int32_t endY) {
    Record("Arc", Ints({left, top, right, bottom, startX, startY, endX, endY}));
}

void RecordingCanvas::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Record("Rectangle", Ints({left, top, right, bottom}));
}

void RecordingCanvas::RoundRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t cornerWidth,
                                int32_t cornerHeight) {
    Record("RoundRect", Ints({left, top, right, bottom, cornerWidth, cornerHeight}));
}

void RecordingCanvas::Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Record("Ellipse", Ints({left, top, right, bottom}));
}

void RecordingCanvas::Polygon(std::span<const TPoint> points) {
    Record("Polygon", PointList(points));
}

void RecordingCanvas::FillRect(const TRect& rect) {
    Record("FillRect", RectArgs(rect));
}

void RecordingCanvas::FrameRect(const TRect& rect) {
    Record("FrameRect", RectArgs(rect));
}

void RecordingCanvas::DrawFocusRect(const TRect& rect) {
    Record("DrawFocusRect", RectArgs(rect));
}

void RecordingCanvas::SetPixel(int32_t x, int32_t y, TColor color) {
    Record("SetPixel", Ints({x, y}) + "," + Hex6(color));
}

// The request itself is recorded, but none of the recorded calls is drawn onto the image returned.
QImage RecordingCanvas::ReadBack(const TRect& rect) {
    Record("ReadBack", RectArgs(rect));
    return ReadBackImage(rect);
}

// The text goes between the quotes unescaped, so a quote or line break within it appears as it is.
void RecordingCanvas::TextOut(int32_t x, int32_t y, std::string_view text) {
    Record("TextOut", Ints({x, y}) + ",\"" + std::string(text) + "\"");
}

// Counts the call without recording it. The width is per byte, not per glyph: "abc" at Height 0
// gives 3 * 7 = 21. The product is formed in 64 bits and capped at INT32_MAX.
int32_t RecordingCanvas::TextWidth(std::string_view text) {
    ++textWidthCalls_;
    int64_t width = static_cast<int64_t>(text.size()) * CharWidthFor(font_);
    return width > INT32_MAX ? INT32_MAX : static_cast<int32_t>(width);
}

// The text plays no part, so an empty one is as high as any other.
int32_t RecordingCanvas::TextHeight(std::string_view) {
    return MetricsFor(font_).Height;
}

// Only the image's size is logged, not its pixels, so two different images of equal size read
// alike.
void RecordingCanvas::StretchDraw(const TRect& dest, const QImage& image, bool smooth) {
    Record("StretchDraw", RectArgs(dest) + "," + std::to_string(image.width()) + "x" +
                              std::to_string(image.height()) + (smooth ? ",smooth" : ",plain"));
}

// The opacity prints as a number, since to_string promotes the byte to int:
// "0,0,10,10,4x4,128,perpixel".
void RecordingCanvas::AlphaBlend(const TRect& dest, const QImage& image, uint8_t opacity,
                                 bool perPixelAlpha) {
    Record("AlphaBlend", RectArgs(dest) + "," + std::to_string(image.width()) + "x" +
                             std::to_string(image.height()) + "," + std::to_string(opacity) +
                             (perPixelAlpha ? ",perpixel" : ",constant"));
}

void RecordingCanvas::DrawMetafile(const TRect& dest, const Metafile& metafile) {
    Record("DrawMetafile",
           RectArgs(dest) + "," + std::to_string(metafile.Width()) + "x" + std::to_string(metafile.Height()));
}

} // namespace markplate
