// The editor canvas renderer: draws one page of the document into a canvas-sized back buffer and the hit
// map beneath it, and keeps what it can between frames so that a frame draws only what changed.
//
// What a frame shows: the page background, margins and grid; the shadows when the document casts them;
// the global stencil and the layers below the active one, inactive; the active layer's objects with their
// index painted into the hit map; the handles over everything. Layers above the active one are not shown.
//
// The rules that make the kept pixels safe:
//
// 1. An object's pixels depend only on the object itself, on the objects it is glued to (a connector
//    follows them) and, for an object that says DependsOnBeneath, on what lies beneath it within its
//    drawn extent. Nothing else: not on objects above it, not on objects elsewhere.
// 2. Everything beneath the active layer's objects (page, margins, grid, stencil, lower layers) is kept
//    (TCanvasLayerCache) and dropped by InvalidateAll: any change outside the active layer must call it.
//    The kept pixels are moved along with a scroll step only when every object they hold is Movable
//    (CacheKeeping, and Fixed for an object that depends on what lies beneath it).
// 3. InvalidateActiveLayer: the active layer's objects, selection or handles changed. The next frame draws
//    them anew over the kept drawing beneath them.
// 4. InvalidateDraggedObjects: a drag step changed some objects of the active layer and nothing else. By
//    rule 1 the objects below the lowest changed object (and below the lowest connector that follows one)
//    draw the same, so the frame may start from the kept prefix (TDragPrefixCache). An object that depends
//    on what lies beneath it ends the prefix: a prefix never holds one drawn over other objects that it
//    would read back only in part.
// 5. A drag step may redraw only the damaged area: the old and new extents of the changed objects
//    (TDragDamage). Every object above the prefix that meets that area is drawn there, clipped. An object
//    that depends on what lies beneath it cannot be drawn clipped (its pixels in the area may come from
//    outside it), so when one meets the damage the frame is drawn the normal way instead: it is redrawn
//    whole whenever anything beneath it in its area changes.
// 6. A scroll step moves the frame shown and draws only the uncovered bands (TShownFrame), when every
//    object of the page is Movable; the handles' dotted frames are redrawn after an odd step.
//
// The renderer reads the document and never changes it; its owner tells it what changed through the
// Invalidate calls and what to draw through TCanvasScene.
#pragma once

#include "editor/canvas_cache.h"
#include "model/diagram.h"
#include "model/draw_view.h"

#include <QImage>

#include <cstdint>
#include <optional>
#include <vector>

namespace markplate {

class Canvas;

// What one frame shows: the document and its active page and layer, the view and the drawing options.
struct TCanvasScene {
    TDiagramContainer* Container = nullptr;
    // Null when there is nothing to draw: the canvas shows the panel colour.
    TDiagramPage* Page = nullptr;
    TDiagramLayer* Active = nullptr;
    // -1 is the document's global stencil layer.
    int32_t ActiveLayerIndex = 0;
    // Scale, font and document of the canvas, with the offsets of the scroll position.
    TDrawView View;
    TColor PanelColor = 0;
    bool ShowMargins = false;
    // The printable area; empty (Left = Right) when no printer answered.
    TRect Margins;
    bool ShowGrid = false;
    int32_t GridX = 0;
    int32_t GridY = 0;
    // The active layer is drawn with its link points.
    bool LinkPointsVisible = false;
    // The active object while a drag moved it and the move is not recorded yet: its handles show it.
    const TBaseObject* DraggedObject = nullptr;
};

class TCanvasRenderer {
public:
    // The canvas got a new size: back buffer and hit map follow; everything kept is dropped.
    void Resize(int32_t Width, int32_t Height);

    // Any change that may reach beyond the active layer.
    void InvalidateAll();
    // Only the active layer's objects, their selection or handles changed.
    void InvalidateActiveLayer();
    // A drag step changed Changed (objects of Layer, the active layer) and nothing else.
    void InvalidateDraggedObjects(TDiagramLayer* Layer, const std::vector<TBaseObject*>& Changed);
    // The scroll position changed: the kept pixels follow it by themselves.
    void ScrollMoved() {}

    // Draws the frame of Scene into the back buffer and the hit map.
    void Render(const TCanvasScene& Scene);

    // The hit map pixel at a canvas point as a colour value; white outside the canvas.
    TColor HitColorAt(int32_t X, int32_t Y) const;

    const QImage& BackBuffer() const { return FBackBuffer; }
    const QImage& HitMap() const { return FHitMap; }

    // The caches, which tests and benchmarks switch off to compare with frames drawn in full.
    TCanvasLayerCache& LayerCache() { return FLayerCache; }
    TShownFrame& ShownFrame() { return FShownFrame; }
    TDragPrefixCache& DragPrefix() { return FDragPrefix; }
    TDragDamage& DragDamage() { return FDragDamage; }
    TActiveExtents& ActiveExtents() { return FActiveExtents; }
    const TCanvasLayerCache& LayerCache() const { return FLayerCache; }
    const TDragPrefixCache& DragPrefix() const { return FDragPrefix; }
    const TDragDamage& DragDamage() const { return FDragDamage; }

private:
    void RenderCanvas();
    // The passes kept between frames: page, margins, grid; with shadows on, the shadows of the stencil
    // and the layers below the active one, and the objects of those when StencilCovers; without shadows,
    // the stencil and the layers below the active one.
    void DrawKeptPasses(const TDiagramPage& Page, Canvas& C, const TDrawView& View, bool StencilCovers);
    // With shadows on and a kept drawing that ends before the active layer's shadows: those shadows and
    // the ones above, then the stencil and the layers below the active one.
    void DrawPassesOverKept(const TDiagramPage& Page, Canvas& C, const TDrawView& View);
    // Everything beneath the active layer's objects in paint order, in one go.
    void DrawPassesBeneath(const TDiagramPage& Page, Canvas& C, const TDrawView& View);
    // The stencil and the layers below the active one, drawn inactive (nothing while the stencil is active).
    void DrawInactiveLayers(const TDiagramPage& Page, Canvas& C, const TDrawView& View);
    // The active layer's objects First .. Last - 1 and their hit map.
    void DrawActiveObjects(TDiagramLayer& Active, Canvas& C, Canvas& Hit, const TDrawView& View,
                           int32_t First, int32_t Last);
    // The handles of the active layer, over everything else.
    void DrawActiveHandles(TDiagramLayer& Active, Canvas& C, Canvas& Hit, const TDrawView& View);
    // A scroll step over the frame shown: moves its pixels and draws the uncovered bands; false (nothing
    // done) when the frame must be drawn otherwise.
    bool ScrollShownFrame(const TDiagramPage& Page, TDiagramLayer& Active, const TDrawView& View,
                          const TCanvasCacheKey& Key);
    // The number of the active layer's objects that the drag under way leaves as they are, or -1 when
    // the frame cannot start from a kept prefix.
    int32_t DragPrefixLength(const TDiagramPage& Page, bool Covered) const;
    // A drag step over the frame shown: restores the area the changed objects reach (before and after)
    // from the kept prefix and draws there only what meets it; false (nothing done) when a changed
    // object cannot tell its extent or an object that depends on what lies beneath it meets the area.
    bool DrawDragDamage(TDiagramLayer& Active, const TDrawView& View, int32_t Prefix);
    // Records the extents above the kept prefix for the next drag step, or drops them when one is unknown.
    void RecordDragDamage(TDiagramLayer& Active, const TDrawView& View, const TDragDamage::TState& State,
                          Canvas& Measure);
    // With shadows on: the device rectangle of an opaque picture that the stencil draws first, over which
    // nothing of the shadow pass stays visible; none otherwise.
    std::optional<TRect> StencilCover(const TDrawView& View) const;
    TCanvasCacheKey LayerCacheKey() const;
    // Whether the drawing beneath the active layer may be kept, and moved while scrolling.
    TKeepable KeepableBeneathActive(const TDiagramPage& Page) const;

    // The scene of the frame being drawn.
    TCanvasScene FScene;
    // Canvas-sized RGB32 pictures: what the canvas shows, and the object and handle numbers under it.
    QImage FBackBuffer;
    QImage FHitMap;
    // The drawing beneath the active layer's objects, kept between frames.
    TCanvasLayerCache FLayerCache;
    // Where the last full frame was drawn, for scroll steps.
    TShownFrame FShownFrame;
    // The frame up to the objects a drag changes.
    TDragPrefixCache FDragPrefix;
    // The drawn extents above that prefix in the frame shown.
    TDragDamage FDragDamage;
    // The active layer's drawn extents for scroll steps.
    TActiveExtents FActiveExtents;
};

// How many of a layer's objects, counted from the bottom, draw the same after the objects in Changed
// moved: those below the lowest of Changed and of every connector that follows them (glued to them or to
// such a connector, also inside groups). -1 when that cannot be told: an object of Changed is not in the
// layer, or the layer holds a view of a layer.
int32_t UnchangedPrefixLength(TBaseObjectList& Layer, const std::vector<TBaseObject*>& Changed);
// The indexes (ascending) of the layer's objects whose drawing changes with Changed: their top-level
// objects and every one holding a connector that follows them. None when UnchangedPrefixLength is -1.
std::optional<std::vector<int32_t>> ChangedTopLevelObjects(TBaseObjectList& Layer,
                                                           const std::vector<TBaseObject*>& Changed);

} // namespace markplate
