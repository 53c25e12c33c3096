#include "editor/canvas_renderer.h"

#include "editor/view_math.h"
#include "model/base_object.h"
#include "model/drawn_extent.h"
#include "model/page_drawing.h"
#include "model/units.h"
#include "objects/base_connector_object.h"
#include "platform/qt_canvas.h"

#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace markplate {

void TCanvasRenderer::Resize(int32_t Width, int32_t Height) {
    FHitMap = QImage(Width, Height, QImage::Format_RGB32);
    FBackBuffer = QImage(Width, Height, QImage::Format_RGB32);
    InvalidateAll();
}

void TCanvasRenderer::InvalidateAll() {
    FLayerCache.Drop();
    InvalidateActiveLayer();
}

void TCanvasRenderer::InvalidateActiveLayer() {
    FShownFrame.Drop();
    FDragPrefix.Drop();
    FDragDamage.Drop();
    FActiveExtents.Drop();
}

void TCanvasRenderer::InvalidateDraggedObjects(TDiagramLayer* Layer,
                                               const std::vector<TBaseObject*>& Changed) {
    FShownFrame.Drop();
    FActiveExtents.Drop();
    const std::optional<std::vector<int32_t>> changed =
        Layer != nullptr ? ChangedTopLevelObjects(*Layer, Changed) : std::nullopt;
    if (!changed) {
        FDragPrefix.Drop();
        FDragDamage.Drop();
    } else {
        FDragPrefix.Want(changed->empty() ? Layer->Count() : changed->front());
        for (int32_t index : *changed)
            FDragDamage.MarkChanged(index);
    }
}

void TCanvasRenderer::Render(const TCanvasScene& Scene) {
    FScene = Scene;
    RenderCanvas();
}

TColor TCanvasRenderer::HitColorAt(int32_t X, int32_t Y) const {
    if (X < 0 || Y < 0 || X >= FHitMap.width() || Y >= FHitMap.height())
        return RGB(255, 255, 255);
    const QRgb pixel = FHitMap.pixel(X, Y);
    return RGB(static_cast<uint8_t>(qRed(pixel)), static_cast<uint8_t>(qGreen(pixel)),
               static_cast<uint8_t>(qBlue(pixel)));
}

namespace {

// The view of the shadow pass: shifted by the shadow distance.
TDrawView ShadowView(const TDrawView& View) {
    TDrawView shifted = View;
    shifted.Mode = dmShadow;
    const TPoint origin = UnitsToDevice(View, TPoint{ShadowDistance, ShadowDistance});
    shifted.OffsetX = origin.X;
    shifted.OffsetY = origin.Y;
    return shifted;
}

// Never for a view of another layer; Fixed for a picture drawn through the canvas's own stretching or
// blending (a translucent or masked picture, a metafile, a view's page).
TKeepable KeepableOf(TBaseObjectList& List) {
    TKeepable result = TKeepable::Movable;
    for (int32_t i = 0; i < List.Count() && result != TKeepable::Never; ++i) {
        const TBaseObject* obj = List.Object(i);
        result = std::max(result, obj->CacheKeeping());
        // Its pixels follow whatever is drawn beneath it, wherever that lies.
        if (obj->DependsOnBeneath())
            result = std::max(result, TKeepable::Fixed);
    }
    return result;
}

// Whether a view of a layer lies in List (at any depth): its pixels follow objects anywhere.
bool HoldsLayerView(TBaseObjectList& List) {
    for (int32_t i = 0; i < List.Count(); ++i) {
        if (List.Object(i)->CacheKeeping() == TKeepable::Never)
            return true;
    }
    return false;
}

// Records Top as the top-level index of Obj and everything inside it.
void MapInside(TBaseObject* Obj, int32_t Top, std::unordered_map<const TBaseObject*, int32_t>& TopOf) {
    TopOf[Obj] = Top;
    if (TBaseObjectList* members = Obj->MemberList())
        for (int32_t i = 0; i < members->Count(); ++i)
            MapInside(members->Object(i), Top, TopOf);
}

// Calls Visit with every object that a connector in Obj (itself or a member at any depth) is glued to.
template <class F> void ForEachGlueTarget(TBaseObject* Obj, const F& Visit) {
    if (Obj->IsConnector()) {
        const auto* line = static_cast<const TBaseConnectorObject*>(Obj);
        for (int end : {1, 2}) {
            TBaseObject* target = nullptr;
            int point = 0;
            line->GetLink(end, target, point);
            if (target != nullptr)
                Visit(target);
        }
    }
    if (TBaseObjectList* members = Obj->MemberList())
        for (int32_t i = 0; i < members->Count(); ++i)
            ForEachGlueTarget(members->Object(i), Visit);
}

} // namespace

int32_t UnchangedPrefixLength(TBaseObjectList& Layer, const std::vector<TBaseObject*>& Changed) {
    const std::optional<std::vector<int32_t>> changed = ChangedTopLevelObjects(Layer, Changed);
    if (!changed)
        return -1;
    return changed->empty() ? Layer.Count() : changed->front();
}

std::optional<std::vector<int32_t>> ChangedTopLevelObjects(TBaseObjectList& Layer,
                                                           const std::vector<TBaseObject*>& Changed) {
    if (HoldsLayerView(Layer))
        return std::nullopt;
    const int32_t count = Layer.Count();
    std::unordered_map<const TBaseObject*, int32_t> topOf;
    for (int32_t i = 0; i < count; ++i)
        MapInside(Layer.Object(i), i, topOf);
    // Which top-level objects hold a connector glued to something inside each top-level object.
    std::vector<std::vector<int32_t>> gluedTo(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        ForEachGlueTarget(Layer.Object(i), [&](const TBaseObject* Target) {
            const auto found = topOf.find(Target);
            if (found != topOf.end() && found->second != i)
                gluedTo[static_cast<size_t>(found->second)].push_back(i);
        });
    std::vector<bool> changed(static_cast<size_t>(count), false);
    std::vector<int32_t> pending;
    for (const TBaseObject* obj : Changed) {
        const auto found = topOf.find(obj);
        if (found == topOf.end())
            return std::nullopt; // not of this layer: nothing is known about what it changes
        pending.push_back(found->second);
    }
    // A connector follows what it is glued to, and a connector glued to it follows it in turn.
    while (!pending.empty()) {
        const int32_t index = pending.back();
        pending.pop_back();
        if (changed[static_cast<size_t>(index)])
            continue;
        changed[static_cast<size_t>(index)] = true;
        for (int32_t follower : gluedTo[static_cast<size_t>(index)])
            pending.push_back(follower);
    }
    std::vector<int32_t> indexes;
    for (int32_t i = 0; i < count; ++i)
        if (changed[static_cast<size_t>(i)])
            indexes.push_back(i);
    return indexes;
}

void TCanvasRenderer::RenderCanvas() {
    const QColor panel(GetRValue(FScene.PanelColor), GetGValue(FScene.PanelColor),
                       GetBValue(FScene.PanelColor));
    TDiagramPage* page = FScene.Page;
    TDiagramLayer* active = FScene.Active;
    if (page == nullptr || active == nullptr || FBackBuffer.isNull()) {
        FShownFrame.Drop();
        FDragDamage.Drop();
        FHitMap.fill(QColor(255, 255, 255));
        FBackBuffer.fill(panel);
        return;
    }
    TDrawView view = FScene.View;
    view.Mode = dmEdit;
    view.HitCanvas = nullptr;
    const std::optional<TRect> cover = StencilCover(view);
    TCanvasCacheKey key = LayerCacheKey();
    key.StencilCovers = cover.has_value();
    if (ScrollShownFrame(*page, *active, view, key)) {
        FDragDamage.Drop();
        return;
    }
    FShownFrame.Drop();
    // With shadows on, the pixels beneath the active layer's objects hold their shadows, which a drag
    // moves; only where the stencil's opaque picture hides them all may they be kept.
    const QRect inside =
        cover ? QRect(cover->Left, cover->Top, cover->Right - cover->Left, cover->Bottom - cover->Top)
                    .intersected(FBackBuffer.rect())
              : QRect();
    const QRegion around = QRegion(FBackBuffer.rect()).subtracted(QRegion(inside));
    // Draws everything beneath the active layer's objects, and the first PrefixLength of them, clipped to
    // the canvas outside the stencil's picture.
    auto drawAround = [&](int32_t PrefixLength) {
        for (const QRect& rect : around) {
            QPainter painter(&FBackBuffer);
            painter.fillRect(rect, panel);
            painter.setClipRect(rect);
            QtCanvas clipped(painter);
            DrawPassesBeneath(*page, clipped, view);
            TDrawView objects = view;
            objects.HitCanvas = nullptr;
            if (FScene.ActiveLayerIndex != -1)
                objects.Mode = FScene.LinkPointsVisible ? dmEditLinks : dmEdit;
            for (int32_t i = 0; i < PrefixLength; ++i)
                active->Object(i)->Draw(clipped, objects, i);
        }
    };
    const int32_t prefix = DragPrefixLength(*page, cover.has_value());
    const TDragPrefixCache::TState prefixState{key, view.OffsetX, view.OffsetY, prefix,
                                               FScene.LinkPointsVisible};
    const TDragDamage::TState damageState{prefixState, active->Count(), FScene.DraggedObject};
    // Around the stencil's picture the shadows of the dragged objects are drawn anew in full.
    const bool damageKeepable = prefix >= 0 && (!cover || around.isEmpty());
    if (damageKeepable && FDragPrefix.Holds(prefixState) && FDragDamage.Holds(damageState) &&
        DrawDragDamage(*active, view, prefix)) {
        if (FLayerCache.Enabled())
            FShownFrame.Record(key, view.OffsetX, view.OffsetY);
        return;
    }
    int32_t first = 0;
    if (prefix >= 0 && FDragPrefix.Holds(prefixState)) {
        FDragPrefix.Restore(FBackBuffer, FHitMap);
        if (cover)
            drawAround(prefix);
        first = prefix;
    } else {
        FHitMap.fill(QColor(255, 255, 255));
        const TKeepable keepable = KeepableBeneathActive(*page);
        const bool kept = keepable != TKeepable::Never &&
                          FLayerCache.Update(key, view.OffsetX, view.OffsetY, keepable == TKeepable::Movable,
                                             [&](Canvas& C, int32_t OffsetX, int32_t OffsetY) {
                                                 TDrawView shifted = view;
                                                 shifted.OffsetX = OffsetX;
                                                 shifted.OffsetY = OffsetY;
                                                 DrawKeptPasses(*page, C, shifted, key.StencilCovers);
                                             });
        if (!kept) {
            FLayerCache.Drop();
            FBackBuffer.fill(panel);
            QtCanvas canvas(FBackBuffer);
            DrawPassesBeneath(*page, canvas, view);
        } else {
            const QImage& image = FLayerCache.Image();
            std::memcpy(FBackBuffer.bits(), image.constBits(), static_cast<size_t>(image.sizeInBytes()));
            if (cover) {
                // The kept pixels lack the shadows of the active layer and those above it; they are hidden
                // beneath the stencil's picture, and around it everything is drawn anew.
                drawAround(0);
            } else if (FScene.Container->FObjectShadows) {
                QtCanvas canvas(FBackBuffer);
                DrawPassesOverKept(*page, canvas, view);
            }
        }
        if (prefix > 0) {
            // Kept for the next steps of the drag, when there is room.
            {
                QtCanvas canvas(FBackBuffer);
                QtCanvas hitCanvas(FHitMap);
                DrawActiveObjects(*active, canvas, hitCanvas, view, 0, prefix);
            }
            FDragPrefix.Store(prefixState, FBackBuffer, FHitMap);
            first = prefix;
        }
    }
    QtCanvas canvas(FBackBuffer);
    QtCanvas hitCanvas(FHitMap);
    DrawActiveObjects(*active, canvas, hitCanvas, view, first, active->Count());
    DrawActiveHandles(*active, canvas, hitCanvas, view);
    if (FLayerCache.Enabled())
        FShownFrame.Record(key, view.OffsetX, view.OffsetY);
    if (damageKeepable && FDragPrefix.Holds(prefixState))
        RecordDragDamage(*active, view, damageState, canvas);
    else
        FDragDamage.Drop();
}

void TCanvasRenderer::RecordDragDamage(TDiagramLayer& Active, const TDrawView& View,
                                       const TDragDamage::TState& State, Canvas& Measure) {
    TDrawView activeView = View;
    if (FScene.ActiveLayerIndex != -1)
        activeView.Mode = FScene.LinkPointsVisible ? dmEditLinks : dmEdit;
    if (!FDragDamage.Enabled()) {
        FDragDamage.Drop();
        return;
    }
    // Drawn whole on every step while an object above the prefix cannot tell its extent.
    if (const int32_t hint = FDragDamage.UnboundedHint(State);
        hint >= 0 && !Active.Object(hint)->DrawnExtent(activeView, Measure)) {
        FDragDamage.Drop();
        return;
    }
    std::vector<TRect> extents;
    for (int32_t i = State.Prefix.Length; i < State.Count; ++i) {
        const std::optional<TRect> extent = Active.Object(i)->DrawnExtent(activeView, Measure);
        if (!extent) {
            FDragDamage.NoteUnbounded(State, i);
            FDragDamage.Drop();
            return;
        }
        extents.push_back(*extent);
    }
    FDragDamage.Record(State, std::move(extents));
}

bool TCanvasRenderer::DrawDragDamage(TDiagramLayer& Active, const TDrawView& View, int32_t Prefix) {
    TDrawView activeView = View;
    if (FScene.ActiveLayerIndex != -1)
        activeView.Mode = FScene.LinkPointsVisible ? dmEditLinks : dmEdit;
    const QRect bounds = FBackBuffer.rect();
    QRegion damage;
    std::vector<std::pair<int32_t, TRect>> moved;
    {
        QtCanvas measure(FBackBuffer);
        for (int32_t index : FDragDamage.Changed()) {
            const std::optional<TRect> extent = Active.Object(index)->DrawnExtent(activeView, measure);
            if (!extent)
                return false;
            // Their handles move along.
            for (const TRect& r : {FDragDamage.Extent(index), *extent}) {
                const TRect grown = ExtentGrown(r, TBaseObject::kHandleReach);
                damage += QRect(grown.Left, grown.Top, grown.Width(), grown.Height()).intersected(bounds);
            }
            moved.emplace_back(index, *extent);
        }
    }
    // An object that reads back what lies beneath it cannot be drawn clipped to the damage: when the damage
    // meets it, the frame is drawn the normal way and it is drawn whole.
    const int32_t count = Active.Count();
    for (int32_t i = Prefix; i < count; ++i) {
        if (!Active.Object(i)->DependsOnBeneath())
            continue;
        const auto found =
            std::find_if(moved.begin(), moved.end(), [i](const auto& M) { return M.first == i; });
        const TRect extent = found != moved.end() ? found->second : FDragDamage.Extent(i);
        const TRect grown = ExtentGrown(extent, TBaseObject::kHandleReach);
        if (damage.intersects(QRect(grown.Left, grown.Top, grown.Width(), grown.Height())))
            return false;
    }
    for (const auto& [index, extent] : moved)
        FDragDamage.SetExtent(index, extent);
    FDragDamage.ClearChanged();
    FDragDamage.CountDamageFrame();
    FDragPrefix.RestoreArea(FBackBuffer, FHitMap, damage);
    for (const QRect& rect : damage) {
        const TRect area{rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1};
        QPainter painter(&FBackBuffer);
        painter.setClipRect(rect);
        QPainter hitPainter(&FHitMap);
        hitPainter.setClipRect(rect);
        QtCanvas canvas(painter);
        QtCanvas hitCanvas(hitPainter);
        activeView.HitCanvas = &hitCanvas;
        for (int32_t i = Prefix; i < count; ++i)
            if (ExtentsMeet(FDragDamage.Extent(i), area))
                Active.Object(i)->Draw(canvas, activeView, i);
        DrawActiveHandles(Active, canvas, hitCanvas, View);
    }
    return true;
}

bool TCanvasRenderer::ScrollShownFrame(const TDiagramPage& Page, TDiagramLayer& Active, const TDrawView& View,
                                       const TCanvasCacheKey& Key) {
    if (!FLayerCache.Enabled() || !FShownFrame.Holds(Key))
        return false;
    const int32_t dx = View.OffsetX - FShownFrame.OffsetX();
    const int32_t dy = View.OffsetY - FShownFrame.OffsetY();
    if (std::abs(dx) >= Key.Width || std::abs(dy) >= Key.Height)
        return false;
    // Pictures drawn through the canvas's own stretching or blending depend on where they lie, and a
    // layer's view on what it shows; every object drawn (shadows reach above the active layer) must move.
    TKeepable keepable = KeepableOf(*FScene.Container->FStencil);
    for (int32_t i = 0; i < Page.Count() && keepable == TKeepable::Movable; ++i)
        keepable = KeepableOf(*Page.Layer(i));
    if (keepable != TKeepable::Movable)
        return false;
    if (dx == 0 && dy == 0) {
        FShownFrame.Record(Key, View.OffsetX, View.OffsetY);
        return true;
    }
    const TActiveExtents::TState extentsState{Key, FScene.LinkPointsVisible, View.NoFontSmoothing,
                                              Active.Count()};
    if (!FActiveExtents.Holds(extentsState) && FActiveExtents.Enabled()) {
        // Measured once per change of the layer, then used by every scroll step.
        TDrawView activeView = View;
        if (FScene.ActiveLayerIndex != -1)
            activeView.Mode = FScene.LinkPointsVisible ? dmEditLinks : dmEdit;
        activeView.OffsetX = 0;
        activeView.OffsetY = 0;
        QtCanvas measure(FBackBuffer);
        std::vector<std::optional<TRect>> extents;
        extents.reserve(static_cast<size_t>(Active.Count()));
        for (int32_t i = 0; i < Active.Count(); ++i)
            extents.push_back(Active.Object(i)->DrawnExtent(activeView, measure));
        FActiveExtents.Record(extentsState, std::move(extents));
    }
    QRegion bands = UncoveredBands(Key.Width, Key.Height, dx, dy);
    if ((dx + dy) % 2 != 0) {
        // Handle frames are dotted in a pattern fixed to the canvas: moved by an odd number of pixels they
        // would show the other phase, so the areas of the handles are drawn anew too.
        for (int32_t i = 0; i < Active.Count(); ++i) {
            if (!Active.Object(i)->FSelected)
                continue;
            const std::optional<TRect> extent =
                FActiveExtents.Holds(extentsState) ? FActiveExtents.Extent(i) : std::nullopt;
            if (!extent)
                return false;
            // On the canvas, in 64 bits: a far-off object's extent reaches the ends of the 32-bit range.
            const TRect area = ExtentGrown(*extent, TBaseObject::kHandleReach);
            const int64_t left = std::max<int64_t>(int64_t{area.Left} + View.OffsetX, 0);
            const int64_t top = std::max<int64_t>(int64_t{area.Top} + View.OffsetY, 0);
            const int64_t right = std::min<int64_t>(int64_t{area.Right} + View.OffsetX, FBackBuffer.width());
            const int64_t bottom =
                std::min<int64_t>(int64_t{area.Bottom} + View.OffsetY, FBackBuffer.height());
            if (left < right && top < bottom)
                bands += QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                               static_cast<int>(bottom - top));
        }
    }
    FShownFrame.Record(Key, View.OffsetX, View.OffsetY);
    ShiftImagePixels(FBackBuffer, dx, dy);
    ShiftImagePixels(FHitMap, dx, dy);
    // The kept drawing beneath the active layer stays where it was drawn; the next frame that needs it
    // moves it itself.
    const QColor panel(GetRValue(FScene.PanelColor), GetGValue(FScene.PanelColor),
                       GetBValue(FScene.PanelColor));
    for (const QRect& band : bands) {
        QPainter painter(&FBackBuffer);
        painter.fillRect(band, panel);
        painter.setClipRect(band);
        QPainter hitPainter(&FHitMap);
        hitPainter.fillRect(band, QColor(255, 255, 255));
        hitPainter.setClipRect(band);
        QtCanvas canvas(painter);
        QtCanvas hitCanvas(hitPainter);
        DrawPassesBeneath(Page, canvas, View);
        if (FActiveExtents.Holds(extentsState)) {
            const TRect area{band.left(), band.top(), band.right() + 1, band.bottom() + 1};
            TDrawView activeView = View;
            activeView.HitCanvas = &hitCanvas;
            if (FScene.ActiveLayerIndex != -1)
                activeView.Mode = FScene.LinkPointsVisible ? dmEditLinks : dmEdit;
            for (int32_t i = 0; i < Active.Count(); ++i)
                if (FActiveExtents.Meets(i, area, View.OffsetX, View.OffsetY))
                    Active.Object(i)->Draw(canvas, activeView, i);
        } else {
            DrawActiveObjects(Active, canvas, hitCanvas, View, 0, Active.Count());
        }
        DrawActiveHandles(Active, canvas, hitCanvas, View);
    }
    return true;
}

int32_t TCanvasRenderer::DragPrefixLength(const TDiagramPage& Page, bool Covered) const {
    const int32_t wanted = FDragPrefix.WantedLength();
    if (wanted < 0 || !FLayerCache.Enabled())
        return -1;
    // With shadows on and nothing hiding them, the drawing beneath the objects holds the dragged ones'
    // shadows.
    if (FScene.Container->FObjectShadows && !Covered)
        return -1;
    const TDiagramLayer* active = FScene.Active;
    if (active == nullptr || wanted > active->Count())
        return -1;
    // Views beneath the active layer may show it.
    if (FScene.ActiveLayerIndex != -1 && KeepableBeneathActive(Page) == TKeepable::Never)
        return -1;
    // The prefix ends below an object that reads back what lies beneath it: it is drawn with what follows.
    for (int32_t i = 0; i < wanted; ++i)
        if (active->Object(i)->DependsOnBeneath())
            return i;
    return wanted;
}

TCanvasCacheKey TCanvasRenderer::LayerCacheKey() const {
    TCanvasCacheKey key;
    key.Container = FScene.Container;
    key.Page = FScene.Page;
    key.ActiveLayer = FScene.ActiveLayerIndex;
    key.ScaleX = FScene.View.ScaleX;
    key.ScaleY = FScene.View.ScaleY;
    key.Width = FBackBuffer.width();
    key.Height = FBackBuffer.height();
    key.PanelColor = FScene.PanelColor;
    key.ShowMargins = FScene.ShowMargins;
    key.Margins = FScene.Margins;
    key.ShowGrid = FScene.ShowGrid;
    key.GridX = FScene.GridX;
    key.GridY = FScene.GridY;
    key.Shadows = FScene.Container->FObjectShadows;
    return key;
}

TKeepable TCanvasRenderer::KeepableBeneathActive(const TDiagramPage& Page) const {
    if (FScene.ActiveLayerIndex == -1)
        return TKeepable::Movable;
    TKeepable result = KeepableOf(*FScene.Container->FStencil);
    for (int32_t i = 0; i < FScene.ActiveLayerIndex && i < Page.Count(); ++i)
        result = std::max(result, KeepableOf(*Page.Layer(i)));
    return result;
}

std::optional<TRect> TCanvasRenderer::StencilCover(const TDrawView& View) const {
    if (FScene.ActiveLayerIndex == -1 || !FScene.Container->FObjectShadows || View.Container == nullptr ||
        FScene.Container->FStencil->Count() == 0)
        return std::nullopt;
    const TBaseObject* picture = FScene.Container->FStencil->Object(0);
    if (!picture->CoversItsRect())
        return std::nullopt;
    const TRect r = RectToDeviceInclusive(View, picture->FRect);
    if (r.Right <= r.Left || r.Bottom <= r.Top)
        return std::nullopt;
    return r;
}

void TCanvasRenderer::DrawKeptPasses(const TDiagramPage& Page, Canvas& C, const TDrawView& View,
                                     bool StencilCovers) {
    DrawPageBackground(Page, C, View);
    if (FScene.ShowMargins && FScene.Margins.Left < FScene.Margins.Right)
        DrawMarginLines(Page, C, View, FScene.Margins);
    if (FScene.ShowGrid)
        DrawGridDots(C, View, FBackBuffer.width(), FBackBuffer.height(), FScene.GridX, FScene.GridY);
    if (FScene.ActiveLayerIndex == -1)
        return;
    if (FScene.Container->FObjectShadows) {
        // The shadow pass runs over every layer before any object is drawn; the kept part holds the
        // shadows up to where the active layer's begin.
        if (View.Container == nullptr)
            return;
        {
            const TLayerViewPass pass;
            const TDrawView shadows = ShadowView(View);
            FScene.Container->FStencil->DrawAllShadows(C, shadows);
            for (int32_t i = 0; i < FScene.ActiveLayerIndex; ++i)
                Page.Layer(i)->DrawAllShadows(C, shadows);
        }
        if (!StencilCovers)
            return;
    }
    DrawInactiveLayers(Page, C, View);
}

void TCanvasRenderer::DrawPassesOverKept(const TDiagramPage& Page, Canvas& C, const TDrawView& View) {
    if (View.Container != nullptr) {
        const TLayerViewPass pass;
        const TDrawView shadows = ShadowView(View);
        if (FScene.ActiveLayerIndex == -1)
            FScene.Container->FStencil->DrawAllShadows(C, shadows);
        for (int32_t i = std::max(FScene.ActiveLayerIndex, 0); i < Page.Count(); ++i)
            Page.Layer(i)->DrawAllShadows(C, shadows);
    }
    DrawInactiveLayers(Page, C, View);
}

void TCanvasRenderer::DrawPassesBeneath(const TDiagramPage& Page, Canvas& C, const TDrawView& View) {
    DrawPageBackground(Page, C, View);
    if (FScene.ShowMargins && FScene.Margins.Left < FScene.Margins.Right)
        DrawMarginLines(Page, C, View, FScene.Margins);
    if (FScene.ShowGrid)
        DrawGridDots(C, View, FBackBuffer.width(), FBackBuffer.height(), FScene.GridX, FScene.GridY);
    if (FScene.Container->FObjectShadows) {
        TDrawView shadows = View;
        shadows.Mode = dmShadow;
        DrawPageShadows(Page, C, shadows);
    }
    DrawInactiveLayers(Page, C, View);
}

void TCanvasRenderer::DrawInactiveLayers(const TDiagramPage& Page, Canvas& C, const TDrawView& View) {
    if (FScene.ActiveLayerIndex == -1)
        return;
    TDrawView inactive = View;
    inactive.Mode = dmInactive;
    FScene.Container->FStencil->DrawAll(C, inactive);
    for (int32_t i = 0; i < FScene.ActiveLayerIndex; ++i)
        Page.Layer(i)->DrawAll(C, inactive);
}

void TCanvasRenderer::DrawActiveObjects(TDiagramLayer& Active, Canvas& C, Canvas& Hit, const TDrawView& View,
                                        int32_t First, int32_t Last) {
    TDrawView activeView = View;
    activeView.HitCanvas = &Hit;
    if (FScene.ActiveLayerIndex != -1)
        activeView.Mode = FScene.LinkPointsVisible ? dmEditLinks : dmEdit;
    for (int32_t i = First; i < Last; ++i)
        Active.Object(i)->Draw(C, activeView, i);
}

void TCanvasRenderer::DrawActiveHandles(TDiagramLayer& Active, Canvas& C, Canvas& Hit,
                                        const TDrawView& View) {
    TDrawView activeView = View;
    activeView.HitCanvas = &Hit;
    if (FScene.ActiveLayerIndex != -1)
        activeView.Mode = FScene.LinkPointsVisible ? dmEditLinks : dmEdit;
    Active.DrawHandlesOfLayer(C, activeView, FScene.DraggedObject);
}

} // namespace markplate
