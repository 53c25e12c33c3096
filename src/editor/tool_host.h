// What a mouse tool sees of the editing core: the document with its active layer and object, the canvas
// with its hit map, the pointer and the drag not yet recorded, and the feedback of the status bar and the
// pointer. TEditorCore is the one implementation; the tools never see the rest of it.
#pragma once

#include "editor/drawing_tools.h"
#include "editor/mouse_tool.h"
#include "model/draw_view.h"
#include "platform/geometry.h"

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

namespace markplate {

class TCommandList;
class TDiagramContainer;
class TDiagramLayer;
class TEditTool;
class TPropertyObject;
struct TDesignerSetup;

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

// A pixel of the hit map read back: the object's index in the active layer and the handle (0 = body).
struct THitResult {
    int32_t Index = -1;
    int Handle = 0;
    bool IsHit() const { return Index >= 0; }
};

// Panels of the status bar.
enum TStatusPanel : int { spHint = 0, spPage = 1, spLayer = 2, spPosition = 3 };
constexpr int kStatusPanelCount = 4;

class TToolHost {
public:
    virtual ~TToolHost() = default;

    // --- The document ---
    virtual TDiagramContainer& Container() const = 0;
    // Null while there is no page.
    virtual TDiagramLayer* ActiveLayer() const = 0;
    virtual TBaseObject* ActiveObject() const = 0;
    // Selects Obj (when given) and makes it the active object.
    virtual void SetActiveObject(TBaseObject* Obj) = 0;
    virtual void SetActivePage(int32_t Index) = 0;
    // The active layer changed: one undo step.
    virtual void RecordChange(const std::string& Description, bool RebuildTree) = 0;
    // The default drawing attributes of new objects, and what the draw tool creates.
    virtual const TPropertyObject& Defaults() const = 0;
    virtual TDrawClass DrawClass() const = 0;
    // The draw command chosen last (its row of the drawing tool table).
    virtual const std::string& DrawAction() const = 0;
    virtual const TDesignerSetup& Setup() const = 0;
    virtual TCommandList& Commands() = 0;
    virtual TEditorEvents& Listener() = 0;

    // --- The canvas ---
    virtual void InvalidateCanvas() = 0;
    virtual void InvalidateActiveLayer() = 0;
    virtual void InvalidateDraggedObjects(const std::vector<TBaseObject*>& Changed) = 0;
    // Renders when the canvas is dirty; true when it rendered.
    virtual bool PaintCanvas() = 0;
    virtual void DiscardPendingPaint() = 0;
    // The object and handle under a canvas pixel; a pending paint is done first.
    virtual THitResult HitTest(int32_t X, int32_t Y) = 0;
    virtual const QImage& HitMap() const = 0;
    // The view with the offsets of the current scroll positions.
    virtual TDrawView CanvasView() const = 0;
    virtual std::string ZoomAt(TPoint CanvasPoint, bool ZoomIn) = 0;
    virtual void SetScrollPositions(int32_t X, int32_t Y) = 0;
    virtual int32_t ScrollX() const = 0;
    virtual int32_t ScrollY() const = 0;

    // --- The pointer and the drag ---
    virtual TPoint MousePos() const = 0;
    // The millisecond clock.
    virtual int64_t Now() const = 0;
    virtual bool MovePending() const = 0;
    virtual void SetMovePending(bool Pending) = 0;
    virtual bool LinkPointsVisible() const = 0;
    virtual void SetLinkPointsVisible(bool Visible) = 0;
    // Another pass of the pointer move, in which lines are link candidates too.
    virtual void PointerStep(TShiftState Shift, TPoint CanvasPoint) = 0;
    virtual void SetMouseTool(int Tool) = 0;
    virtual TEditTool& EditTool() = 0;

    // --- Feedback ---
    virtual void SetStatusText(int Panel, const std::string& Text) = 0;
    virtual TCanvasCursor HoverCursor() const = 0;
    virtual void SetCanvasCursor(TCanvasCursor Cursor) = 0;
    virtual void SetCanvasHint(const std::string& Hint) = 0;
    // The drag feedback of the active object.
    virtual std::string DragFeedbackText() const = 0;
};

} // namespace markplate
