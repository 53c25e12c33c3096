/*
 * Shows a colour in a clickable label and replaces it through a colour prompt that can be
 * exchanged for the whole process. A left click asks ChooseColor, which uses the installed prompt
 * or else Qt's dialog; an accepted colour is shown first and then announced through OnChange.
 */
#include "object_dialogs/property_color_panel.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QPalette>

namespace markplate {

namespace {

// A local static is built on first use, so a prompt can be installed at any point of start-up.
TColorChooser& InstalledChooser() {
    static TColorChooser chooser;
    return chooser;
}

std::optional<TColor> AskColorDialog(TColor Start, QWidget* Parent) {
    // QColorDialog keeps its custom colours for the whole process by itself.
    const QColor initial(GetRValue(Start), GetGValue(Start), GetBValue(Start));
    const QColor chosen =
        QColorDialog::getColor(initial, Parent, QString(), QColorDialog::DontUseNativeDialog);
    // An invalid colour is how QColorDialog reports a cancel.
    if (!chosen.isValid())
        return std::nullopt;
    return RGB(static_cast<uint8_t>(chosen.red()), static_cast<uint8_t>(chosen.green()),
               static_cast<uint8_t>(chosen.blue()));
}

} // namespace

std::optional<TColor> ChooseColor(TColor Start, QWidget* Parent) {
    if (InstalledChooser())
        return InstalledChooser()(Start, Parent);
    return AskColorDialog(Start, Parent);
}

// Returning the previous prompt lets a caller put it back later.
TColorChooser SetColorChooser(TColorChooser Chooser) {
    TColorChooser previous = std::move(InstalledChooser());
    InstalledChooser() = std::move(Chooser);
    return previous;
}

QString ColorPanelText(TColor Color) {
    if (Color == clNone)
        return QStringLiteral("None");
    // Each part is padded to two digits, so red 255, green 128, blue 5 gives "FF8005".
    return QStringLiteral("%1%2%3")
        .arg(GetRValue(Color), 2, 16, QLatin1Char('0'))
        .arg(GetGValue(Color), 2, 16, QLatin1Char('0'))
        .arg(GetBValue(Color), 2, 16, QLatin1Char('0'))
        .toUpper();
}

bool ColorWantsBlackText(TColor Color) {
    // Green weighs most: pure green gives 765 and black text, pure red 510 and white. For greys
    // the change lies between 99 (594) and 100 (600).
    return 2 * GetRValue(Color) + 3 * GetGValue(Color) + GetBValue(Color) > 599;
}

TColorPanel::TColorPanel(QWidget* Parent) : QLabel(Parent) {
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setMinimumWidth(80);
    setCursor(Qt::PointingHandCursor);
    ShowColor(clNone);
}

void TColorPanel::ShowColor(TColor Color) {
    // clNone bypasses the conversion so that it reads back unchanged; other colours are stored as
    // converted.
    FColor = Color == clNone ? clNone : ColorToRGB(Color);
    QPalette colours = palette();
    if (FColor == clNone) {
        // Only Window and WindowText are overwritten, so Button and Text still hold their own
        // colours when the panel returns to "None".
        colours.setColor(QPalette::Window, colours.color(QPalette::Button));
        colours.setColor(QPalette::WindowText, colours.color(QPalette::Text));
    } else {
        colours.setColor(QPalette::Window, QColor(GetRValue(FColor), GetGValue(FColor), GetBValue(FColor)));
        colours.setColor(QPalette::WindowText, ColorWantsBlackText(FColor) ? Qt::black : Qt::white);
    }
    setPalette(colours);
    setText(ColorPanelText(FColor));
}

void TColorPanel::mouseReleaseEvent(QMouseEvent* Event) {
    QLabel::mouseReleaseEvent(Event);
    // Releasing outside the panel abandons the click.
    if (Event->button() != Qt::LeftButton || !rect().contains(Event->position().toPoint()))
        return;
    const std::optional<TColor> chosen = ChooseColor(FColor == clNone ? clBlack : FColor, this);
    if (!chosen)
        return;
    // ShowColor does not call OnChange itself, so setting a colour from code stays silent, and the
    // callback here already reads the new one.
    ShowColor(*chosen);
    if (OnChange)
        OnChange();
}

} // namespace markplate
