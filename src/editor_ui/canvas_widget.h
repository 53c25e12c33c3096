// The canvas: shows the core's back buffer (rendered only when the canvas is dirty) and turns pointer input
// into view operations: pointer position, the zoom tool and the hand (also on the middle button).
#pragma once

#include <QWidget>

namespace markplate {

class TEditorCore;

class TCanvasWidget : public QWidget {
    Q_OBJECT
public:
    TCanvasWidget(TEditorCore& Core, QWidget* Parent = nullptr);

signals:
    // A zoom tool click changed the zoom; the form reports errors and keeps the box in step.
    void ZoomedByTool();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    TEditorCore& FCore;
    bool FHandDragging = false;
    QPoint FHandAnchor;
};

} // namespace markplate
