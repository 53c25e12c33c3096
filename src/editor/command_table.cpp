/*
 * Builds the editor's command list and the hint texts that go with it. RegisterEditorCommands adds
 * the commands group by group with captions, shortcuts, menu or toolbar places and, for some, a
 * hint. CompleteCommandHints then needs that full list: it derives hints still absent from the
 * captions, copies shared ones within the alignment and rotation groups, and appends lines on
 * mouse use, each after a carriage return. StatusHintText turns such a hint of several lines into
 * a single line of sentences. The drawing tools come from the table that DrawingTools returns,
 * which both registration and hint completion walk through.
 */
#include "editor/command_table.h"

#include <utility>
#include <vector>

namespace markplate {

namespace {

// A slash separates menu levels and an ampersand stands before the access key. A submenu path
// starts with its parent's text, so changing a parent caption here means changing the paths below
// it too.
constexpr const char* kFile = "&File";
constexpr const char* kPaletteMenu = "&File/Te&mplate palette";
constexpr const char* kEdit = "&Edit";
constexpr const char* kDiagram = "&Diagram";
constexpr const char* kLayerMenu = "&Diagram/&Edit layer";
constexpr const char* kObject = "&Object";
constexpr const char* kRotateMenu = "&Object/&Rotate";
constexpr const char* kAlignMenu = "&Object/A&lign";
constexpr const char* kHelp = "&Help";
// Rotation and alignment commands are placed twice, under the Object menu and under these paths;
// the submenu names after the slash are the same in both.
constexpr const char* kPopupRotate = "#object/&Rotate";
constexpr const char* kPopupAlign = "#object/A&lign";
constexpr const char* kPopupConvert = "#object/Convert";

constexpr const char* kRotateHint =
    "Rotate selected objects counter-clockwise. Note that not all object types support this operation.";
constexpr const char* kAlignHint = "Align single object to page or multiple objects to group";

void AddFileCommands(TCommandList& c) {
    c.Add(cmd::ExportAsDiagram, "Export as diagram...")
        .WithShortcuts({"F12"})
        .WithHint("Export diagram in Quorvex Zindrel format")
        .WithPlaces({kFile});
    c.Add(cmd::Print, "Prin&t...").WithShortcuts({"Ctrl+P"}).WithPlaces({kFile});
    c.Add(cmd::LoadTemplatePalette, "Load template palette...").WithPlaces({kPaletteMenu});
    c.Add(cmd::SaveTemplatePalette, "Save template palette...").WithPlaces({kPaletteMenu});
    c.Add(cmd::CopyTemplatesToPage, "Copy templates to page").WithPlaces({kPaletteMenu});
    c.Add(cmd::MakePaletteFromLayer, "Make palette from active layer").WithPlaces({kPaletteMenu});
    c.Add(cmd::Close, "&Close").WithPlaces({kFile});
}

void AddEditCommands(TCommandList& c) {
    c.Add(cmd::Undo, "&Undo").WithShortcuts({"Ctrl+Z", "Alt+Backspace"}).WithHint("Undo").WithPlaces({kEdit});
    c.Add(cmd::Redo, "&Redo")
        .WithShortcuts({"Ctrl+Y", "Shift+Alt+Backspace"})
        .WithHint("Redo")
        .WithPlaces({kEdit});
    c.Add(cmd::SelectAll, "&Select all").WithShortcuts({"Ctrl+A"}).WithPlaces({kEdit});
    c.Add(cmd::Cut, "Cut")
        .WithShortcuts({"Shift+Del", "Ctrl+X"})
        .WithPlaces({kEdit, place::ObjectMenu})
        .ForActiveObject();
    c.Add(cmd::Copy, "Copy")
        .WithShortcuts({"Ctrl+Ins", "Ctrl+C"})
        .WithPlaces({kEdit, place::ObjectMenu})
        .ForActiveObject();
    // Unlike Cut and Copy, Paste is not tied to an active object, since the paste operations ask
    // only for an active layer. They also use this caption, without its accelerator, as the
    // description of the recorded change.
    c.Add(cmd::Paste, "Paste").WithShortcuts({"Shift+Ins", "Ctrl+V"}).WithPlaces({kEdit, place::ObjectMenu});
    c.Add(cmd::PasteSpecial, "Paste special").WithShortcuts({"Ctrl+B"}).WithPlaces({kEdit});
    c.Add(cmd::Delete, "&Delete")
        .WithShortcuts({"Del"})
        .WithPlaces({kEdit, place::ObjectMenu})
        .ForActiveObject();
    c.Add(cmd::InsertPicture, "&Insert picture...").WithHint("Insert picture from file").WithPlaces({kEdit});
}

void AddDiagramCommands(TCommandList& c) {
    c.Add(cmd::FindText, "&Find text...").WithShortcuts({"Ctrl+F"}).WithPlaces({kDiagram});
    c.Add(cmd::DefaultFont, "&Default font...").WithPlaces({kDiagram, place::Toolbar});
    c.Add(cmd::AutoLineBreak, "Auto line break")
        .WithHint("Automatically break lines in text boxes")
        .WithPlaces({kDiagram})
        .AsCheckItem();
    c.Add(cmd::ObjectsCastShadows, "&Objects cast shadows")
        .WithHint("Draw shadows below objects")
        .WithPlaces({kDiagram})
        .AsCheckItem();
    c.Add(cmd::Layer1, "Layer &1").WithPlaces({kLayerMenu, place::LayerMenu}).AsCheckItem();
    c.Add(cmd::Layer2, "Layer &2").WithPlaces({kLayerMenu, place::LayerMenu}).AsCheckItem();
    c.Add(cmd::Layer3, "Layer &3").WithPlaces({kLayerMenu, place::LayerMenu}).AsCheckItem();
    // The stencil can be chosen for editing like the three layers, but it is listed only in the
    // Diagram submenu and not in the layer menu.
    c.Add(cmd::GlobalStencil, "&Global stencil").WithPlaces({kLayerMenu}).AsCheckItem();
    c.Add(cmd::ConnectLinks, "&Connect links")
        .WithShortcuts({"Ctrl+L"})
        .WithHint("Glue connectors to adjoining object link points in active layer")
        .WithPlaces({kDiagram});
    c.Add(cmd::SetLayerColor, "&Set layer color...")
        .WithHint("Change color of all objects in active layer")
        .WithPlaces({kDiagram});
}

void AddObjectCommands(TCommandList& c) {
    c.Add(cmd::Properties, "&Properties...")
        .WithShortcuts({"Alt+Return"})
        .WithHint("Object properties")
        .WithPlaces({kObject, place::ObjectMenu});
    c.Add(cmd::EditText, "&Edit text...").WithShortcuts({"F2"}).WithPlaces({kObject, place::ObjectMenu});
    c.Add(cmd::BringToFront, "&Bring to front").WithPlaces({kObject, place::ObjectMenu});
    c.Add(cmd::SendToBack, "&Send to back").WithPlaces({kObject, place::ObjectMenu});
    c.Add(cmd::Group, "&Group")
        .WithShortcuts({"Ctrl+G"})
        .WithHint("Group selected objects")
        .WithPlaces({kObject, place::ObjectMenu})
        .ForActiveObject();
    c.Add(cmd::Ungroup, "&Ungroup")
        .WithShortcuts({"Ctrl+U"})
        .WithHint("Ungroup active object")
        .WithPlaces({kObject, place::ObjectMenu});
    // The access keys differ within the submenu: M, F, R, O, T and A. The byte B0 is the degree
    // sign in code page 1252, so these captions are code page text and not UTF-8.
    const std::pair<const char*, const char*> rotations[] = {
        {cmd::Mirror, "&Mirror"},
        {cmd::Flip, "&Flip"},
        {cmd::Rotate90, "&Rotate 90\xB0"},
        {cmd::Rotate180, "R&otate 180\xB0"},
        {cmd::Rotate270, "Ro&tate 270\xB0"},
        {cmd::AnyAngle, "&Any angle..."},
    };
    for (const auto& [name, caption] : rotations)
        c.Add(name, caption).WithPlaces({kRotateMenu, kPopupRotate}).ForActiveObject();
    // Only this command gets the hint at registration. CompleteCommandHints copies it to the three
    // fixed rotations, while Mirror and Flip end up with hints made from their captions.
    c.Get(cmd::AnyAngle).WithHint(kRotateHint);
    // Horizontal and vertical commands share the words Center and Distribute, so their access keys
    // are set on different letters: C and E, D and I. A new entry needs a letter not used by the
    // other nine.
    const std::pair<const char*, const char*> alignments[] = {
        {cmd::AlignLeft, "&Left"},         {cmd::AlignCenterX, "&Center"},    {cmd::AlignRight, "&Right"},
        {cmd::DistributeX, "&Distribute"}, {cmd::AlignTop, "&Top"},           {cmd::AlignCenterY, "C&enter"},
        {cmd::AlignBottom, "&Bottom"},     {cmd::DistributeY, "D&istribute"}, {cmd::AlignFill, "&Fill"},
    };
    for (const auto& [name, caption] : alignments)
        c.Add(name, caption).WithPlaces({kAlignMenu, kPopupAlign}).ForActiveObject();
    // This is the source of the hint for the whole alignment group; CompleteCommandHints reads it
    // from here and gives it to the other eight.
    c.Get(cmd::AlignCenterX).WithHint(kAlignHint);
    c.Add(cmd::ConvertToPolygon, "&Convert to polygon")
        .WithHint("Convert group object consisting of connected lines to polygon")
        .WithPlaces({kObject, kPopupConvert});
    c.Add(cmd::ConvertToMetafile, "C&onvert to metafile")
        .WithHint("Group selected objects in metafile object")
        .WithPlaces({kObject, kPopupConvert})
        .ForActiveObject();
    c.Add(cmd::AddTemplate, "&Add template")
        .WithHint("Add to template palette")
        .WithPlaces({kObject})
        .ForActiveObject();
    c.Add(cmd::ShowObjectTree, "S&how object tree").WithPlaces({kObject}).AsCheckItem();
}

void AddHelpCommands(TCommandList& c) {
    c.Add(cmd::HelpContents, "&Help Contents").WithPlaces({kHelp});
    c.Add(cmd::InternetHelpPage, "&Internet help page").WithShortcuts({"F1"}).WithPlaces({kHelp});
    c.Add(cmd::ExpressionEvaluator, "&Expression evaluator...").WithShortcuts({"F11"}).WithPlaces({kHelp});
}

void AddToolCommands(TCommandList& c) {
    c.Add(cmd::EditTool, "Edit").WithShortcuts({"F8"}).WithPlaces({place::Toolbar}).AsCheckItem();
    c.Add(cmd::ZoomTool, "Zoom").WithShortcuts({"F6"}).WithPlaces({place::Toolbar}).AsCheckItem();
    c.Add(cmd::MoveCanvas, "Move canvas").WithShortcuts({"F7"}).WithPlaces({place::Toolbar}).AsCheckItem();
    // The command name serves as the caption too, so the hint derived later is the name itself,
    // followed by the tool's own lines.
    for (const TDrawingTool& tool : DrawingTools())
        c.Add(tool.Command, tool.Command).WithPlaces({place::Toolbar}).AsCheckItem();
    // F5 repeats the last draw command; "Draw connector" holds it until another one is chosen.
    c.Get(cmd::DrawConnector).WithShortcuts({"F5"});
}

void AddAttributeCommands(TCommandList& c) {
    // As with the drawing tools, name and caption are the same text. These commands get no check
    // mark, and their mouse lines come from the table in CompleteCommandHints.
    for (const char* name : {cmd::LineWidth, cmd::CornerRadius, cmd::LineColor, cmd::FillColor,
                             cmd::GradientColor, cmd::TextColor, cmd::LineStart, cmd::LineEnd})
        c.Add(name, name).WithPlaces({place::Toolbar});
}

} // namespace

void RegisterEditorCommands(TCommandList& Commands) {
    AddFileCommands(Commands);
    AddEditCommands(Commands);
    AddDiagramCommands(Commands);
    AddObjectCommands(Commands);
    AddHelpCommands(Commands);
    AddToolCommands(Commands);
    AddAttributeCommands(Commands);
}

// Call this once, after all commands are registered. A second call would find the finished hints
// and append the mouse lines to them again.
void CompleteCommandHints(TCommandList& Commands) {
    for (const auto& command : Commands.Items()) {
        // A hint given at registration wins over one made from the caption.
        if (!command->Hint().empty())
            continue;
        std::string hint = StripAccelerator(command->Caption());
        // The trailing dots announce a dialog in a menu and are left out of the hint: "Prin&t..."
        // becomes "Print". The length test comes first because the unsigned subtraction would wrap
        // for a caption shorter than three characters.
        if (hint.size() >= 3 && hint.compare(hint.size() - 3, 3, "...") == 0)
            hint.resize(hint.size() - 3);
        command->SetHint(hint);
    }
    // The loop above has already filled the other alignment hints with bare captions such as
    // "Left", so the shared text must be set after it to replace them.
    const std::string alignHint = Commands.Get(cmd::AlignCenterX).Hint();
    for (const char* name : {cmd::AlignLeft, cmd::AlignRight, cmd::DistributeX, cmd::AlignTop,
                             cmd::AlignCenterY, cmd::AlignBottom, cmd::DistributeY, cmd::AlignFill})
        Commands.Get(name).SetHint(alignHint);
    const std::string rotateHint = Commands.Get(cmd::AnyAngle).Hint();
    for (const char* name : {cmd::Rotate90, cmd::Rotate180, cmd::Rotate270})
        Commands.Get(name).SetHint(rotateHint);

    // Each entry pairs a group of attribute commands with the lines that all of them get. The
    // lines are appended last, because they extend hints that the steps above must have settled.
    const std::pair<std::vector<const char*>, std::vector<const char*>> extraLines[] = {
        {{cmd::LineWidth, cmd::CornerRadius}, {"Left click to set", "Turn mouse wheel to change"}},
        {{cmd::LineColor, cmd::FillColor}, {"Left click to set", "Right click to clear"}},
        {{cmd::GradientColor}, {"Left click to set", "Right click to clear", "Turn mouse wheel to change"}},
        {{cmd::TextColor}, {"Left click to set"}},
        {{cmd::LineStart, cmd::LineEnd}, {"Left click to set", "Turn mouse wheel to change size"}},
    };
    for (const TDrawingTool& tool : DrawingTools()) {
        TCommand& command = Commands.Get(tool.Command);
        std::string hint = command.Hint();
        // The carriage return marks the start of a further line; StatusHintText relies on this
        // character to find the sentence ends.
        for (const char* line : tool.HintLines)
            hint += std::string("\r") + line;
        command.SetHint(hint);
    }
    for (const auto& [names, lines] : extraLines)
        for (const char* name : names) {
            TCommand& command = Commands.Get(name);
            std::string hint = command.Hint();
            for (const char* line : lines)
                hint += std::string("\r") + line;
            command.SetHint(hint);
        }
}

std::string StatusHintText(const std::string& Hint) {
    // An empty hint must leave here, since the check of the last character at the end needs a text
    // that is not empty.
    if (Hint.empty())
        return Hint;
    std::string text;
    text.reserve(Hint.size() + 8);
    for (char c : Hint) {
        if (c == '\r') {
            // A line that already ends with a full stop gets no second one. "Line width", a
            // carriage return and "Left click to set" become "Line width. Left click to set."
            if (text.empty() || text.back() != '.')
                text += '.';
            text += ' ';
        } else {
            text += c;
        }
    }
    // The rotation hint already ends with a full stop and stays as it is; a hint such as "Undo"
    // becomes "Undo."
    if (text.back() != '.')
        text += '.';
    return text;
}

} // namespace markplate
