// The edit tool: a press on an object selects it (Shift toggles it), a drag moves the selection or pulls a
// handle (line ends snap to link points), a press on white starts a rubber band, a left+right click adds a
// curve point or branches a line, and a double click follows a text's link or opens its editor.
#pragma once

#include "editor/mouse_tool.h"

#include <cstdint>

namespace markplate {

class TEditTool : public TMouseTool {
public:
    void Press(TToolHost& Core, int Button, TShiftState Shift, TPoint CanvasPoint) override;
    void Move(TToolHost& Core, TShiftState Shift, TPoint CanvasPoint, bool RealMove) override;
    void Release(TToolHost& Core, int Button, TShiftState Shift, TPoint CanvasPoint) override;
    void EndDrag(TToolHost& Core) override;
    void DoubleClick(TToolHost& Core) override;
    TToolCursor Cursor(const TToolHost& Core) const override;
    // The drag feedback of the active object while a handle of it is dragged.
    std::optional<std::string> Hint(const TToolHost& Core) const override;
    bool RubberBand(TRect& Band) const override;

    // The draw tool hands its new object over: a drag of Handle from Anchor (page units).
    void BeginDrag(TPoint Anchor, int Handle);
    void SetDragHandle(int Handle) { FDragHandle = Handle; }
    // Handle hit at the press (0 = body).
    int DragHandle() const { return FDragHandle; }
    // Page point where the drag started or was last applied; X = kNoPoint when none.
    TPoint DragAnchor() const { return FDragAnchor; }
    // Rubber band corners in canvas pixels; BandStart().X = kNoPoint when none.
    TPoint BandStart() const { return FBandStart; }
    TPoint BandEnd() const { return FBandEnd; }
    // The right press of a left+right click took the canvas popup menu away until the next release.
    bool PopupSuppressed() const { return FPopupSuppressed; }

private:
    void AddPointOrBranch(TToolHost& Core);
    void DragStep(TToolHost& Core, TShiftState Shift, TPoint CanvasPoint, bool RealMove);
    void CopySelectionForDrag(TToolHost& Core);
    bool SnapToLink(TToolHost& Core, TPoint CanvasPoint, TShiftState Shift, bool RealMove, TPoint& Delta);
    void UpdateHover(TToolHost& Core, TShiftState Shift, TPoint CanvasPoint);

    TPoint FDragAnchor{kNoPoint, 0};
    TPoint FBandStart{kNoPoint, 0};
    TPoint FBandEnd{kNoPoint, 0};
    int FDragHandle = 0;
    // Millisecond clock reading of the last left+right click that added a point or branched a line.
    int64_t FLastAddPointTime = INT64_MIN / 2;
    bool FPopupSuppressed = false;
};

} // namespace markplate
