#include "editor/canvas_cache.h"

#include "platform/qt_canvas.h"

#include <QPainter>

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
    if (!FEnabled || Key.Width <= 0 || Key.Height <= 0 || bytes > FByteCap) {
        Drop();
        return false;
    }
    const int32_t dx = OffsetX - FOffsetX;
    const int32_t dy = OffsetY - FOffsetY;
    if (!FImage.isNull() && Key == FKey && dx == 0 && dy == 0)
        return true;
    if (!FImage.isNull() && Key == FKey && MayMove && std::abs(dx) < Key.Width && std::abs(dy) < Key.Height) {
        ShiftPixels(dx, dy);
        FOffsetX = OffsetX;
        FOffsetY = OffsetY;
        // The columns and rows that came into view; a diagonal step draws two bands, each clipped to
        // one rectangle.
        if (dx != 0)
            DrawBand(dx > 0 ? QRect(0, 0, dx, Key.Height) : QRect(Key.Width + dx, 0, -dx, Key.Height), Draw);
        if (dy != 0) {
            const int32_t left = dx > 0 ? dx : 0;
            const int32_t width = Key.Width - std::abs(dx);
            DrawBand(dy > 0 ? QRect(left, 0, width, dy) : QRect(left, Key.Height + dy, width, -dy), Draw);
        }
        return true;
    }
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

void TCanvasLayerCache::ShiftPixels(int32_t DX, int32_t DY) {
    const int32_t width = FImage.width();
    const int32_t height = FImage.height();
    const size_t moved = static_cast<size_t>(width - std::abs(DX)) * sizeof(QRgb);
    const int32_t from = DX > 0 ? 0 : -DX; // first source column
    const int32_t to = DX > 0 ? DX : 0;    // where it lands
    auto moveRow = [&](int32_t y) {
        const auto* source = reinterpret_cast<const QRgb*>(FImage.constScanLine(y - DY));
        auto* target = reinterpret_cast<QRgb*>(FImage.scanLine(y));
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

} // namespace markplate
