#include "editor/editor_core.h"

#include "editor/command_table.h"
#include "model/base_object.h"
#include "model/drawn_extent.h"
#include "model/group_object.h"
#include "model/page_drawing.h"
#include "model/text_object.h"
#include "model/units.h"
#include "objects/base_connector_object.h"
#include "objects/bitmap_object.h"
#include "objects/curve_line_object.h"
#include "objects/inherited_layer_object.h"
#include "platform/program_files.h"
#include "platform/qt_canvas.h"
#include "platform/rounding.h"
#include "settings/program_setup.h"

#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unordered_map>

namespace markplate {

namespace {

bool IsTextObject(const TBaseObject* Obj) {
    return dynamic_cast<const TTextObject*>(Obj) != nullptr;
}

bool GroupHasTextMember(const TBaseObject* Obj) {
    auto* group = dynamic_cast<const TGroupObject*>(Obj);
    if (group == nullptr)
        return false;
    for (int32_t i = 0; i < group->FMembers.Count(); ++i)
        if (IsTextObject(group->FMembers.Object(i)))
            return true;
    return false;
}

// A file's size, or -1 when it cannot be read.
std::intmax_t FileSizeOrMissing(const std::filesystem::path& Path) {
    std::error_code error;
    auto size = std::filesystem::file_size(Path, error);
    return error ? -1 : static_cast<std::intmax_t>(size);
}

const char* LayerCommandName(int32_t LayerIndex) {
    switch (LayerIndex) {
    case -1:
        return cmd::GlobalStencil;
    case 0:
        return cmd::Layer1;
    case 1:
        return cmd::Layer2;
    case 2:
        return cmd::Layer3;
    default:
        return nullptr;
    }
}

} // namespace

std::string ProgramFolder() {
    return CurrentProgramFolders().Data;
}

void SetDefaultAttributes(TPropertyObject& Defaults) {
    Defaults.SetProperty(propLineWidth, int32_t{DefaultLineWidth});
    Defaults.SetProperty(propLineColor, clBlack);
    Defaults.SetProperty(propFillColor, clWhite);
    Defaults.SetProperty(propLineStart, int32_t{2 * 256 + 0});
    Defaults.SetProperty(propLineEnd, int32_t{2 * 256 + 51});
    Defaults.SetProperty(propCornerRadius, int32_t{0});
    Defaults.SetProperty(propTextColor, clBlack);
    Defaults.SetProperty(propGradientColor, clNone);
}

TEditorCore::TEditorCore(double ScreenPixelsPerInch)
    : FContainer(std::make_unique<TDiagramContainer>()), FDefaults(std::make_unique<TPropertyObject>()) {
    FPixelsPerUnit = ScreenPixelsPerInch / UnitsPerInch;
    if (!(FPixelsPerUnit > 0))
        FPixelsPerUnit = 96.0 / UnitsPerInch;
    FView.ScaleX = FView.ScaleY = FPixelsPerUnit * FZoom;
    FView.Mode = dmEdit;
    FView.Font = &FCanvasFont;
    FPaletteView.ScaleX = FPaletteView.ScaleY = FPixelsPerUnit * 0.5;
    FPaletteView.Mode = dmOutput;
    FPaletteView.Font = &FCanvasFont;
    SetDefaultAttributes(*FDefaults);
    FDrawAction = cmd::DrawConnector;
    RegisterEditorCommands(FCommands);
    ConnectCommands();
}

TEditorCore::~TEditorCore() {
    // The active object belongs to the document; forget it before the document goes.
    FActiveObject = nullptr;
    FTreeObject = nullptr;
    FPaletteHot = nullptr;
}

void TEditorCore::ConnectCommands() {
    for (int32_t layer = -1; layer <= 2; ++layer)
        FCommands.Get(LayerCommandName(layer)).SetHandler([this, layer] {
            if (FActiveLayerIndex != layer)
                SetActiveLayer(layer);
        });
    FCommands.Get(cmd::EditTool).SetHandler([this] { SetMouseTool(mtEdit); });
    FCommands.Get(cmd::ZoomTool).SetHandler([this] { SetMouseTool(mtZoom); });
    FCommands.Get(cmd::MoveCanvas).SetHandler([this] { SetMouseTool(mtHand); });
    FCommands.Get(cmd::ObjectsCastShadows).SetHandler([this] {
        ToggleDocumentOption(&TDiagramContainer::FObjectShadows, cmd::ObjectsCastShadows);
    });
    FCommands.Get(cmd::AutoLineBreak).SetHandler([this] {
        ToggleDocumentOption(&TDiagramContainer::FAutoLineBreak, cmd::AutoLineBreak);
    });
    FCommands.Get(cmd::Undo).SetHandler([this] { UndoRedo(-1); });
    FCommands.Get(cmd::Redo).SetHandler([this] { UndoRedo(+1); });
    ConnectMouseCommands();
    ConnectObjectCommands();
}

void TEditorCore::ToggleDocumentOption(bool TDiagramContainer::*Option, const char* Command) {
    TCommand& command = FCommands.Get(Command);
    command.SetChecked(!command.Checked());
    (*FContainer).*Option = command.Checked();
    InvalidateCanvas();
    FModified += 1;
}

// --- Document ---

TDiagramPage* TEditorCore::ActivePage() const {
    if (FActivePageIndex < 0 || FActivePageIndex >= FContainer->Count())
        return nullptr;
    return FContainer->Page(FActivePageIndex);
}

TDiagramLayer* TEditorCore::ActiveLayer() const {
    if (FActiveLayerIndex == -1)
        return FContainer->FStencil.get();
    TDiagramPage* page = ActivePage();
    if (page == nullptr || FActiveLayerIndex < 0 || FActiveLayerIndex >= page->Count())
        return nullptr;
    return page->Layer(FActiveLayerIndex);
}

void TEditorCore::SetActiveObject(TBaseObject* Obj) {
    if (Obj != nullptr)
        Obj->FSelected = true;
    if (Obj == FActiveObject)
        return;
    FActiveObject = Obj;
    RequestActionUpdate();
    InvalidateActiveLayer();
    Events().ActiveObjectChanged();
}

void TEditorCore::SetActivePage(int32_t Index) {
    if (Index == FActivePageIndex)
        return;
    if (Index < 0 || Index >= FContainer->Count())
        throw Exception("List index out of bounds (" + std::to_string(Index) + ")");
    FActivePageIndex = Index;
    FView.PageIndex = Index;
    FView.Container = FContainer.get();
    TDiagramPage& page = *FContainer->Page(Index);
    int32_t layer = 0;
    for (int32_t i = page.Count() - 1; i > 0; --i)
        if (page.Layer(i)->Count() > 0) {
            layer = i;
            break;
        }
    SetActiveLayer(layer);
    SetStatusText(spPage, GetPageTitle(page, Index));
    UpdateScrollRanges();
}

void TEditorCore::SetActiveLayer(int32_t Index) {
    if (Index < -1)
        throw Exception("List index out of bounds (" + std::to_string(Index) + ")");
    if (Index >= 0) {
        TDiagramPage* page = ActivePage();
        if (page == nullptr)
            throw Exception("There is no page to hold layer " + std::to_string(Index + 1));
        while (page->Count() <= Index)
            page->AppendLayer();
    }
    CheckLayerCommand(FActiveLayerIndex, false);
    ClearUndoHistory();
    Events().FocusLeaveRequested();
    SetActiveObject(nullptr);
    FActiveLayerIndex = Index;
    CheckLayerCommand(Index, true);
    PushUndoSnapshot();
    if (TDiagramLayer* layer = ActiveLayer())
        layer->DeselectAll();
    SetStatusText(spLayer, Index == -1 ? StripAccelerator(FCommands.Get(cmd::GlobalStencil).Caption())
                                       : "Layer " + std::to_string(Index + 1));
    Events().ActiveLayerChanged(Index);
    Events().ObjectTreeRebuildRequested();
    InvalidateCanvas();
}

void TEditorCore::CheckLayerCommand(int32_t LayerIndex, bool Checked) {
    if (const char* name = LayerCommandName(LayerIndex))
        FCommands.Get(name).SetChecked(Checked);
}

bool TEditorCore::FirstPageHasObjects() const {
    if (FContainer->Count() == 0)
        return false;
    const TDiagramPage& page = *FContainer->Page(0);
    for (int32_t i = 0; i < page.Count(); ++i)
        if (page.Layer(i)->Count() > 0)
            return true;
    return false;
}

// --- Lazy updates ---

void TEditorCore::InvalidateCanvas() {
    FLayerCache.Drop();
    FShownFrame.Drop();
    FDragPrefix.Drop();
    FDragDamage.Drop();
    FActiveExtents.Drop();
    RequestRepaint();
}

void TEditorCore::InvalidateActiveLayer() {
    FShownFrame.Drop();
    FDragPrefix.Drop();
    FDragDamage.Drop();
    FActiveExtents.Drop();
    RequestRepaint();
}

void TEditorCore::InvalidateDraggedObjects(const std::vector<TBaseObject*>& Changed) {
    FShownFrame.Drop();
    FActiveExtents.Drop();
    TDiagramLayer* layer = ActiveLayer();
    const std::optional<std::vector<int32_t>> changed =
        layer != nullptr ? ChangedTopLevelObjects(*layer, Changed) : std::nullopt;
    if (!changed) {
        FDragPrefix.Drop();
        FDragDamage.Drop();
    } else {
        FDragPrefix.Want(changed->empty() ? layer->Count() : changed->front());
        for (int32_t index : *changed)
            FDragDamage.MarkChanged(index);
    }
    RequestRepaint();
}

void TEditorCore::RequestRepaint() {
    FCanvasDirty = true;
    Events().CanvasInvalidated();
}

void TEditorCore::RequestActionUpdate() {
    FActionsDirty = true;
    Events().ActionUpdateRequested();
}

void TEditorCore::InvalidatePalette() {
    FPaletteDirty = true;
    Events().PaletteInvalidated();
}

void TEditorCore::UpdateActions() {
    if (FActiveObject != nullptr && !FActiveObject->FSelected) {
        FActiveObject->FSelected = true;
        InvalidateCanvas();
    }
    FActionsDirty = false;
    const bool active = FActiveObject != nullptr;
    for (const auto& command : FCommands.Items())
        if (command->NeedsActiveObject())
            command->SetEnabled(active);
    FCommands.Get(cmd::Paste).SetEnabled(true);
    FCommands.Get(cmd::Undo).SetEnabled(FUndo.UndoCount() > 0);
    FCommands.Get(cmd::Redo).SetEnabled(FUndo.RedoCount() > 0);
    FCommands.Get(cmd::EditText)
        .SetEnabled(IsTextObject(FActiveObject) || GroupHasTextMember(FActiveObject) ||
                    IsTextObject(FTreeObject));
    const bool objectOrNode = active || FTreeObject != nullptr;
    for (const char* name : {cmd::Properties, cmd::BringToFront, cmd::SendToBack})
        FCommands.Get(name).SetEnabled(objectOrNode);
    const bool group = dynamic_cast<TGroupObject*>(FActiveObject) != nullptr;
    FCommands.Get(cmd::Ungroup).SetEnabled(group);
    FCommands.Get(cmd::ConvertToPolygon)
        .SetEnabled(group || dynamic_cast<TCurveLineObject*>(FActiveObject) != nullptr);
}

// --- View ---

void TEditorCore::DrawPanelResize(int32_t Width, int32_t Height) {
    Width = std::max(Width, 0);
    Height = std::max(Height, 0);
    FCanvasWidth = Width;
    FCanvasHeight = Height;
    FHitMap = QImage(Width, Height, QImage::Format_RGB32);
    FBackBuffer = QImage(Width, Height, QImage::Format_RGB32);
    if (FContainer->Count() > 0)
        UpdateScrollRanges();
    InvalidateCanvas();
}

void TEditorCore::UpdateScrollRanges() {
    FView.OffsetX = 0;
    FView.OffsetY = 0;
    TDiagramPage* page = ActivePage();
    FScrollRanges = page == nullptr ? TScrollRanges{}
                                    : ComputeScrollRanges(FView.ScaleX, page->FWidth, page->FHeight,
                                                          FCanvasWidth, FCanvasHeight);
    FScrollX = std::clamp(FScrollX, FScrollRanges.MinX, FScrollRanges.MaxX);
    FScrollY = std::clamp(FScrollY, FScrollRanges.MinY, FScrollRanges.MaxY);
    Events().ScrollChanged();
    InvalidateCanvas();
}

void TEditorCore::SetScrollPositions(int32_t X, int32_t Y) {
    X = std::clamp(X, FScrollRanges.MinX, FScrollRanges.MaxX);
    Y = std::clamp(Y, FScrollRanges.MinY, FScrollRanges.MaxY);
    if (X == FScrollX && Y == FScrollY)
        return;
    FScrollX = X;
    FScrollY = Y;
    Events().ScrollChanged();
    // The kept drawing follows the scroll position by itself.
    RequestRepaint();
}

void TEditorCore::SetZoom(double Zoom) {
    FZoom = Zoom;
    FView.ScaleX = FView.ScaleY = FPixelsPerUnit * Zoom;
}

std::string TEditorCore::ApplyZoomText(const std::string& Text) {
    TZoomEntry entry = ParseZoomText(Text);
    SetZoom(entry.Zoom);
    UpdateScrollRanges();
    Events().ZoomTextChanged(entry.Text);
    return entry.Text;
}

std::string TEditorCore::FitPageZoom() {
    if (TDiagramPage* page = ActivePage()) {
        SetZoom(PageFitZoom(FCanvasWidth, FCanvasHeight, page->FWidth, page->FHeight, FPixelsPerUnit));
        UpdateScrollRanges();
        SetScrollPositions(kScrollHome, kScrollHome);
    }
    std::string text = ZoomPercentText(FZoom);
    Events().ZoomTextChanged(text);
    return text;
}

std::string TEditorCore::ZoomAt(TPoint CanvasPoint, bool ZoomIn) {
    TDrawView view = FView;
    view.OffsetX = -FScrollX;
    view.OffsetY = -FScrollY;
    TPoint unit = DeviceToUnits(view, CanvasPoint);
    SetZoom(ZoomIn ? std::min(FZoom * 2, kMaxToolZoom) : std::max(kMinToolZoom, FZoom / 2));
    std::string text = ZoomPercentText(FZoom);
    Events().ZoomTextChanged(text);
    UpdateScrollRanges();
    TPoint screen = UnitsToDevice(FView, unit);
    SetScrollPositions(screen.X - FCanvasWidth / 2, screen.Y - FCanvasHeight / 2);
    return text;
}

void TEditorCore::ResetView(TProgramSetup* Store) {
    FModified = 0;
    FCommands.Get(cmd::ObjectsCastShadows).SetChecked(FContainer->FObjectShadows);
    FCommands.Get(cmd::AutoLineBreak).SetChecked(FContainer->FAutoLineBreak);
    FActivePageIndex = -1;
    if (FContainer->Count() > 0)
        SetActivePage(0);
    std::string zoom = "100";
    if (Store != nullptr) {
        int32_t percent = 0;
        if (!Store->TryReadString("Zoom", zoom)) {
            zoom = Store->TryReadInteger("Zoom", percent) ? std::to_string(percent) : "100";
        }
    }
    try {
        ApplyZoomText(zoom);
    } catch (const Exception&) {
        // A damaged "Zoom" setting must not stop the window from opening: it opens at 100 %.
        ApplyZoomText("100");
    }
    SetScrollPositions(kScrollHome, kScrollHome);
}

// --- Canvas ---

bool TEditorCore::PaintCanvas() {
    if (!FCanvasDirty)
        return false;
    FCanvasDirty = false;
    RenderCanvas();
    return true;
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
        TBaseObject* obj = List.Object(i);
        if (dynamic_cast<TInheritedLayerObject*>(obj) != nullptr)
            return TKeepable::Never;
        if (auto* picture = dynamic_cast<TPictureObject*>(obj)) {
            auto* bitmap = dynamic_cast<TBitmapObject*>(picture);
            if (bitmap == nullptr || bitmap->HasUsableMask() || bitmap->FAlpha != 255)
                result = TKeepable::Fixed;
        }
        if (TBaseObjectList* members = obj->MemberList())
            result = std::max(result, KeepableOf(*members));
    }
    return result;
}

// Whether a view of a layer lies in List (at any depth): its pixels follow objects anywhere.
bool HoldsLayerView(TBaseObjectList& List) {
    for (int32_t i = 0; i < List.Count(); ++i) {
        TBaseObject* obj = List.Object(i);
        if (dynamic_cast<TInheritedLayerObject*>(obj) != nullptr)
            return true;
        if (TBaseObjectList* members = obj->MemberList(); members != nullptr && HoldsLayerView(*members))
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

void TEditorCore::RenderCanvas() {
    FView.OffsetX = -FScrollX;
    FView.OffsetY = -FScrollY;
    const QColor panel(GetRValue(FPanelColor), GetGValue(FPanelColor), GetBValue(FPanelColor));
    TDiagramPage* page = ActivePage();
    TDiagramLayer* active = ActiveLayer();
    if (page == nullptr || active == nullptr || FBackBuffer.isNull()) {
        FShownFrame.Drop();
        FDragDamage.Drop();
        FHitMap.fill(QColor(255, 255, 255));
        FBackBuffer.fill(panel);
        return;
    }
    TDrawView view = FView;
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
            if (FActiveLayerIndex != -1)
                objects.Mode = FLinkPointsVisible ? dmEditLinks : dmEdit;
            for (int32_t i = 0; i < PrefixLength; ++i)
                active->Object(i)->Draw(clipped, objects, i);
        }
    };
    const int32_t prefix = DragPrefixLength(*page, cover.has_value());
    const TDragPrefixCache::TState prefixState{key, view.OffsetX, view.OffsetY, prefix, FLinkPointsVisible};
    const TDragDamage::TState damageState{prefixState, active->Count(),
                                          FMovePending ? FActiveObject : nullptr};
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
            } else if (FContainer->FObjectShadows) {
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

void TEditorCore::RecordDragDamage(TDiagramLayer& Active, const TDrawView& View,
                                   const TDragDamage::TState& State, Canvas& Measure) {
    TDrawView activeView = View;
    if (FActiveLayerIndex != -1)
        activeView.Mode = FLinkPointsVisible ? dmEditLinks : dmEdit;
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

bool TEditorCore::DrawDragDamage(TDiagramLayer& Active, const TDrawView& View, int32_t Prefix) {
    TDrawView activeView = View;
    if (FActiveLayerIndex != -1)
        activeView.Mode = FLinkPointsVisible ? dmEditLinks : dmEdit;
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
    for (const auto& [index, extent] : moved)
        FDragDamage.SetExtent(index, extent);
    FDragDamage.ClearChanged();
    FDragDamage.CountDamageFrame();
    FDragPrefix.RestoreArea(FBackBuffer, FHitMap, damage);
    const int32_t count = Active.Count();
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

bool TEditorCore::ScrollShownFrame(const TDiagramPage& Page, TDiagramLayer& Active, const TDrawView& View,
                                   const TCanvasCacheKey& Key) {
    if (!FLayerCache.Enabled() || !FShownFrame.Holds(Key))
        return false;
    const int32_t dx = View.OffsetX - FShownFrame.OffsetX();
    const int32_t dy = View.OffsetY - FShownFrame.OffsetY();
    if (std::abs(dx) >= Key.Width || std::abs(dy) >= Key.Height)
        return false;
    // Pictures drawn through the canvas's own stretching or blending depend on where they lie, and a
    // layer's view on what it shows; every object drawn (shadows reach above the active layer) must move.
    TKeepable keepable = KeepableOf(*FContainer->FStencil);
    for (int32_t i = 0; i < Page.Count() && keepable == TKeepable::Movable; ++i)
        keepable = KeepableOf(*Page.Layer(i));
    if (keepable != TKeepable::Movable)
        return false;
    if (dx == 0 && dy == 0) {
        FShownFrame.Record(Key, View.OffsetX, View.OffsetY);
        return true;
    }
    const TActiveExtents::TState extentsState{Key, FLinkPointsVisible, View.NoFontSmoothing, Active.Count()};
    if (!FActiveExtents.Holds(extentsState) && FActiveExtents.Enabled()) {
        // Measured once per change of the layer, then used by every scroll step.
        TDrawView activeView = View;
        if (FActiveLayerIndex != -1)
            activeView.Mode = FLinkPointsVisible ? dmEditLinks : dmEdit;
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
    const QColor panel(GetRValue(FPanelColor), GetGValue(FPanelColor), GetBValue(FPanelColor));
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
            if (FActiveLayerIndex != -1)
                activeView.Mode = FLinkPointsVisible ? dmEditLinks : dmEdit;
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

int32_t TEditorCore::DragPrefixLength(const TDiagramPage& Page, bool Covered) const {
    const int32_t wanted = FDragPrefix.WantedLength();
    if (wanted < 0 || !FLayerCache.Enabled())
        return -1;
    // With shadows on and nothing hiding them, the drawing beneath the objects holds the dragged ones'
    // shadows.
    if (FContainer->FObjectShadows && !Covered)
        return -1;
    const TDiagramLayer* active = ActiveLayer();
    if (active == nullptr || wanted > active->Count())
        return -1;
    // Views beneath the active layer may show it.
    if (FActiveLayerIndex != -1 && KeepableBeneathActive(Page) == TKeepable::Never)
        return -1;
    return wanted;
}

TCanvasCacheKey TEditorCore::LayerCacheKey() const {
    TCanvasCacheKey key;
    key.Container = FContainer.get();
    key.Page = ActivePage();
    key.ActiveLayer = FActiveLayerIndex;
    key.ScaleX = FView.ScaleX;
    key.ScaleY = FView.ScaleY;
    key.Width = FBackBuffer.width();
    key.Height = FBackBuffer.height();
    key.PanelColor = FPanelColor;
    key.ShowMargins = FSetup.ShowMargins;
    key.Margins = FPrintMargins;
    key.ShowGrid = FSetup.ShowGrid;
    key.GridX = FSetup.GridX;
    key.GridY = FSetup.GridY;
    key.Shadows = FContainer->FObjectShadows;
    return key;
}

TKeepable TEditorCore::KeepableBeneathActive(const TDiagramPage& Page) const {
    if (FActiveLayerIndex == -1)
        return TKeepable::Movable;
    TKeepable result = KeepableOf(*FContainer->FStencil);
    for (int32_t i = 0; i < FActiveLayerIndex && i < Page.Count(); ++i)
        result = std::max(result, KeepableOf(*Page.Layer(i)));
    return result;
}

std::optional<TRect> TEditorCore::StencilCover(const TDrawView& View) const {
    if (FActiveLayerIndex == -1 || !FContainer->FObjectShadows || View.Container == nullptr ||
        FContainer->FStencil->Count() == 0)
        return std::nullopt;
    const auto* picture = dynamic_cast<const TBitmapObject*>(FContainer->FStencil->Object(0));
    if (picture == nullptr || !picture->FBitmap->Present() || picture->HasUsableMask() ||
        picture->FAlpha != 255)
        return std::nullopt;
    const TRect r = RectToDeviceInclusive(View, picture->FRect);
    if (r.Right <= r.Left || r.Bottom <= r.Top)
        return std::nullopt;
    return r;
}

void TEditorCore::DrawKeptPasses(const TDiagramPage& Page, Canvas& C, const TDrawView& View,
                                 bool StencilCovers) {
    DrawPageBackground(Page, C, View);
    if (FSetup.ShowMargins && FPrintMargins.Left < FPrintMargins.Right)
        DrawMarginLines(Page, C, View, FPrintMargins);
    if (FSetup.ShowGrid)
        DrawGridDots(C, View, FCanvasWidth, FCanvasHeight, FSetup.GridX, FSetup.GridY);
    if (FActiveLayerIndex == -1)
        return;
    if (FContainer->FObjectShadows) {
        // The shadow pass runs over every layer before any object is drawn; the kept part holds the
        // shadows up to where the active layer's begin.
        if (View.Container == nullptr)
            return;
        {
            const TLayerViewPass pass;
            const TDrawView shadows = ShadowView(View);
            FContainer->FStencil->DrawAllShadows(C, shadows);
            for (int32_t i = 0; i < FActiveLayerIndex; ++i)
                Page.Layer(i)->DrawAllShadows(C, shadows);
        }
        if (!StencilCovers)
            return;
    }
    DrawInactiveLayers(Page, C, View);
}

void TEditorCore::DrawPassesOverKept(const TDiagramPage& Page, Canvas& C, const TDrawView& View) {
    if (View.Container != nullptr) {
        const TLayerViewPass pass;
        const TDrawView shadows = ShadowView(View);
        if (FActiveLayerIndex == -1)
            FContainer->FStencil->DrawAllShadows(C, shadows);
        for (int32_t i = std::max(FActiveLayerIndex, 0); i < Page.Count(); ++i)
            Page.Layer(i)->DrawAllShadows(C, shadows);
    }
    DrawInactiveLayers(Page, C, View);
}

void TEditorCore::DrawPassesBeneath(const TDiagramPage& Page, Canvas& C, const TDrawView& View) {
    DrawPageBackground(Page, C, View);
    if (FSetup.ShowMargins && FPrintMargins.Left < FPrintMargins.Right)
        DrawMarginLines(Page, C, View, FPrintMargins);
    if (FSetup.ShowGrid)
        DrawGridDots(C, View, FCanvasWidth, FCanvasHeight, FSetup.GridX, FSetup.GridY);
    if (FContainer->FObjectShadows) {
        TDrawView shadows = View;
        shadows.Mode = dmShadow;
        DrawPageShadows(Page, C, shadows);
    }
    DrawInactiveLayers(Page, C, View);
}

void TEditorCore::DrawInactiveLayers(const TDiagramPage& Page, Canvas& C, const TDrawView& View) {
    if (FActiveLayerIndex == -1)
        return;
    TDrawView inactive = View;
    inactive.Mode = dmInactive;
    FContainer->FStencil->DrawAll(C, inactive);
    for (int32_t i = 0; i < FActiveLayerIndex; ++i)
        Page.Layer(i)->DrawAll(C, inactive);
}

void TEditorCore::DrawActiveObjects(TDiagramLayer& Active, Canvas& C, Canvas& Hit, const TDrawView& View,
                                    int32_t First, int32_t Last) {
    TDrawView activeView = View;
    activeView.HitCanvas = &Hit;
    if (FActiveLayerIndex != -1)
        activeView.Mode = FLinkPointsVisible ? dmEditLinks : dmEdit;
    for (int32_t i = First; i < Last; ++i)
        Active.Object(i)->Draw(C, activeView, i);
}

void TEditorCore::DrawActiveHandles(TDiagramLayer& Active, Canvas& C, Canvas& Hit, const TDrawView& View) {
    TDrawView activeView = View;
    activeView.HitCanvas = &Hit;
    if (FActiveLayerIndex != -1)
        activeView.Mode = FLinkPointsVisible ? dmEditLinks : dmEdit;
    Active.DrawHandlesOfLayer(C, activeView, FMovePending ? FActiveObject : nullptr);
}

THitResult TEditorCore::HitTest(int32_t X, int32_t Y) {
    PaintCanvas();
    THitResult result;
    if (X < 0 || Y < 0 || X >= FHitMap.width() || Y >= FHitMap.height())
        return result;
    QRgb pixel = FHitMap.pixel(X, Y);
    TColor color = RGB(static_cast<uint8_t>(qRed(pixel)), static_cast<uint8_t>(qGreen(pixel)),
                       static_cast<uint8_t>(qBlue(pixel)));
    TDiagramLayer* layer = ActiveLayer();
    if (HitIsEmpty(color) || layer == nullptr || HitObjectIndex(color) >= layer->Count())
        return result;
    result.Index = HitObjectIndex(color);
    result.Handle = HitHandle(color);
    return result;
}

// --- Status bar ---

void TEditorCore::SetStatusText(int Panel, const std::string& Text) {
    if (Panel < 0 || Panel >= kStatusPanelCount || FStatusText[Panel] == Text)
        return;
    FStatusText[Panel] = Text;
    Events().StatusTextChanged(Panel);
}

void TEditorCore::ShowAppHint(const std::string& Hint) {
    SetStatusText(spHint, StatusHintText(Hint));
}

void TEditorCore::ShowPointerPosition(TPoint CanvasPoint) {
    TDrawView view = FView;
    view.OffsetX = -FScrollX;
    view.OffsetY = -FScrollY;
    FMousePos = DeviceToUnits(view, CanvasPoint);
    SetStatusText(spPosition, PointerPositionText(FMousePos));
}

std::string TEditorCore::PointerPositionText(TPoint UnitPoint) const {
    int unit = FSetup.DisplayUnits < DisplayUnitCount ? FSetup.DisplayUnits : 0;
    const std::string& name = DisplayUnits[unit].ShortName;
    return "x=" + FormatLength(UnitPoint.X, unit) + " " + name + "  y=" + FormatLength(UnitPoint.Y, unit) +
           " " + name;
}

// --- Tools ---

void TEditorCore::SetMouseTool(int Tool) {
    FMouseTool = Tool;
    for (const char* name : {cmd::ZoomTool, cmd::MoveCanvas, cmd::EditTool})
        FCommands.Get(name).SetChecked(false);
    if (Tool != mtDraw && !FDrawAction.empty())
        FCommands.Get(FDrawAction).SetChecked(false);
    switch (Tool) {
    case mtEdit:
        FCommands.Get(cmd::EditTool).SetChecked(true);
        break;
    case mtZoom:
        FCommands.Get(cmd::ZoomTool).SetChecked(true);
        break;
    case mtHand:
        FCommands.Get(cmd::MoveCanvas).SetChecked(true);
        break;
    default:
        break;
    }
    if (Tool != mtEdit)
        FLinkPointsVisible = false;
    Events().MouseToolChanged(Tool);
}

// --- Undo ---

void TEditorCore::UpdateUndoCommands() {
    for (auto [name, hint] :
         {std::pair{cmd::Undo, FUndo.UndoHint()}, std::pair{cmd::Redo, FUndo.RedoHint()}}) {
        TCommand& command = FCommands.Get(name);
        command.SetHint(hint);
        command.SetCaption(hint);
    }
}

void TEditorCore::ClearUndoHistory() {
    FUndo.Clear();
    RequestActionUpdate();
}

void TEditorCore::PushUndoSnapshot() {
    if (TDiagramLayer* layer = ActiveLayer())
        FUndo.Push(*layer, FSetup.UndoHistory);
}

void TEditorCore::RecordChange(const std::string& Description, bool RebuildTree) {
    auto finish = [&] {
        FMovePending = false;
        int32_t modified = FModified + 1;
        FModified = modified > 0 ? modified : FUndo.UndoCount() + 1;
        RequestActionUpdate();
        InvalidateActiveLayer();
        if (RebuildTree)
            Events().ObjectTreeRebuildRequested();
    };
    TDiagramLayer* layer = ActiveLayer();
    try {
        if (layer != nullptr)
            FUndo.Record(*layer, FSetup.UndoHistory, Description);
    } catch (...) {
        // The history started over from the layer as it is; the commands must not name lost steps.
        UpdateUndoCommands();
        finish();
        throw;
    }
    if (FSetup.UndoHistory > 0)
        UpdateUndoCommands();
    finish();
}

void TEditorCore::UndoRedo(int Direction) {
    SetActiveObject(nullptr);
    FTreeObject = nullptr;
    TDiagramLayer* layer = ActiveLayer();
    if (layer == nullptr)
        return;
    int32_t before = FUndo.UndoCount();
    try {
        if (!FUndo.Step(*layer, Direction))
            return;
    } catch (...) {
        // The layer holds what was read up to the error; the position moved all the same.
        FModified += FUndo.UndoCount() - before;
        UpdateUndoCommands();
        InvalidateActiveLayer();
        RequestActionUpdate();
        Events().ObjectTreeRebuildRequested();
        throw;
    }
    FModified += Direction;
    UpdateUndoCommands();
    InvalidateActiveLayer();
    RequestActionUpdate();
    Events().ObjectTreeRebuildRequested();
}

// --- Settings and start-up ---

void TEditorCore::UpdatePrintMargins(const TPrinterMetrics* Printer) {
    FPrintMargins = TRect{};
    if (Printer != nullptr && Printer->DpiX > 0 && Printer->DpiY > 0 && FSetup.PrintScaling > 0) {
        double f = UnitsPerInch / FSetup.PrintScaling;
        auto corner = [](double value) { return Round(static_cast<long double>(value)); };
        FPrintMargins.Left = corner(Printer->OffsetX / Printer->DpiX * f);
        FPrintMargins.Top = corner(Printer->OffsetY / Printer->DpiY * f);
        FPrintMargins.Right = corner((Printer->OffsetX + Printer->Width) / Printer->DpiX * f);
        FPrintMargins.Bottom = corner((Printer->OffsetY + Printer->Height) / Printer->DpiY * f);
    }
    InvalidateCanvas();
}

void TEditorCore::ResolveHostFolder(TProgramSetup* HostStore, const std::string& ProgramFolder) {
    namespace fs = std::filesystem;
    std::string folder;
    std::error_code error;
    if (HostStore != nullptr && HostStore->TryReadString("PixelyardPath", folder) && !folder.empty() &&
        fs::exists(fs::path(folder + kHostProgramName), error)) {
        FHostFolder = folder;
        FPictureFileName = HostStore->ReadStringDef("ImagePath", "");
        fs::path ours = fs::path(ProgramFolder + kReaderFileName);
        fs::path theirs = fs::path(folder + kReaderFileName);
        if (FileSizeOrMissing(ours) != FileSizeOrMissing(theirs))
            fs::copy_file(ours, theirs, fs::copy_options::overwrite_existing, error); // a failure is ignored
        return;
    }
    FHostFolder = ProgramFolder;
    if (HostStore != nullptr) {
        try {
            HostStore->WriteString("PixelyardPath", ProgramFolder);
        } catch (const Exception&) {
            // A host key that cannot be written is no reason to stop the editor; the folder is known now.
        }
    }
}

void TEditorCore::LoadSettings(TProgramSetup* Store, const std::string& ProgramFolder) {
    FRecentFiles.clear();
    FPaletteFolder = ProgramFolder;
    if (Store == nullptr)
        return;
    LoadDesignerSetup(FSetup, *Store);
    std::string recent = Store->ReadStringDef("RecentFileList", "");
    size_t start = 0;
    while (start <= recent.size()) {
        size_t bar = recent.find('|', start);
        std::string name = recent.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (!name.empty())
            FRecentFiles.push_back(name);
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    FPaletteFolder = Store->ReadStringDef("PalettePath", ProgramFolder);
}

void TEditorCore::SaveSettings(TProgramSetup& Store) const {
    SaveDesignerSetup(FSetup, Store);
    std::string recent;
    for (const std::string& name : FRecentFiles) {
        if (!recent.empty())
            recent += '|';
        recent += name;
    }
    Store.WriteString("RecentFileList", recent);
    Store.WriteString("PalettePath", FPaletteFolder);
}

void TEditorCore::PrepareCommands(bool HelpFileExists) {
    CompleteCommandHints(FCommands);
    TCommand& contents = FCommands.Get(cmd::HelpContents);
    TCommand& internet = FCommands.Get(cmd::InternetHelpPage);
    contents.SetVisible(HelpFileExists);
    if (HelpFileExists) {
        contents.SetShortcuts({"F1"});
        internet.SetShortcuts({});
    }
}

} // namespace markplate
