/*
 * Places the panel labels by hand instead of through the status bar's own layout. Both a width
 * change and a resize end in LayOut, which recomputes panel 0 and then sets the position and
 * visibility of each label from FWidths. Mouse presses on the labels are caught by an event filter
 * and sent out as PanelPressed.
 */
#include "editor_ui/status_panels.h"

#include <QEvent>
#include <QMouseEvent>

#include <algorithm>

namespace markplate {

TStatusPanels::TStatusPanels(QWidget* Parent) : QStatusBar(Parent) {
    setSizeGripEnabled(false);
    for (int i = 0; i < kPanelCount; ++i) {
        auto* label = new QLabel(this);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setTextFormat(Qt::PlainText);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->installEventFilter(this);
        FPanels[i] = label;
    }
    setMinimumHeight(FPanels[0]->sizeHint().height() + 4);
    LayOut();
}

void TStatusPanels::SetText(int Panel, const QString& Text) {
    if (Panel >= 0 && Panel < kPanelCount)
        FPanels[Panel]->setText(Text);
}

QString TStatusPanels::Text(int Panel) const {
    return Panel >= 0 && Panel < kPanelCount ? FPanels[Panel]->text() : QString();
}

void TStatusPanels::SetPanelWidth(int Panel, int Width) {
    if (Panel < 0 || Panel >= kPanelCount)
        return;
    FWidths[Panel] = std::max(Width, 0);
    LayOut();
}

int TStatusPanels::PanelWidth(int Panel) const {
    return Panel >= 0 && Panel < kPanelCount ? FWidths[Panel] : 0;
}

QRect TStatusPanels::PanelRect(int Panel) const {
    return Panel >= 0 && Panel < kPanelCount ? FPanels[Panel]->geometry() : QRect();
}

void TStatusPanels::resizeEvent(QResizeEvent* Event) {
    QStatusBar::resizeEvent(Event);
    // Replaces a width given to panel 3 through SetPanelWidth, which therefore lasts only until
    // the next resize.
    FWidths[3] = kPositionPanelWidth;
    LayOut();
}

void TStatusPanels::LayOut() {
    // In a bar 600 wide with 100, 120 and 185 taken, panel 0 gets 195. When the others need more
    // than there is, it gets 0 and is hidden.
    FWidths[0] = std::max(0, width() - FWidths[1] - FWidths[2] - FWidths[3]);
    int x = 0;
    for (int i = 0; i < kPanelCount; ++i) {
        FPanels[i]->setGeometry(x, 1, FWidths[i], std::max(0, height() - 2));
        FPanels[i]->setVisible(FWidths[i] > 0);
        x += FWidths[i];
    }
}

bool TStatusPanels::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonPress)
        for (int i = 0; i < kPanelCount; ++i)
            if (Watched == FPanels[i]) {
                // Returning true afterwards keeps the press from the label itself.
                emit PanelPressed(i);
                return true;
            }
    return QStatusBar::eventFilter(Watched, Event);
}

} // namespace markplate
