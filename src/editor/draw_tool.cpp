#include "editor/draw_tool.h"

#include "editor/edit_tool.h"
#include "editor/tool_host.h"
#include "model/diagram.h"
#include "model/property_object.h"

namespace markplate {

void TDrawTool::Press(TToolHost& Core, int /*Button*/, TShiftState /*Shift*/, TPoint CanvasPoint) {
    TDiagramLayer* layer = Core.ActiveLayer();
    if (layer == nullptr || Core.DrawClass() == nullptr)
        return;
    Core.SetLinkPointsVisible(true);
    Core.SetMovePending(false);
    layer->DeselectAll();
    Core.PaintCanvas();
    std::unique_ptr<TBaseObject> created = Core.DrawClass()(&Core.Defaults());
    TBaseObject* obj = created.get();
    obj->BeginCreate(Core.MousePos());
    layer->Add(std::move(created));
    Core.SetActiveObject(obj);
    Core.SetMouseTool(mtEdit);
    TEditTool& edit = Core.EditTool();
    edit.BeginDrag(Core.MousePos(), 1);
    // The hit map of the frame shown, without the new object, is what the first step snaps to.
    Core.DiscardPendingPaint();
    // Glues the start of a new line to a link point near the press.
    Core.PointerStep(ssLeft, CanvasPoint);
    edit.SetDragHandle(obj->CreationHandle());
    Core.Listener().ObjectTreeRebuildRequested();
    Core.InvalidateCanvas();
}

TToolCursor TDrawTool::Cursor(const TToolHost& Core) const {
    const TDrawingTool* tool = FindDrawingTool(Core.DrawAction());
    return {tool != nullptr ? tool->Cursor : crColorSelect};
}

} // namespace markplate
