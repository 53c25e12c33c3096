// The drawing tools: one row per draw command, read by the command table (name, caption, hint lines), the
// draw tool (the class it makes, its pointer), the toolbar icons, the manual's tables and the tests.
// Adding a kind of object to draw is one row here.
#pragma once

#include "editor/mouse_tool.h"

#include <memory>
#include <span>
#include <string_view>

class QPainter;

namespace markplate {

class TBaseObject;

namespace cmd {
inline constexpr const char* DrawLine = "Draw line";
inline constexpr const char* DrawArrow = "Draw arrow";
inline constexpr const char* DrawConnector = "Draw connector";
inline constexpr const char* DrawCurve = "Draw curve";
inline constexpr const char* InsertText = "Insert text";
inline constexpr const char* DrawRectangle = "Draw rectangle";
inline constexpr const char* DrawEllipse = "Draw ellipse";
} // namespace cmd

// What a draw command creates: a new object with the template's attributes.
using TDrawClass = std::unique_ptr<TBaseObject> (*)(const TBaseObject* Template);
// Paints a toolbar icon into a 16 x 16 square.
using TIconPainter = void (*)(QPainter& Painter);

struct TDrawingTool {
    // The command's name, which is also its caption.
    const char* Command;
    TDrawClass Create;
    // The pointer over the canvas while the tool is chosen.
    TProgramCursor Cursor;
    TIconPainter Icon;
    // Lines the command's hint gets after its caption.
    std::span<const char* const> HintLines;
};

// In toolbar order.
std::span<const TDrawingTool> DrawingTools();
// The row of a draw command; null for any other command.
const TDrawingTool* FindDrawingTool(std::string_view Command);

} // namespace markplate
