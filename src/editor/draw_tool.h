// The draw tool: a press creates an object of the class the chosen draw command makes (the drawing tool
// table), with the default attributes, and hands it to the edit tool as a drag of its creation handle.
#pragma once

#include "editor/mouse_tool.h"

namespace markplate {

class TDrawTool : public TMouseTool {
public:
    void Press(TToolHost& Core, int Button, TShiftState Shift, TPoint CanvasPoint) override;
    // The pointer of the chosen draw command's row.
    TToolCursor Cursor(const TToolHost& Core) const override;
};

} // namespace markplate
