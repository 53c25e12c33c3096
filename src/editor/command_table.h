// The editor's command table: every user command with its caption, shortcuts, hint and menu places, kept
// in one place. Features give the commands their handlers; a command without one stays out of the menus.
#pragma once

#include "editor/commands.h"
#include "editor/drawing_tools.h"

#include <string>

namespace markplate {

// Command names, for finding commands (TCommandList::Get) without spelling them twice.
namespace cmd {
// File
inline constexpr const char* ExportAsDiagram = "Export as diagram";
inline constexpr const char* Print = "Print";
inline constexpr const char* LoadTemplatePalette = "Load template palette";
inline constexpr const char* SaveTemplatePalette = "Save template palette";
inline constexpr const char* CopyTemplatesToPage = "Copy templates to page";
inline constexpr const char* MakePaletteFromLayer = "Make palette from active layer";
inline constexpr const char* Close = "Close";
// Edit
inline constexpr const char* Undo = "Undo";
inline constexpr const char* Redo = "Redo";
inline constexpr const char* SelectAll = "Select all";
inline constexpr const char* Cut = "Cut";
inline constexpr const char* Copy = "Copy";
inline constexpr const char* Paste = "Paste";
inline constexpr const char* PasteSpecial = "Paste special";
inline constexpr const char* Delete = "Delete";
inline constexpr const char* InsertPicture = "Insert picture";
// Diagram
inline constexpr const char* FindText = "Find text";
inline constexpr const char* DefaultFont = "Default font";
inline constexpr const char* AutoLineBreak = "Auto line break";
inline constexpr const char* ObjectsCastShadows = "Objects cast shadows";
inline constexpr const char* Layer1 = "Layer 1";
inline constexpr const char* Layer2 = "Layer 2";
inline constexpr const char* Layer3 = "Layer 3";
inline constexpr const char* GlobalStencil = "Global stencil";
inline constexpr const char* ConnectLinks = "Connect links";
inline constexpr const char* SetLayerColor = "Set layer color";
// Object
inline constexpr const char* Properties = "Properties";
inline constexpr const char* EditText = "Edit text";
inline constexpr const char* BringToFront = "Bring to front";
inline constexpr const char* SendToBack = "Send to back";
inline constexpr const char* Group = "Group";
inline constexpr const char* Ungroup = "Ungroup";
inline constexpr const char* Mirror = "Mirror";
inline constexpr const char* Flip = "Flip";
inline constexpr const char* Rotate90 = "Rotate 90";
inline constexpr const char* Rotate180 = "Rotate 180";
inline constexpr const char* Rotate270 = "Rotate 270";
inline constexpr const char* AnyAngle = "Any angle";
inline constexpr const char* AlignLeft = "Align left";
inline constexpr const char* AlignCenterX = "Align center horizontally";
inline constexpr const char* AlignRight = "Align right";
inline constexpr const char* DistributeX = "Distribute horizontally";
inline constexpr const char* AlignTop = "Align top";
inline constexpr const char* AlignCenterY = "Align center vertically";
inline constexpr const char* AlignBottom = "Align bottom";
inline constexpr const char* DistributeY = "Distribute vertically";
inline constexpr const char* AlignFill = "Fill";
inline constexpr const char* ConvertToPolygon = "Convert to polygon";
inline constexpr const char* ConvertToMetafile = "Convert to metafile";
inline constexpr const char* AddTemplate = "Add template";
inline constexpr const char* ShowObjectTree = "Show object tree";
// Help
inline constexpr const char* HelpContents = "Help contents";
inline constexpr const char* InternetHelpPage = "Internet help page";
inline constexpr const char* ExpressionEvaluator = "Expression evaluator";
// Mouse tools and drawing
inline constexpr const char* EditTool = "Edit";
inline constexpr const char* ZoomTool = "Zoom";
inline constexpr const char* MoveCanvas = "Move canvas";
// The draw commands are named with the drawing tools (editor/drawing_tools.h).
// Drawing attributes
inline constexpr const char* LineWidth = "Line width";
inline constexpr const char* CornerRadius = "Corner radius";
inline constexpr const char* LineColor = "Line color";
inline constexpr const char* FillColor = "Fill color";
inline constexpr const char* GradientColor = "Gradient color";
inline constexpr const char* TextColor = "Text color";
inline constexpr const char* LineStart = "Line start";
inline constexpr const char* LineEnd = "Line end";
} // namespace cmd

// Menu and popup places used in the table.
namespace place {
inline constexpr const char* Toolbar = "#toolbar";
inline constexpr const char* ObjectMenu = "#object";
inline constexpr const char* LayerMenu = "#layer";
} // namespace place

// The top-level menus in their order on the menu bar.
inline constexpr const char* kMainMenus[] = {"&File", "&Edit", "&Diagram", "&Object", "&Help"};

// Adds every command of the editor, in menu order, without handlers.
void RegisterEditorCommands(TCommandList& Commands);

// Gives every command with an empty hint its caption (accelerator markers and a trailing "..." removed),
// lets the align and rotate commands share the hints of "Center" and "Any angle...", and appends the extra
// lines of the drawing and attribute commands.
void CompleteCommandHints(TCommandList& Commands);

// A hint as status panel 0 shows it: each carriage return becomes a blank, preceded by "." unless the line
// already ends with one, and the text ends with ".". An empty hint stays empty.
std::string StatusHintText(const std::string& Hint);

} // namespace markplate
