// The canvas: shows the core's back buffer (rendered only when the canvas is dirty) with the rubber band
// inverted over it, and turns pointer, wheel and drop events into the core's mouse operations.
#pragma once

#include "editor/editor_core.h"

#include <QWidget>

class QMouseEvent;

namespace markplate {

// The modifier keys and held buttons of Qt's state, as the core takes them.
TShiftState ShiftStateOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons);

class TCanvasWidget : public QWidget {
    Q_OBJECT
public:
    TCanvasWidget(TEditorCore& Core, QWidget* Parent = nullptr);

    // Drops are accepted only when they come from this widget or one inside it (the palette panel).
    void SetDropSource(QWidget* Source) { FDropSource = Source; }
    bool AcceptsDropFrom(const QObject* Source) const;

signals:
    // The wheel turned over the canvas (the form applies the window's wheel rules).
    void WheelTurned(QPoint GlobalPos, int Delta, TShiftState Shift);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    TEditorCore& FCore;
    QWidget* FDropSource = nullptr;
};

} // namespace markplate
