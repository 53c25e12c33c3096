// The editor's own pictures, drawn in code: toolbar icons and the eight mouse cursors.
#pragma once

#include <QCursor>
#include <QIcon>

#include <string_view>

namespace markplate {

// The toolbar icon of a command, or a null icon when the command has none.
QIcon CommandIcon(std::string_view CommandName);

// The editor's cursors by number.
enum TEditorCursor : int {
    crBoxSelect = 1,
    crMove = 2,
    crDrawRectangle = 3,
    crHand = 4,
    crZoom = 5,
    crColorSelect = 6,
    crPen = 7,
    crRotate = 8,
};
// Cursor 1 to 8; any other number gives the arrow.
QCursor EditorCursor(int Number);

} // namespace markplate
