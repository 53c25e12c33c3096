// The drawing panel: the canvas with its two scroll bars and the layer tabs right of the horizontal bar.
// It lays them out on every resize and tells the core the canvas size.
#pragma once

#include <QScrollBar>
#include <QTabBar>
#include <QWidget>

namespace markplate {

class TCanvasWidget;
class TEditorCore;

class TDrawingPanel : public QWidget {
    Q_OBJECT
public:
    TDrawingPanel(TEditorCore& Core, QWidget* Parent = nullptr);

    TCanvasWidget* Canvas() const { return FCanvas; }
    QScrollBar* HorizontalBar() const { return FHorizontal; }
    QScrollBar* VerticalBar() const { return FVertical; }
    // Tabs "1", "2", "3" for the page's layers and "[  ]" for the global stencil.
    QTabBar* LayerTabs() const { return FLayerTabs; }
    // A width of 0 or less sizes the tabs to their content.
    void SetLayerTabsWidth(int Width);
    int LayerTabsWidth() const;

    // The scroll bars take the core's ranges and positions.
    void SyncScrollBars();
    // Lays the children out and tells the core the canvas size (also run once at start-up).
    void DrawPanelResize();

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void ScrollBarMoved();

    TEditorCore& FCore;
    TCanvasWidget* FCanvas;
    QScrollBar* FHorizontal;
    QScrollBar* FVertical;
    QTabBar* FLayerTabs;
    int FLayerTabsWidth = 0;
    bool FSyncing = false;
};

} // namespace markplate
