// The editing core of the editor window, without widgets: the document, the active page, layer and object,
// the view transform, zoom and scroll state, the lazily rendered canvas with its hit map, the status texts,
// the undo history, the settings record and the command list. The window turns events into calls here and
// shows what the core reports through TEditorEvents.
#pragma once

#include "editor/canvas_cache.h"
#include "editor/commands.h"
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

// What the window hears from the core. Every notification has a do-nothing default, so a window (or a
// test) overrides only what it shows.
class TEditorEvents {
public:
    virtual ~TEditorEvents() = default;
    // The canvas needs a repaint (FCanvasDirty is set).
    virtual void CanvasInvalidated() {}
    // UpdateActions should run on the next idle turn (FActionsDirty is set).
    virtual void ActionUpdateRequested() {}
    // The palette picture needs a repaint (FPaletteDirty is set).
    virtual void PaletteInvalidated() {}
    virtual void StatusTextChanged(int /*Panel*/) {}
    // The active layer changed (index, -1 for the global stencil): the layer tabs follow it.
    virtual void ActiveLayerChanged(int /*LayerIndex*/) {}
    // The zoom box shows Text.
    virtual void ZoomTextChanged(const std::string& /*Text*/) {}
    // The scroll ranges or positions changed.
    virtual void ScrollChanged() {}
    virtual void MouseToolChanged(int /*Tool*/) {}
    // The object tree shows the active layer anew.
    virtual void ObjectTreeRebuildRequested() {}
    // Another object became the active one: the tree selection and the attribute buttons follow.
    virtual void ActiveObjectChanged() {}
    // The keyboard focus leaves any edit box for the window.
    virtual void FocusLeaveRequested() {}
    // The rubber band moved: the canvas shows it over the unchanged back buffer.
    virtual void RubberBandChanged() {}
    // The pointer shape over the canvas (TCanvasCursor) or its tooltip changed.
    virtual void CanvasCursorChanged(int /*Cursor*/) {}
    virtual void CanvasHintChanged(const std::string& /*Hint*/) {}
    // A link of a text object that is not a page number: the window opens it (FollowLink of the window).
    virtual void LinkFollowed(const std::string& /*Target*/) {}
    // A typed letter or digit asks for the quick action search with that text.
    virtual void QuickSearchRequested(const std::string& /*Text*/) {}
};

// Modifier keys and held mouse buttons of an input event. The first three match TMoveFlags.
enum TShiftFlags : uint8_t {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
};
using TShiftState = uint8_t;

enum TMouseButton : int { mbLeft = 0, mbRight = 1, mbMiddle = 2 };

// The pointer shapes of the canvas while hovering with the edit tool.
enum TCanvasCursor : int {
    ccDefault = 0,
    ccSizeAll,   // the body of an object
    ccSizeFDiag, // handles 1 and 4
    ccSizeBDiag, // handles 2 and 3
    ccSizeVer,   // handles 5 and 6
    ccSizeHor,   // handles 7 and 8
    ccMove,      // a point of a curve (cursor 2)
    ccRotate,    // the rotation handle (cursor 8)
};

// x of FDragAnchor and FBandStart while no drag or rubber band is under way.
constexpr int32_t kNoPoint = INT32_MIN;

// What a draw command creates: a new object with the template's attributes.
using TDrawClass = std::unique_ptr<TBaseObject> (*)(const TBaseObject* Template);

// A pixel of the hit map read back: the object's index in the active layer and the handle (0 = body).
struct THitResult {
    int32_t Index = -1;
    int Handle = 0;
    bool IsHit() const { return Index >= 0; }
};

// The printable area a printer reports, in its own pixels.
struct TPrinterMetrics {
    double DpiX = 0;
    double DpiY = 0;
    double OffsetX = 0;
    double OffsetY = 0;
    double Width = 0;
    double Height = 0;
};

enum TMouseTool : int { mtEdit = 0, mtZoom = 1, mtHand = 2, mtDraw = 3 };

// Panels of the status bar.
enum TStatusPanel : int { spHint = 0, spPage = 1, spLayer = 2, spPosition = 3 };
constexpr int kStatusPanelCount = 4;

// The start values of the default drawing attributes.
void SetDefaultAttributes(TPropertyObject& Defaults);

class TEditorCore {
public:
    // ScreenPixelsPerInch is the screen's logical resolution; 0 or less counts as 96.
    explicit TEditorCore(double ScreenPixelsPerInch);
    ~TEditorCore();
    TEditorCore(const TEditorCore&) = delete;
    TEditorCore& operator=(const TEditorCore&) = delete;

    // The listener (not owned; null: nobody listens).
    void SetEvents(TEditorEvents* Events) { FEvents = Events; }

    // --- State ---
    std::unique_ptr<TDiagramContainer> FContainer;
    int32_t FActivePageIndex = -1;
    // -1 is the document's global stencil layer.
    int32_t FActiveLayerIndex = 0;
    TBaseObject* FActiveObject = nullptr;
    // The object of the object tree's selected node, kept by the tree panel (none when nothing is selected).
    TBaseObject* FTreeObject = nullptr;
    TDrawView FView;
    TDrawView FPaletteView;
    double FPixelsPerUnit = 0;
    double FZoom = 1.0;
    // Canvas-sized RGB32 pictures: what the canvas shows, and the object and handle numbers under it.
    QImage FBackBuffer;
    QImage FHitMap;
    bool FCanvasDirty = false;
    // The drawing beneath the active layer's objects, kept between frames (see TCanvasLayerCache).
    TCanvasLayerCache FLayerCache;
    // Where the last full frame was drawn, for scroll steps (see TShownFrame).
    TShownFrame FShownFrame;
    // The frame up to the objects a drag changes (see TDragPrefixCache).
    TDragPrefixCache FDragPrefix;
    // The drawn extents above that prefix in the frame shown (see TDragDamage).
    TDragDamage FDragDamage;
    // The active layer's drawn extents for scroll steps (see TActiveExtents).
    TActiveExtents FActiveExtents;
    bool FActionsDirty = false;
    bool FPaletteDirty = false;
    int FMouseTool = mtEdit;
    int FSavedMouseTool = mtEdit;
    // The draw command that holds F5.
    std::string FDrawAction;
    // What the draw tool creates; null until a draw command is first chosen.
    TDrawClass FDrawClass = nullptr;
    // Last pointer position on the page (units).
    TPoint FMousePos;
    // Page point where the current drag started or was last applied; X = kNoPoint when none.
    TPoint FDragAnchor{kNoPoint, 0};
    // Rubber band corners in canvas pixels, or the hand tool's anchor; FBandStart.X = kNoPoint when none.
    TPoint FBandStart{kNoPoint, 0};
    TPoint FBandEnd{kNoPoint, 0};
    // Handle hit at mouse down (0 = body).
    int FDragHandle = 0;
    // The selection was moved or resized since the button went down and is not recorded yet.
    bool FMovePending = false;
    bool FLinkPointsVisible = false;
    // Millisecond clock reading of the last left+right click that added a point or branched a line.
    int64_t FLastAddPointTime = INT64_MIN / 2;
    // The millisecond clock (replaceable, so that tests control time).
    std::function<int64_t()> FTickCount;
    // The right press of a left+right click took the canvas popup menu away until the next release.
    bool FPopupSuppressed = false;
    // The palette object that was pressed (owned by the palette), the source of a drop on the canvas.
    TBaseObject* FPaletteHot = nullptr;
    int FCanvasCursor = ccDefault;
    std::string FCanvasHint;
    TUndoHistory FUndo;
    std::unique_ptr<TPropertyObject> FDefaults;
    TDesignerSetup FSetup;
    int32_t FModified = 0;
    // Empty (Left = Right = 0) when no printer answered.
    TRect FPrintMargins;
    std::string FFileName;
    std::string FAppTitle;
    std::string FHostFolder;
    std::string FPictureFileName;
    std::string FPaletteFolder;
    std::vector<std::string> FRecentFiles;
    // The drawing panel's font and colour: the default text font of the views, and the canvas background.
    Font FCanvasFont;
    TColor FPanelColor = RGB(0x80, 0x80, 0x80);
    TCommandList FCommands;
    std::array<std::string, kStatusPanelCount> FStatusText;
    int32_t FCanvasWidth = 0;
    int32_t FCanvasHeight = 0;
    TScrollRanges FScrollRanges;
    int32_t FScrollX = 0;
    int32_t FScrollY = 0;

    // --- Document ---
    TDiagramPage* ActivePage() const;
    // The global stencil layer for index -1, else the active page's layer; null while there is no page.
    TDiagramLayer* ActiveLayer() const;
    // Selects Obj (when given) and makes it the active object.
    void SetActiveObject(TBaseObject* Obj);
    void SetActivePage(int32_t Index);
    // Appends empty layers up to Index when the page has fewer; starts a new undo history.
    void SetActiveLayer(int32_t Index);
    // Whether any layer of the first page holds an object (the global stencil not counted).
    bool FirstPageHasObjects() const;

    // --- Lazy updates ---
    // The canvas is drawn anew from the page up: for any change that may reach beyond the active layer.
    void InvalidateCanvas();
    // Only the active layer's objects, their selection or handles changed: the next frame draws them over
    // the kept drawing beneath them.
    void InvalidateActiveLayer();
    // A drag step changed Changed (objects of the active layer) and nothing else: the next frame may start
    // from the kept frame up to the lowest object whose drawing can change with them.
    void InvalidateDraggedObjects(const std::vector<TBaseObject*>& Changed);
    void RequestActionUpdate();
    void InvalidatePalette();
    // The enabling and checking of the commands; selects the active object again when it lost its selection.
    void UpdateActions();

    // --- View ---
    // The canvas got a new size: hit map and back buffer follow, and the scroll ranges when there is a page.
    void DrawPanelResize(int32_t Width, int32_t Height);
    void UpdateScrollRanges();
    // Positions are clamped to the ranges, as scroll bars do.
    void SetScrollPositions(int32_t X, int32_t Y);
    // Sets the zoom and the view scale.
    void SetZoom(double Zoom);
    // A text typed or picked in the zoom box (not "Page"): returns the text the box shows afterwards.
    // Raises EInvalidZoom or the evaluator's error; the view is then unchanged.
    std::string ApplyZoomText(const std::string& Text);
    // Fits the page into the canvas; returns the box text.
    std::string FitPageZoom();
    // The zoom tool's click: doubles (ZoomIn) or halves the zoom within 1/16 ... 16 and scrolls so that the
    // clicked page point comes to the centre of the canvas. Returns the box text.
    std::string ZoomAt(TPoint CanvasPoint, bool ZoomIn);
    // Zoom box text from the "Zoom" setting, first page active, scroll positions home; FModified = 0.
    void ResetView(TProgramSetup* Store);

    // --- Canvas ---
    // Renders the back buffer and the hit map when the canvas is dirty; true when it rendered.
    bool PaintCanvas();
    // The object and handle under a canvas pixel; a pending paint is done first.
    THitResult HitTest(int32_t X, int32_t Y);

    // --- Status bar ---
    void SetStatusText(int Panel, const std::string& Text);
    // A command hint in panel 0, on one line (StatusHintText).
    void ShowAppHint(const std::string& Hint);
    // The pointer moved over the canvas: FMousePos and the position in panel 3.
    void ShowPointerPosition(TPoint CanvasPoint);
    std::string PointerPositionText(TPoint UnitPoint) const;

    // --- Tools ---
    void SetMouseTool(int Tool);
    // One of the seven draw commands was chosen: it takes F5 and the draw tool creates its class.
    void ChooseDrawCommand(const std::string& Command);

    // --- Pointer input on the canvas (canvas pixels) ---
    void MouseDown(int Button, TShiftState Shift, TPoint CanvasPoint);
    void MouseMove(TShiftState Shift, TPoint CanvasPoint);
    void MouseUp(int Button, TShiftState Shift, TPoint CanvasPoint);
    void DoubleClick();
    // The drag feedback for the active object shown in panel 0 while it is dragged by a handle.
    std::string DragFeedbackText() const;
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
    TDrawView CanvasView() const;

    // --- Undo ---
    void ClearUndoHistory();
    void PushUndoSnapshot();
    void RecordChange(const std::string& Description, bool RebuildTree);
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
    // object cannot tell its extent.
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
    // FCanvasDirty and the window's repaint.
    void RequestRepaint();
    void ConnectMouseCommands();
    void ConnectObjectCommands();
    // One pass of the mouse-move algorithm; RealMove is false for the extra passes after a draw press and
    // at mouse up, in which lines are link candidates too.
    void MouseMoveStep(TShiftState Shift, TPoint CanvasPoint, bool RealMove);
    void DragStep(TShiftState Shift, TPoint CanvasPoint, bool RealMove);
    void UpdateHover(TShiftState Shift, TPoint CanvasPoint);
    bool SnapToLink(TPoint CanvasPoint, TShiftState Shift, bool RealMove, TPoint& Delta);
    void EditPress(int Button, TShiftState Shift, TPoint CanvasPoint);
    void DrawPress(TPoint CanvasPoint);
    void AddPointOrBranch();
    void CopySelectionForDrag();
    void ShowPageOf(int32_t Index);
    void ZoomAtMousePos(bool ZoomIn);
    void SetCanvasCursor(int Cursor);

    TEditorEvents* FEvents = nullptr;
    TEditorEvents FNoEvents;
    TEditorEvents& Events() { return FEvents != nullptr ? *FEvents : FNoEvents; }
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

// The text object that holds Obj's text: Obj itself for a text object; for a group, its topmost member
// of exactly the text class, else its topmost member derived from it; null otherwise.
TTextObject* TextMemberOf(TBaseObject* Obj);

// The folder of the program's data (the template palette), ending with a path separator: beside the
// plug-in library in a build folder, share/markplate in an installed tree.
std::string ProgramFolder();
// The manual looked for in the manual folder (CurrentProgramFolders().Manual: the program folder in a build
// folder); "Help contents" is offered only when it is there.
inline constexpr const char* kHelpFileName = "Markplate.html";
// What start-up looks for in the host's folder and copies there from the program folder.
inline constexpr const char* kHostProgramName = "Pixelyard.exe";
inline constexpr const char* kReaderFileName = "ZindrelReader.dll";

} // namespace markplate
