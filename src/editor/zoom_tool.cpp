/*
 * Turns a left press into a zoom in and a right press into a zoom out at the clicked point, and
 * ignores other buttons.
 */
#include "editor/zoom_tool.h"

#include "editor/tool_host.h"

namespace markplate {

void TZoomTool::Press(TToolHost& Core, int Button, TShiftState /*Shift*/, TPoint CanvasPoint) {
    if (Button == mbLeft || Button == mbRight)
        Core.ZoomAt(CanvasPoint, Button == mbLeft);
}

} // namespace markplate
