// The colour panels of the property editor: a panel that shows a colour value (or "None") and asks for
// a new colour when clicked, and the colour prompt behind it, which tests replace.
#pragma once

#include "platform/colors.h"

#include <QLabel>

#include <functional>
#include <optional>

namespace markplate {

// Asks for a colour starting at Start; nothing when the prompt was cancelled.
using TColorChooser = std::function<std::optional<TColor>(TColor Start, QWidget* Parent)>;

// The colour prompt in use: the platform's colour dialog (any colour, its custom colours kept for the
// rest of the process) unless another one was installed.
std::optional<TColor> ChooseColor(TColor Start, QWidget* Parent);
// Installs a colour prompt (an empty one: the colour dialog again) and returns the one it replaces.
TColorChooser SetColorChooser(TColorChooser Chooser);

// The text a panel shows for a colour: "None" for clNone, else six hexadecimal digits in red, green,
// blue order.
QString ColorPanelText(TColor Color);
// Black text on light colours (2 x red + 3 x green + blue > 599), white on dark ones.
bool ColorWantsBlackText(TColor Color);

class TColorPanel : public QLabel {
    Q_OBJECT
public:
    explicit TColorPanel(QWidget* Parent = nullptr);

    // Shows the colour; clNone shows the button face with "None".
    void ShowColor(TColor Color);
    // The colour shown; the button face reads back as clNone.
    TColor Color() const { return FColor; }

    // Called after a click chose a colour (already shown).
    std::function<void()> OnChange;

protected:
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    TColor FColor = clNone;
};

} // namespace markplate
