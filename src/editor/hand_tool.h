// The hand tool: dragging with the left or middle button moves the canvas (the middle button and Space
// choose it for a while).
#pragma once

#include "editor/mouse_tool.h"

namespace markplate {

class THandTool : public TMouseTool {
public:
    void Press(TToolHost& Core, int Button, TShiftState Shift, TPoint CanvasPoint) override;
    void Move(TToolHost& Core, TShiftState Shift, TPoint CanvasPoint, bool RealMove) override;
    void EndDrag(TToolHost&) override { FAnchor.X = kNoPoint; }
    TToolCursor Cursor(const TToolHost&) const override { return {crHand}; }

private:
    // The canvas point the drag was last applied at; X = kNoPoint when none.
    TPoint FAnchor{kNoPoint, 0};
};

} // namespace markplate
