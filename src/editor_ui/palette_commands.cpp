// The template palette commands of the File menu and the palette's popup menu: load and save a palette
// file, make the palette from the active layer, and start a new page from the palette's templates.
#include "dialogs/message_dialogs.h"
#include "editor/command_table.h"
#include "editor_ui/canvas_widget.h"
#include "editor_ui/palette_panel.h"

#include <QTimer>

namespace markplate {

void TPalettePanel::ConnectCommands() {
    TCommandList& commands = Core().Commands();
    commands.Get(cmd::LoadTemplatePalette).SetHandler([this] {
        std::string name = Core().PaletteFolder();
        if (PromptOpenFile(name, kPaletteFilter, ofFileMustExist))
            LoadPalette(name);
    });
    commands.Get(cmd::SaveTemplatePalette).SetHandler([this] {
        std::string name = FPalette.SaveProposal();
        if (PromptSaveFile(name, kPaletteFilter, ofOverwritePrompt))
            FPalette.SaveToFile(name);
    });
    commands.Get(cmd::MakePaletteFromLayer).SetHandler([this] { MakePaletteFromLayer(); });
    commands.Get(cmd::CopyTemplatesToPage).SetHandler([this] { CopyTemplatesToPage(); });
}

void TPalettePanel::MakePaletteFromLayer() {
    if (!FPalette.ActiveLayerHasObjects()) {
        ShowMessageBox("No objects in active layer", mtInformation, mbOK);
        return;
    }
    if (ShowMessageBox("Overwrite template palette contents with objects from active layer?", mtConfirmation,
                       mbYesNo) != mrYes)
        return;
    FPalette.MakeFromActiveLayer();
}

void TPalettePanel::CopyTemplatesToPage() {
    // A new document, as closing the window would leave it: the close query decides (in the plug-in it
    // offers to apply the drawing to the image first).
    if (!FHost.NewDocumentAfterCloseQuery())
        return;
    if (!FPalette.CopyToActivePage())
        return;
    // A drawing applied by the close query ends the session: the window closes once this command is done,
    // asking its close query again for the page of templates.
    if (FHost.DrawingApplied())
        QTimer::singleShot(0, &FHost.Window(), &QWidget::close);
}

} // namespace markplate
