#include "editor_ui/canvas_widget.h"

#include "editor/editor_core.h"

#include <QMouseEvent>
#include <QPainter>

namespace markplate {

TCanvasWidget::TCanvasWidget(TEditorCore& Core, QWidget* Parent) : QWidget(Parent), FCore(Core) {
    // The back buffer covers every pixel: no background erase, no flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

void TCanvasWidget::paintEvent(QPaintEvent* Event) {
    FCore.PaintCanvas();
    QPainter painter(this);
    painter.drawImage(Event->rect().topLeft(), FCore.FBackBuffer, Event->rect());
}

void TCanvasWidget::mousePressEvent(QMouseEvent* Event) {
    const QPoint pos = Event->position().toPoint();
    if (Event->button() == Qt::MiddleButton) {
        FCore.FSavedMouseTool = FCore.FMouseTool;
        FCore.SetMouseTool(mtHand);
    }
    FCore.ShowPointerPosition(TPoint{pos.x(), pos.y()});
    switch (FCore.FMouseTool) {
    case mtZoom:
        if (Event->button() == Qt::LeftButton || Event->button() == Qt::RightButton) {
            FCore.ZoomAt(TPoint{pos.x(), pos.y()}, Event->button() == Qt::LeftButton);
            emit ZoomedByTool();
        }
        break;
    case mtHand:
        FHandDragging = true;
        FHandAnchor = pos;
        break;
    default:
        break;
    }
}

void TCanvasWidget::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint pos = Event->position().toPoint();
    FCore.ShowPointerPosition(TPoint{pos.x(), pos.y()});
    if (FCore.FMouseTool == mtHand && FHandDragging &&
        (Event->buttons() & (Qt::LeftButton | Qt::MiddleButton)) != 0) {
        QPoint delta = FHandAnchor - pos;
        FCore.SetScrollPositions(FCore.FScrollX + delta.x(), FCore.FScrollY + delta.y());
        FHandAnchor = pos;
    }
}

void TCanvasWidget::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::MiddleButton) {
        FHandDragging = false;
        FCore.SetMouseTool(FCore.FSavedMouseTool);
        return;
    }
    FHandDragging = false;
}

} // namespace markplate
