#include "editor_fixture.h"
#include "model/base_object.h"

#include <gtest/gtest.h>

namespace markplate {
namespace {

using test::AddBox;
using test::MakeCore;
using test::PixelAt;
using test::Pixels;

constexpr TColor kPageColour = RGB(249, 247, 240);

// Black pixels inside a canvas rectangle.
int BlackPixels(const QImage& Image, QRect Area) {
    int count = 0;
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x)
            count += PixelAt(Image, x, y) == clBlack ? 1 : 0;
    return count;
}

TEST(CanvasRender, GridDotsAppearAtTenPixelsAndNotAtFive) {
    struct Case {
        int32_t Grid;
        int Expected; // dots in a 100 x 100 pixel area of the page
    };
    const Case cases[] = {{Pixels(10), 100}, {Pixels(6), 289}, {Pixels(5), 0}};
    for (const Case& c : cases) {
        auto core = MakeCore(500, 500, 400, 400);
        core->SetScrollPositions(0, 0);
        core->SetSetting(&TDesignerSetup::ShowGrid, true);
        core->SetSetting(&TDesignerSetup::GridX, c.Grid);
        core->SetSetting(&TDesignerSetup::GridY, c.Grid);
        core->InvalidateCanvas();
        ASSERT_TRUE(core->PaintCanvas());
        EXPECT_EQ(BlackPixels(core->BackBuffer(), QRect(100, 100, 100, 100)), c.Expected) << c.Grid;
    }
}

TEST(CanvasRender, GridDotsSitOnGridPointsWhenScrolled) {
    auto core = MakeCore(500, 500, 200, 200);
    core->SetSetting(&TDesignerSetup::ShowGrid, true);
    core->SetSetting(&TDesignerSetup::GridX, Pixels(10));
    core->SetSetting(&TDesignerSetup::GridY, Pixels(10));
    core->SetScrollPositions(33, 47);
    core->PaintCanvas();
    // Page pixel (40, 50) is canvas pixel (7, 3); its neighbours are not grid points.
    EXPECT_EQ(PixelAt(core->BackBuffer(), 7, 3), clBlack);
    EXPECT_EQ(PixelAt(core->BackBuffer(), 8, 3), kPageColour);
    EXPECT_EQ(PixelAt(core->BackBuffer(), 17, 13), clBlack);
}

TEST(CanvasRender, LayersAboveTheActiveOneAreNotPaintedAndThoseBelowNotHit) {
    auto core = MakeCore(400, 300, 400, 300);
    core->SetScrollPositions(0, 0);
    TDiagramPage& page = *core->ActivePage();
    while (page.Count() < 3)
        page.AppendLayer();
    AddBox(*core->Container().FStencil, 0, 0, 30, 30, clYellow);
    AddBox(*page.Layer(0), 40, 10, 70, 40, clRed);
    AddBox(*page.Layer(1), 80, 10, 110, 40, clBlue);
    AddBox(*page.Layer(1), 90, 20, 100, 30, clLime); // on top of the blue box
    AddBox(*page.Layer(2), 120, 10, 150, 40, clAqua);
    core->SetActiveLayer(1);

    struct Probe {
        int X, Y;
        bool Painted;
        int32_t HitIndex;
    };
    const Probe probes[] = {
        {15, 15, true, -1},  // stencil: shown, not hit
        {55, 25, true, -1},  // layer below: shown, not hit
        {85, 15, true, 0},   // active layer, first box
        {95, 25, true, 1},   // active layer, the later box wins
        {135, 25, false, -1} // layer above: not shown
    };
    for (const Probe& probe : probes) {
        THitResult hit = core->HitTest(probe.X, probe.Y);
        EXPECT_EQ(hit.Index, probe.HitIndex) << probe.X;
        EXPECT_EQ(hit.Handle, 0) << probe.X;
        EXPECT_EQ(PixelAt(core->BackBuffer(), probe.X, probe.Y) != kPageColour, probe.Painted) << probe.X;
    }

    // With the stencil active only its objects are drawn and hit.
    core->SetActiveLayer(-1);
    EXPECT_EQ(core->HitTest(15, 15).Index, 0);
    EXPECT_EQ(core->HitTest(55, 25).Index, -1);
    EXPECT_EQ(PixelAt(core->BackBuffer(), 55, 25), kPageColour);
}

TEST(CanvasRender, HitTestPaintsAPendingChangeFirstAndReadsHandles) {
    auto core = MakeCore(400, 300, 400, 300);
    core->SetScrollPositions(0, 0);
    core->PaintCanvas();
    TRectangleObject* box = AddBox(*core->ActiveLayer(), 100, 100, 200, 160, clRed);
    EXPECT_EQ(core->HitTest(150, 130).Index, -1) << "nothing changed the canvas yet";
    core->SetActiveObject(box);
    ASSERT_TRUE(core->CanvasDirty());
    THitResult body = core->HitTest(150, 130);
    EXPECT_FALSE(core->CanvasDirty());
    EXPECT_EQ(body.Index, 0);
    EXPECT_EQ(body.Handle, 0);
    // The selected box shows its handles; the bottom-right one is handle 4.
    THitResult corner = core->HitTest(200, 160);
    EXPECT_EQ(corner.Index, 0);
    EXPECT_EQ(corner.Handle, 4);
    // While it is dragged its handles are on screen but not in the hit map.
    core->SetMovePending(true);
    core->InvalidateCanvas();
    EXPECT_NE(core->HitTest(200, 160).Handle, 4);
    EXPECT_EQ(core->HitTest(-1, 5).Index, -1);
    EXPECT_EQ(core->HitTest(400, 5).Index, -1);
}

TEST(CanvasRender, PaintsOnlyWhenDirty) {
    auto core = MakeCore(400, 300, 200, 200);
    EXPECT_TRUE(core->PaintCanvas());
    EXPECT_FALSE(core->PaintCanvas());
    core->SetScrollPositions(10, 10);
    EXPECT_TRUE(core->PaintCanvas());
    core->SetScrollPositions(10, 10);
    EXPECT_FALSE(core->PaintCanvas());
}

TEST(CanvasRender, SurroundHasThePanelColourAndThePageIsOffsetByTheScrollPosition) {
    auto core = MakeCore(100, 100, 200, 200);
    core->SetPanelColor(RGB(10, 20, 30));
    core->SetScrollPositions(-8, -8);
    core->PaintCanvas();
    EXPECT_EQ(PixelAt(core->BackBuffer(), 2, 2), RGB(10, 20, 30));
    EXPECT_EQ(PixelAt(core->BackBuffer(), 8, 8), clBlack); // the page outline
    EXPECT_EQ(PixelAt(core->BackBuffer(), 9, 9), kPageColour);
}

TEST(CanvasRender, MarginLinesOnlyWithAPrinterArea) {
    auto core = MakeCore(400, 300, 400, 300);
    core->SetScrollPositions(0, 0);
    core->SetSetting(&TDesignerSetup::ShowMargins, true);
    core->PaintCanvas();
    EXPECT_EQ(PixelAt(core->BackBuffer(), 20, 150), kPageColour);
    TPrinterMetrics printer{96, 96, 20, 30, 300, 200};
    core->UpdatePrintMargins(&printer);
    // 30 and 230 pixels are 20002.5 and 153352.5 units: halves go to the even neighbour.
    EXPECT_EQ(core->PrintMargins(), (TRect{13335, 20002, 213360, 153352}));
    core->PaintCanvas();
    EXPECT_NE(PixelAt(core->BackBuffer(), 20, 150), kPageColour);
    core->UpdatePrintMargins(nullptr);
    EXPECT_EQ(core->PrintMargins(), TRect{});
}

} // namespace
} // namespace markplate
