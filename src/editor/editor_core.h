// The editing core of the editor window, without widgets: the document, the active page, layer and object,
// the view transform, zoom and scroll state, the lazily rendered canvas with its hit map, the status texts,
// the undo history, the settings record and the command list. The window turns events into calls here and
// shows what the core reports through TEditorEvents.
#pragma once

#include "editor/canvas_renderer.h"
#include "editor/commands.h"
#include "editor/drawing_tools.h"
#include "editor/edit_tool.h"
#include "editor/mouse_tool.h"
#include "editor/tool_host.h"
#include "editor/undo_history.h"
#include "editor/view_math.h"
#include "model/diagram.h"
#include "model/draw_view.h"
#include "model/property_object.h"
#include "platform/font.h"
#include "settings/designer_setup.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace markplate {

class Metafile;
class TLinearBitmap;
class TPictureObject;
class TProgramSetup;
class TTextObject;

// The printable area a printer reports, in its own pixels.
struct TPrinterMetrics {
    double DpiX = 0;
    double DpiY = 0;
    double OffsetX = 0;
    double OffsetY = 0;
    double Width = 0;
    double Height = 0;
};

// The start values of the default drawing attributes.
void SetDefaultAttributes(TPropertyObject& Defaults);

class TEditorCore : public TToolHost {
public:
    // ScreenPixelsPerInch is the screen's logical resolution; 0 or less counts as 96.
    explicit TEditorCore(double ScreenPixelsPerInch);
    ~TEditorCore();
    TEditorCore(const TEditorCore&) = delete;
    TEditorCore& operator=(const TEditorCore&) = delete;

    // The listener (not owned; null: nobody listens).
    void SetEvents(TEditorEvents* Events) { FEvents = Events; }

    // --- What the widgets read (the core changes it only through the operations below) ---
    // The document; the core holds it for the whole session.
    TDiagramContainer& Container() const override { return *FDocument.Container; }
    int32_t ActivePageIndex() const { return FDocument.ActivePageIndex; }
    // -1 is the document's global stencil layer.
    int32_t ActiveLayerIndex() const { return FDocument.ActiveLayerIndex; }
    TBaseObject* ActiveObject() const override { return FDocument.ActiveObject; }
    // The object of the object tree's selected node (none when nothing is selected).
    TBaseObject* TreeObject() const { return FDocument.TreeObject; }
    const TUndoHistory& Undo() const { return FDocument.Undo; }
    // The default drawing attributes of new objects.
    const TPropertyObject& Defaults() const override { return *FDocument.Defaults; }
    // The modification counter; 0 = not modified.
    int32_t Modified() const { return FDocument.Modified; }
    const std::string& FileName() const { return FDocument.FileName; }
    const std::vector<std::string>& RecentFiles() const { return FDocument.RecentFiles; }
    // The palette object that was pressed (owned by the palette), the source of a drop on the canvas.
    TBaseObject* PaletteHot() const { return FDocument.PaletteHot; }

    const TDrawView& View() const { return FViewState.View; }
    const TDrawView& PaletteView() const { return FViewState.PaletteView; }
    double PixelsPerUnit() const { return FViewState.PixelsPerUnit; }
    double Zoom() const { return FViewState.Zoom; }
    int32_t CanvasWidth() const { return FViewState.CanvasWidth; }
    int32_t CanvasHeight() const { return FViewState.CanvasHeight; }
    const TScrollRanges& ScrollRanges() const { return FViewState.ScrollRanges; }
    int32_t ScrollX() const override { return FViewState.ScrollX; }
    int32_t ScrollY() const override { return FViewState.ScrollY; }
    // The drawing panel's font and colour: the default text font of the views, and the canvas background.
    const Font& CanvasFont() const { return FViewState.CanvasFont; }
    TColor PanelColor() const { return FViewState.PanelColor; }
    bool CanvasDirty() const { return FViewState.CanvasDirty; }
    bool ActionsDirty() const { return FViewState.ActionsDirty; }
    bool PaletteDirty() const { return FViewState.PaletteDirty; }
    const std::array<std::string, kStatusPanelCount>& StatusText() const { return FViewState.StatusText; }

    // The canvas renderer: back buffer, hit map and the caches it keeps between frames.
    const TCanvasRenderer& Renderer() const { return FRenderer; }
    // For tests and benchmarks that switch caches off.
    TCanvasRenderer& Renderer() { return FRenderer; }
    const QImage& BackBuffer() const { return FRenderer.BackBuffer(); }
    const QImage& HitMap() const override { return FRenderer.HitMap(); }

    int MouseTool() const { return FToolState.MouseTool; }
    // The tool to return to after the temporary hand.
    int SavedMouseTool() const { return FToolState.SavedMouseTool; }
    // The draw command that holds F5.
    const std::string& DrawAction() const override { return FToolState.DrawAction; }
    // What the draw tool creates; null until a draw command is first chosen.
    TDrawClass DrawClass() const override { return FToolState.DrawClass; }
    // Last pointer position on the page (units).
    TPoint MousePos() const override { return FToolState.MousePos; }
    // The selection was moved or resized since the button went down and is not recorded yet.
    bool MovePending() const override { return FToolState.MovePending; }
    bool LinkPointsVisible() const override { return FToolState.LinkPointsVisible; }
    // The edit tool, which the draw tool hands its new objects to.
    TEditTool& EditTool() override { return *FToolState.Edit; }
    const TEditTool& EditTool() const { return *FToolState.Edit; }
    // The pointer the objects under it answer while the edit tool hovers, and its tooltip.
    TCanvasCursor HoverCursor() const override { return FToolState.HoverCursor; }
    const std::string& CanvasHint() const { return FToolState.CanvasHint; }
    // The pointer of the tool chosen.
    TToolCursor ToolCursor() const;
    // The millisecond clock.
    int64_t Now() const override;

    const TDesignerSetup& Setup() const override { return FSettings.Setup; }
    // Empty (Left = Right = 0) when no printer answered.
    const TRect& PrintMargins() const { return FSettings.PrintMargins; }
    const std::string& AppTitle() const { return FSettings.AppTitle; }
    const std::string& HostFolder() const { return FSettings.HostFolder; }
    const std::string& PictureFileName() const { return FSettings.PictureFileName; }
    const std::string& PaletteFolder() const { return FSettings.PaletteFolder; }

    // The commands; the widgets run them and show their state.
    TCommandList& Commands() override { return FCommands; }
    const TCommandList& Commands() const { return FCommands; }
    // The listener, for the mouse tools and the palette (nobody listening: a listener that does nothing).
    TEditorEvents& Listener() override { return FEvents != nullptr ? *FEvents : FNoEvents; }

    // --- Changes that say what the user meant ---
    // A new, empty document (the window's "new" before a page of templates): no active page or object.
    void NewDocument();
    // Another document takes the place of the current one (tests, benchmarks, the plug-in session); the
    // view is reset with ResetView.
    void ReplaceDocument(std::unique_ptr<TDiagramContainer> Document);
    // The object tree selected a node's object (null: none).
    void SelectTreeObject(TBaseObject* Obj) { FDocument.TreeObject = Obj; }
    // A setting changed (the settings dialog, a test): the next frame shows it.
    template <class T, class V> void SetSetting(T TDesignerSetup::*Field, V Value) {
        FSettings.Setup.*Field = static_cast<T>(Value);
    }
    // The document was written (0), or a command changed it by this count outside the undo history.
    void SetModifiedCount(int32_t Count) { FDocument.Modified = Count; }
    void SetFileName(const std::string& Name) { FDocument.FileName = Name; }
    void SetAppTitle(const std::string& Title) { FSettings.AppTitle = Title; }
    void SetPictureFileName(const std::string& Name) { FSettings.PictureFileName = Name; }
    void SetPaletteFolder(const std::string& Folder) { FSettings.PaletteFolder = Folder; }
    void SetPrintMargins(const TRect& Margins) { FSettings.PrintMargins = Margins; }
    // The drawing panel's font and colour.
    void SetCanvasFont(const Font& F) { FViewState.CanvasFont = F; }
    void SetPanelColor(TColor Color) { FViewState.PanelColor = Color; }
    // The pointer is over this page point (units): pasted and inserted objects go there.
    void SetPointerPosition(TPoint Units) { FToolState.MousePos = Units; }
    // A palette object was pressed (null: the press ended without a drop).
    void PressPaletteObject(TBaseObject* Obj) { FDocument.PaletteHot = Obj; }
    // The palette picture is drawn: its dirty flag is taken; true when it was set.
    bool TakePaletteDirty();
    // The millisecond clock, replaceable so that tests control time.
    void SetClock(std::function<int64_t()> Clock) { FToolState.TickCount = std::move(Clock); }
    // The drag state the mouse tools share with the renderer and the commands.
    void SetMovePending(bool Pending) override { FToolState.MovePending = Pending; }
    void SetLinkPointsVisible(bool Visible) override { FToolState.LinkPointsVisible = Visible; }
    // The frame shown stays for the next hit test although the document changed (the draw tool snaps the
    // first step of a new object to what was there before it).
    void DiscardPendingPaint() override { FViewState.CanvasDirty = false; }
    // One default drawing attribute of new objects, as the toolbar sets it with nothing active.
    void SetDefaultAttribute(int Id, const TPropertyValue& Value) {
        FDocument.Defaults->SetProperty(Id, Value);
    }
    // Text drawn on the canvas without font smoothing (tests compare both).
    void SetNoFontSmoothing(bool Off) { FViewState.View.NoFontSmoothing = Off; }
    // The canvas view from the zoom, in edit mode with the canvas font (the window's start-up).
    void PrepareCanvasView();
    // The pointer shape and tooltip the hovered object answers.
    void SetCanvasCursor(TCanvasCursor Cursor) override;
    void SetCanvasHint(const std::string& Hint) override;
    // Another pass of the pointer move at the last position, in which lines are link candidates too.
    void PointerStep(TShiftState Shift, TPoint CanvasPoint) override;
    // A mouse tool joins under Id (the four of the editor are registered at construction).
    void RegisterMouseTool(int Id, std::unique_ptr<TMouseTool> Tool);

    // --- Document ---
    TDiagramPage* ActivePage() const;
    // The global stencil layer for index -1, else the active page's layer; null while there is no page.
    TDiagramLayer* ActiveLayer() const override;
    // Selects Obj (when given) and makes it the active object.
    void SetActiveObject(TBaseObject* Obj) override;
    void SetActivePage(int32_t Index) override;
    // Appends empty layers up to Index when the page has fewer; starts a new undo history.
    void SetActiveLayer(int32_t Index);
    // Whether any layer of the first page holds an object (the global stencil not counted).
    bool FirstPageHasObjects() const;

    // --- Lazy updates ---
    // The canvas is drawn anew from the page up: for any change that may reach beyond the active layer.
    void InvalidateCanvas() override;
    // Only the active layer's objects, their selection or handles changed: the next frame draws them over
    // the kept drawing beneath them.
    void InvalidateActiveLayer() override;
    // A drag step changed Changed (objects of the active layer) and nothing else: the next frame may start
    // from the kept frame up to the lowest object whose drawing can change with them.
    void InvalidateDraggedObjects(const std::vector<TBaseObject*>& Changed) override;
    void RequestActionUpdate();
    void InvalidatePalette();
    // The enabling and checking of the commands; selects the active object again when it lost its selection.
    void UpdateActions();

    // --- View ---
    // The canvas got a new size: hit map and back buffer follow, and the scroll ranges when there is a page.
    void DrawPanelResize(int32_t Width, int32_t Height);
    void UpdateScrollRanges();
    // Positions are clamped to the ranges, as scroll bars do.
    void SetScrollPositions(int32_t X, int32_t Y) override;
    // Sets the zoom and the view scale.
    void SetZoom(double Zoom);
    // A text typed or picked in the zoom box (not "Page"): returns the text the box shows afterwards.
    // Raises EInvalidZoom or the evaluator's error; the view is then unchanged.
    std::string ApplyZoomText(const std::string& Text);
    // Fits the page into the canvas; returns the box text.
    std::string FitPageZoom();
    // The zoom tool's click: doubles (ZoomIn) or halves the zoom within 1/16 ... 16 and scrolls so that the
    // clicked page point comes to the centre of the canvas. Returns the box text.
    std::string ZoomAt(TPoint CanvasPoint, bool ZoomIn) override;
    // Zoom box text from the "Zoom" setting, first page active, scroll positions home; FModified = 0.
    void ResetView(TProgramSetup* Store);

    // --- Canvas ---
    // Renders the back buffer and the hit map when the canvas is dirty; true when it rendered.
    bool PaintCanvas() override;
    // The object and handle under a canvas pixel; a pending paint is done first.
    THitResult HitTest(int32_t X, int32_t Y) override;

    // --- Status bar ---
    void SetStatusText(int Panel, const std::string& Text) override;
    // A command hint in panel 0, on one line (StatusHintText).
    void ShowAppHint(const std::string& Hint);
    // The pointer moved over the canvas: FMousePos and the position in panel 3.
    void ShowPointerPosition(TPoint CanvasPoint);
    std::string PointerPositionText(TPoint UnitPoint) const;

    // --- Tools ---
    void SetMouseTool(int Tool) override;
    // One of the seven draw commands was chosen: it takes F5 and the draw tool creates its class.
    void ChooseDrawCommand(const std::string& Command);

    // --- Pointer input on the canvas (canvas pixels) ---
    void MouseDown(int Button, TShiftState Shift, TPoint CanvasPoint);
    void MouseMove(TShiftState Shift, TPoint CanvasPoint);
    void MouseUp(int Button, TShiftState Shift, TPoint CanvasPoint);
    void DoubleClick();
    // The drag feedback for the active object shown in panel 0 while it is dragged by a handle.
    std::string DragFeedbackText() const override;
    // The normalised rubber band in canvas pixels, or false when none is under way.
    bool RubberBand(TRect& Band) const;
    // Drops the pressed palette object (FPaletteHot) at a canvas point; false when there is none.
    bool DropPaletteObject(TPoint CanvasPoint);

    // --- Keyboard and wheel ---
    // Key down in the window (Qt key codes); true when the key was handled.
    bool KeyDown(int Key, TShiftState Shift);
    bool KeyUp(int Key, TShiftState Shift);
    // A typed character: letters and digits ask for the quick action search; true when it did.
    bool KeyPress(char32_t Char);
    // The wheel outside the toolbar and the palette: zoom at the pointer with Ctrl, else scroll the canvas.
    // Delta in eighths of a degree (120 per notch).
    void Wheel(int Delta, TShiftState Shift);
    // Moves the selection by DX, DY grid steps (one screen pixel per step with Alt or a grid of 1 unit).
    void NudgeSelection(int DX, int DY, bool Alt);
    // The view with the offsets of the current scroll positions.
    TDrawView CanvasView() const override;

    // --- Undo ---
    void ClearUndoHistory();
    void PushUndoSnapshot();
    void RecordChange(const std::string& Description, bool RebuildTree) override;
    // Direction -1 undo, +1 redo.
    void UndoRedo(int Direction);

    // --- Object and layer commands (each records its own undo step) ---
    void SelectAllObjects();
    void DeleteSelection();
    // The selection to the front or back of the active layer, or, with no active object, the object of the
    // tree's selected node within its group.
    void MoveSelectionInZOrder(bool Front);
    // A group of copies of the selected objects replaces them; nothing happens with fewer than two.
    void GroupSelection();
    void UngroupSelection();
    // Selected groups of connected lines and curves become polygons; a conversion error stops the command
    // and leaves what was converted so far.
    void ConvertSelectionToPolygons();
    // The selected objects become one metafile picture drawn at 1200 dpi.
    void ConvertSelectionToMetafile();
    // The rectangle AlignSelection aligns against: the page (within the printable area when margins are
    // shown) for one object, the selection's bounds for several.
    TRect AlignReference() const;
    void AlignSelection(int Mode, const std::string& Description);
    // Angle in radians; the centre is that of the selection's bounds.
    void RotateSelection(bool Mirror, bool Flip, double Angle, const std::string& Description);
    // "Any angle...": Degrees counter-clockwise, -1000 to 1000 (anything else raises).
    void RotateSelectionByDegrees(double Degrees);
    // Every object of the active layer takes Color as line, fill, gradient and text colour.
    void SetLayerColor(TColor Color);
    // Glues free line ends lying exactly on link points; true when anything was glued.
    bool ConnectLayerLinks();
    // The document font becomes Chosen (its colour the default text colour); the history starts anew.
    void ApplyDefaultFont(const Font& Chosen);
    // The font the default font dialog starts from: the canvas font in the default text colour.
    Font DefaultFontForDialog() const;
    // Writes the document to FileName (replacing it in one step) after making it FFileName; on success
    // FModified = 0 and the name heads the recent-file list. Raises when writing fails.
    void ExportDiagram(const std::string& FileName);
    // The window caption for the exported file: its name without folder and extension, " - " and FAppTitle.
    std::string ExportedCaption() const;
    // The name heads the recent-file list; a new name leaves the 5 newest.
    void AddRecentFile(const std::string& FileName);

    // --- Clipboard (clipboard.cpp); each paste clears the selection, selects what it adds, records "Paste"
    // --- The diagram clipboard block of the active layer's selection (int32 N, then the selection record),
    // or empty when there is no active object.
    std::string CopySelectionBlock();
    // Appends the objects of a diagram clipboard block. Damaged data raises EInvalidDiagram; the objects
    // read before the damage stay, selected and recorded.
    void PasteDiagramBlock(std::string_view Block);
    // Text in the program's code page; each line break becomes the markup line break.
    void PasteText(const std::string& Text);
    void PastePicture(const TLinearBitmap& Picture, const TLinearBitmap* Mask);
    void PasteMetafile(const Metafile& Picture);
    // A picture read from FileName joins the active layer at the pointer, recorded as "add NAME".
    void InsertPictureObject(std::unique_ptr<TPictureObject> Object, const std::string& FileName);

    // --- Properties and text editing (the dialogs are the window's) ---
    // The object "Edit text..." opens: the active object, else the object of the tree's selected node.
    TBaseObject* TextEditSource() const;
    // Whether Obj sits inside a group of the active layer rather than directly in the layer.
    bool IsGroupMember(const TBaseObject* Obj) const;
    // After an accepted property edit: the groups around Member (a tree node's object; null when the
    // layer's selection was edited) fit their members again, and the step is recorded as "edit properties".
    void PropertiesEdited(const TBaseObject* Member);
    // Text becomes the text of Source's text member when Source sits inside a group, otherwise of every
    // selected text object and every selected group's text member in the active layer; recorded as
    // "Edit text".
    void ApplyEditedText(TBaseObject* Source, const std::string& Text);

    // --- Drawing attributes (the toolbar's eight buttons) ---
    // The value of a property of the active object when it has it, else of the defaults.
    TPropertyValue CurrentAttribute(int Id) const;
    // Writes to the selected objects that have the property (recorded as "edit properties") when there is
    // an active object, else to the defaults after clearing the selection.
    void WriteAttribute(int Id, const TPropertyValue& Value);
    // Several properties in one step.
    void WriteAttributes(std::initializer_list<std::pair<int, TPropertyValue>> Values);
    // A wheel step (sign of the delta) over an attribute command's button; true when the command has one.
    bool AttributeWheel(const std::string& Command, int Sign);
    // A right click on a colour button: no colour (the gradient's direction flag dropped).
    void ClearAttributeColor(const std::string& Command);
    // The line-end menu: style code for the start or end, the size kept (2 when it was 0).
    void SetLineEndStyle(bool Start, int Code);
    // The dialog values of the line width (quarter points) and corner radius (display units).
    void SetLineWidthQuarterPoints(double QuarterPoints);
    void SetCornerRadiusDisplay(double Value);
    // The status text after a line-end change: style name, ", size=" and the size.
    std::string LineEndStatusText(int32_t Value) const;

    // --- Settings and start-up ---
    // The printable area from printer metrics (null: no printer answered, the area stays empty).
    void UpdatePrintMargins(const TPrinterMetrics* Printer);
    // FHostFolder and FPictureFileName from the host's settings key, or the program folder (written back
    // to the host key) when the host program is not found there.
    void ResolveHostFolder(TProgramSetup* HostStore, const std::string& ProgramFolder);
    // FSetup, the recent-file list and the palette folder from the store (null: defaults).
    void LoadSettings(TProgramSetup* Store, const std::string& ProgramFolder);
    // FSetup, the recent-file list and the palette folder into the store.
    void SaveSettings(TProgramSetup& Store) const;
    // Command hints completed, "Help contents" shown (holding F1) only when the help file exists.
    void PrepareCommands(bool HelpFileExists);

private:
    void ConnectCommands();
    void CheckLayerCommand(int32_t LayerIndex, bool Checked);
    void ToggleDocumentOption(bool TDiagramContainer::*Option, const char* Command);
    void UpdateUndoCommands();
    // FCanvasDirty and the window's repaint.
    void RequestRepaint();
    void ConnectMouseCommands();
    void ConnectObjectCommands();
    // One pass of the mouse-move algorithm; RealMove is false for the extra passes after a draw press and
    // at mouse up, in which lines are link candidates too.
    void MouseMoveStep(TShiftState Shift, TPoint CanvasPoint, bool RealMove);
    TMouseTool& CurrentTool();
    void ShowPageOf(int32_t Index);
    void ZoomAtMousePos(bool ZoomIn);

    // The document and what is selected in it.
    struct TDocumentState {
        std::unique_ptr<TDiagramContainer> Container;
        int32_t ActivePageIndex = -1;
        int32_t ActiveLayerIndex = 0;
        TBaseObject* ActiveObject = nullptr;
        TBaseObject* TreeObject = nullptr;
        TUndoHistory Undo;
        std::unique_ptr<TPropertyObject> Defaults;
        int32_t Modified = 0;
        std::string FileName;
        std::vector<std::string> RecentFiles;
        TBaseObject* PaletteHot = nullptr;
    };
    // The view: transform, zoom, scroll position, canvas size and the lazy update flags.
    struct TViewState {
        TDrawView View;
        TDrawView PaletteView;
        double PixelsPerUnit = 0;
        double Zoom = 1.0;
        int32_t CanvasWidth = 0;
        int32_t CanvasHeight = 0;
        TScrollRanges ScrollRanges;
        int32_t ScrollX = 0;
        int32_t ScrollY = 0;
        Font CanvasFont;
        TColor PanelColor = RGB(0x80, 0x80, 0x80);
        bool CanvasDirty = false;
        bool ActionsDirty = false;
        bool PaletteDirty = false;
        std::array<std::string, kStatusPanelCount> StatusText;
    };
    // The mouse tools and what they share: the chosen tool, the pointer, the drag not yet recorded.
    struct TToolState {
        // Indexed by tool number.
        std::vector<std::unique_ptr<TMouseTool>> Tools;
        TEditTool* Edit = nullptr;
        int MouseTool = mtEdit;
        int SavedMouseTool = mtEdit;
        std::string DrawAction;
        TDrawClass DrawClass = nullptr;
        TPoint MousePos;
        bool MovePending = false;
        bool LinkPointsVisible = false;
        std::function<int64_t()> TickCount;
        TCanvasCursor HoverCursor = ccDefault;
        std::string CanvasHint;
    };
    // The settings record and what start-up found.
    struct TSettingsState {
        TDesignerSetup Setup;
        TRect PrintMargins;
        std::string AppTitle;
        std::string HostFolder;
        std::string PictureFileName;
        std::string PaletteFolder;
    };

    TDocumentState FDocument;
    TViewState FViewState;
    TCanvasRenderer FRenderer;
    TToolState FToolState;
    TSettingsState FSettings;
    TCommandList FCommands;
    TEditorEvents* FEvents = nullptr;
    TEditorEvents FNoEvents;
    TEditorEvents& Events() { return Listener(); }
};

// The text object that holds Obj's text: Obj itself for a text object; for a group, its topmost member
// of exactly the text class, else its topmost member derived from it; null otherwise.
TTextObject* TextMemberOf(TBaseObject* Obj);

// The folder of the running program, ending with a path separator.
std::string ProgramFolder();
// The manual looked for in the program folder; "Help contents" is offered only when it is there.
inline constexpr const char* kHelpFileName = "Markplate.html";
// What start-up looks for in the host's folder and copies there from the program folder.
inline constexpr const char* kHostProgramName = "Pixelyard.exe";
inline constexpr const char* kReaderFileName = "ZindrelReader.dll";

} // namespace markplate
