// The window's commands that ask the user first: the rotation angle, the layer colour, the default font,
// and the diagram file to export to.
#include "dialogs/error_handler.h"
#include "dialogs/message_dialogs.h"
#include "editor/command_table.h"
#include "editor_ui/main_form.h"
#include "expressions_ui/numeric_queries.h"
#include "platform/codepage.h"
#include "platform/qt_font.h"

#include <QApplication>
#include <QColorDialog>
#include <QFontDialog>

#include <algorithm>
#include <utility>

namespace markplate {

namespace {

constexpr int kMinFontPoints = 5;
constexpr int kMaxFontPoints = 255;
constexpr long double kMaxRotationDegrees = 1000;

TColorChooser& ColorChooser() {
    static TColorChooser chooser = [](TColor Initial) -> std::optional<TColor> {
        // Qt keeps the custom colours for as long as the program runs.
        const QColor chosen =
            QColorDialog::getColor(ToQColor(Initial), QApplication::activeWindow(), QString());
        if (!chosen.isValid())
            return std::nullopt;
        return FromQColor(chosen);
    };
    return chooser;
}

Font FromQFont(const QFont& Chosen, const Font& Initial) {
    Font font = Initial;
    font.Name = QStringToCp1252(Chosen.family());
    font.Style =
        static_cast<uint8_t>((Chosen.bold() ? fsBold : 0) | (Chosen.italic() ? fsItalic : 0) |
                             (Chosen.underline() ? fsUnderline : 0) | (Chosen.strikeOut() ? fsStrikeOut : 0));
    const int points = Chosen.pointSize() > 0 ? Chosen.pointSize() : Initial.Size();
    font.SetSize(std::clamp(points, kMinFontPoints, kMaxFontPoints));
    return font;
}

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
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace

TColorChooser SetColorChooser(TColorChooser Chooser) {
    return std::exchange(ColorChooser(), std::move(Chooser));
}

std::optional<TColor> ChooseColor(TColor Initial) {
    return ColorChooser()(Initial);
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
        if (std::optional<TColor> color = ColorChooser()(clBlack))
            FCore->SetLayerColor(*color);
    });
    Command(cmd::DefaultFont).SetHandler([this] { ChooseDefaultFont(); });
    Command(cmd::ExportAsDiagram).SetHandler([this] { ExportAsDiagram(); });
}

void TMainForm::ChooseDefaultFont() {
    std::optional<Font> chosen = FontChooser()(FCore->DefaultFontForDialog());
    if (!chosen)
        return;
    FCore->ApplyDefaultFont(*chosen);
}

void TMainForm::ExportAsDiagram() {
    std::string name = FCore->FFileName;
    for (;;) {
        if (!PromptSaveFile(name, "Diagram (*.zrd)|*.zrd", ofOverwritePrompt))
            return;
        FCore->FFileName = name;
        setWindowTitle(Cp1252ToQString(FCore->ExportedCaption()));
        try {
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
