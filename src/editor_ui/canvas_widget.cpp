/*
 * Connects the editing core to a Qt widget. Mouse events are translated into the core's button
 * numbers, shift flags and canvas points and passed on; painting lets the core bring its back
 * buffer up to date and then copies it to the screen. Wheel turns leave as a signal, and drops are
 * taken only from the registered source. Calls that act on the core run inside RunReportingErrors,
 * since Qt does not support exceptions passing through its event handlers.
 */
#include "editor_ui/canvas_widget.h"

#include "dialogs/error_handler.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace markplate {

namespace {

int ButtonOf(Qt::MouseButton Button) {
    switch (Button) {
    case Qt::LeftButton:
        return mbLeft;
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    default:
        // Press and release handlers drop any button that maps to -1, so extra buttons never reach
        // the core.
        return -1;
    }
}

TPoint CanvasPointOf(const QMouseEvent& Event) {
    const QPoint pos = Event.position().toPoint();
    return TPoint{pos.x(), pos.y()};
}

} // namespace

// Merges keys and held buttons into one set of flags. Qt's buttons() includes the button just
// pressed on a press but no longer the one let go on a release, so a left release arrives without
// ssLeft.
TShiftState ShiftStateOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons) {
    TShiftState state = 0;
    if (Modifiers & Qt::ShiftModifier)
        state |= ssShift;
    if (Modifiers & Qt::AltModifier)
        state |= ssAlt;
    if (Modifiers & Qt::ControlModifier)
        state |= ssCtrl;
    if (Buttons & Qt::LeftButton)
        state |= ssLeft;
    if (Buttons & Qt::RightButton)
        state |= ssRight;
    if (Buttons & Qt::MiddleButton)
        state |= ssMiddle;
    return state;
}

TCanvasWidget::TCanvasWidget(TEditorCore& Core, QWidget* Parent) : QWidget(Parent), FCore(Core) {
    // The back buffer covers every pixel: no background erase, no flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, Qt sends moves only while a button is held, and the core would get none
    // for a hovering pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAcceptDrops(true);
}

void TCanvasWidget::paintEvent(QPaintEvent* Event) {
    // The core has to render before the copy below, or the widget would show the previous picture.
    RunReportingErrors([&] { FCore.PaintCanvas(); });
    QPainter painter(this);
    // Only the exposed part is copied, with the same rectangle in buffer and widget, so one buffer
    // pixel lands on one canvas pixel.
    painter.drawImage(Event->rect().topLeft(), FCore.BackBuffer(), Event->rect());
    TRect band;
    if (FCore.RubberBand(band)) {
        // The focus rectangle inverts what is under it; it is never part of the back buffer.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(band.Left, band.Top, band.Right - band.Left, band.Bottom - band.Top);
    }
}

void TCanvasWidget::mousePressEvent(QMouseEvent* Event) {
    const int button = ButtonOf(Event->button());
    if (button < 0)
        return;
    RunReportingErrors([&] {
        FCore.MouseDown(button, ShiftStateOf(Event->modifiers(), Event->buttons()), CanvasPointOf(*Event));
    });
}

void TCanvasWidget::mouseMoveEvent(QMouseEvent* Event) {
    RunReportingErrors(
        [&] { FCore.MouseMove(ShiftStateOf(Event->modifiers(), Event->buttons()), CanvasPointOf(*Event)); });
}

void TCanvasWidget::mouseReleaseEvent(QMouseEvent* Event) {
    const int button = ButtonOf(Event->button());
    if (button < 0)
        return;
    RunReportingErrors([&] {
        FCore.MouseUp(button, ShiftStateOf(Event->modifiers(), Event->buttons()), CanvasPointOf(*Event));
    });
}

// Qt sends this event in place of the second press of a quick pair. Outside the edit tool, or for
// another button, it is passed on as a press; otherwise two fast clicks with the zoom tool would
// zoom only once.
void TCanvasWidget::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton || FCore.MouseTool() != mtEdit) {
        mousePressEvent(Event);
        return;
    }
    RunReportingErrors([&] { FCore.DoubleClick(); });
}

void TCanvasWidget::wheelEvent(QWheelEvent* Event) {
    emit WheelTurned(Event->globalPosition().toPoint(), Event->angleDelta().y(),
                     ShiftStateOf(Event->modifiers(), Event->buttons()));
    // Accepting keeps the event from going on to the parent widget as well.
    Event->accept();
}

// True when the drag started in the registered source or in a widget inside it, found by walking
// up the parents. Source is null for a drag from another application, which is refused.
bool TCanvasWidget::AcceptsDropFrom(const QObject* Source) const {
    if (FDropSource == nullptr || Source == nullptr)
        return false;
    for (const QObject* object = Source; object != nullptr; object = object->parent())
        if (object == FDropSource)
            return true;
    return false;
}

// Qt sends the move and drop events only after the enter event was accepted, so the source is
// checked here first.
void TCanvasWidget::dragEnterEvent(QDragEnterEvent* Event) {
    if (AcceptsDropFrom(Event->source()))
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TCanvasWidget::dragMoveEvent(QDragMoveEvent* Event) {
    if (AcceptsDropFrom(Event->source()))
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TCanvasWidget::dropEvent(QDropEvent* Event) {
    if (!AcceptsDropFrom(Event->source())) {
        Event->ignore();
        return;
    }
    const QPoint pos = Event->position().toPoint();
    // Stays false when the core declines the object or throws, and the drag source then learns
    // that nothing was dropped.
    bool dropped = false;
    RunReportingErrors([&] { dropped = FCore.DropPaletteObject(TPoint{pos.x(), pos.y()}); });
    if (dropped)
        Event->acceptProposedAction();
    else
        Event->ignore();
}

} // namespace markplate
