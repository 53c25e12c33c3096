/*
 * Scrolls the canvas against the pointer's travel while a drag is under way, so the drawing
 * follows the pointer.
 */
#include "editor/hand_tool.h"

#include "editor/tool_host.h"

namespace markplate {

void THandTool::Press(TToolHost& /*Core*/, int /*Button*/, TShiftState /*Shift*/, TPoint CanvasPoint) {
    FAnchor = CanvasPoint;
}

void THandTool::Move(TToolHost& Core, TShiftState Shift, TPoint CanvasPoint, bool /*RealMove*/) {
    if ((Shift & (ssLeft | ssMiddle)) == 0 || FAnchor.X == kNoPoint)
        return;
    Core.SetScrollPositions(Core.ScrollX() + FAnchor.X - CanvasPoint.X,
                            Core.ScrollY() + FAnchor.Y - CanvasPoint.Y);
    // Re-anchoring on each step keeps a later step from counting this travel again.
    FAnchor = CanvasPoint;
}

} // namespace markplate
