/*
 * Keeps pixels and object extents from earlier frames so that a scroll or drag step can redraw
 * less than the whole canvas. Each holder stores the state its content was made in, and the
 * content may be used only while that state still matches. The layer cache checks this itself in
 * Update; for the others the caller asks Holds before it reads or restores. Drop makes a holder's
 * content unusable until it is filled again.
 */
#include "editor/canvas_cache.h"

#include "platform/qt_canvas.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace markplate {

void TCanvasLayerCache::Drop() {
    FImage = QImage();
}

void TCanvasLayerCache::SetEnabled(bool Enabled) {
    FEnabled = Enabled;
    Drop();
}

void TCanvasLayerCache::SetByteCap(size_t Bytes) {
    FByteCap = Bytes;
    if (HeldBytes() > FByteCap)
        Drop();
}

bool TCanvasLayerCache::Update(const TCanvasCacheKey& Key, int32_t OffsetX, int32_t OffsetY, bool MayMove,
                               const TDrawPasses& Draw) {
    const auto bytes = static_cast<size_t>(Key.Width) * static_cast<size_t>(Key.Height) * 4;
    // The sizes are tested before the byte count because a negative one, cast to size_t, makes
    // that count meaningless.
    if (!FEnabled || Key.Width <= 0 || Key.Height <= 0 || bytes > FByteCap) {
        Drop();
        return false;
    }
    const int32_t dx = OffsetX - FOffsetX;
    const int32_t dy = OffsetY - FOffsetY;
    if (!FImage.isNull() && Key == FKey && dx == 0 && dy == 0)
        return true;
    // A move as large as the canvas leaves no pixel to reuse, and ShiftImagePixels relies on
    // smaller steps for its byte count.
    if (!FImage.isNull() && Key == FKey && MayMove && std::abs(dx) < Key.Width && std::abs(dy) < Key.Height) {
        ShiftImagePixels(FImage, dx, dy);
        // The offsets must be stored before the bands are drawn, as DrawBand hands them to Draw.
        FOffsetX = OffsetX;
        FOffsetY = OffsetY;
        // A diagonal step draws two bands, each clipped to one rectangle.
        for (const QRect& band : UncoveredBands(Key.Width, Key.Height, dx, dy))
            DrawBand(band, Draw);
        return true;
    }
    // An image of the right size is reused, since the full redraw below overwrites all of it.
    if (FImage.width() != Key.Width || FImage.height() != Key.Height) {
        FImage = QImage(Key.Width, Key.Height, QImage::Format_RGB32);
        if (FImage.isNull())
            return false; // out of memory: the frame is drawn without the cache
    }
    FKey = Key;
    FOffsetX = OffsetX;
    FOffsetY = OffsetY;
    DrawBand(FImage.rect(), Draw);
    return true;
}

void TCanvasLayerCache::DrawBand(const QRect& Band, const TDrawPasses& Draw) {
    const QRgb panel =
        qRgb(GetRValue(FKey.PanelColor), GetGValue(FKey.PanelColor), GetBValue(FKey.PanelColor));
    // The rows are filled directly, before a painter is opened on the image. QRect::bottom() is
    // the last row itself, hence <=.
    for (int y = Band.top(); y <= Band.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(FImage.scanLine(y));
        std::fill(row + Band.left(), row + Band.left() + Band.width(), panel);
    }
    QPainter painter(&FImage);
    if (Band != FImage.rect())
        painter.setClipRect(Band);
    QtCanvas canvas(painter);
    Draw(canvas, FOffsetX, FOffsetY);
}

// The bands do not overlap: the rows leave out the columns already taken. On a 100 x 80 canvas, DX
// = 10 and DY = -5 give columns 0 to 9 at full height and rows 75 to 79 from column 10, 90 wide.
// No move gives an empty region.
QRegion UncoveredBands(int32_t Width, int32_t Height, int32_t DX, int32_t DY) {
    QRegion bands;
    if (DX != 0)
        bands += DX > 0 ? QRect(0, 0, DX, Height) : QRect(Width + DX, 0, -DX, Height);
    if (DY != 0) {
        const int32_t left = DX > 0 ? DX : 0;
        const int32_t width = Width - std::abs(DX);
        bands += DY > 0 ? QRect(left, 0, width, DY) : QRect(left, Height + DY, width, -DY);
    }
    return bands;
}

void ShiftImagePixels(QImage& Image, int32_t DX, int32_t DY) {
    const int32_t width = Image.width();
    const int32_t height = Image.height();
    const size_t moved = static_cast<size_t>(width - std::abs(DX)) * sizeof(QRgb);
    // With width 100 and DX = -10, 90 pixels go from column 10 to column 0.
    const int32_t from = DX > 0 ? 0 : -DX; // first source column
    const int32_t to = DX > 0 ? DX : 0;    // where it lands
    auto moveRow = [&](int32_t y) {
        const auto* source = reinterpret_cast<const QRgb*>(Image.constScanLine(y - DY));
        auto* target = reinterpret_cast<QRgb*>(Image.scanLine(y));
        // When DY is 0 source and target lie in the same row and may overlap, which memcpy does
        // not allow.
        std::memmove(target + to, source + from, moved);
    };
    // Rows are walked away from the direction of the move, so that no source row is overwritten first.
    if (DY > 0) {
        for (int32_t y = height - 1; y >= DY; --y)
            moveRow(y);
    } else {
        for (int32_t y = 0; y < height + DY; ++y)
            moveRow(y);
    }
}

void TShownFrame::Record(const TCanvasCacheKey& Key, int32_t OffsetX, int32_t OffsetY) {
    FValid = true;
    FKey = Key;
    FOffsetX = OffsetX;
    FOffsetY = OffsetY;
}

void TShownFrame::SetEnabled(bool Enabled) {
    FEnabled = Enabled;
    Drop();
}

bool TDragPrefixCache::Store(const TState& State, const QImage& Canvas, const QImage& Hit) {
    // Cleared first, so that every failure below leaves nothing held.
    FHeld = false;
    const auto bytes = static_cast<size_t>(Canvas.sizeInBytes() + Hit.sizeInBytes());
    if (!FEnabled || bytes > FByteCap) {
        FCanvas = QImage();
        FHit = QImage();
        return false;
    }
    // copy() makes a deep copy, so later drawing into the caller's images does not touch the kept
    // pixels.
    FCanvas = Canvas.copy();
    FHit = Hit.copy();
    if (FCanvas.isNull() || FHit.isNull()) {
        FCanvas = QImage();
        FHit = QImage();
        return false; // out of memory: the frames are drawn without it
    }
    FState = State;
    FHeld = true;
    return true;
}

// Copies whole buffers without checking sizes; a smaller target would be written past its end.
void TDragPrefixCache::Restore(QImage& Canvas, QImage& Hit) const {
    std::memcpy(Canvas.bits(), FCanvas.constBits(), static_cast<size_t>(FCanvas.sizeInBytes()));
    std::memcpy(Hit.bits(), FHit.constBits(), static_cast<size_t>(FHit.sizeInBytes()));
}

void TDragPrefixCache::RestoreArea(QImage& Canvas, QImage& Hit, const QRegion& Area) const {
    for (const QRect& rect : Area) {
        // Clipped to the kept canvas, as scan lines outside it do not exist.
        const QRect r = rect.intersected(FCanvas.rect());
        if (r.isEmpty())
            continue;
        const size_t bytes = static_cast<size_t>(r.width()) * sizeof(QRgb);
        for (int y = r.top(); y <= r.bottom(); ++y) {
            std::memcpy(reinterpret_cast<QRgb*>(Canvas.scanLine(y)) + r.left(),
                        reinterpret_cast<const QRgb*>(FCanvas.constScanLine(y)) + r.left(), bytes);
            std::memcpy(reinterpret_cast<QRgb*>(Hit.scanLine(y)) + r.left(),
                        reinterpret_cast<const QRgb*>(FHit.constScanLine(y)) + r.left(), bytes);
        }
    }
}

void TDragPrefixCache::Drop() {
    // Also forgets the length asked for, so WantedLength gives -1 until the next Want.
    FWanted = -1;
    FHeld = false;
    FCanvas = QImage();
    FHit = QImage();
}

void TDragPrefixCache::SetEnabled(bool Enabled) {
    FEnabled = Enabled;
    Drop();
}

void TDragPrefixCache::SetByteCap(size_t Bytes) {
    FByteCap = Bytes;
    if (HeldBytes() > FByteCap)
        Drop();
}

void TDragDamage::Record(const TState& State, std::vector<TRect> Extents) {
    FState = State;
    FExtents = std::move(Extents);
    FChanged.clear();
    // When switched off, the data is stored but not marked as held.
    FHeld = FEnabled;
}

void TDragDamage::MarkChanged(int32_t Index) {
    if (!FHeld)
        return;
    // The kept prefix holds it: the next frame is drawn otherwise.
    if (Index < FState.Prefix.Length || Index >= FState.Count) {
        Drop();
        return;
    }
    // Keeps the list sorted and free of duplicates: marks 5, 4, 5 give 4, 5.
    const auto at = std::lower_bound(FChanged.begin(), FChanged.end(), Index);
    if (at == FChanged.end() || *at != Index)
        FChanged.insert(at, Index);
}

void TDragDamage::Drop() {
    FHeld = false;
    FExtents.clear();
    FChanged.clear();
}

void TActiveExtents::Record(const TState& State, std::vector<std::optional<TRect>> Extents) {
    FState = State;
    FExtents = std::move(Extents);
    FHeld = FEnabled;
}

bool TActiveExtents::Meets(int32_t Index, const TRect& Area, int32_t OffsetX, int32_t OffsetY) const {
    // The index is not checked; it must be below the number of extents recorded.
    const std::optional<TRect>& extent = FExtents[static_cast<size_t>(Index)];
    // An unknown extent counts as meeting the area, so the object is drawn rather than missed.
    if (!extent)
        return true;
    // Added in 64 bits so that large coordinates plus a scroll offset cannot overflow. Edges that
    // only touch do not meet: an extent ending at 50 misses an area starting at 50.
    const int64_t left = int64_t{extent->Left} + OffsetX;
    const int64_t top = int64_t{extent->Top} + OffsetY;
    const int64_t right = int64_t{extent->Right} + OffsetX;
    const int64_t bottom = int64_t{extent->Bottom} + OffsetY;
    return left < Area.Right && Area.Left < right && top < Area.Bottom && Area.Top < bottom;
}

void TActiveExtents::Drop() {
    FHeld = false;
    FExtents.clear();
}

void TActiveExtents::SetEnabled(bool Enabled) {
    FEnabled = Enabled;
    Drop();
}

void TDragDamage::NoteUnbounded(const TState& State, int32_t Index) {
    FHinted = true;
    FHintState = State;
    FHint = Index;
}

void TDragDamage::SetEnabled(bool Enabled) {
    FEnabled = Enabled;
    // Drop keeps the noted object, so it is cleared here.
    FHinted = false;
    Drop();
}

} // namespace markplate
