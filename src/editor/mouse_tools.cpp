// The editing core's side of the mouse: it keeps the pointer position, hands presses, moves, releases and
// double clicks to the tool chosen, runs the middle-button hand, chooses the draw command's class from the
// drawing tool table, and drops objects from the template palette.
#include "editor/command_table.h"
#include "editor/edit_tool.h"
#include "editor/editor_core.h"
#include "model/units.h"

#include <chrono>

namespace markplate {

namespace {

// The steady clock never runs backwards when the system time is changed, so differences between
// two readings stay valid. A single reading has no calendar meaning.
int64_t SteadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

void TEditorCore::ConnectMouseCommands() {
    // Now() reads the time through this pointer and falls back to the same clock while it is null.
    FToolState.TickCount = &SteadyMilliseconds;
    for (const TDrawingTool& tool : DrawingTools()) {
        // Each handler captures its own copy of the name, because it runs long after this loop has
        // ended.
        std::string name = tool.Command;
        FCommands.Get(name).SetHandler([this, name] { ChooseDrawCommand(name); });
    }
}

int64_t TEditorCore::Now() const {
    return FToolState.TickCount ? FToolState.TickCount() : SteadyMilliseconds();
}

// Scrolling enters the view as a negative offset: with ScrollX at 200, OffsetX is -200 and the
// drawing shifts 200 pixels to the left. Pointer positions must be converted with this view, or
// they would miss the objects once the canvas is scrolled.
TDrawView TEditorCore::CanvasView() const {
    TDrawView view = FViewState.View;
    view.OffsetX = -FViewState.ScrollX;
    view.OffsetY = -FViewState.ScrollY;
    return view;
}

void TEditorCore::ChooseDrawCommand(const std::string& Command) {
    const TDrawingTool* tool = FindDrawingTool(Command);
    // An unknown name raises before any tool state has changed.
    if (tool == nullptr)
        throw Exception("Unknown draw command: " + Command);
    FToolState.DrawClass = tool->Create;
    // F5 belongs to one draw command at a time, the one chosen last. Choosing another takes the
    // shortcut and the check mark from the previous one; choosing the same one again has nothing
    // to move.
    if (FToolState.DrawAction != Command) {
        if (!FToolState.DrawAction.empty()) {
            TCommand& previous = FCommands.Get(FToolState.DrawAction);
            previous.SetShortcuts({});
            previous.SetChecked(false);
        }
        FCommands.Get(Command).SetShortcuts({"F5"});
        FToolState.DrawAction = Command;
    }
    SetMouseTool(mtDraw);
    FCommands.Get(Command).SetChecked(true);
    // Whether the class makes connectors can only be asked of an object, so a throwaway one is
    // created without going into any layer and destroyed on return.
    std::unique_ptr<TBaseObject> probe = FToolState.DrawClass(nullptr);
    if (probe->IsConnector()) {
        FToolState.LinkPointsVisible = true;
        InvalidateCanvas();
    }
}

void TEditorCore::SetCanvasCursor(TCanvasCursor Cursor) {
    // Listeners are told of changes only, so tools may set the same cursor on every move.
    if (Cursor == FToolState.HoverCursor)
        return;
    FToolState.HoverCursor = Cursor;
    Events().CanvasCursorChanged(Cursor);
}

void TEditorCore::SetCanvasHint(const std::string& Hint) {
    if (Hint == FToolState.CanvasHint)
        return;
    FToolState.CanvasHint = Hint;
    Events().CanvasHintChanged(Hint);
}

void TEditorCore::MouseDown(int Button, TShiftState Shift, TPoint CanvasPoint) {
    if (Button == mbMiddle) {
        // MouseUp returns to this tool when the middle button is released.
        FToolState.SavedMouseTool = FToolState.MouseTool;
        SetMouseTool(mtHand);
    }
    // The position in document units must be current before the tool's Press runs, since Press
    // itself is given only canvas pixels.
    FToolState.MousePos = DeviceToUnits(CanvasView(), CanvasPoint);
    CurrentTool().Press(*this, Button, Shift, CanvasPoint);
}

void TEditorCore::MouseMove(TShiftState Shift, TPoint CanvasPoint) {
    MouseMoveStep(Shift, CanvasPoint, true);
}

void TEditorCore::PointerStep(TShiftState Shift, TPoint CanvasPoint) {
    MouseMoveStep(Shift, CanvasPoint, false);
}

void TEditorCore::MouseMoveStep(TShiftState Shift, TPoint CanvasPoint, bool RealMove) {
    // Painting comes before the update, so it still runs with the pointer position of the previous
    // step.
    PaintCanvas();
    FToolState.MousePos = DeviceToUnits(CanvasView(), CanvasPoint);
    CurrentTool().Move(*this, Shift, CanvasPoint, RealMove);
    SetStatusText(spPosition, PointerPositionText(FToolState.MousePos));
    if (const std::optional<std::string> hint = CurrentTool().Hint(*this))
        SetStatusText(spHint, *hint);
}

std::string TEditorCore::DragFeedbackText() const {
    const TBaseObject* obj = FDocument.ActiveObject;
    if (obj == nullptr)
        return {};
    // A unit number outside the table falls back to unit 0.
    return obj->DragHint(FSettings.Setup.DisplayUnits < DisplayUnitCount ? FSettings.Setup.DisplayUnits : 0);
}

void TEditorCore::MouseUp(int Button, TShiftState Shift, TPoint CanvasPoint) {
    if (Button == mbMiddle) {
        // A middle release ends the hand's drag alone and returns before the guard below exists,
        // so Release is not called for it.
        FToolState.Tools[mtHand]->EndDrag(*this);
        SetMouseTool(FToolState.SavedMouseTool);
        return;
    }
    // The left button is still down, so its drag goes on.
    if (Button == mbRight && (Shift & ssLeft) != 0)
        return;
    // Whatever happens below, every drag and the rubber band end with this release.
    struct TEndDrag {
        // As a destructor this also runs when Release throws. It goes through all the tools, not
        // just the current one, because Release may have switched tools.
        TEditorCore& Core;
        ~TEndDrag() {
            for (const std::unique_ptr<TMouseTool>& tool : Core.FToolState.Tools)
                if (tool != nullptr)
                    tool->EndDrag(Core);
            Core.Events().FocusLeaveRequested();
        }
    } endDrag{*this};
    CurrentTool().Release(*this, Button, Shift, CanvasPoint);
}

bool TEditorCore::RubberBand(TRect& Band) const {
    if (FToolState.MouseTool != mtEdit)
        return false;
    // Band is meaningful only when the result is true.
    return FToolState.Edit->RubberBand(Band);
}

void TEditorCore::DoubleClick() {
    // Commands still waiting for an update are refreshed first, so that the tool's double click
    // meets their current state.
    if (FViewState.ActionsDirty)
        UpdateActions();
    CurrentTool().DoubleClick(*this);
}

bool TEditorCore::DropPaletteObject(TPoint CanvasPoint) {
    TDiagramLayer* layer = ActiveLayer();
    if (FDocument.PaletteHot == nullptr || layer == nullptr)
        return false;
    std::unique_ptr<TBaseObject> clone = FDocument.PaletteHot->Clone();
    if (clone == nullptr)
        return false;
    // The layer takes ownership below, so the plain pointer is kept for the later steps.
    TBaseObject* obj = clone.get();
    // The palette object is let go only once cloning has succeeded; a failed drop leaves it hot.
    FDocument.PaletteHot = nullptr;
    layer->DeselectAll();
    layer->Add(std::move(clone));
    SetActiveObject(obj);
    const TPoint at = DeviceToUnits(CanvasView(), CanvasPoint);
    const TRect& r = obj->FRect;
    TPoint moved;
    // The shift puts the centre of the object under the pointer. With Left 100, Right 300 and a
    // drop at x 500 it is 500 - 100 - 100 = 300, which asks for the range 400 to 600.
    obj->MoveHandle(at.X - r.Left - (r.Right - r.Left) / 2, at.Y - r.Top - (r.Bottom - r.Top) / 2, moved, 0,
                    TPoint{FSettings.Setup.GridX, FSettings.Setup.GridY}, hBody);
    RecordChange("add " + obj->FName, true);
    Events().FocusLeaveRequested();
    return true;
}

} // namespace markplate
