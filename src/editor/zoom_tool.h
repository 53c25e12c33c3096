// The zoom tool: a left click doubles the zoom, a right click halves it, centred on the clicked point.
#pragma once

#include "editor/mouse_tool.h"

namespace markplate {

class TZoomTool : public TMouseTool {
public:
    void Press(TToolHost& Core, int Button, TShiftState Shift, TPoint CanvasPoint) override;
    TToolCursor Cursor(const TToolHost&) const override { return {crZoom}; }
};

} // namespace markplate
