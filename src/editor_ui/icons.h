// The editor's own pictures, drawn in code: toolbar icons and the eight mouse cursors.
#pragma once

#include "editor/mouse_tool.h"

#include <QCursor>
#include <QIcon>

#include <string_view>

namespace markplate {

// The toolbar icon of a command, or a null icon when the command has none.
QIcon CommandIcon(std::string_view CommandName);

// Cursor 1 to 8 (TProgramCursor); any other number gives the arrow.
QCursor EditorCursor(int Number);

} // namespace markplate
