// The interface of the canvas's mouse tools. The editing core hands every press, move, release, double
// click and key to the tool chosen; the tool keeps its own drag state and changes the document through
// what TToolHost offers. Adding a tool is one class derived from TMouseTool and one registration in
// TEditorCore's constructor (RegisterMouseTool).
#pragma once

#include "model/base_object.h"
#include "platform/geometry.h"

#include <cstdint>
#include <optional>
#include <string>

namespace markplate {

class TToolHost;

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

// The numbers of the registered tools.
enum TMouseToolId : int { mtEdit = 0, mtZoom = 1, mtHand = 2, mtDraw = 3 };

// The program's own pointer pictures, by their numbers.
enum TProgramCursor : int {
    crNone = 0,
    crBoxSelect = 1,
    crMove = 2,
    crDrawRectangle = 3,
    crHand = 4,
    crZoom = 5,
    crColorSelect = 6,
    crPen = 7,
    crRotate = 8,
};

// What the pointer shows over the canvas while a tool is chosen: one of the program's pictures, or (with
// Program = crNone) the shape the objects under the pointer answer.
struct TToolCursor {
    TProgramCursor Program = crNone;
    TCanvasCursor Shape = ccDefault;
    bool operator==(const TToolCursor&) const = default;
};

// x of a drag anchor or band corner while none is under way.
constexpr int32_t kNoPoint = INT32_MIN;

class TMouseTool {
public:
    virtual ~TMouseTool() = default;
    // A button went down at a canvas point (the core has set the pointer position first).
    virtual void Press(TToolHost& Core, int Button, TShiftState Shift, TPoint CanvasPoint) = 0;
    // The pointer moved; RealMove is false for the extra passes after a draw press and at release, in which
    // lines are link candidates too.
    virtual void Move(TToolHost& /*Core*/, TShiftState /*Shift*/, TPoint /*CanvasPoint*/, bool /*RealMove*/) {
    }
    // A button went up (the middle button and a right release during a left drag never reach it).
    virtual void Release(TToolHost& /*Core*/, int /*Button*/, TShiftState /*Shift*/, TPoint /*CanvasPoint*/) {
    }
    // Every release ends whatever drag the tool had under way.
    virtual void EndDrag(TToolHost& /*Core*/) {}
    virtual void DoubleClick(TToolHost& /*Core*/) {}
    // A key went down while the tool is chosen; true when the tool used it.
    virtual bool KeyDown(TToolHost& /*Core*/, int /*Key*/, TShiftState /*Shift*/) { return false; }
    virtual TToolCursor Cursor(const TToolHost& Core) const = 0;
    // The status hint while the tool drags; none: the hint stays as it is.
    virtual std::optional<std::string> Hint(const TToolHost& /*Core*/) const { return std::nullopt; }
    // The rubber band in canvas pixels, normalised, when the tool shows one.
    virtual bool RubberBand(TRect& /*Band*/) const { return false; }
};

} // namespace markplate
