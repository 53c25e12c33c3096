/*
 * Holds the editor's document, view, tool and settings state together and changes it on behalf of
 * commands and mouse tools. Command handlers set up in the constructor call methods here, which
 * update the state, mark the drawing or the actions as out of date and report through Events().
 * Drawing is lazy: a change only sets a flag, and PaintCanvas renders later from a scene built out
 * of the current state. Choosing a page chooses a layer, and choosing a layer starts a new undo
 * history, so undo works on one layer at a time. Raw pointers to the active, tree and palette
 * objects refer to objects owned elsewhere and are cleared before the document goes away.
 */
#include "editor/editor_core.h"

#include "editor/command_table.h"
#include "editor/draw_tool.h"
#include "editor/edit_tool.h"
#include "editor/hand_tool.h"
#include "editor/zoom_tool.h"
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
    return Obj != nullptr && Obj->HoldsText();
}

// Checks the direct members only; a nested group counts only if it reports HoldsText itself. An
// object without a member list, or a null pointer, gives false.
bool GroupHasTextMember(TBaseObject* Obj) {
    TBaseObjectList* members = Obj != nullptr ? Obj->MemberList() : nullptr;
    if (members == nullptr)
        return false;
    for (int32_t i = 0; i < members->Count(); ++i)
        if (IsTextObject(members->Object(i)))
            return true;
    return false;
}

// A file's size, or -1 when it cannot be read.
std::intmax_t FileSizeOrMissing(const std::filesystem::path& Path) {
    // The error_code overload keeps file_size from throwing, so a missing file becomes the plain
    // value -1 that ResolveHostFolder can compare.
    std::error_code error;
    auto size = std::filesystem::file_size(Path, error);
    return error ? -1 : static_cast<std::intmax_t>(size);
}

// Index -1 is the stencil and 0 to 2 are the first three layers. Higher layers can exist but have
// no command, so callers that pass an arbitrary index must expect nullptr.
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
    return TDesignerSetup::DefaultDictionaryPath();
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

TEditorCore::TEditorCore(double ScreenPixelsPerInch) {
    FDocument.Container = std::make_unique<TDiagramContainer>();
    FDocument.Defaults = std::make_unique<TPropertyObject>();
    FViewState.PixelsPerUnit = ScreenPixelsPerInch / UnitsPerInch;
    // Written as a negated comparison so that NaN is caught as well as zero and negative values;
    // the scale then falls back to 96 pixels per inch.
    if (!(FViewState.PixelsPerUnit > 0))
        FViewState.PixelsPerUnit = 96.0 / UnitsPerInch;
    FViewState.View.ScaleX = FViewState.View.ScaleY = FViewState.PixelsPerUnit * FViewState.Zoom;
    FViewState.View.Mode = dmEdit;
    FViewState.View.Font = &FViewState.CanvasFont;
    // The palette has a fixed scale of half the screen resolution. SetZoom changes only View, so
    // zooming the canvas leaves the palette alone.
    FViewState.PaletteView.ScaleX = FViewState.PaletteView.ScaleY = FViewState.PixelsPerUnit * 0.5;
    FViewState.PaletteView.Mode = dmOutput;
    FViewState.PaletteView.Font = &FViewState.CanvasFont;
    SetDefaultAttributes(*FDocument.Defaults);
    // Gives SetMouseTool a draw command to uncheck even before the user has picked one.
    FToolState.DrawAction = cmd::DrawConnector;
    // Must run before ConnectCommands, which looks up the commands by name to attach their
    // handlers.
    RegisterEditorCommands(FCommands);
    auto edit = std::make_unique<TEditTool>();
    // Keeps a plain pointer before ownership moves into the tool table. CurrentTool and ToolCursor
    // fall back to this tool when a number has none of its own.
    FToolState.Edit = edit.get();
    RegisterMouseTool(mtEdit, std::move(edit));
    RegisterMouseTool(mtZoom, std::make_unique<TZoomTool>());
    RegisterMouseTool(mtHand, std::make_unique<THandTool>());
    RegisterMouseTool(mtDraw, std::make_unique<TDrawTool>());
    ConnectCommands();
}

// Takes ownership of the tool and destroys the one registered under the same number before, if
// there was one.
void TEditorCore::RegisterMouseTool(int Id, std::unique_ptr<TMouseTool> Tool) {
    if (Id < 0)
        throw Exception("Invalid mouse tool number: " + std::to_string(Id));
    // Grows the table just far enough: number 5 in a table of four makes six slots, and slot 4
    // stays null until something is registered there. The lookups check for such gaps.
    if (FToolState.Tools.size() <= static_cast<size_t>(Id))
        FToolState.Tools.resize(static_cast<size_t>(Id) + 1);
    FToolState.Tools[static_cast<size_t>(Id)] = std::move(Tool);
}

void TEditorCore::NewDocument() {
    // The object pointers are dropped before New() empties the container they point into.
    SetActiveObject(nullptr);
    FDocument.TreeObject = nullptr;
    // With -1 here, a later SetActivePage(0) does its full work instead of returning early because
    // the index seems unchanged.
    FDocument.ActivePageIndex = -1;
    FDocument.Container->New();
}

// Takes over the given document and destroys the old one, but activates no page. ResetView does
// that and brings the option commands into line with the new document.
void TEditorCore::ReplaceDocument(std::unique_ptr<TDiagramContainer> Document) {
    SetActiveObject(nullptr);
    FDocument.TreeObject = nullptr;
    FDocument.PaletteHot = nullptr;
    FDocument.ActivePageIndex = -1;
    FDocument.Container = std::move(Document);
    // The view still points at the container just destroyed; SetActivePage sets it again.
    FViewState.View.Container = nullptr;
    InvalidateCanvas();
}

void TEditorCore::PrepareCanvasView() {
    FViewState.View.ScaleX = FViewState.View.ScaleY = FViewState.PixelsPerUnit * FViewState.Zoom;
    FViewState.View.Mode = dmEdit;
    FViewState.View.Font = &FViewState.CanvasFont;
}

// Reading the flag also clears it, so a second call returns false until InvalidatePalette sets it
// again.
bool TEditorCore::TakePaletteDirty() {
    const bool dirty = FViewState.PaletteDirty;
    FViewState.PaletteDirty = false;
    return dirty;
}

TEditorCore::~TEditorCore() {
    // The active object belongs to the document; forget it before the document goes.
    FDocument.ActiveObject = nullptr;
    FDocument.TreeObject = nullptr;
    FDocument.PaletteHot = nullptr;
}

void TEditorCore::ConnectCommands() {
    for (int32_t layer = -1; layer <= 2; ++layer)
        FCommands.Get(LayerCommandName(layer)).SetHandler([this, layer] {
            // Choosing the layer that is already active must do nothing, because SetActiveLayer
            // would clear the undo history and the active object.
            if (FDocument.ActiveLayerIndex != layer)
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
    // The direction, -1 or +1, is also the amount by which UndoRedo changes the Modified count.
    FCommands.Get(cmd::Undo).SetHandler([this] { UndoRedo(-1); });
    FCommands.Get(cmd::Redo).SetHandler([this] { UndoRedo(+1); });
    ConnectMouseCommands();
    ConnectObjectCommands();
}

// The command's check mark is flipped first and then copied into the document field, so the two
// must agree beforehand; ResetView sees to that. The change counts as a modification but goes past
// RecordChange, so it adds no undo step.
void TEditorCore::ToggleDocumentOption(bool TDiagramContainer::*Option, const char* Command) {
    TCommand& command = FCommands.Get(Command);
    command.SetChecked(!command.Checked());
    (*FDocument.Container).*Option = command.Checked();
    InvalidateCanvas();
    FDocument.Modified += 1;
}

// --- Document ---

TDiagramPage* TEditorCore::ActivePage() const {
    // An index of -1 means no page. An index left over from a longer document also yields nullptr,
    // so callers need only the null check.
    if (FDocument.ActivePageIndex < 0 || FDocument.ActivePageIndex >= FDocument.Container->Count())
        return nullptr;
    return FDocument.Container->Page(FDocument.ActivePageIndex);
}

TDiagramLayer* TEditorCore::ActiveLayer() const {
    // The stencil belongs to the container and not to a page, so it is available even when no page
    // is active.
    if (FDocument.ActiveLayerIndex == -1)
        return FDocument.Container->FStencil.get();
    TDiagramPage* page = ActivePage();
    if (page == nullptr || FDocument.ActiveLayerIndex < 0 || FDocument.ActiveLayerIndex >= page->Count())
        return nullptr;
    return page->Layer(FDocument.ActiveLayerIndex);
}

void TEditorCore::SetActiveObject(TBaseObject* Obj) {
    // Comes before the early return so that an active object that has lost its selected flag gets
    // it back. The previous active object keeps its own flag; deselecting it is up to the caller.
    if (Obj != nullptr)
        Obj->FSelected = true;
    if (Obj == FDocument.ActiveObject)
        return;
    FDocument.ActiveObject = Obj;
    RequestActionUpdate();
    InvalidateActiveLayer();
    Events().ActiveObjectChanged();
}

// Does nothing for the page already shown, so a caller that needs a full refresh sets
// ActivePageIndex to -1 first, as ResetView does.
void TEditorCore::SetActivePage(int32_t Index) {
    if (Index == FDocument.ActivePageIndex)
        return;
    if (Index < 0 || Index >= FDocument.Container->Count())
        throw Exception("List index out of bounds (" + std::to_string(Index) + ")");
    // The index has to be in place before SetActiveLayer runs, since that method finds its page
    // through ActivePage().
    FDocument.ActivePageIndex = Index;
    FViewState.View.PageIndex = Index;
    FViewState.View.Container = FDocument.Container.get();
    TDiagramPage& page = *FDocument.Container->Page(Index);
    int32_t layer = 0;
    // Searches from the top for the highest layer with objects. With object counts 4, 2 and 0 it
    // picks index 1; if only layer 0 has objects, or none has, the default 0 stands.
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
        // Missing layers are added up to the requested one: asking for index 2 on a page with one
        // layer appends two. This happens without an undo entry.
        while (page->Count() <= Index)
            page->AppendLayer();
    }
    // Unchecks the old layer's command while ActiveLayerIndex still names it.
    CheckLayerCommand(FDocument.ActiveLayerIndex, false);
    // The snapshots belong to the layer being left and must not be applied to the new one.
    ClearUndoHistory();
    Events().FocusLeaveRequested();
    SetActiveObject(nullptr);
    FDocument.ActiveLayerIndex = Index;
    CheckLayerCommand(Index, true);
    // Stores the new layer's starting state. It must follow the index change, because
    // PushUndoSnapshot takes whatever ActiveLayer() returns.
    PushUndoSnapshot();
    if (TDiagramLayer* layer = ActiveLayer())
        layer->DeselectAll();
    SetStatusText(spLayer, Index == -1 ? StripAccelerator(FCommands.Get(cmd::GlobalStencil).Caption())
                                       : "Layer " + std::to_string(Index + 1));
    Events().ActiveLayerChanged(Index);
    Events().ObjectTreeRebuildRequested();
    InvalidateCanvas();
}

// Layers without a command, such as index 3, are passed over silently.
void TEditorCore::CheckLayerCommand(int32_t LayerIndex, bool Checked) {
    if (const char* name = LayerCommandName(LayerIndex))
        FCommands.Get(name).SetChecked(Checked);
}

bool TEditorCore::FirstPageHasObjects() const {
    if (FDocument.Container->Count() == 0)
        return false;
    const TDiagramPage& page = *FDocument.Container->Page(0);
    for (int32_t i = 0; i < page.Count(); ++i)
        if (page.Layer(i)->Count() > 0)
            return true;
    return false;
}

// --- Lazy updates ---

void TEditorCore::InvalidateCanvas() {
    FRenderer.InvalidateAll();
    RequestRepaint();
}

void TEditorCore::InvalidateActiveLayer() {
    FRenderer.InvalidateActiveLayer();
    RequestRepaint();
}

void TEditorCore::InvalidateDraggedObjects(const std::vector<TBaseObject*>& Changed) {
    FRenderer.InvalidateDraggedObjects(ActiveLayer(), Changed);
    RequestRepaint();
}

// Only sets the flag and notifies; nothing is drawn here. Several requests before the next
// PaintCanvas therefore cost one rendering.
void TEditorCore::RequestRepaint() {
    FViewState.CanvasDirty = true;
    Events().CanvasInvalidated();
}

void TEditorCore::RequestActionUpdate() {
    FViewState.ActionsDirty = true;
    Events().ActionUpdateRequested();
}

void TEditorCore::InvalidatePalette() {
    FViewState.PaletteDirty = true;
    Events().PaletteInvalidated();
}

void TEditorCore::UpdateActions() {
    // The active object must also be a selected one. If its flag was cleared in the meantime, it
    // is restored here and the canvas redrawn.
    if (FDocument.ActiveObject != nullptr && !FDocument.ActiveObject->FSelected) {
        FDocument.ActiveObject->FSelected = true;
        InvalidateCanvas();
    }
    FViewState.ActionsDirty = false;
    const bool active = FDocument.ActiveObject != nullptr;
    // This general pass comes first; the lines below then override it for commands with conditions
    // of their own.
    for (const auto& command : FCommands.Items())
        if (command->NeedsActiveObject())
            command->SetEnabled(active);
    FCommands.Get(cmd::Paste).SetEnabled(true);
    FCommands.Get(cmd::Undo).SetEnabled(FDocument.Undo.UndoCount() > 0);
    FCommands.Get(cmd::Redo).SetEnabled(FDocument.Undo.RedoCount() > 0);
    FCommands.Get(cmd::EditText)
        .SetEnabled(IsTextObject(FDocument.ActiveObject) || GroupHasTextMember(FDocument.ActiveObject) ||
                    IsTextObject(FDocument.TreeObject));
    // These commands also work on an object picked in the tree, so they stay enabled when the
    // canvas has no active object.
    const bool objectOrNode = active || FDocument.TreeObject != nullptr;
    for (const char* name : {cmd::Properties, cmd::BringToFront, cmd::SendToBack})
        FCommands.Get(name).SetEnabled(objectOrNode);
    FCommands.Get(cmd::Ungroup)
        .SetEnabled(FDocument.ActiveObject != nullptr && FDocument.ActiveObject->MemberList() != nullptr);
    FCommands.Get(cmd::ConvertToPolygon)
        .SetEnabled(FDocument.ActiveObject != nullptr && FDocument.ActiveObject->CanConvertToPolygon());
}

// --- View ---

void TEditorCore::DrawPanelResize(int32_t Width, int32_t Height) {
    Width = std::max(Width, 0);
    Height = std::max(Height, 0);
    FViewState.CanvasWidth = Width;
    FViewState.CanvasHeight = Height;
    FRenderer.Resize(Width, Height);
    // Without pages the earlier scroll ranges are kept.
    if (FDocument.Container->Count() > 0)
        UpdateScrollRanges();
    InvalidateCanvas();
}

void TEditorCore::UpdateScrollRanges() {
    // The offsets are left at zero on purpose: ZoomAt converts with this view right afterwards and
    // needs positions that do not include the scroll. PaintCanvas sets the offsets again.
    FViewState.View.OffsetX = 0;
    FViewState.View.OffsetY = 0;
    TDiagramPage* page = ActivePage();
    FViewState.ScrollRanges = page == nullptr
                                  ? TScrollRanges{}
                                  : ComputeScrollRanges(FViewState.View.ScaleX, page->FWidth, page->FHeight,
                                                        FViewState.CanvasWidth, FViewState.CanvasHeight);
    // The ranges may have shrunk after a zoom or resize, so the old position is pulled back into
    // them.
    FViewState.ScrollX =
        std::clamp(FViewState.ScrollX, FViewState.ScrollRanges.MinX, FViewState.ScrollRanges.MaxX);
    FViewState.ScrollY =
        std::clamp(FViewState.ScrollY, FViewState.ScrollRanges.MinY, FViewState.ScrollRanges.MaxY);
    Events().ScrollChanged();
    InvalidateCanvas();
}

void TEditorCore::SetScrollPositions(int32_t X, int32_t Y) {
    // Any value is accepted and limited to the ranges, which lets ZoomAt ask for a centred
    // position near the page edge without checking it.
    X = std::clamp(X, FViewState.ScrollRanges.MinX, FViewState.ScrollRanges.MaxX);
    Y = std::clamp(Y, FViewState.ScrollRanges.MinY, FViewState.ScrollRanges.MaxY);
    if (X == FViewState.ScrollX && Y == FViewState.ScrollY)
        return;
    FViewState.ScrollX = X;
    FViewState.ScrollY = Y;
    Events().ScrollChanged();
    // The kept drawing follows the scroll position by itself.
    RequestRepaint();
}

// Changes the scale only. The caller must follow with UpdateScrollRanges, which fits the scroll
// position to the new scale and redraws.
void TEditorCore::SetZoom(double Zoom) {
    FViewState.Zoom = Zoom;
    FViewState.View.ScaleX = FViewState.View.ScaleY = FViewState.PixelsPerUnit * Zoom;
}

std::string TEditorCore::ApplyZoomText(const std::string& Text) {
    // Parsing comes before any change, so text that makes it throw leaves the current zoom as it
    // was.
    TZoomEntry entry = ParseZoomText(Text);
    SetZoom(entry.Zoom);
    UpdateScrollRanges();
    Events().ZoomTextChanged(entry.Text);
    return entry.Text;
}

std::string TEditorCore::FitPageZoom() {
    if (TDiagramPage* page = ActivePage()) {
        SetZoom(PageFitZoom(FViewState.CanvasWidth, FViewState.CanvasHeight, page->FWidth, page->FHeight,
                            FViewState.PixelsPerUnit));
        UpdateScrollRanges();
        SetScrollPositions(kScrollHome, kScrollHome);
    }
    // With no page the zoom stays the same, but its text is still reported and returned.
    std::string text = ZoomPercentText(FViewState.Zoom);
    Events().ZoomTextChanged(text);
    return text;
}

// Doubles or halves the zoom and moves the clicked point to the middle of the canvas. With scroll
// 100, a click at 50 lies 150 pixels into the drawing; doubling puts it at 300, and a canvas 400
// wide then scrolls to 100, leaving the point at 200.
std::string TEditorCore::ZoomAt(TPoint CanvasPoint, bool ZoomIn) {
    // Works on a copy, because the shared view's offsets are brought up to date only when
    // painting.
    TDrawView view = FViewState.View;
    view.OffsetX = -FViewState.ScrollX;
    view.OffsetY = -FViewState.ScrollY;
    TPoint unit = DeviceToUnits(view, CanvasPoint);
    SetZoom(ZoomIn ? std::min(FViewState.Zoom * 2, kMaxToolZoom)
                   : std::max(kMinToolZoom, FViewState.Zoom / 2));
    std::string text = ZoomPercentText(FViewState.Zoom);
    Events().ZoomTextChanged(text);
    UpdateScrollRanges();
    // Relies on UpdateScrollRanges having just set the view offsets to zero.
    TPoint screen = UnitsToDevice(FViewState.View, unit);
    SetScrollPositions(screen.X - FViewState.CanvasWidth / 2, screen.Y - FViewState.CanvasHeight / 2);
    return text;
}

void TEditorCore::ResetView(TProgramSetup* Store) {
    FDocument.Modified = 0;
    FCommands.Get(cmd::ObjectsCastShadows).SetChecked(FDocument.Container->FObjectShadows);
    FCommands.Get(cmd::AutoLineBreak).SetChecked(FDocument.Container->FAutoLineBreak);
    // Forces SetActivePage(0) to run in full even if page 0 was already active.
    FDocument.ActivePageIndex = -1;
    if (FDocument.Container->Count() > 0)
        SetActivePage(0);
    std::string zoom = "100";
    if (Store != nullptr) {
        int32_t percent = 0;
        // The setting may be stored as text or as a number, so both are tried before settling for
        // 100.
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
    if (!FViewState.CanvasDirty)
        return false;
    // Cleared before rendering, so a repaint requested while Render runs is kept for the next
    // call.
    FViewState.CanvasDirty = false;
    FViewState.View.OffsetX = -FViewState.ScrollX;
    FViewState.View.OffsetY = -FViewState.ScrollY;
    TCanvasScene scene;
    scene.Container = FDocument.Container.get();
    scene.Page = ActivePage();
    scene.Active = ActiveLayer();
    scene.ActiveLayerIndex = FDocument.ActiveLayerIndex;
    scene.View = FViewState.View;
    scene.PanelColor = FViewState.PanelColor;
    scene.ShowMargins = FSettings.Setup.ShowMargins;
    scene.Margins = FSettings.PrintMargins;
    scene.ShowGrid = FSettings.Setup.ShowGrid;
    scene.GridX = FSettings.Setup.GridX;
    scene.GridY = FSettings.Setup.GridY;
    scene.LinkPointsVisible = FToolState.LinkPointsVisible;
    // Set only while a move is pending; RecordChange ends that state.
    scene.DraggedObject = FToolState.MovePending ? FDocument.ActiveObject : nullptr;
    FRenderer.Render(scene);
    return true;
}

THitResult TEditorCore::HitTest(int32_t X, int32_t Y) {
    // Hits are read from colours the renderer produced, so pending changes must be painted first
    // or the answer would describe the old picture.
    PaintCanvas();
    THitResult result;
    const TColor color = FRenderer.HitColorAt(X, Y);
    TDiagramLayer* layer = ActiveLayer();
    // The index in the colour counts objects of the active layer. One past the end of that layer
    // is treated as no hit, so callers can use a returned index directly.
    if (HitIsEmpty(color) || layer == nullptr || HitObjectIndex(color) >= layer->Count())
        return result;
    result.Index = HitObjectIndex(color);
    result.Handle = HitHandle(color);
    return result;
}

// --- Status bar ---

void TEditorCore::SetStatusText(int Panel, const std::string& Text) {
    // Unchanged text raises no event, which matters for the position panel that is set on pointer
    // moves.
    if (Panel < 0 || Panel >= kStatusPanelCount || FViewState.StatusText[Panel] == Text)
        return;
    FViewState.StatusText[Panel] = Text;
    Events().StatusTextChanged(Panel);
}

void TEditorCore::ShowAppHint(const std::string& Hint) {
    SetStatusText(spHint, StatusHintText(Hint));
}

void TEditorCore::ShowPointerPosition(TPoint CanvasPoint) {
    TDrawView view = FViewState.View;
    view.OffsetX = -FViewState.ScrollX;
    view.OffsetY = -FViewState.ScrollY;
    FToolState.MousePos = DeviceToUnits(view, CanvasPoint);
    SetStatusText(spPosition, PointerPositionText(FToolState.MousePos));
}

std::string TEditorCore::PointerPositionText(TPoint UnitPoint) const {
    // A unit number beyond the table falls back to the first unit.
    int unit = FSettings.Setup.DisplayUnits < DisplayUnitCount ? FSettings.Setup.DisplayUnits : 0;
    const std::string& name = DisplayUnits[unit].ShortName;
    return "x=" + FormatLength(UnitPoint.X, unit) + " " + name + "  y=" + FormatLength(UnitPoint.Y, unit) +
           " " + name;
}

// --- Tools ---

void TEditorCore::SetMouseTool(int Tool) {
    FToolState.MouseTool = Tool;
    for (const char* name : {cmd::ZoomTool, cmd::MoveCanvas, cmd::EditTool})
        FCommands.Get(name).SetChecked(false);
    // The draw command stays checked only while the draw tool is in use. DrawAction itself is
    // kept, so the last choice is remembered.
    if (Tool != mtDraw && !FToolState.DrawAction.empty())
        FCommands.Get(FToolState.DrawAction).SetChecked(false);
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
    // Link points are shown only with the edit tool, so leaving it hides them.
    if (Tool != mtEdit)
        FToolState.LinkPointsVisible = false;
    Events().MouseToolChanged(Tool);
}

TMouseTool& TEditorCore::CurrentTool() {
    // The cast turns a negative number into a very large one, so the single size check below
    // covers both ends of the range.
    const auto index = static_cast<size_t>(FToolState.MouseTool);
    if (index >= FToolState.Tools.size() || FToolState.Tools[index] == nullptr)
        return *FToolState.Edit;
    return *FToolState.Tools[index];
}

TToolCursor TEditorCore::ToolCursor() const {
    const auto index = static_cast<size_t>(FToolState.MouseTool);
    if (index >= FToolState.Tools.size() || FToolState.Tools[index] == nullptr)
        return FToolState.Edit->Cursor(*this);
    return FToolState.Tools[index]->Cursor(*this);
}

// --- Undo ---

void TEditorCore::UpdateUndoCommands() {
    for (auto [name, hint] :
         {std::pair{cmd::Undo, FDocument.Undo.UndoHint()}, std::pair{cmd::Redo, FDocument.Undo.RedoHint()}}) {
        TCommand& command = FCommands.Get(name);
        command.SetHint(hint);
        command.SetCaption(hint);
    }
}

void TEditorCore::ClearUndoHistory() {
    FDocument.Undo.Clear();
    RequestActionUpdate();
}

void TEditorCore::PushUndoSnapshot() {
    if (TDiagramLayer* layer = ActiveLayer())
        FDocument.Undo.Push(*layer, FSettings.Setup.UndoHistory);
}

void TEditorCore::RecordChange(const std::string& Description, bool RebuildTree) {
    // Shared by the normal and the failing path: the layer has changed in either case, so the
    // pending move must end and the document must count as modified.
    auto finish = [&] {
        FToolState.MovePending = false;
        int32_t modified = FDocument.Modified + 1;
        // Undoing past the point where the count was 0 makes it negative. From -1, a new change
        // would give 0, the value ResetView uses for an unchanged document, so UndoCount() + 1 is
        // used instead, which is at least 1.
        FDocument.Modified = modified > 0 ? modified : FDocument.Undo.UndoCount() + 1;
        RequestActionUpdate();
        InvalidateActiveLayer();
        if (RebuildTree)
            Events().ObjectTreeRebuildRequested();
    };
    TDiagramLayer* layer = ActiveLayer();
    try {
        if (layer != nullptr)
            FDocument.Undo.Record(*layer, FSettings.Setup.UndoHistory, Description);
    } catch (...) {
        // The history started over from the layer as it is; the commands must not name lost steps.
        UpdateUndoCommands();
        finish();
        throw;
    }
    if (FSettings.Setup.UndoHistory > 0)
        UpdateUndoCommands();
    finish();
}

void TEditorCore::UndoRedo(int Direction) {
    // A step rewrites the layer's contents, so pointers to its objects are given up first.
    SetActiveObject(nullptr);
    FDocument.TreeObject = nullptr;
    TDiagramLayer* layer = ActiveLayer();
    if (layer == nullptr)
        return;
    // Remembered so that the error path can tell how far the history moved: going from 5 to 4
    // before the throw lowers Modified by 1.
    int32_t before = FDocument.Undo.UndoCount();
    try {
        // With no step left in that direction, the count and the layer stay as they are.
        if (!FDocument.Undo.Step(*layer, Direction))
            return;
    } catch (...) {
        // The layer holds what was read up to the error; the position moved all the same.
        FDocument.Modified += FDocument.Undo.UndoCount() - before;
        UpdateUndoCommands();
        InvalidateActiveLayer();
        RequestActionUpdate();
        Events().ObjectTreeRebuildRequested();
        throw;
    }
    FDocument.Modified += Direction;
    UpdateUndoCommands();
    InvalidateActiveLayer();
    RequestActionUpdate();
    Events().ObjectTreeRebuildRequested();
}

// --- Settings and start-up ---

void TEditorCore::UpdatePrintMargins(const TPrinterMetrics* Printer) {
    // The margins stay empty when there is no printer or when a resolution or the scaling is not
    // positive, which also rules out the divisions by zero below.
    FSettings.PrintMargins = TRect{};
    if (Printer != nullptr && Printer->DpiX > 0 && Printer->DpiY > 0 && FSettings.Setup.PrintScaling > 0) {
        // Page units per printed inch. An offset of 300 dots at 300 dpi is one inch and so gives f
        // units; halving the scaling doubles f, because each printed inch then covers twice as
        // much of the page.
        double f = UnitsPerInch / FSettings.Setup.PrintScaling;
        auto corner = [](double value) { return Round(static_cast<long double>(value)); };
        FSettings.PrintMargins.Left = corner(Printer->OffsetX / Printer->DpiX * f);
        FSettings.PrintMargins.Top = corner(Printer->OffsetY / Printer->DpiY * f);
        FSettings.PrintMargins.Right = corner((Printer->OffsetX + Printer->Width) / Printer->DpiX * f);
        FSettings.PrintMargins.Bottom = corner((Printer->OffsetY + Printer->Height) / Printer->DpiY * f);
    }
    InvalidateCanvas();
}

void TEditorCore::ResolveHostFolder(TProgramSetup* HostStore, const std::string& ProgramFolder) {
    namespace fs = std::filesystem;
    std::string folder;
    std::error_code error;
    // File names are appended to the folder with no separator added here, so both the stored
    // folder and ProgramFolder must already be in a form that allows this.
    if (HostStore != nullptr && HostStore->TryReadString("PixelyardPath", folder) && !folder.empty() &&
        fs::exists(fs::path(folder + kHostProgramName), error)) {
        FSettings.HostFolder = folder;
        FSettings.PictureFileName = HostStore->ReadStringDef("ImagePath", "");
        fs::path ours = fs::path(ProgramFolder + kReaderFileName);
        fs::path theirs = fs::path(folder + kReaderFileName);
        // Only sizes are compared, so a file of equal size is left alone even if its contents
        // differ. If both are missing, both sides are -1 and nothing is copied.
        if (FileSizeOrMissing(ours) != FileSizeOrMissing(theirs))
            fs::copy_file(ours, theirs, fs::copy_options::overwrite_existing, error); // a failure is ignored
        return;
    }
    // No usable host folder was stored, so the program's own folder is used and written back for
    // the next start.
    FSettings.HostFolder = ProgramFolder;
    if (HostStore != nullptr) {
        try {
            HostStore->WriteString("PixelyardPath", ProgramFolder);
        } catch (const Exception&) {
            // A host key that cannot be written is no reason to stop the editor; the folder is known now.
        }
    }
}

void TEditorCore::LoadSettings(TProgramSetup* Store, const std::string& ProgramFolder) {
    FDocument.RecentFiles.clear();
    FSettings.PaletteFolder = ProgramFolder;
    // Without a store the recent list is empty and the palette folder is the program folder; the
    // other settings keep their present values.
    if (Store == nullptr)
        return;
    LoadDesignerSetup(FSettings.Setup, *Store);
    std::string recent = Store->ReadStringDef("RecentFileList", "");
    size_t start = 0;
    // Splits at each bar and drops empty pieces: "a||b" gives a and b, and an empty string gives
    // nothing. A trailing bar leaves start equal to the size, which substr still accepts.
    while (start <= recent.size()) {
        size_t bar = recent.find('|', start);
        std::string name = recent.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (!name.empty())
            FDocument.RecentFiles.push_back(name);
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    FSettings.PaletteFolder = Store->ReadStringDef("PalettePath", ProgramFolder);
}

void TEditorCore::SaveSettings(TProgramSetup& Store) const {
    SaveDesignerSetup(FSettings.Setup, Store);
    std::string recent;
    for (const std::string& name : FDocument.RecentFiles) {
        // The bar goes in front of every name but the first, giving the form LoadSettings splits
        // again.
        if (!recent.empty())
            recent += '|';
        recent += name;
    }
    Store.WriteString("RecentFileList", recent);
    Store.WriteString("PalettePath", FSettings.PaletteFolder);
}

void TEditorCore::PrepareCommands(bool HelpFileExists) {
    CompleteCommandHints(FCommands);
    TCommand& contents = FCommands.Get(cmd::HelpContents);
    TCommand& internet = FCommands.Get(cmd::InternetHelpPage);
    contents.SetVisible(HelpFileExists);
    // With a help file, F1 opens the contents and the internet page gives up its shortcuts.
    // Without one, the contents command is hidden and the shortcuts stay as registered.
    if (HelpFileExists) {
        contents.SetShortcuts({"F1"});
        internet.SetShortcuts({});
    }
}

} // namespace markplate
