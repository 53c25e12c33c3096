// The template palette of the editor window without widgets: the sheet of templates, its picture at half
// the screen scale, the template under the pointer, the palette files of the palette folder, and the
// operations of the palette commands. The panel in the window turns events into calls here.
#pragma once

#include "editor/editor_core.h"
#include "objects/template_sheet.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <optional>
#include <string>
#include <vector>

namespace markplate {

class TProgramSetup;

// The hint of the palette area, also shown in status panel 0 over an empty part of the palette.
inline constexpr const char* kPaletteHint = "Template palette - drag objects from here to diagram";
// The first entry of the palette list and of the library submenu: the built-in palette.
inline constexpr const char* kDefaultPaletteCaption = "&Default";
inline constexpr const char* kPaletteExtension = ".zrt";
inline constexpr const char* kPaletteFilter = "Diagram template palette (*.zrt)|*.zrt";
// The palette loaded at start-up when the settings name none: this file in the program folder.
inline constexpr const char* kStartupPaletteFile = "Flowchart.zrt";
// How far around a template (in palette pixels) the pointer still finds it.
inline constexpr int kPaletteFindTolerance = 2;
// How far the pointer moves with the button held before a drag from the palette starts.
inline constexpr int kPaletteDragThreshold = 4;
// The largest palette picture, in pixels each way; a larger sheet shows its top left part.
inline constexpr int kMaxPalettePicturePixels = 16384;
// The settings that remember the palette.
inline constexpr const char* kPaletteNameSetting = "PaletteName";
inline constexpr const char* kPalettePathSetting = "PalettePath";

class TTemplatePalette {
public:
    // The palette starts empty. It gives "Add template" of Core its handler and takes it back when it goes.
    explicit TTemplatePalette(TEditorCore& Core);
    ~TTemplatePalette();
    TTemplatePalette(const TTemplatePalette&) = delete;
    TTemplatePalette& operator=(const TTemplatePalette&) = delete;

    TEditorCore& Core() const { return FCore; }

    TTemplateSheet FTemplates;
    // The name the palette list shows for the palette: the file name without folder and extension, or
    // "Default" for the built-in palette.
    std::string FDisplayName;
    // Whether the palette came from a file (and was not replaced by the built-in one since).
    bool FFromFile = false;
    // The shown part of the palette picture, at FPictureRect within the whole picture: rendered by Paint
    // when the core's FPaletteDirty is set or another part is shown. A sheet of any size costs only the
    // pixels on the screen.
    QImage FPicture;
    QRect FPictureRect;

    // --- Loading ---
    // Reads FileName (its errors pass on; the palette may then be partly cleared), remembers it as
    // "PaletteName" and makes its folder the palette folder; without a name the built-in palette is loaded
    // and "PaletteName" deleted. Store may be null. Returns the display name.
    std::string LoadPalette(const std::optional<std::string>& FileName, TProgramSetup* Store);
    // The palette of the start-up: the one "PaletteName" names (default: the program folder's Flowchart.zrt);
    // when it cannot be read, the built-in palette without a word, and the palette folder from
    // "PalettePath" (default: the program folder).
    std::string LoadStartupPalette(TProgramSetup* Store, const std::string& ProgramFolder);
    // The full names of the "*.zrt" files in the palette folder, sorted by name.
    std::vector<std::string> PaletteFiles() const;
    // "Default" followed by the names of the palette files without folder and extension.
    std::vector<std::string> PaletteListEntries() const;
    // The file a palette list entry other than the first stands for.
    std::string PaletteFileOf(const std::string& Entry) const;

    // --- Picture ---
    // The whole picture: ⌈sheet size × palette scale⌉ in pixels, at most kMaxPalettePicturePixels each way.
    QSize PictureSize() const;
    // Renders the part Shown of the whole picture (clipped to it) when the palette is dirty (and clears the
    // flag) or that part was not rendered; true when it rendered.
    bool Paint(const QRect& Shown);
    // The palette area: halfway between the canvas background colour and white.
    TColor AreaColor() const;

    // --- Pointer (picture pixels) ---
    TBaseObject* TemplateAt(int X, int Y);
    // Status panel 0 names the template under the pointer, or shows the palette hint.
    void PointerMoved(int X, int Y);
    // A press: the template under the pointer becomes the pressed one (FPaletteHot) and is returned. With
    // NamesIt its name shows in status panel 0.
    TBaseObject* Press(int X, int Y, bool NamesIt);
    // A press outside the picture.
    void ForgetPressed();

    // --- Commands ---
    // The caption of the properties item: the pressed template's name, or Hint when none is pressed.
    std::string PropertiesCaption(const std::string& Hint) const;
    // After the property editor ran for the pressed template.
    void TemplatePropertiesEdited(bool Accepted);
    // "Delete template object": frees the pressed template.
    void DeletePressed();
    // "Add template": a copy of the active object goes below the lowest template.
    void AddActiveObject();
    // Whether the active layer holds objects that a palette could be made from.
    bool ActiveLayerHasObjects() const;
    // "Make palette from active layer", once the user agreed.
    void MakeFromActiveLayer();
    // "Copy templates to page" after the new document is in place: false when FModified is not 0.
    bool CopyToActivePage();
    // "Save template palette...": the file's folder becomes the palette folder.
    void SaveToFile(const std::string& FileName);
    // The name the save prompt proposes: the palette's own file, or just the extension in the palette folder.
    std::string SaveProposal() const;

private:
    TEditorCore& FCore;
};

// A file name without folder and extension.
std::string PaletteDisplayName(const std::string& FileName);

} // namespace markplate
