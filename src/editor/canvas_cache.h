// The part of the editor canvas that stays the same while the user works on the active layer: the page
// background with the host picture, margins, grid and everything painted before the active layer's objects,
// kept between frames so that a frame draws only the active layer, its hit map and the handles.
#pragma once

#include "model/base_object.h"
#include "platform/colors.h"
#include "platform/geometry.h"

#include <QImage>
#include <QRegion>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace markplate {

class Canvas;

// Everything the kept drawing depends on apart from the content of the layers it shows and the scroll
// position.
struct TCanvasCacheKey {
    const void* Container = nullptr;
    const void* Page = nullptr;
    int32_t ActiveLayer = 0;
    double ScaleX = 0;
    double ScaleY = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    TColor PanelColor = 0;
    bool ShowMargins = false;
    TRect Margins;
    bool ShowGrid = false;
    int32_t GridX = 0;
    int32_t GridY = 0;
    bool Shadows = false;
    // With shadows on: the kept drawing holds the stencil and the layers below the active one too, as an
    // opaque picture drawn first by the stencil hides the shadows beneath it.
    bool StencilCovers = false;
    bool operator==(const TCanvasCacheKey&) const = default;
};

// The kept drawing beneath the active layer's objects.
//
// Owner: TCanvasRenderer; only its canvas rendering writes it.
// Invalidation: Drop, which TCanvasRenderer::InvalidateAll calls for any change that may reach beyond the
// active layer. Otherwise the pixels are used while the key is unchanged; a new scroll position alone
// moves them and draws only the uncovered bands.
// Cap: at most ByteCap() bytes (one canvas-sized RGB32 image); a larger canvas is drawn without it.
class TCanvasLayerCache {
public:
    // Draws the kept passes onto C with the view's origin at the device offsets.
    using TDrawPasses = std::function<void(Canvas& C, int32_t OffsetX, int32_t OffsetY)>;

    // Brings the kept image up to date for Key at the offsets, drawing through Draw what is missing; the
    // kept pixels are moved for new offsets only when MayMove (else drawn anew). False (nothing kept) when
    // the cache is switched off or the canvas is over the cap.
    bool Update(const TCanvasCacheKey& Key, int32_t OffsetX, int32_t OffsetY, bool MayMove,
                const TDrawPasses& Draw);
    const QImage& Image() const { return FImage; }
    void Drop();

    // Off: every frame is drawn in full (the reference the kept drawing is checked against).
    void SetEnabled(bool Enabled);
    bool Enabled() const { return FEnabled; }
    size_t HeldBytes() const { return static_cast<size_t>(FImage.sizeInBytes()); }
    size_t ByteCap() const { return FByteCap; }
    void SetByteCap(size_t Bytes);

    // Room for a 4K canvas (3840 x 2160 x 4 bytes = 33 MB) and some more.
    static constexpr size_t kDefaultByteCap = size_t{48} << 20;

private:
    // Fills a canvas rectangle with the panel colour and draws the passes clipped to it.
    void DrawBand(const QRect& Band, const TDrawPasses& Draw);

    bool FEnabled = true;
    size_t FByteCap = kDefaultByteCap;
    TCanvasCacheKey FKey;
    int32_t FOffsetX = 0;
    int32_t FOffsetY = 0;
    QImage FImage;
};

// Moves the pixels of an RGB32 image by DX, DY (each smaller than the image's size); what moves in from
// outside keeps its old pixels, for the caller to draw anew.
void ShiftImagePixels(QImage& Image, int32_t DX, int32_t DY);

// The columns and rows that a move of the pixels by DX, DY brings into view on a Width x Height canvas.
QRegion UncoveredBands(int32_t Width, int32_t Height, int32_t DX, int32_t DY);

// Where the canvas stood when the back buffer and hit map were last drawn in full.
//
// Owner: TCanvasRenderer::FShownFrame; only its canvas rendering records it.
// Invalidation: Drop, which TCanvasRenderer::InvalidateAll and InvalidateActiveLayer call (a drag step's
// invalidation too). While it holds, a frame whose key matches and whose scroll position alone changed
// moves the shown pixels and draws only the uncovered bands.
class TShownFrame {
public:
    // Whether the frame shown stands for Key at other offsets only.
    bool Holds(const TCanvasCacheKey& Key) const { return FEnabled && FValid && Key == FKey; }
    int32_t OffsetX() const { return FOffsetX; }
    int32_t OffsetY() const { return FOffsetY; }
    void Record(const TCanvasCacheKey& Key, int32_t OffsetX, int32_t OffsetY);
    void Drop() { FValid = false; }
    // Off: a scroll step draws the frame in full.
    void SetEnabled(bool Enabled);
    bool Enabled() const { return FEnabled; }

private:
    bool FEnabled = true;
    bool FValid = false;
    TCanvasCacheKey FKey;
    int32_t FOffsetX = 0;
    int32_t FOffsetY = 0;
};

// The frame (canvas and hit map) drawn up to the first object of the active layer that a drag changes:
// while the drag changes only objects from there on, a frame starts from these pixels.
//
// Owner: TCanvasRenderer::FDragPrefix; only its canvas rendering stores it.
// Invalidation: Drop, which TCanvasRenderer::InvalidateAll and InvalidateActiveLayer call; a drag step
// (TCanvasRenderer::InvalidateDraggedObjects) only asks for a prefix length, and the pixels are used while
// the state they were drawn in (key, offsets, prefix length, link points) is unchanged.
// Cap: at most ByteCap() bytes (two canvas-sized RGB32 images); a larger canvas is drawn without it.
class TDragPrefixCache {
public:
    struct TState {
        TCanvasCacheKey Key;
        int32_t OffsetX = 0;
        int32_t OffsetY = 0;
        // Objects 0 .. Length - 1 of the active layer are drawn.
        int32_t Length = 0;
        bool LinkPoints = false;
        bool operator==(const TState&) const = default;
    };

    // The prefix length the drag asks for, or -1 when no drag step asked since the last Drop.
    int32_t WantedLength() const { return FEnabled ? FWanted : -1; }
    // A step changed object Length: kept pixels that hold it are stale, whatever length is asked for next.
    void Want(int32_t Length) {
        FWanted = Length;
        if (FHeld && Length < FState.Length)
            FHeld = false;
    }
    bool Holds(const TState& State) const { return FHeld && State == FState; }
    // Copies the pixels; false (nothing kept) over the cap or without memory.
    bool Store(const TState& State, const QImage& Canvas, const QImage& Hit);
    // Copies the kept pixels into images of the same size and format.
    void Restore(QImage& Canvas, QImage& Hit) const;
    // The same for the pixels of Area alone.
    void RestoreArea(QImage& Canvas, QImage& Hit, const QRegion& Area) const;
    void Drop();

    // Off: every drag step draws the active layer in full.
    void SetEnabled(bool Enabled);
    bool Enabled() const { return FEnabled; }
    size_t HeldBytes() const { return static_cast<size_t>(FCanvas.sizeInBytes() + FHit.sizeInBytes()); }
    size_t ByteCap() const { return FByteCap; }
    void SetByteCap(size_t Bytes);

    // Room for the canvas and hit map of a 4K canvas (2 x 33 MB) and some more.
    static constexpr size_t kDefaultByteCap = size_t{72} << 20;

private:
    bool FEnabled = true;
    size_t FByteCap = kDefaultByteCap;
    int32_t FWanted = -1;
    bool FHeld = false;
    TState FState;
    QImage FCanvas;
    QImage FHit;
};

// What the frame shown holds above the kept drag prefix: the drawn extent of every object from the prefix
// on, so that the next drag step restores and redraws only the area its changed objects reach.
//
// Owner: TCanvasRenderer::FDragDamage; only its canvas rendering records it.
// Invalidation: Drop, with the drag prefix (TCanvasRenderer::InvalidateAll and InvalidateActiveLayer) and
// whenever a frame is drawn another way. TCanvasRenderer::InvalidateDraggedObjects marks the objects a step
// changes; every other object keeps the extent recorded, as nothing else changed. The extents are used
// while the frame shown was drawn in the state recorded (prefix, handles of the dragged object).
class TDragDamage {
public:
    struct TState {
        TDragPrefixCache::TState Prefix;
        int32_t Count = 0;
        const void* Dragged = nullptr;
        bool operator==(const TState&) const = default;
    };

    bool Holds(const TState& State) const { return FEnabled && FHeld && State == FState; }
    // Extents[i] is the extent of object Prefix.Length + i.
    void Record(const TState& State, std::vector<TRect> Extents);
    // Object Index (of the active layer) changed since the frame shown; one below the prefix or beyond the
    // objects recorded drops the extents.
    void MarkChanged(int32_t Index);
    // The objects marked since the last Record, in ascending order.
    const std::vector<int32_t>& Changed() const { return FChanged; }
    // The extent recorded for object Index (at least the prefix length, below the count).
    const TRect& Extent(int32_t Index) const {
        return FExtents[static_cast<size_t>(Index - FState.Prefix.Length)];
    }
    void SetExtent(int32_t Index, const TRect& Extent) {
        FExtents[static_cast<size_t>(Index - FState.Prefix.Length)] = Extent;
    }
    // Marks taken in: the frame now shown holds what the marks changed.
    void ClearChanged() { FChanged.clear(); }
    void Drop();
    // Object Index could not tell its extent in State: asked first the next time, so that a drag over such
    // an object does not measure everything else on every step. Kept through Drop.
    void NoteUnbounded(const TState& State, int32_t Index);
    // The object noted for State, or -1.
    int32_t UnboundedHint(const TState& State) const { return FHinted && State == FHintState ? FHint : -1; }

    // Off: every drag step draws everything above the prefix.
    void SetEnabled(bool Enabled);
    bool Enabled() const { return FEnabled; }
    // How many frames were drawn from the damaged area alone.
    int64_t DamageFrames() const { return FDamageFrames; }
    void CountDamageFrame() { ++FDamageFrames; }

private:
    bool FEnabled = true;
    bool FHeld = false;
    int64_t FDamageFrames = 0;
    TState FState;
    std::vector<TRect> FExtents;
    std::vector<int32_t> FChanged;
    bool FHinted = false;
    TState FHintState;
    int32_t FHint = -1;
};

// The drawn extents of the active layer's objects, kept relative to the view's origin (a scroll moves every
// pixel an object draws by the same whole pixels), so that a scroll step draws into the uncovered bands
// only the objects that reach them.
//
// Owner: TCanvasRenderer::FActiveExtents; its canvas rendering fills it on the first scroll step that needs
// it. Invalidation: Drop, wherever the shown frame is dropped for a change of the active layer
// (TCanvasRenderer::InvalidateAll, InvalidateActiveLayer, InvalidateDraggedObjects); otherwise used while
// the state it was measured in (key, link points, font smoothing, object count) is unchanged.
class TActiveExtents {
public:
    struct TState {
        TCanvasCacheKey Key;
        bool LinkPoints = false;
        bool NoFontSmoothing = false;
        int32_t Count = 0;
        bool operator==(const TState&) const = default;
    };

    bool Holds(const TState& State) const { return FEnabled && FHeld && State == FState; }
    // Extents[i] is object i's extent with the view's origin at 0, 0; none where it cannot tell.
    void Record(const TState& State, std::vector<std::optional<TRect>> Extents);
    // Whether object Index may draw into Area (device pixels, right and bottom exclusive) with the view's
    // origin at OffsetX, OffsetY.
    bool Meets(int32_t Index, const TRect& Area, int32_t OffsetX, int32_t OffsetY) const;
    // Object Index's extent with the view's origin at 0, 0; none where it cannot tell.
    const std::optional<TRect>& Extent(int32_t Index) const { return FExtents[static_cast<size_t>(Index)]; }
    void Drop();

    // Off: a scroll step draws every object into the bands.
    void SetEnabled(bool Enabled);
    bool Enabled() const { return FEnabled; }

private:
    bool FEnabled = true;
    bool FHeld = false;
    TState FState;
    std::vector<std::optional<TRect>> FExtents;
};

} // namespace markplate
