// The window's commands that ask the user first: the rotation angle, the layer colour, the default font,
// the diagram file to export to, the object properties, the object text and the print job.
#include "dialogs/error_handler.h"
#include "dialogs/message_dialogs.h"
#include "editor/command_table.h"
#include "editor_ui/main_form.h"
#include "expressions_ui/numeric_queries.h"
#include "model/text_object.h"
#include "model/units.h"
#include "object_dialogs/property_color_panel.h"
#include "object_dialogs/property_editor_form.h"
#include "object_dialogs/text_editor_form.h"
#include "platform/codepage.h"
#include "platform/qt_font.h"
#include "printing/diagram_printer.h"
#include "settings/program_setup.h"

#include <QApplication>
#include <QColorDialog>
#include <QFontDialog>

#include <algorithm>
#include <utility>

namespace markplate {

namespace {

// Point sizes from the font dialog are pulled into 5 to 255: a choice of 3 becomes 5, a choice of
// 300 becomes 255.
constexpr int kMinFontPoints = 5;
constexpr int kMaxFontPoints = 255;
constexpr long double kMaxRotationDegrees = 1000;

// Starts from a copy of Initial, so whatever a Font holds beyond name, style and size survives the
// trip through QFont. The family name is converted to code page 1252, and the four style switches
// become bits of one byte: bold and italic give fsBold | fsItalic.
Font FromQFont(const QFont& Chosen, const Font& Initial) {
    Font font = Initial;
    font.Name = QStringToCp1252(Chosen.family());
    font.Style =
        static_cast<uint8_t>((Chosen.bold() ? fsBold : 0) | (Chosen.italic() ? fsItalic : 0) |
                             (Chosen.underline() ? fsUnderline : 0) | (Chosen.strikeOut() ? fsStrikeOut : 0));
    // QFont::pointSize() returns -1 when the size was set in pixels; the initial size stands in
    // then and is clamped as well.
    const int points = Chosen.pointSize() > 0 ? Chosen.pointSize() : Initial.Size();
    font.SetSize(std::clamp(points, kMinFontPoints, kMaxFontPoints));
    return font;
}

// Returns a reference to the function-local static, so SetFontChooser can swap the chooser in
// place and ChooseDefaultFont picks up the current one at each call. The chooser yields nothing
// when the user cancels.
TFontChooser& FontChooser() {
    static TFontChooser chooser = [](const Font& Initial) -> std::optional<Font> {
        bool accepted = false;
        const QFont chosen = QFontDialog::getFont(&accepted, ToQFont(Initial), QApplication::activeWindow());
        if (!accepted)
            return std::nullopt;
        return FromQFont(chosen, Initial);
    };
    return chooser;
}

// RAII for the hourglass cursor of long commands.
class TWaitCursor {
public:
    // Qt keeps override cursors on a stack, so the push here needs its one pop in the destructor;
    // a copied object would pop twice, hence the deleted copy operations.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// The printable area of the job's printer, or nothing when it reports no resolution.
std::optional<TPrinterMetrics> PrintJobMetrics(TDiagramPrinter& Job) {
    const TPrinterCaps caps = Job.Printer().Caps();
    if (caps.PixelsPerInchX <= 0 || caps.PixelsPerInchY <= 0)
        return std::nullopt;
    return TPrinterMetrics{double(caps.PixelsPerInchX),  double(caps.PixelsPerInchY),
                           double(caps.PhysicalOffsetX), double(caps.PhysicalOffsetY),
                           double(caps.PrintableWidth),  double(caps.PrintableHeight)};
}

} // namespace

// Without a settings store the two picture editor strings keep their defaults. The resolution is
// scaled from pixels per unit to pixels per inch, using the core's value at the time of the call.
TPropertyEditContext PropertyEditContext(const TEditorCore& Core) {
    TPropertyEditContext context;
    if (TProgramSetup* store = ProgramSetup()) {
        context.PictureEditor = store->ReadStringDef("PictureEditor", "");
        context.DownloadAddress = store->ReadStringDef("PictureEditorDownloadURL", "");
    }
    context.PictureFileName = Core.PictureFileName();
    context.ScreenPixelsPerInch = Core.PixelsPerUnit() * UnitsPerInch;
    return context;
}

TFontChooser SetFontChooser(TFontChooser Chooser) {
    return std::exchange(FontChooser(), std::move(Chooser));
}

void TMainForm::ConnectDialogCommands() {
    Command(cmd::AnyAngle).SetHandler([this] {
        long double degrees = 45;
        if (!FloatQuery("Rotate", "Rotation angle:", degrees, -kMaxRotationDegrees, kMaxRotationDegrees))
            return;
        FCore->RotateSelectionByDegrees(static_cast<double>(degrees));
    });
    Command(cmd::SetLayerColor).SetHandler([this] {
        if (std::optional<TColor> color = ChooseColor(clBlack, this))
            FCore->SetLayerColor(*color);
    });
    Command(cmd::DefaultFont).SetHandler([this] { ChooseDefaultFont(); });
    Command(cmd::ExportAsDiagram).SetHandler([this] { ExportAsDiagram(); });
    Command(cmd::Properties).SetHandler([this] { EditObjectProperties(); });
    Command(cmd::EditText).SetHandler([this] { EditObjectText(); });
    Command(cmd::Print).SetHandler([this] { PrintDocument(); });
}

void TMainForm::EditObjectProperties() {
    TDiagramLayer* layer = FCore->ActiveLayer();
    if (layer == nullptr)
        return;
    const TPropertyEditContext context = PropertyEditContext(*FCore);
    const int32_t selected = layer->SelectedCount();
    bool accepted = false;
    // Stays null unless the tree branch below edits its object, so PropertiesEdited can tell that
    // case from edits of the layer's selection.
    TBaseObject* member = nullptr;
    // A single selection without an active object falls through to the tree's object, and with
    // neither the command does nothing.
    if (selected >= 2) {
        accepted = EditSelectionProperties(this, *layer, Setup(), context);
    } else if (selected == 1 && FCore->ActiveObject() != nullptr) {
        accepted = EditProperties(this, *FCore->ActiveObject(), Setup(), false, context);
    } else if (FCore->TreeObject() != nullptr) {
        member = FCore->TreeObject();
        accepted = EditProperties(this, *member, Setup(), FCore->IsGroupMember(member), context);
    } else {
        return;
    }
    if (accepted)
        FCore->PropertiesEdited(member);
    UpdateAttributeButtons();
}

void TMainForm::EditObjectText() {
    TBaseObject* source = FCore->TextEditSource();
    TTextObject* textMember = TextMemberOf(source);
    if (textMember == nullptr)
        return;
    std::string text = source->GetProperty(propText).AsString();
    TTextEditorContext context;
    context.PixelsPerUnit = FCore->PixelsPerUnit();
    context.PageFont = &CanvasFont();
    context.PageIndex = FCore->ActivePageIndex();
    context.Container = &FCore->Container();
    context.InvalidateCanvas = [this] { FCore->InvalidateCanvas(); };
    if (!EditText(text, textMember, context, this)) {
        // The live preview drew the text being typed; the canvas shows the old text again.
        FCore->InvalidateCanvas();
        return;
    }
    FCore->ApplyEditedText(source, text);
}

// Takes ownership and drops the job held before. After a null Job the next PrintDocument builds
// the default one on the Qt printer and print dialog.
void TMainForm::SetPrintJob(std::unique_ptr<TDiagramPrinter> Job) {
    FPrintJob = std::move(Job);
}

void TMainForm::PrintDocument() {
    if (!FPrintJob)
        FPrintJob = std::make_unique<TDiagramPrinter>(std::make_unique<QtPrinterDevice>(),
                                                      std::make_unique<QtPrintDialogRunner>(this));
    // The job object is kept between prints, so its pointers and names are filled in anew each
    // time; otherwise a second print would use the page, file name and settings of the first.
    FPrintJob->FPrintSetup = Setup();
    FPrintJob->FDocument = &FCore->Container();
    FPrintJob->FOrientationPage = FCore->ActivePage();
    FPrintJob->FJobName = FCore->FileName();
    FPrintJob->FDrawFont = &CanvasFont();
    FPrintJob->PrintDocument();
    // The user may have chosen another printer.
    std::optional<TPrinterMetrics> metrics = PrintJobMetrics(*FPrintJob);
    // metrics lives until the end of this method, so the pointer is good for the call. Null is
    // passed when the chosen printer reports no resolution.
    FCore->UpdatePrintMargins(metrics ? &*metrics : nullptr);
}

void TMainForm::ChooseDefaultFont() {
    std::optional<Font> chosen = FontChooser()(FCore->DefaultFontForDialog());
    if (!chosen)
        return;
    FCore->ApplyDefaultFont(*chosen);
}

void TMainForm::ExportAsDiagram() {
    std::string name = FCore->FileName();
    // Runs until the export succeeds or the user cancels the prompt. name keeps the last choice,
    // so after a failure the prompt is given that name.
    for (;;) {
        if (!PromptSaveFile(name, "Diagram (*.zrd)|*.zrd", ofOverwritePrompt))
            return;
        FCore->SetFileName(name);
        ShowDocumentCaption(Cp1252ToQString(FCore->ExportedCaption()));
        try {
            // Declared inside the try block so that it is destroyed before the catch handler runs:
            // the hourglass is gone when the error is shown.
            TWaitCursor wait;
            FCore->ExportDiagram(name);
            return;
        } catch (...) {
            // The writer left the old file (or none) in place; the user may pick another name.
            HandleApplicationException(std::current_exception());
        }
    }
}

} // namespace markplate
