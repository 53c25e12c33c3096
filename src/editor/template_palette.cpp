/*
 * Keeps the sheet of templates and links it to the editor core, which holds the pressed template,
 * the palette folder and the flag that the picture is out of date. The pressed template is a plain
 * pointer into FTemplates, so loading, deleting and rebuilding first clear it in the core and only
 * then touch the sheet. Changes to the sheet end by invalidating the palette, and the next Paint
 * draws the picture anew. File names are built by appending to the palette folder, which therefore
 * has to end with a slash.
 */
#include "editor/template_palette.h"

#include "editor/command_table.h"
#include "platform/qt_canvas.h"
#include "settings/program_setup.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace markplate {

namespace {

std::string FolderOf(const std::string& FileName) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(FileName), error);
    if (error)
        path = std::filesystem::path(FileName);
    std::string folder = path.parent_path().string();
    // The slash is added only where it is missing: "/a/b.zrt" gives "/a/", and a file in the root
    // already has "/" as its parent.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace

std::string PaletteDisplayName(const std::string& FileName) {
    return std::filesystem::path(FileName).stem().string();
}

TTemplatePalette::TTemplatePalette(TEditorCore& Core) : FCore(Core) {
    FDisplayName = StripAccelerator(kDefaultPaletteCaption);
    // The handler captures this, so it must not outlive the palette: the destructor takes it away,
    // and the class cannot be copied.
    FCore.Commands().Get(cmd::AddTemplate).SetHandler([this] { AddActiveObject(); });
}

TTemplatePalette::~TTemplatePalette() {
    // The pressed template and the command's handler belong to this palette.
    FCore.PressPaletteObject(nullptr);
    FCore.Commands().Get(cmd::AddTemplate).SetHandler({});
}

// --- Loading ---

std::string TTemplatePalette::LoadPalette(const std::optional<std::string>& FileName, TProgramSetup* Store) {
    // The templates about to go may include the pressed one.
    FCore.PressPaletteObject(nullptr);
    // Stays false until a file has been read completely, so after a failed load SaveProposal
    // offers no file name.
    FFromFile = false;
    if (FileName) {
        try {
            FTemplates.LoadFromFile(*FileName);
        } catch (...) {
            // What was read so far is shown; the palette list still names the palette it came from.
            FCore.InvalidatePalette();
            throw;
        }
        // From here on the file is known to be readable. Folder, display name and setting change
        // only now, so a load that throws leaves all three as they were.
        FFromFile = true;
        FCore.SetPaletteFolder(FolderOf(*FileName));
        FDisplayName = PaletteDisplayName(*FileName);
        if (Store != nullptr)
            Store->WriteString(kPaletteNameSetting, *FileName);
    } else {
        FTemplates.MakeDefaultPalette();
        FDisplayName = StripAccelerator(kDefaultPaletteCaption);
        if (Store != nullptr)
            Store->DeleteValue(kPaletteNameSetting);
    }
    FCore.InvalidatePalette();
    return FDisplayName;
}

std::string TTemplatePalette::LoadStartupPalette(TProgramSetup* Store, const std::string& ProgramFolder) {
    // Plain joining: ProgramFolder has to bring its own trailing slash.
    const std::string standard = ProgramFolder + kStartupPaletteFile;
    try {
        // A successful load also writes the name back to Store, so the standard palette is
        // remembered even if the settings named none.
        return LoadPalette(Store != nullptr ? Store->ReadStringDef(kPaletteNameSetting, standard) : standard,
                           Store);
    } catch (const std::exception&) {
        // A missing or unreadable palette is no reason to bother the user at start-up.
        FCore.SetPaletteFolder(Store != nullptr ? Store->ReadStringDef(kPalettePathSetting, ProgramFolder)
                                                : ProgramFolder);
        // Loading the built-in palette leaves the palette folder just set alone, and deletes the
        // "PaletteName" that could not be read.
        return LoadPalette(std::nullopt, Store);
    }
}

std::vector<std::string> TTemplatePalette::PaletteFiles() const {
    std::vector<std::string> files;
    std::error_code error;
    // With the error code a missing or unreadable folder gives an empty list instead of an
    // exception, and an error on the way ends the loop with the files found so far.
    std::filesystem::directory_iterator it(FCore.PaletteFolder().empty() ? "." : FCore.PaletteFolder(),
                                           error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::filesystem::path& path = it->path();
        // Kept apart from error, so that one entry whose type cannot be read does not end the
        // listing; such an entry counts as a file. The extension is compared with its case, so
        // "A.ZRT" is left out.
        std::error_code typeError;
        if (path.extension() == kPaletteExtension && !it->is_directory(typeError))
            files.push_back(FCore.PaletteFolder() + path.filename().string());
    }
    // Directory iteration has no defined order.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> TTemplatePalette::PaletteListEntries() const {
    std::vector<std::string> entries{StripAccelerator(kDefaultPaletteCaption)};
    // Same order as PaletteFiles, shifted by one for the built-in palette: entry 3 belongs to file
    // 2.
    for (const std::string& file : PaletteFiles())
        entries.push_back(PaletteDisplayName(file));
    return entries;
}

std::string TTemplatePalette::PaletteFileOf(const std::string& Entry) const {
    // Reverses PaletteDisplayName for files in the palette folder: only the last extension was
    // cut, so "a.b.zrt" is listed as "a.b" and found again.
    return FCore.PaletteFolder() + Entry + kPaletteExtension;
}

// --- Picture ---

QSize TTemplatePalette::PictureSize() const {
    const TDrawView& view = FCore.PaletteView();
    // A sheet size from a file may be anything: the picture shows at most its top left part.
    auto pixels = [](double Length) {
        // Clamped while still a double, since converting a double beyond the range of int is
        // undefined. At scale 0.5 a width of 101 gives 51 pixels, and 40000 gives 16384 instead of
        // 20000.
        return static_cast<int>(std::clamp(std::ceil(Length), 0.0, double(kMaxPalettePicturePixels)));
    };
    return QSize(pixels(FTemplates.FSheetWidth * view.ScaleX), pixels(FTemplates.FSheetHeight * view.ScaleY));
}

TColor TTemplatePalette::AreaColor() const {
    const TColor c = FCore.PanelColor();
    // The sums are taken as int and cannot wrap at 255; halves round down, so 192 becomes 223.
    return RGB(static_cast<uint8_t>((GetRValue(c) + 255) / 2), static_cast<uint8_t>((GetGValue(c) + 255) / 2),
               static_cast<uint8_t>((GetBValue(c) + 255) / 2));
}

bool TTemplatePalette::Paint() {
    if (!FCore.TakePaletteDirty())
        return false;
    const QSize size = PictureSize();
    // The image is kept while its size stays the same; the fill below wipes the old picture.
    if (FPicture.size() != size)
        FPicture = QImage(size, QImage::Format_RGB32);
    // A sheet without width or height gives a null image, which cannot be drawn on. The flag has
    // been taken all the same, so this counts as rendered.
    if (FPicture.isNull())
        return true;
    const TColor area = AreaColor();
    FPicture.fill(QColor(GetRValue(area), GetGValue(area), GetBValue(area)));
    QtCanvas canvas(FPicture);
    // A copy, so that clearing HitCanvas leaves the core's own view unchanged.
    TDrawView view = FCore.PaletteView();
    view.HitCanvas = nullptr;
    FTemplates.DrawAll(canvas, view);
    return true;
}

// --- Pointer ---

TBaseObject* TTemplatePalette::TemplateAt(int X, int Y) {
    return FTemplates.FindAt(X, Y, kPaletteFindTolerance, FCore.PaletteView());
}

void TTemplatePalette::PointerMoved(int X, int Y) {
    if (TBaseObject* hit = TemplateAt(X, Y))
        FCore.SetStatusText(spHint, hit->FName);
    else
        FCore.ShowAppHint(kPaletteHint);
}

TBaseObject* TTemplatePalette::Press(int X, int Y, bool NamesIt) {
    // A press on an empty part passes null and so forgets the template pressed before.
    FCore.PressPaletteObject(TemplateAt(X, Y));
    if (NamesIt && FCore.PaletteHot() != nullptr)
        FCore.SetStatusText(spHint, FCore.PaletteHot()->FName);
    return FCore.PaletteHot();
}

void TTemplatePalette::ForgetPressed() {
    FCore.PressPaletteObject(nullptr);
}

// --- Commands ---

std::string TTemplatePalette::PropertiesCaption(const std::string& Hint) const {
    return FCore.PaletteHot() != nullptr ? FCore.PaletteHot()->FName : Hint;
}

void TTemplatePalette::TemplatePropertiesEdited(bool Accepted) {
    // Compared after the update, because the sheet height is worked out again even when the dialog
    // was cancelled.
    const int32_t height = FTemplates.FSheetHeight;
    FTemplates.UpdateSheetHeight();
    // A new sheet height changes the picture's size too.
    if (Accepted || FTemplates.FSheetHeight != height)
        FCore.InvalidatePalette();
}

void TTemplatePalette::DeletePressed() {
    // Held locally because the core's pointer is cleared before the template is freed.
    TBaseObject* hot = FCore.PaletteHot();
    if (hot == nullptr)
        return;
    FCore.PressPaletteObject(nullptr);
    // Deleted as a layer deletes its selection, so that glue between templates is let go properly.
    FTemplates.DeselectAll();
    // Everything was deselected just before, so DeleteSelected removes this one template only.
    hot->FSelected = true;
    FTemplates.DeleteSelected();
    FTemplates.UpdateSheetHeight();
    FCore.InvalidatePalette();
}

void TTemplatePalette::AddActiveObject() {
    TDiagramLayer* layer = FCore.ActiveLayer();
    if (layer == nullptr || FCore.ActiveObject() == nullptr)
        return;
    FTemplates.AddTemplate(*layer, FCore.ActiveObject());
    FTemplates.DeselectAll();
    FCore.InvalidatePalette();
    // The canvas shows the selection reduced to the active object.
    FCore.InvalidateCanvas();
}

bool TTemplatePalette::ActiveLayerHasObjects() const {
    const TDiagramLayer* layer = FCore.ActiveLayer();
    return layer != nullptr && layer->Count() > 0;
}

void TTemplatePalette::MakeFromActiveLayer() {
    const TDiagramLayer* layer = FCore.ActiveLayer();
    if (layer == nullptr)
        return;
    FCore.PressPaletteObject(nullptr);
    try {
        // If this throws, the sheet may already have changed, so the palette is marked for
        // repainting before the error passes on.
        FTemplates.MakeFromList(*layer);
    } catch (...) {
        FCore.InvalidatePalette();
        throw;
    }
    FTemplates.DeselectAll();
    FCore.InvalidatePalette();
}

bool TTemplatePalette::CopyToActivePage() {
    TDiagramPage* page = FCore.ActivePage();
    // Refused while the document counts any change, so the caller has to put the fresh document in
    // place first.
    if (FCore.Modified() != 0 || page == nullptr)
        return false;
    FTemplates.CopyToPage(*page);
    // Layer 0 becomes the active one with a history that starts from the copied templates; the tree and
    // the canvas show them.
    FCore.SetActiveLayer(0);
    // The copied templates count as one change, so a second call on the same document is refused.
    FCore.SetModifiedCount(1);
    FCore.UpdateScrollRanges();
    FCore.InvalidateCanvas();
    return true;
}

void TTemplatePalette::SaveToFile(const std::string& FileName) {
    // Set before writing, so the folder stays chosen even if saving throws.
    FCore.SetPaletteFolder(FolderOf(FileName));
    FTemplates.SaveToFile(FileName);
}

std::string TTemplatePalette::SaveProposal() const {
    // With folder "/p/" and the loaded palette "Net" this gives "/p/Net.zrt"; for the built-in
    // palette it gives "/p/.zrt".
    return FCore.PaletteFolder() + (FFromFile ? FDisplayName : std::string()) + kPaletteExtension;
}

} // namespace markplate
