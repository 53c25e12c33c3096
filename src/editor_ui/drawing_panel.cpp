/*
 * Lays out the canvas, its scroll bars and the layer tabs, and keeps the bars in step with the
 * core. Scrolling runs both ways: a bar moved by the user sends both positions to the core, and
 * SyncScrollBars writes the core's ranges and positions back with the answering signals ignored. A
 * resize recomputes the layout and passes the canvas size to the core when it has changed.
 */
#include "editor_ui/drawing_panel.h"

#include "editor/editor_core.h"
#include "editor_ui/canvas_widget.h"

#include <algorithm>

namespace markplate {

TDrawingPanel::TDrawingPanel(TEditorCore& Core, QWidget* Parent)
    : QWidget(Parent), FCore(Core), FCanvas(new TCanvasWidget(Core, this)),
      FHorizontal(new QScrollBar(Qt::Horizontal, this)), FVertical(new QScrollBar(Qt::Vertical, this)),
      FLayerTabs(new QTabBar(this)) {
    setAutoFillBackground(true);
    for (QScrollBar* bar : {FHorizontal, FVertical}) {
        bar->setPageStep(kScrollLargeChange);
        bar->setSingleStep(kScrollSmallChange);
        connect(bar, &QScrollBar::valueChanged, this, &TDrawingPanel::ScrollBarMoved);
    }
    FLayerTabs->setShape(QTabBar::RoundedSouth);
    FLayerTabs->setDrawBase(false);
    FLayerTabs->setExpanding(false);
    FLayerTabs->setUsesScrollButtons(false);
    FLayerTabs->setToolTip("Layer");
    FLayerTabs->setStatusTip("Layer");
    for (const char* caption : {"1", "2", "3", "[  ]"})
        FLayerTabs->addTab(caption);
}

void TDrawingPanel::SetLayerTabsWidth(int Width) {
    FLayerTabsWidth = Width;
    DrawPanelResize();
}

int TDrawingPanel::LayerTabsWidth() const {
    return FLayerTabsWidth > 0 ? FLayerTabsWidth : FLayerTabs->sizeHint().width();
}

void TDrawingPanel::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    DrawPanelResize();
}

// At 800 by 600 with a bar width of 17 and a row height of 20, the canvas gets 783 by 579, one
// pixel row stays free below it, and tabs of 100 leave 683 for the horizontal bar.
void TDrawingPanel::DrawPanelResize() {
    const int barWidth = FVertical->sizeHint().width();
    const int barHeight = std::max(FHorizontal->sizeHint().height(), FLayerTabs->sizeHint().height());
    const int canvasWidth = std::max(0, width() - barWidth);
    const int canvasHeight = std::max(0, height() - barHeight - 1);
    FCanvas->setGeometry(0, 0, canvasWidth, canvasHeight);
    FVertical->setGeometry(canvasWidth, 0, barWidth, canvasHeight);
    const int tabsWidth = std::min(LayerTabsWidth(), canvasWidth);
    FLayerTabs->setGeometry(canvasWidth - tabsWidth, canvasHeight + 1, tabsWidth, barHeight);
    FHorizontal->setGeometry(0, canvasHeight + 1, canvasWidth - tabsWidth, barHeight);
    if (canvasWidth != FCore.CanvasWidth() || canvasHeight != FCore.CanvasHeight())
        FCore.DrawPanelResize(canvasWidth, canvasHeight);
}

void TDrawingPanel::SyncScrollBars() {
    // setRange and setValue can emit valueChanged while the other bar still holds its old value;
    // unguarded, ScrollBarMoved would send that stale position to the core.
    FSyncing = true;
    FHorizontal->setRange(FCore.ScrollRanges().MinX, FCore.ScrollRanges().MaxX);
    FVertical->setRange(FCore.ScrollRanges().MinY, FCore.ScrollRanges().MaxY);
    FHorizontal->setValue(FCore.ScrollX());
    FVertical->setValue(FCore.ScrollY());
    FSyncing = false;
}

void TDrawingPanel::ScrollBarMoved() {
    if (!FSyncing)
        FCore.SetScrollPositions(FHorizontal->value(), FVertical->value());
}

} // namespace markplate
