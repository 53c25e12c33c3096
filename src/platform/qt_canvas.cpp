#include "platform/qt_canvas.h"

#include "platform/codepage.h"
#include "platform/metafile.h"
#include "platform/qt_font.h"
#include "platform/rounding.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintDevice>
#include <QPainterPath>
#include <QTextLayout>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <numbers>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace markplate {

namespace {

QTransform ToQTransform(const XForm& x) {
    return QTransform(x.M11, x.M12, x.M21, x.M22, x.Dx, x.Dy);
}

// Pixel-centre coordinates: Qt places pixel (x, y) on the square from (x, y) to (x + 1, y + 1).
QPointF Centre(const TPoint& p) {
    return QPointF(p.X + 0.5, p.Y + 0.5);
}

// The image's pixels in the wanted 32-bit format (Format_RGB32 ignores the fourth byte,
// Format_ARGB32_Premultiplied takes it as premultiplied opacity), shared when they are 32-bit already.
QImage View32(const QImage& image, QImage::Format wanted) {
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        if (image.format() == wanted)
            return image;
        return QImage(image.constBits(), image.width(), image.height(), image.bytesPerLine(), wanted);
    default:
        return image.convertToFormat(wanted);
    }
}

// What the glyphs of a font depend on (not its colour).
struct FontKey {
    std::string Name;
    int32_t Height = 0;
    uint8_t Style = 0;
    bool NoAntialias = false;

    explicit FontKey(const Font& font)
        : Name(font.Name), Height(font.Height), Style(font.Style), NoAntialias(font.NoAntialias) {}
    friend bool operator==(const FontKey&, const FontKey&) = default;
};

struct FontKeyHash {
    size_t operator()(const FontKey& key) const {
        size_t hash = std::hash<std::string>()(key.Name);
        for (uint32_t part :
             {static_cast<uint32_t>(key.Height), uint32_t{key.Style}, uint32_t{key.NoAntialias}})
            hash = hash * 1099511628211u ^ part;
        return hash;
    }
};

constexpr size_t kMaxResolvedFonts = 1024;

// The 32-bit pixels of an image that only the canvas's own painter draws on, without clipping beyond a
// rectangle: opaque pixels stored there come out as the painter's fills of the same colour would.
struct DirectPixels {
    uchar* bits = nullptr;
    qsizetype stride = 0;
};

} // namespace

// A font as Qt draws and measures it. Ascent and descent are read once: QFontMetrics looks the font's
// engine up again on every question.
struct QtCanvas::ResolvedFont {
    QFont font;
    QFontMetrics metrics;
    QFontMetricsF fineMetrics; // unrounded advances
    int ascent;
    int descent;

    explicit ResolvedFont(const QFont& qfont)
        : font(qfont), metrics(qfont), fineMetrics(qfont), ascent(metrics.ascent()),
          descent(metrics.descent()) {}
};

struct QtCanvas::Impl {
    std::unique_ptr<QPainter> ownedPainter;
    QPainter* painter = nullptr;
    bool borrowed = false;
    QImage* image = nullptr;
    // A device that records vectors (SVG, printer): thin lines are stroked as lines, not pixel runs.
    bool vector = false;
    std::optional<QRect> clip;
    // The clipping a borrowed painter came with (device coordinates); drawing stays inside it.
    std::optional<QRegion> baseClip;
    // Every font this canvas has drawn or measured with, converted once: markup switches fonts
    // constantly, and Qt resolves a new font through the font configuration each time. Bounded by a
    // count; past it the cache starts afresh.
    std::unordered_map<FontKey, std::unique_ptr<ResolvedFont>, FontKeyHash> fonts;
    const ResolvedFont* font = nullptr; // the current font's entry, found on first use
    // The entry whose font the painter holds, so that a run of texts in one font sets it once. Only an
    // owned painter is trusted to keep it: a borrowed one may be given other fonts between calls.
    const ResolvedFont* painterFont = nullptr;
    // The painter as TextOut last set it up (transform, clipping, pen, brush, smoothing), so that a
    // run of texts sets it up once. Anything else drawn, a clipping change or a borrowed painter
    // makes the next text set it up again.
    struct TextSetUp {
        bool ready = false;
        XForm transform;
        bool smooth = false;
        std::optional<TColor> penColor;
    } text;

    // Sets the painter up for drawing in device coordinates through the transform.
    QPainter* Prepare(QPainter* p, const XForm& transform);

    QPainter* Active() { return painter && painter->isActive() ? painter : nullptr; }

    // The image's pixels when one-pixel lines may be stored straight into them: a painter on a 32-bit
    // image, clipped (if at all) to one rectangle, so that DeviceBounds is exactly what the painter's
    // fills would reach.
    std::optional<DirectPixels> Direct() const;

    // Device bounds in pixels (with a margin) beyond which thin lines are not walked.
    QRect DeviceBounds() const {
        QPaintDevice* device = painter ? painter->device() : nullptr;
        QRect bounds = device ? QRect(0, 0, device->width(), device->height()) : QRect(0, 0, 0, 0);
        if (clip)
            bounds = bounds.intersected(*clip);
        if (baseClip)
            bounds = bounds.intersected(baseClip->boundingRect());
        return bounds;
    }
};

std::optional<DirectPixels> QtCanvas::Impl::Direct() const {
    if (!image || !painter || painter->device() != image || (baseClip && baseClip->rectCount() != 1))
        return std::nullopt;
    switch (image->format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        // The painter draws into the image's own buffer (it detached it when it began).
        return DirectPixels{const_cast<uchar*>(image->constBits()), image->bytesPerLine()};
    default:
        return std::nullopt;
    }
}

QtCanvas::QtCanvas(QImage& image) : impl_(std::make_unique<Impl>()) {
    impl_->image = &image;
    if (!image.isNull()) {
        impl_->ownedPainter = std::make_unique<QPainter>();
        if (impl_->ownedPainter->begin(&image))
            impl_->painter = impl_->ownedPainter.get();
    }
}

static bool IsVectorDevice(const QPaintDevice* device) {
    if (!device)
        return false;
    int type = device->devType();
    return type != QInternal::Image && type != QInternal::Pixmap && type != QInternal::Widget;
}

QtCanvas::QtCanvas(QPaintDevice* device) : impl_(std::make_unique<Impl>()) {
    if (device && device->devType() == QInternal::Image)
        impl_->image = static_cast<QImage*>(device);
    impl_->vector = IsVectorDevice(device);
    if (device) {
        impl_->ownedPainter = std::make_unique<QPainter>();
        if (impl_->ownedPainter->begin(device))
            impl_->painter = impl_->ownedPainter.get();
    }
}

QtCanvas::QtCanvas(QPainter& painter) : impl_(std::make_unique<Impl>()) {
    impl_->painter = &painter;
    impl_->borrowed = true;
    if (painter.isActive()) {
        painter.save();
        if (painter.hasClipping())
            impl_->baseClip = painter.transform().map(painter.clipRegion());
        QPaintDevice* device = painter.device();
        if (device && device->devType() == QInternal::Image)
            impl_->image = static_cast<QImage*>(device);
        impl_->vector = IsVectorDevice(device);
    }
}

QtCanvas::~QtCanvas() {
    End();
}

void QtCanvas::End() {
    if (!impl_->painter)
        return;
    if (impl_->borrowed) {
        if (impl_->painter->isActive())
            impl_->painter->restore();
    } else if (impl_->painter->isActive()) {
        impl_->painter->end();
    }
    impl_->painter = nullptr;
}

void QtCanvas::SetFont(const Font& font) {
    if (font == font_)
        return;
    Font previous = font_;
    font_ = font;
    if (!(FontKey(previous) == FontKey(font)))
        impl_->font = nullptr;
}

void QtCanvas::SetClipRect(const TRect& rect) {
    // Far beyond any surface, so clamping changes nothing drawn and keeps QRect arithmetic (a width is
    // right - left) in range.
    constexpr int32_t kLimit = 1 << 29;
    TRect r = rect.Normalized();
    int32_t left = std::clamp(r.Left, -kLimit, kLimit), right = std::clamp(r.Right, -kLimit, kLimit);
    int32_t top = std::clamp(r.Top, -kLimit, kLimit), bottom = std::clamp(r.Bottom, -kLimit, kLimit);
    impl_->clip = QRect(left, top, right - left, bottom - top);
    impl_->text.ready = false;
}

void QtCanvas::ResetClip() {
    impl_->clip.reset();
    impl_->text.ready = false;
}

std::optional<TRect> QtCanvas::VisibleBounds() const {
    if (!transform_.IsIdentity())
        return std::nullopt;
    const QRect bounds = impl_->DeviceBounds();
    return TRect{bounds.left(), bounds.top(), bounds.left() + bounds.width(), bounds.top() + bounds.height()};
}

// ---------------------------------------------------------------------------------------------------
// Painter set-up and pixel helpers.

static QPainter* Prepare(QPainter* p, const std::optional<QRegion>& baseClip,
                         const std::optional<QRect>& clip, const XForm& transform) {
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setRenderHint(QPainter::SmoothPixmapTransform, false);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->setOpacity(1.0);
    p->resetTransform();
    if (baseClip) {
        p->setClipRegion(*baseClip);
        if (clip)
            p->setClipRect(*clip, Qt::IntersectClip);
    } else if (clip) {
        p->setClipRect(*clip);
    } else {
        p->setClipping(false);
    }
    p->setWorldTransform(ToQTransform(transform));
    p->setBrushOrigin(0, 0);
    return p;
}

QPainter* QtCanvas::Impl::Prepare(QPainter* p, const XForm& transform) {
    text.ready = false;
    return markplate::Prepare(p, baseClip, clip, transform);
}

namespace {

// Fills single device pixels, merging horizontal runs; written straight into the image's memory when the
// canvas allows it (each fill through the painter costs far more than the pixels it sets).
class PixelWriter {
public:
    PixelWriter(QPainter* painter, const QColor& color, const DirectPixels* direct)
        : painter_(painter), color_(color), direct_(direct ? *direct : DirectPixels{}), value_(color.rgba()) {
    }
    ~PixelWriter() { Flush(); }
    void Add(int64_t x, int64_t y) {
        if (direct_.bits) {
            reinterpret_cast<uint32_t*>(direct_.bits + y * direct_.stride)[x] = value_;
            return;
        }
        if (count_ > 0 && y == y_ && x == x_ + count_) {
            ++count_;
            return;
        }
        Flush();
        x_ = x;
        y_ = y;
        count_ = 1;
    }

private:
    void Flush() {
        if (count_ > 0)
            painter_->fillRect(QRect(static_cast<int>(x_), static_cast<int>(y_), static_cast<int>(count_), 1),
                               color_);
        count_ = 0;
    }
    QPainter* painter_;
    QColor color_;
    DirectPixels direct_;
    uint32_t value_;
    int64_t x_ = 0, y_ = 0, count_ = 0;
};

// Floor division for 128-bit numerators.
__int128 FloorDiv(__int128 a, __int128 b) {
    __int128 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// The pixels of a one-pixel line from a to b, the end pixel left out unless includeLast. Only pixels
// inside bounds are visited, so far-away end points cost nothing.
void WalkLine(TPoint a, TPoint b, bool includeLast, const QRect& bounds, PixelWriter& out) {
    int64_t dx = static_cast<int64_t>(b.X) - a.X;
    int64_t dy = static_cast<int64_t>(b.Y) - a.Y;
    int64_t adx = dx < 0 ? -dx : dx;
    int64_t ady = dy < 0 ? -dy : dy;
    int64_t sx = dx < 0 ? -1 : 1;
    int64_t sy = dy < 0 ? -1 : 1;
    bool xMajor = adx >= ady;
    int64_t major = xMajor ? adx : ady;
    int64_t minor = xMajor ? ady : adx;
    int64_t steps = includeLast ? major + 1 : major;
    if (steps <= 0 || bounds.isEmpty())
        return;
    // Range of steps whose major coordinate lies within bounds.
    int64_t start = xMajor ? a.X : a.Y;
    int64_t sMajor = xMajor ? sx : sy;
    int64_t lo = xMajor ? bounds.left() : bounds.top();
    int64_t hi = xMajor ? bounds.right() : bounds.bottom(); // inclusive
    int64_t first, last;
    if (sMajor > 0) {
        first = lo - start;
        last = hi - start;
    } else {
        first = start - hi;
        last = start - lo;
    }
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, steps - 1);
    const bool narrowMajor = major <= (int64_t{1} << 30);
    for (int64_t i = first; i <= last; ++i) {
        // Minor offset: i * minor / major rounded to nearest, halves away from the start.
        // Both terms are positive, so the quotient is the floor; 64 bits hold it while the line spans
        // no more than 2^30 pixels.
        int64_t offset = major == 0 ? 0
                         : narrowMajor
                             ? (2 * i * minor + major) / (2 * major)
                             : static_cast<int64_t>(FloorDiv(static_cast<__int128>(2) * i * minor + major,
                                                             2 * static_cast<__int128>(major)));
        int64_t x = xMajor ? a.X + sx * i : a.X + sx * offset;
        int64_t y = xMajor ? a.Y + sy * offset : a.Y + sy * i;
        if (x < bounds.left() || x > bounds.right() || y < bounds.top() || y > bounds.bottom())
            continue;
        out.Add(x, y);
    }
}

TPoint TransformPoint(const XForm& t, double x, double y) {
    return TPoint{Round(x * t.M11 + y * t.M21 + t.Dx), Round(x * t.M12 + y * t.M22 + t.Dy)};
}

bool IsThin(const Pen& pen) {
    return pen.Width <= 1;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Pen and brush in Qt terms.

static QPen WidePen(const Pen& pen) {
    QPen result(ToQColor(pen.Color), pen.Width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    return result;
}

// The pen for stroking through Qt: one-pixel pens become hairlines.
static QPen StrokePen(const Pen& pen) {
    if (pen.Width > 1)
        return WidePen(pen);
    QPen hairline(ToQColor(pen.Color), 0);
    hairline.setCosmetic(true);
    return hairline;
}

static QBrush MakeBrush(const Brush& brush, TPoint origin, const XForm& transform) {
    switch (brush.Style) {
    case BrushStyle::Clear:
        return QBrush(Qt::NoBrush);
    case BrushStyle::Solid:
        return QBrush(ToQColor(brush.Color));
    case BrushStyle::Pattern: {
        if (brush.Pattern.isNull())
            return QBrush(Qt::NoBrush);
        QBrush result(View32(brush.Pattern, QImage::Format_RGB32).copy());
        // Tiles are laid out in device pixels from the origin, whatever the world transform.
        QTransform world = ToQTransform(transform);
        result.setTransform(QTransform::fromTranslate(origin.X, origin.Y) * world.inverted());
        return result;
    }
    }
    return QBrush(Qt::NoBrush);
}

// Draws a run of device points (already transformed) as one-pixel segments.
static void ThinPolyline(QPainter* p, const DirectPixels* direct, const QRect& bounds,
                         const std::vector<TPoint>& points, bool closed, bool includeLast,
                         const QColor& color) {
    if (!direct) {
        p->save();
        p->resetTransform();
    }
    {
        PixelWriter out(p, color, direct);
        size_t n = points.size();
        if (n == 1) {
            if (includeLast)
                WalkLine(points[0], points[0], true, bounds, out);
        } else {
            for (size_t i = 0; i + 1 < n; ++i)
                WalkLine(points[i], points[i + 1], includeLast && !closed && i + 2 == n, bounds, out);
            if (closed)
                WalkLine(points[n - 1], points[0], false, bounds, out);
        }
    } // the writer flushes before the transform comes back
    if (!direct)
        p->restore();
}

// ---------------------------------------------------------------------------------------------------
// Far-reaching figures. Qt's aliased rasteriser is exact only within a limited coordinate range (beyond
// it, edge pixels come out blended), so figures reaching further are cut to the surface first.

static constexpr double kSafeExtent = 1 << 20;

static bool WithinSafeRange(const QPainter* p, const QRectF& logical, double grow) {
    QRectF d = p->worldTransform().mapRect(logical).adjusted(-grow, -grow, grow, grow);
    return d.left() > -kSafeExtent && d.top() > -kSafeExtent && d.right() < kSafeExtent &&
           d.bottom() < kSafeExtent;
}

// The part of a device path that can touch the surface (a margin keeps cut edges off it).
static QPainterPath CutToSurface(const QPainterPath& device, const QRect& bounds) {
    QPainterPath keep;
    keep.addRect(QRectF(bounds).adjusted(-8, -8, 8, 8));
    return device.intersected(keep);
}

static void FillShape(QPainter* p, const QPainterPath& path, const QBrush& brush, const QRect& bounds) {
    if (brush.style() == Qt::NoBrush)
        return;
    if (WithinSafeRange(p, path.controlPointRect(), 2)) {
        p->fillPath(path, brush);
        return;
    }
    QTransform world = p->worldTransform();
    QBrush deviceBrush = brush;
    if (brush.style() == Qt::TexturePattern)
        deviceBrush.setTransform(brush.transform() * world);
    QPainterPath cut = CutToSurface(world.map(path), bounds);
    p->save();
    p->resetTransform();
    p->fillPath(cut, deviceBrush);
    p->restore();
}

static void FillRectF(QPainter* p, const QRectF& rect, const QBrush& brush, const QRect& bounds) {
    if (WithinSafeRange(p, rect, 2)) {
        p->fillRect(rect, brush);
        return;
    }
    QPainterPath path;
    path.addRect(rect);
    FillShape(p, path, brush, bounds);
}

static void StrokeShape(QPainter* p, const QPainterPath& path, QPen pen, const QRect& bounds) {
    QTransform world = p->worldTransform();
    double scale = std::sqrt(std::abs(world.determinant()));
    // Qt draws a pen that the transform makes narrower than a pixel with the opacity of its width, which
    // would blend a colour nothing here asks for. Such a pen draws the one-pixel line of a hairline.
    if (!pen.isCosmetic() && pen.widthF() > 0 && pen.widthF() * scale < 1) {
        pen.setWidthF(0);
        pen.setCosmetic(true);
    }
    bool hairline = pen.isCosmetic() || pen.widthF() == 0;
    double width = hairline ? 1.0 : pen.widthF() * scale;
    if (WithinSafeRange(p, path.controlPointRect(), width + 2)) {
        p->strokePath(path, pen);
        return;
    }
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(hairline ? Qt::FlatCap : pen.capStyle());
    stroker.setJoinStyle(hairline ? Qt::MiterJoin : pen.joinStyle());
    QPainterPath cut = CutToSurface(stroker.createStroke(world.map(path)), bounds);
    p->save();
    p->resetTransform();
    p->fillPath(cut, pen.color());
    p->restore();
}

// ---------------------------------------------------------------------------------------------------
// Lines.

static void StrokeOpenPath(QPainter* p, const DirectPixels* direct, const Pen& pen, const XForm& transform,
                           const QRect& bounds, const std::vector<QPointF>& centres, bool includeLast,
                           bool vector) {
    if (centres.empty())
        return;
    if (IsThin(pen) && !vector) {
        std::vector<TPoint> device;
        device.reserve(centres.size());
        for (const QPointF& c : centres) {
            TPoint d = TransformPoint(transform, c.x() - 0.5, c.y() - 0.5);
            if (device.empty() || !(device.back() == d))
                device.push_back(d);
        }
        ThinPolyline(p, direct, bounds, device, false, includeLast, ToQColor(pen.Color));
        return;
    }
    QPainterPath path(centres[0]);
    for (size_t i = 1; i < centres.size(); ++i)
        path.lineTo(centres[i]);
    StrokeShape(p, path, StrokePen(pen), bounds);
}

void QtCanvas::LineTo(int32_t x, int32_t y) {
    TPoint from = penPos_;
    penPos_ = {x, y};
    QPainter* p = impl_->Active();
    if (!p || pen_.Style == PenStyle::Clear)
        return;
    if (IsThin(pen_) && !impl_->vector) {
        // Curves come as thousands of short lines: straight into the pixels when the canvas allows it,
        // without setting the painter up for each.
        if (const std::optional<DirectPixels> direct = impl_->Direct()) {
            PixelWriter out(p, ToQColor(pen_.Color), &*direct);
            WalkLine(TransformPoint(transform_, from.X, from.Y), TransformPoint(transform_, x, y), false,
                     impl_->DeviceBounds(), out);
            return;
        }
    }
    impl_->Prepare(p, transform_);
    if (pen_.Width == 3 && !impl_->vector && transform_.IsIdentity() && (from.X == x) != (from.Y == y)) {
        // A level or upright line of three pixels with round caps (the hit map's lines) covers the pixels
        // whose centres lie within 1.5 of it: its own pixels grown by one on every side, the corners
        // included (their centres lie 1.41 from the end points). One fill instead of a stroke.
        const double left = std::min(from.X, x) - 1.0, top = std::min(from.Y, y) - 1.0;
        const double right = std::max(from.X, x) + 2.0, bottom = std::max(from.Y, y) + 2.0;
        FillRectF(p, QRectF(left, top, right - left, bottom - top), QBrush(ToQColor(pen_.Color)),
                  impl_->DeviceBounds());
        return;
    }
    StrokeOpenPath(p, nullptr, pen_, transform_, impl_->DeviceBounds(), {Centre(from), Centre({x, y})}, false,
                   impl_->vector);
}

void QtCanvas::Polyline(std::span<const TPoint> points) {
    QPainter* p = impl_->Active();
    if (!p || pen_.Style == PenStyle::Clear || points.size() < 2)
        return;
    impl_->Prepare(p, transform_);
    std::vector<QPointF> centres;
    for (const TPoint& pt : points)
        centres.push_back(Centre(pt));
    const std::optional<DirectPixels> direct = impl_->Direct();
    StrokeOpenPath(p, direct ? &*direct : nullptr, pen_, transform_, impl_->DeviceBounds(), centres, false,
                   impl_->vector);
}

void QtCanvas::PolyBezier(std::span<const TPoint> points) {
    QPainter* p = impl_->Active();
    if (!p || pen_.Style == PenStyle::Clear || points.size() < 4)
        return;
    impl_->Prepare(p, transform_);
    std::vector<QPointF> centres = {Centre(points[0])};
    for (size_t i = 0; i + 3 < points.size(); i += 3) {
        QPointF p0 = Centre(points[i]), p1 = Centre(points[i + 1]), p2 = Centre(points[i + 2]),
                p3 = Centre(points[i + 3]);
        double length = QLineF(p0, p1).length() + QLineF(p1, p2).length() + QLineF(p2, p3).length();
        int steps = static_cast<int>(std::clamp(std::ceil(length / 2.0), 1.0, 4096.0));
        for (int s = 1; s <= steps; ++s) {
            double t = static_cast<double>(s) / steps;
            double u = 1 - t;
            QPointF q = p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
            centres.push_back(q);
        }
    }
    const std::optional<DirectPixels> direct = impl_->Direct();
    StrokeOpenPath(p, direct ? &*direct : nullptr, pen_, transform_, impl_->DeviceBounds(), centres, false,
                   impl_->vector);
}

void QtCanvas::Arc(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t startX, int32_t startY,
                   int32_t endX, int32_t endY) {
    QPainter* p = impl_->Active();
    if (!p || pen_.Style == PenStyle::Clear)
        return;
    TRect box = TRect{left, top, right, bottom}.Normalized();
    double cx = (static_cast<double>(box.Left) + box.Right) / 2.0;
    double cy = (static_cast<double>(box.Top) + box.Bottom) / 2.0;
    double rx = (static_cast<double>(box.Right) - box.Left - 1) / 2.0;
    double ry = (static_cast<double>(box.Bottom) - box.Top - 1) / 2.0;
    if (rx < 0 || ry < 0)
        return;
    // Parametric angles of the two rays (through pixel centres, like the outline), measured
    // counterclockwise on the screen.
    auto angleOf = [&](double x, double y) {
        double dx = (x + 0.5 - cx) / std::max(rx, 1e-9);
        double dy = (y + 0.5 - cy) / std::max(ry, 1e-9);
        return std::atan2(-dy, dx);
    };
    double a0 = angleOf(startX, startY);
    double a1 = angleOf(endX, endY);
    double sweep = a1 - a0;
    while (sweep <= 0)
        sweep += 2 * std::numbers::pi;
    int steps = static_cast<int>(std::clamp(std::ceil(sweep * std::max(rx, ry) / 2.0), 4.0, 8192.0));
    std::vector<QPointF> centres;
    centres.reserve(static_cast<size_t>(steps) + 1);
    for (int s = 0; s <= steps; ++s) {
        double a = a0 + sweep * s / steps;
        centres.emplace_back(cx + rx * std::cos(a), cy - ry * std::sin(a));
    }
    impl_->Prepare(p, transform_);
    const std::optional<DirectPixels> direct = impl_->Direct();
    StrokeOpenPath(p, direct ? &*direct : nullptr, pen_, transform_, impl_->DeviceBounds(), centres, true,
                   impl_->vector);
}

// ---------------------------------------------------------------------------------------------------
// Filled figures.

namespace {

enum class Figure { Rectangle, RoundRect, Ellipse };

QPainterPath FigurePath(Figure figure, const QRectF& r, double cornerWidth, double cornerHeight) {
    QPainterPath path;
    switch (figure) {
    case Figure::Rectangle:
        path.addRect(r);
        break;
    case Figure::RoundRect:
        path.addRoundedRect(r, std::min(cornerWidth / 2.0, r.width() / 2.0),
                            std::min(cornerHeight / 2.0, r.height() / 2.0), Qt::AbsoluteSize);
        break;
    case Figure::Ellipse:
        path.addEllipse(r);
        break;
    }
    return path;
}

} // namespace

static void DrawFigure(QPainter* p, Figure figure, TRect box, double cornerWidth, double cornerHeight,
                       const Pen& pen, const QBrush& brush, const QRect& bounds, bool vector) {
    box = box.Normalized();
    double width = static_cast<double>(box.Right) - box.Left;
    double height = static_cast<double>(box.Bottom) - box.Top;
    if (width <= 0 || height <= 0)
        return;
    if (figure == Figure::RoundRect && (cornerWidth <= 0 || cornerHeight <= 0))
        figure = Figure::Rectangle;
    bool hasPen = pen.Style != PenStyle::Clear;
    if (!hasPen) {
        // Without a pen the figure is one pixel smaller to the right and at the bottom.
        if (width <= 1 || height <= 1 || brush.style() == Qt::NoBrush)
            return;
        if (figure == Figure::Rectangle)
            FillRectF(p, QRectF(box.Left, box.Top, width - 1, height - 1), brush, bounds);
        else
            FillShape(p,
                      FigurePath(figure, QRectF(box.Left, box.Top, width - 1, height - 1), cornerWidth,
                                 cornerHeight),
                      brush, bounds);
        return;
    }
    // The outline runs through the centres of the box's outer pixels.
    QRectF centres(box.Left + 0.5, box.Top + 0.5, width - 1, height - 1);
    if (figure == Figure::Rectangle && pen.Width <= 1) {
        if (brush.style() != Qt::NoBrush && width > 2 && height > 2)
            FillRectF(p, QRectF(box.Left + 1, box.Top + 1, width - 2, height - 2), brush, bounds);
        QBrush color(ToQColor(pen.Color));
        FillRectF(p, QRectF(box.Left, box.Top, width, 1), color, bounds);
        FillRectF(p, QRectF(box.Left, box.Bottom - 1, width, 1), color, bounds);
        FillRectF(p, QRectF(box.Left, box.Top, 1, height), color, bounds);
        FillRectF(p, QRectF(box.Right - 1, box.Top, 1, height), color, bounds);
        return;
    }
    if (figure == Figure::Rectangle && pen.Width == 3 && width >= 3 && height >= 3 && !vector &&
        p->worldTransform().type() == QTransform::TxNone) {
        // A three-pixel pen (the hit map's outline) covers the pixels whose centres lie within 1.5 of the
        // outline: the box grown by one pixel on every side, corners included (their centres lie 1.41 from
        // the corner), and inside it the pixels less than two from the border. Those are a few fills,
        // where the round joins would cost a stroke.
        const QColor color = ToQColor(pen.Color);
        const bool sameFill = brush.style() == Qt::SolidPattern && brush.color() == color;
        if (sameFill || brush.style() == Qt::NoBrush) {
            const QBrush ink(color);
            if (sameFill) {
                FillRectF(p, QRectF(box.Left - 1, box.Top - 1, width + 2, height + 2), ink, bounds);
                return;
            }
            FillRectF(p, QRectF(box.Left - 1, box.Top - 1, width + 2, 3), ink, bounds);
            FillRectF(p, QRectF(box.Left - 1, box.Bottom - 2, width + 2, 3), ink, bounds);
            if (height > 4) {
                FillRectF(p, QRectF(box.Left - 1, box.Top + 2, 3, height - 4), ink, bounds);
                FillRectF(p, QRectF(box.Right - 2, box.Top + 2, 3, height - 4), ink, bounds);
            }
            return;
        }
    }
    QPainterPath path = FigurePath(figure, centres, cornerWidth, cornerHeight);
    FillShape(p, path, brush, bounds);
    StrokeShape(p, path, StrokePen(pen), bounds);
}

void QtCanvas::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    QPainter* p = impl_->Active();
    if (!p)
        return;
    impl_->Prepare(p, transform_);
    DrawFigure(p, Figure::Rectangle, {left, top, right, bottom}, 0, 0, pen_,
               MakeBrush(brush_, brushOrigin_, transform_), impl_->DeviceBounds(), impl_->vector);
}

void QtCanvas::RoundRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t cornerWidth,
                         int32_t cornerHeight) {
    QPainter* p = impl_->Active();
    if (!p)
        return;
    impl_->Prepare(p, transform_);
    DrawFigure(p, Figure::RoundRect, {left, top, right, bottom}, std::abs(static_cast<double>(cornerWidth)),
               std::abs(static_cast<double>(cornerHeight)), pen_, MakeBrush(brush_, brushOrigin_, transform_),
               impl_->DeviceBounds(), impl_->vector);
}

void QtCanvas::Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    QPainter* p = impl_->Active();
    if (!p)
        return;
    impl_->Prepare(p, transform_);
    DrawFigure(p, Figure::Ellipse, {left, top, right, bottom}, 0, 0, pen_,
               MakeBrush(brush_, brushOrigin_, transform_), impl_->DeviceBounds(), impl_->vector);
}

void QtCanvas::Polygon(std::span<const TPoint> points) {
    QPainter* p = impl_->Active();
    if (!p || points.size() < 2)
        return;
    impl_->Prepare(p, transform_);
    QBrush brush = MakeBrush(brush_, brushOrigin_, transform_);
    if (brush.style() != Qt::NoBrush && points.size() >= 3) {
        QPolygonF corners;
        for (const TPoint& pt : points)
            corners << QPointF(pt.X, pt.Y);
        QPainterPath path;
        path.addPolygon(corners);
        path.closeSubpath();
        path.setFillRule(Qt::OddEvenFill);
        FillShape(p, path, brush, impl_->DeviceBounds());
    }
    if (pen_.Style == PenStyle::Clear)
        return;
    if (IsThin(pen_) && !impl_->vector) {
        std::vector<TPoint> device;
        for (const TPoint& pt : points)
            device.push_back(TransformPoint(transform_, pt.X, pt.Y));
        const std::optional<DirectPixels> direct = impl_->Direct();
        ThinPolyline(p, direct ? &*direct : nullptr, impl_->DeviceBounds(), device, true, false,
                     ToQColor(pen_.Color));
        return;
    }
    QPolygonF centres;
    for (const TPoint& pt : points)
        centres << Centre(pt);
    QPainterPath outline;
    outline.addPolygon(centres);
    outline.closeSubpath();
    StrokeShape(p, outline, StrokePen(pen_), impl_->DeviceBounds());
}

void QtCanvas::FillRect(const TRect& rect) {
    QPainter* p = impl_->Active();
    if (!p || rect.Right <= rect.Left || rect.Bottom <= rect.Top)
        return;
    QBrush brush = MakeBrush(brush_, brushOrigin_, transform_);
    if (brush.style() == Qt::NoBrush)
        return;
    impl_->Prepare(p, transform_);
    FillRectF(p,
              QRectF(rect.Left, rect.Top, static_cast<double>(rect.Right) - rect.Left,
                     static_cast<double>(rect.Bottom) - rect.Top),
              brush, impl_->DeviceBounds());
}

void QtCanvas::FrameRect(const TRect& rect) {
    QPainter* p = impl_->Active();
    if (!p || rect.Right <= rect.Left || rect.Bottom <= rect.Top)
        return;
    QBrush brush = MakeBrush(brush_, brushOrigin_, transform_);
    if (brush.style() == Qt::NoBrush)
        return;
    impl_->Prepare(p, transform_);
    double width = static_cast<double>(rect.Right) - rect.Left;
    double height = static_cast<double>(rect.Bottom) - rect.Top;
    QRect bounds = impl_->DeviceBounds();
    FillRectF(p, QRectF(rect.Left, rect.Top, width, 1), brush, bounds);
    if (height > 1)
        FillRectF(p, QRectF(rect.Left, rect.Bottom - 1, width, 1), brush, bounds);
    if (height > 2) {
        FillRectF(p, QRectF(rect.Left, rect.Top + 1, 1, height - 2), brush, bounds);
        if (width > 1)
            FillRectF(p, QRectF(rect.Right - 1, rect.Top + 1, 1, height - 2), brush, bounds);
    }
}

void QtCanvas::DrawFocusRect(const TRect& rect) {
    QPainter* p = impl_->Active();
    TRect r = rect.Normalized();
    if (!p || r.IsEmpty())
        return;
    impl_->Prepare(p, XForm{});
    p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    QRect bounds = impl_->DeviceBounds();
    QColor white(255, 255, 255);
    // Every other pixel along the frame, starting at the top-left corner.
    auto dot = [&](int64_t x, int64_t y) {
        if (((x - r.Left) + (y - r.Top)) % 2 == 0 && x >= bounds.left() && x <= bounds.right() &&
            y >= bounds.top() && y <= bounds.bottom())
            p->fillRect(QRect(static_cast<int>(x), static_cast<int>(y), 1, 1), white);
    };
    int64_t x0 = std::max<int64_t>(r.Left, bounds.left() - 1),
            x1 = std::min<int64_t>(r.Right, bounds.right() + 2);
    int64_t y0 = std::max<int64_t>(r.Top, bounds.top() - 1),
            y1 = std::min<int64_t>(r.Bottom, bounds.bottom() + 2);
    for (int64_t x = x0; x < x1; ++x) {
        dot(x, r.Top);
        if (r.Bottom - 1 != r.Top)
            dot(x, r.Bottom - 1);
    }
    for (int64_t y = std::max<int64_t>(y0, static_cast<int64_t>(r.Top) + 1);
         y < std::min<int64_t>(y1, static_cast<int64_t>(r.Bottom) - 1); ++y) {
        dot(r.Left, y);
        if (r.Right - 1 != r.Left)
            dot(r.Right - 1, y);
    }
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void QtCanvas::SetPixel(int32_t x, int32_t y, TColor color) {
    QPainter* p = impl_->Active();
    if (!p)
        return;
    TPoint d = TransformPoint(transform_, x, y);
    if (!impl_->DeviceBounds().contains(d.X, d.Y))
        return;
    impl_->Prepare(p, XForm{});
    p->setCompositionMode(QPainter::CompositionMode_Source);
    p->fillRect(QRect(d.X, d.Y, 1, 1), ToQColor(color));
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

TColor QtCanvas::GetPixel(int32_t x, int32_t y) const {
    const QImage* image = impl_->image;
    if (!image || image->isNull() || image->depth() != 32)
        return clInvalid;
    TPoint d = TransformPoint(transform_, x, y);
    if (d.X < 0 || d.Y < 0 || d.X >= image->width() || d.Y >= image->height())
        return clInvalid;
    const uint32_t* row = reinterpret_cast<const uint32_t*>(image->constScanLine(d.Y));
    return PixelToColor(row[d.X]);
}

// ---------------------------------------------------------------------------------------------------
// Text.

size_t QtCanvas::ResolvedFontCount() const {
    return impl_->fonts.size();
}

const QtCanvas::ResolvedFont& QtCanvas::CurrentFont() {
    if (impl_->font)
        return *impl_->font;
    FontKey key(font_);
    auto found = impl_->fonts.find(key);
    if (found == impl_->fonts.end()) {
        if (impl_->fonts.size() >= kMaxResolvedFonts) {
            impl_->fonts.clear();
            impl_->painterFont = nullptr;
        }
        found = impl_->fonts.emplace(std::move(key), std::make_unique<ResolvedFont>(ToQFont(font_))).first;
    }
    impl_->font = found->second.get();
    return *impl_->font;
}

namespace {

// Texts longer than this are shaped piece by piece, so that the memory shaping takes stays bounded
// whatever the length of a text. Pieces end after a space where one is near, so that no kerning or
// ligature spans two pieces.
constexpr size_t kTextPiece = 4096;

size_t PieceLength(std::string_view text) {
    if (text.size() <= kTextPiece)
        return text.size();
    const size_t space = text.substr(0, kTextPiece).rfind(' ');
    return space == std::string_view::npos || space < kTextPiece / 2 ? kTextPiece : space + 1;
}

// Texts with control characters (tabs, line ends, the code page's undefined bytes, which become C1
// controls) are rare and measured each time, so that what is kept never depends on how Qt treats them.
bool HasControlCharacters(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](char ch) {
        const auto byte = static_cast<unsigned char>(ch);
        return byte < 0x20 || byte == 0x7F || byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 ||
               byte == 0x9D;
    });
}

// The result of shaping one text in one font: its advances and, once drawn, its glyphs (placed with
// the baseline at y = 0 and the text's start at x = 0).
struct ShapedText {
    std::optional<int32_t> Width;    // as QFontMetrics rounds it
    std::optional<double> FineWidth; // unrounded
    std::optional<QList<QGlyphRun>> Glyphs;
    // For underlined or struck-out text: the whole line, which draws its lines as drawText does.
    std::shared_ptr<const QTextLayout> Decorated;
    double DecoratedAscent = 0;
    size_t Bytes = 0; // what the entry holds, as counted against the cache's limit
};

// Shaped texts kept between paints, so that a label drawn on every frame is shaped once. One cache per
// thread, because Qt's fonts belong to the thread that made them. Entries are dropped least recently
// used first once their bytes pass the limit; nothing in an entry can go stale, since the key holds
// everything shaping depends on (the font's name, height, style, smoothing and the text's bytes).
class ShapedTextCache {
public:
    // A thread keeps only a pointer to its cache: an object with a destructor at thread exit would keep
    // the plug-in library from ever unloading.
    static ShapedTextCache& ForThisThread() {
        ShapedTextCache*& cache = Slot();
        if (cache == nullptr)
            cache = new ShapedTextCache;
        return *cache;
    }

    // Kept glyphs hold Qt's fonts, which must be let go while the application still exists: the
    // application's end frees the cache of the thread that ends it.
    ShapedTextCache() { qAddPostRoutine(&ReleaseThisThread); }
    ShapedTextCache(const ShapedTextCache&) = delete;
    ShapedTextCache& operator=(const ShapedTextCache&) = delete;

    static void ReleaseThisThread() { delete std::exchange(Slot(), nullptr); }
    // The buffer ShapingKey builds the keys of this thread in.
    std::string& KeyBuffer() { return FKey; }

    // The entry for a key, made empty when new; null while the limit is zero (nothing kept).
    ShapedText* Find(std::string_view key) {
        if (FLimit == 0)
            return nullptr;
        if (auto found = FIndex.find(key); found != FIndex.end()) {
            FEntries.splice(FEntries.begin(), FEntries, found->second);
            return &found->second->second;
        }
        FEntries.emplace_front(std::string(key), ShapedText{});
        auto& [storedKey, entry] = FEntries.front();
        entry.Bytes = kEntryOverhead + storedKey.capacity();
        FBytes += entry.Bytes;
        FIndex.emplace(std::string_view(storedKey), FEntries.begin());
        DropPastLimit();
        return &entry;
    }

    // Counts bytes an entry took on (its glyphs) and drops the oldest entries past the limit.
    void Grew(ShapedText& entry, size_t bytes) {
        entry.Bytes += bytes;
        FBytes += bytes;
        DropPastLimit();
    }

    size_t Bytes() const { return FBytes; }
    size_t Entries() const { return FEntries.size(); }
    void Clear() {
        while (!FEntries.empty())
            DropOldest();
    }
    void SetLimit(size_t bytes) {
        FLimit = bytes;
        while (!FEntries.empty() && FBytes > FLimit)
            DropOldest();
    }

private:
    static ShapedTextCache*& Slot() {
        thread_local ShapedTextCache* cache = nullptr;
        return cache;
    }

    using Entry = std::pair<std::string, ShapedText>;
    // Bookkeeping of one entry beyond its key and glyphs: the list node, the index slot, the optionals.
    static constexpr size_t kEntryOverhead = sizeof(Entry) + 4 * sizeof(void*) + 64;

    // Never the most recent entry: it is the one in use.
    void DropPastLimit() {
        while (FBytes > FLimit && FEntries.size() > 1)
            DropOldest();
    }
    void DropOldest() {
        FBytes -= FEntries.back().second.Bytes;
        FIndex.erase(std::string_view(FEntries.back().first));
        FEntries.pop_back();
    }

    size_t FLimit = QtCanvas::kDefaultShapedTextBytes;
    size_t FBytes = 0;
    std::list<Entry> FEntries; // most recently used first
    std::unordered_map<std::string_view, std::list<Entry>::iterator> FIndex;
    std::string FKey;
};

// A library unloaded before the application ends lets its cache go at once, and the application's end
// no longer calls into it.
struct ShapedTextCacheUnload {
    ~ShapedTextCacheUnload() {
        qRemovePostRoutine(&ShapedTextCache::ReleaseThisThread);
        ShapedTextCache::ReleaseThisThread();
    }
} gShapedTextCacheUnload;

// What shaping a text depends on, as one string: the font's glyph-relevant fields and the bytes. Built
// in one buffer per thread, so that looking up a kept text allocates nothing.
std::string_view ShapingKey(const Font& font, std::string_view text) {
    std::string& key = ShapedTextCache::ForThisThread().KeyBuffer();
    key.clear();
    const auto nameLength = static_cast<uint32_t>(font.Name.size());
    key.append(reinterpret_cast<const char*>(&nameLength), sizeof nameLength);
    key.append(font.Name);
    const int32_t height = font.Height;
    key.append(reinterpret_cast<const char*>(&height), sizeof height);
    key.push_back(static_cast<char>(font.Style));
    key.push_back(font.NoAntialias ? '1' : '0');
    key.append(text);
    return key;
}

// A string laid out as drawText lays it out: one line, its top at y = 0. A layout that is to be drawn
// keeps its shaped glyphs (Qt otherwise shapes the text again on every draw).
std::unique_ptr<QTextLayout> LayOutLine(const QFont& font, const QString& string, bool toBeDrawn) {
    auto layout = std::make_unique<QTextLayout>(string, font);
    layout->setCacheEnabled(toBeDrawn);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    layout->endLayout();
    if (line.isValid())
        line.setPosition(QPointF(0, 0));
    return layout;
}

// The glyphs drawText draws for a string, from a one-line layout, moved so that the baseline lies at
// y = 0.
QList<QGlyphRun> ShapeGlyphs(const QFont& font, const QString& string) {
    const std::unique_ptr<QTextLayout> layout = LayOutLine(font, string, false);
    const QTextLine line = layout->lineAt(0);
    if (!line.isValid())
        return {};
    QList<QGlyphRun> runs = line.glyphRuns();
    const double ascent = line.ascent();
    for (QGlyphRun& run : runs) {
        QList<QPointF> positions = run.positions();
        for (QPointF& position : positions)
            position.ry() -= ascent;
        run.setPositions(positions);
    }
    return runs;
}

size_t GlyphBytes(const QList<QGlyphRun>& runs) {
    size_t bytes = 0;
    for (const QGlyphRun& run : runs)
        bytes += sizeof(QGlyphRun) + 64 + static_cast<size_t>(run.glyphIndexes().size()) * sizeof(quint32) +
                 static_cast<size_t>(run.positions().size()) * sizeof(QPointF);
    return bytes;
}

} // namespace

size_t QtCanvas::ShapedTextCacheBytes() {
    return ShapedTextCache::ForThisThread().Bytes();
}

size_t QtCanvas::ShapedTextCacheEntries() {
    return ShapedTextCache::ForThisThread().Entries();
}

void QtCanvas::SetShapedTextCacheLimit(size_t bytes) {
    ShapedTextCache::ForThisThread().SetLimit(bytes);
}

// The widths and glyphs of texts, from the thread's cache of shaped texts, or measured and drawn by
// drawText when the cache keeps nothing or the text holds control characters.
class QtCanvas::Shaper {
public:
    Shaper(const ResolvedFont& resolved, const Font& font, std::string_view text)
        : FResolved(resolved), FFont(font), FText(text) {
        if (!HasControlCharacters(text))
            FEntry = ShapedTextCache::ForThisThread().Find(ShapingKey(font, text));
    }

    // The text in Unicode, decoded on first use: a kept text needs it only to be shaped.
    const QString& String() {
        if (!FString)
            FString = DecodeForFont(FText, FFont.Name);
        return *FString;
    }
    bool CanKeepGlyphs() const { return FEntry != nullptr; }

    int32_t Width() {
        if (!FEntry)
            return FResolved.metrics.horizontalAdvance(String());
        if (!FEntry->Width)
            FEntry->Width = FResolved.metrics.horizontalAdvance(String());
        return *FEntry->Width;
    }
    double FineWidth() {
        if (!FEntry)
            return FResolved.fineMetrics.horizontalAdvance(String());
        if (!FEntry->FineWidth)
            FEntry->FineWidth = FResolved.fineMetrics.horizontalAdvance(String());
        return *FEntry->FineWidth;
    }

    // Only when CanKeepGlyphs: the kept line of decorated text, and the baseline's distance from its top.
    const QTextLayout& Decorated(double& ascent) {
        if (!FEntry->Decorated) {
            std::unique_ptr<QTextLayout> layout = LayOutLine(FResolved.font, String(), true);
            const QTextLine line = layout->lineAt(0);
            FEntry->DecoratedAscent = line.isValid() ? line.ascent() : 0;
            // What a line holds: its string and, per character, about one glyph with its advance,
            // offset, attributes and cluster.
            const size_t bytes = 1024 + static_cast<size_t>(String().size()) * 64;
            FEntry->Decorated = std::move(layout);
            ShapedTextCache::ForThisThread().Grew(*FEntry, bytes);
        }
        ascent = FEntry->DecoratedAscent;
        return *FEntry->Decorated;
    }

    // Only when CanKeepGlyphs.
    const QList<QGlyphRun>& Glyphs() {
        if (!FEntry->Glyphs) {
            FEntry->Glyphs = ShapeGlyphs(FResolved.font, String());
            ShapedTextCache::ForThisThread().Grew(*FEntry, GlyphBytes(*FEntry->Glyphs));
        }
        return *FEntry->Glyphs;
    }

private:
    const ResolvedFont& FResolved;
    const Font& FFont;
    std::string_view FText;
    std::optional<QString> FString;
    ShapedText* FEntry = nullptr;
};

// Moves and turns only: no scaling, shearing or mirroring.
static bool IsRigid(const QTransform& transform) {
    switch (transform.type()) {
    case QTransform::TxNone:
    case QTransform::TxTranslate:
        return true;
    case QTransform::TxRotate:
        return std::abs(transform.m11() - transform.m22()) < 1e-12 &&
               std::abs(transform.m12() + transform.m21()) < 1e-12 &&
               std::abs(transform.determinant() - 1) < 1e-9;
    default:
        return false;
    }
}

void QtCanvas::TextOut(int32_t x, int32_t y, std::string_view text) {
    QPainter* p = impl_->Active();
    if (!p || text.empty())
        return;
    const ResolvedFont& resolved = CurrentFont();
    const int baseline = textAlign_ == TextAlign::Baseline ? y : y + resolved.ascent;
    const double cellTop = static_cast<double>(baseline) - resolved.ascent;
    const double cellHeight = resolved.ascent + resolved.descent;

    // Text that cannot reach the surface is not shaped or drawn at all: markup lays out every line of a
    // text, however far below or beside the surface it runs. The margin covers glyphs that reach out of
    // their cell (italics, accents).
    const QRectF bounds(impl_->DeviceBounds());
    const QTransform transform = ToQTransform(transform_);
    const double margin = cellHeight + 2;
    auto reachesSurface = [&](double left, double width) {
        const QRectF cell(left - margin, cellTop - margin, width + 2 * margin, cellHeight + 2 * margin);
        return transform.mapRect(cell).intersects(bounds);
    };
    // Without a transform, text starting right of the surface or lying wholly above or below it is
    // dropped before it is measured.
    const bool untransformed = transform.type() == QTransform::TxNone;
    if (untransformed && !reachesSurface(x, std::max(0.0, bounds.right() - x)))
        return;
    // Kept glyphs are drawn only where they give what drawText gives: on pixels (a recording device
    // such as SVG keeps the characters of drawText but not of glyphs), moved or turned but not scaled,
    // without lines under or through the text (Qt places those differently for a glyph run). Such lines
    // come out right from a kept line of text, but only while the text is not turned.
    const bool decorated = font_.Underline() || font_.StrikeOut();
    const bool keptGlyphsMatch = !impl_->vector && IsRigid(transform) && !decorated;
    const bool keptLineMatches = !impl_->vector && transform.type() <= QTransform::TxTranslate && decorated;

    Impl::TextSetUp& setUp = impl_->text;
    if (!setUp.ready || impl_->borrowed || !(setUp.transform == transform_)) {
        impl_->Prepare(p, transform_);
        p->setBrush(Qt::NoBrush);
        p->setRenderHint(QPainter::TextAntialiasing, !font_.NoAntialias);
        setUp = Impl::TextSetUp{true, transform_, !font_.NoAntialias, std::nullopt};
    } else if (setUp.smooth != !font_.NoAntialias) {
        p->setRenderHint(QPainter::TextAntialiasing, !font_.NoAntialias);
        setUp.smooth = !font_.NoAntialias;
    }
    if (setUp.penColor != font_.Color) {
        p->setPen(QPen(ToQColor(font_.Color)));
        setUp.penColor = font_.Color;
    }
    const QColor background = ToQColor(brush_.Color);
    auto draw = [&](double left, double width, Shaper& shaper) {
        if (!reachesSurface(left, width))
            return;
        if (brush_.Style == BrushStyle::Solid) // an opaque text background, as the platform draws it
            p->fillRect(QRectF(left, cellTop, width, cellHeight), background);
        if (!setUp.ready) { // an earlier piece of this text was drawn by Qt's text layout
            p->setPen(QPen(ToQColor(font_.Color)));
            p->setBrush(Qt::NoBrush);
        }
        if (keptLineMatches && shaper.CanKeepGlyphs()) {
            double ascent = 0;
            const QTextLayout& line = shaper.Decorated(ascent);
            line.draw(p, QPointF(left, baseline - ascent));
            // The line may set pens and fonts of its own for what it draws.
            setUp.ready = false;
            impl_->painterFont = nullptr;
            return;
        }
        if (!keptGlyphsMatch || !shaper.CanKeepGlyphs()) {
            // Only drawText takes the painter's font; glyphs and kept lines carry their own.
            if (impl_->painterFont != &resolved || impl_->borrowed) {
                p->setFont(resolved.font);
                impl_->painterFont = &resolved;
            }
            p->drawText(QPointF(left, baseline), shaper.String());
            setUp.ready = false;
            return;
        }
        for (const QGlyphRun& run : shaper.Glyphs())
            p->drawGlyphRun(QPointF(left, baseline), run);
    };

    if (text.size() <= kTextPiece) {
        Shaper shaper(resolved, font_, text);
        draw(x, shaper.Width(), shaper);
        return;
    }
    // A long text goes out piece by piece, each where the whole text would have put it.
    double left = x;
    while (!text.empty()) {
        if (untransformed && left - margin > bounds.right())
            break;
        const size_t length = PieceLength(text);
        Shaper piece(resolved, font_, text.substr(0, length));
        const double width = piece.FineWidth();
        draw(left, width, piece);
        left += width;
        text.remove_prefix(length);
    }
}

int32_t QtCanvas::TextWidth(std::string_view text) {
    const ResolvedFont& resolved = CurrentFont();
    if (text.size() <= kTextPiece)
        return Shaper(resolved, font_, text).Width();
    // The exact advances of the pieces added up, then rounded as Qt rounds one advance: the width one
    // measurement of the whole would give.
    double width = 0;
    while (!text.empty()) {
        const size_t length = PieceLength(text);
        width += Shaper(resolved, font_, text.substr(0, length)).FineWidth();
        text.remove_prefix(length);
    }
    return static_cast<int32_t>(std::clamp(std::floor(width + 0.5), double{INT32_MIN}, double{INT32_MAX}));
}

int32_t QtCanvas::TextHeight(std::string_view) {
    const ResolvedFont& resolved = CurrentFont();
    return resolved.ascent + resolved.descent;
}

TextMetrics QtCanvas::GetTextMetrics() {
    const ResolvedFont& resolved = CurrentFont();
    TextMetrics result;
    result.Ascent = resolved.ascent;
    result.Descent = resolved.descent;
    result.Height = resolved.ascent + resolved.descent;
    result.InternalLeading = std::max(0, result.Height - resolved.font.pixelSize());
    return result;
}

// ---------------------------------------------------------------------------------------------------
// Images and metafiles.

namespace {

// Splits a possibly mirrored destination into a normal rectangle and the mirror flags.
struct Placement {
    QRectF rect;
    bool mirrorX = false;
    bool mirrorY = false;
};

Placement Place(const TRect& dest) {
    Placement result;
    TRect r = dest.Normalized();
    result.rect =
        QRectF(r.Left, r.Top, static_cast<double>(r.Right) - r.Left, static_cast<double>(r.Bottom) - r.Top);
    result.mirrorX = dest.Left > dest.Right;
    result.mirrorY = dest.Top > dest.Bottom;
    return result;
}

QImage Mirrored(const QImage& image, const Placement& placement) {
    if (!placement.mirrorX && !placement.mirrorY)
        return image;
    return image.mirrored(placement.mirrorX, placement.mirrorY);
}

} // namespace

void QtCanvas::StretchDraw(const TRect& dest, const QImage& image, bool smooth) {
    QPainter* p = impl_->Active();
    if (!p || image.isNull())
        return;
    Placement placement = Place(dest);
    if (placement.rect.isEmpty())
        return;
    QImage source = Mirrored(View32(image, QImage::Format_RGB32), placement);
    impl_->Prepare(p, transform_);
    p->setCompositionMode(QPainter::CompositionMode_Source);
    const QRectF& r = placement.rect;
    bool shrinking = r.width() < source.width() || r.height() < source.height();
    bool plainTransform = ToQTransform(transform_).type() <= QTransform::TxScale;
    if (smooth && shrinking && plainTransform && r.width() * r.height() <= 64.0 * 1024 * 1024) {
        // Average the source pixels that fall on each target pixel.
        QImage scaled = source.scaled(static_cast<int>(r.width()), static_cast<int>(r.height()),
                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        p->drawImage(r.topLeft(), scaled);
    } else {
        p->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        p->drawImage(r, source);
    }
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void QtCanvas::AlphaBlend(const TRect& dest, const QImage& image, uint8_t opacity, bool perPixelAlpha) {
    QPainter* p = impl_->Active();
    if (!p || image.isNull() || opacity == 0)
        return;
    Placement placement = Place(dest);
    if (placement.rect.isEmpty())
        return;
    QImage source = Mirrored(
        View32(image, perPixelAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32), placement);
    impl_->Prepare(p, transform_);
    p->setOpacity(opacity / 255.0);
    p->drawImage(placement.rect, source);
    p->setOpacity(1.0);
}

void QtCanvas::DrawMetafile(const TRect& dest, const Metafile& metafile) {
    QPainter* p = impl_->Active();
    if (!p || metafile.IsEmpty())
        return;
    impl_->Prepare(p, transform_);
    impl_->painterFont = nullptr; // a metafile sets fonts of its own
    metafile.Render(*p, QRectF(dest.Left, dest.Top, static_cast<double>(dest.Right) - dest.Left,
                               static_cast<double>(dest.Bottom) - dest.Top));
}

// ---------------------------------------------------------------------------------------------------
// Reading back.

QImage QtCanvas::ReadBack(const TRect& rect) {
    const QImage* source = impl_->image;
    if (!source || source->isNull())
        return {};
    QImage result = ReadBackImage(rect);
    if (result.isNull())
        return {};
    // The part of the rectangle on the surface; the painter draws straight into the image, so what it
    // holds is what has been drawn.
    const int64_t left = std::max<int64_t>(rect.Left, 0), top = std::max<int64_t>(rect.Top, 0);
    const int64_t right = std::min<int64_t>(rect.Right, source->width());
    const int64_t bottom = std::min<int64_t>(rect.Bottom, source->height());
    if (right <= left || bottom <= top)
        return result;
    const QRect area(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                     static_cast<int>(bottom - top));
    const QImage part = source->copy(area).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < part.height(); ++y)
        std::memcpy(result.scanLine(static_cast<int>(top - rect.Top) + y) + 4 * (left - rect.Left),
                    part.constScanLine(y), static_cast<size_t>(part.width()) * 4);
    return result;
}

} // namespace markplate
