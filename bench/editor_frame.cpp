// One editor frame on a large drawing over a large picture: a 1920 x 1080 canvas over a 3840 x 2160 host
// picture in the global stencil layer, 1,000 objects on the active layer (300 texts with markup, 300
// shapes with gradients casting shadows, 200 connectors glued to the shapes, 100 curves, 100 arrows) and
// 1,000 more of the same kinds on the layer beneath it.
//  (a) a full render as after a zoom (the zoom alternates between 100 % and 90 %);
//  (b) one drag step of one object, with the canvas and hit map rendered again;
//  (c) one scroll step of 10 pixels, rendered;
//  (d) one hit test.
// The drag step moves a shape in the middle of the z-order (index 450 of 1,000, with two connectors glued
// to it) or an arrow near the top (index 990).
// Each runs with every kept drawing (kept:2, the editor's way: the drawing beneath the active layer, the
// last frame for scroll steps, the frame below the dragged objects for drag steps), with the drawing
// beneath the active layer alone (kept:1) and with every frame drawn in full (kept:0), with and without
// object shadows. Drag and scroll steps also run without the objects' drawn extents (kept:3): a drag
// step then draws everything above the dragged objects where kept:2 redraws only the area the step
// changes, and a scroll step draws every object into the uncovered bands instead of those reaching them; the
// budget of a 60 Hz frame is 16.7 ms and the floor is a plain QPainter::drawImage of a 1920 x 1080 image onto
// a canvas of that size.
#include "editor/editor_core.h"

#include "gui_benchmark_main.h"
#include "model/rectangle_object.h"
#include "model/text_object.h"
#include "model/units.h"
#include "objects/bitmap_object.h"
#include "objects/curve_line_object.h"
#include "objects/session.h"
#include "objects/straight_line_object.h"

#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace markplate {
namespace {

constexpr int kCanvasWidth = 1920;
constexpr int kCanvasHeight = 1080;
constexpr int kHostWidth = 3840;
constexpr int kHostHeight = 2160;
constexpr double kFrameBudgetMs = 16.7;
constexpr double kUnitsPerPixel = UnitsPerInch / 96.0;

int32_t Units(double Pixels) {
    return static_cast<int32_t>(Pixels * kUnitsPerPixel);
}

// The cells of a 40 x 25 raster over the canvas, 48 x 43 pixels each, shifted by Shift pixels.
QRect Cell(int Index, int Shift) {
    return QRect(Shift + (Index % 40) * 48, Shift + (Index / 40) * 43, 40, 34);
}

TRect UnitsRect(const QRect& R) {
    return TRect{Units(R.left()), Units(R.top()), Units(R.right()), Units(R.bottom())};
}

QImage HostImage() {
    QImage image(kHostWidth, kHostHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHostHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kHostWidth; ++x)
            row[x] = qRgb((x / 3) & 0xFF, (y / 2) & 0xFF, ((x + y) / 5) & 0xFF);
    }
    return image;
}

// 300 texts, 300 shapes, 200 glued connectors, 100 curves and 100 arrows in the raster's cells.
void FillLayer(TBaseObjectList& Layer, int Shift) {
    std::vector<TRectangleObject*> shapes;
    int cell = 0;
    for (int i = 0; i < 300; ++i, ++cell) {
        auto text = TBaseObject::CreateNew<TTextObject>();
        text->FRect = UnitsRect(Cell(cell, Shift));
        text->FText = "\\BLabel\\b " + std::to_string(i) + " \\C0000ffblue\\C000000 \\Ii\\i";
        Layer.Add(std::move(text));
    }
    for (int i = 0; i < 300; ++i, ++cell) {
        auto shape = TBaseObject::CreateNew<TRectangleObject>();
        shape->FRect = UnitsRect(Cell(cell, Shift));
        shape->FFillColor = RGB(80 + i % 150, 200, 120);
        shape->FGradientColor = RGB(20, 40, 200 - i % 100);
        shapes.push_back(shape.get());
        Layer.Add(std::move(shape));
    }
    for (int i = 0; i < 200; ++i) {
        TRectangleObject* from = shapes[static_cast<size_t>(i)];
        TRectangleObject* to = shapes[static_cast<size_t>(i + 1)];
        auto line = TBaseObject::CreateNew<TStraightLineObject>();
        const TPoint a = from->LinkPointPosition(0);
        const TPoint b = to->LinkPointPosition(0);
        line->FRect = TRect{a.X, a.Y, b.X, b.Y};
        line->SetLink(1, from, 0);
        line->SetLink(2, to, 0);
        Layer.Add(std::move(line));
    }
    for (int i = 0; i < 100; ++i, ++cell) {
        const QRect r = Cell(cell, Shift);
        auto curve = TBaseObject::CreateNew<TCurveLineObject>();
        for (QPoint p : {r.bottomLeft(), QPoint(r.left() + 12, r.top()), QPoint(r.left() + 26, r.bottom()),
                         r.topRight()})
            curve->FPoints.push_back(TPoint{Units(p.x()), Units(p.y())});
        curve->UpdateBounds();
        Layer.Add(std::move(curve));
    }
    for (int i = 0; i < 100; ++i, ++cell) {
        auto arrow = TBaseObject::CreateNew<TStraightLineObject>();
        arrow->FRect = UnitsRect(Cell(cell, Shift));
        arrow->SetProperty(propLineEnd, int32_t{2 * 256 + 51});
        Layer.Add(std::move(arrow));
    }
}

// The editor over the drawing at 100 %, scrolled home, the active layer above the other one.
struct FrameScene {
    TEditorCore Core{96};

    // Kept: 2 every kept drawing, 3 all but the drawn extents, 1 only the drawing beneath the active
    // layer, 0 none.
    FrameScene(int Kept, bool Shadows) {
        TDiagramPage* page = Core.Container().AppendPage();
        InitPage(*page, nullptr);
        page->FWidth = Units(kHostWidth);
        page->FHeight = Units(kHostHeight);
        while (page->Count() < 2)
            page->AppendLayer();
        auto picture = TBitmapObject::CreateFromImage(TLinearBitmap(HostImage()));
        picture->FRect = TRect{0, 0, page->FWidth, page->FHeight};
        Core.Container().FStencil->Add(std::move(picture));
        FillLayer(*page->Layer(0), 24);
        FillLayer(*page->Layer(1), 4);
        Core.Container().FObjectShadows = Shadows;
        Core.SetSetting(&TDesignerSetup::UndoHistory, 0);
        Core.Renderer().LayerCache().SetEnabled(Kept >= 1);
        Core.Renderer().ShownFrame().SetEnabled(Kept >= 2);
        Core.Renderer().DragPrefix().SetEnabled(Kept >= 2);
        Core.Renderer().DragDamage().SetEnabled(Kept == 2);
        Core.Renderer().ActiveExtents().SetEnabled(Kept == 2);
        Core.DrawPanelResize(kCanvasWidth, kCanvasHeight);
        Core.ResetView(nullptr);
        Core.SetActiveLayer(1);
        Core.SetScrollPositions(0, 0);
        Core.PaintCanvas();
    }
};

void SetLabels(benchmark::State& State, const FrameScene& Scene) {
    State.counters["budget_ms"] = kFrameBudgetMs;
    State.counters["objects"] = Scene.Core.ActiveLayer()->Count();
}

// Arguments: kept drawings (2 all, 1 beneath the active layer, 0 none); object shadows on (1) or off (0).
void FrameArgs(benchmark::internal::Benchmark* B) {
    B->ArgNames({"kept", "shadows"});
    for (int kept : {2, 1, 0})
        for (int shadows : {1, 0})
            B->Args({kept, shadows});
    B->Unit(benchmark::kMillisecond);
}

// As FrameArgs, with the kept drawings without drawn extents (kept:3) too.
void ScrollArgs(benchmark::internal::Benchmark* B) {
    B->ArgNames({"kept", "shadows"});
    for (int kept : {2, 3, 1, 0})
        for (int shadows : {1, 0})
            B->Args({kept, shadows});
    B->Unit(benchmark::kMillisecond);
}

// As ScrollArgs, and which object is dragged: 0 the shape in the middle of the z-order, 1 the arrow near
// the top.
void DragArgs(benchmark::internal::Benchmark* B) {
    B->ArgNames({"kept", "shadows", "top"});
    for (int top : {0, 1})
        for (int kept : {2, 3, 1, 0})
            for (int shadows : {1, 0})
                B->Args({kept, shadows, top});
    B->Unit(benchmark::kMillisecond);
}

void BM_FullRenderAfterZoom(benchmark::State& State) {
    FrameScene scene(static_cast<int>(State.range(0)), State.range(1) != 0);
    bool zoomed = false;
    for (auto _ : State) {
        zoomed = !zoomed;
        scene.Core.ApplyZoomText(zoomed ? "90" : "100");
        scene.Core.PaintCanvas();
        benchmark::DoNotOptimize(scene.Core.BackBuffer().constBits());
    }
    SetLabels(State, scene);
}
BENCHMARK(BM_FullRenderAfterZoom)->Apply(FrameArgs);

void BM_DragStep(benchmark::State& State) {
    FrameScene scene(static_cast<int>(State.range(0)), State.range(1) != 0);
    // A shape near the middle of the canvas pressed on its body (object 450: shape 150, cell 450), or
    // an arrow near the top (object 990: arrow 90, cell 790).
    const bool top = State.range(2) != 0;
    const int32_t index = top ? 990 : 450;
    const QRect target = Cell(top ? 790 : 450, 4);
    // The first pixel of the cell where the object lies on top (connectors cross the shapes).
    TPoint pressed{kNoPoint, 0};
    for (int y = target.top(); y <= target.bottom() && pressed.X == kNoPoint; ++y)
        for (int x = target.left(); x <= target.right() && pressed.X == kNoPoint; ++x)
            if (scene.Core.HitTest(x, y).Index == index)
                pressed = TPoint{x, y};
    if (pressed.X == kNoPoint) {
        State.SkipWithError("the object to drag lies hidden");
        return;
    }
    scene.Core.MouseDown(mbLeft, ssLeft, pressed);
    int step = 0;
    for (auto _ : State) {
        // Back and forth by ten pixels, so that every step moves the object.
        step = 1 - step;
        scene.Core.MouseMove(ssLeft, TPoint{pressed.X + step * 10, pressed.Y});
        scene.Core.PaintCanvas();
        benchmark::DoNotOptimize(scene.Core.HitMap().constBits());
    }
    SetLabels(State, scene);
    // The share of steps drawn from the damaged area alone.
    State.counters["damage_steps"] =
        benchmark::Counter(static_cast<double>(scene.Core.Renderer().DragDamage().DamageFrames()) /
                           static_cast<double>(State.iterations()));
}
BENCHMARK(BM_DragStep)->Apply(DragArgs);

void BM_ScrollStep(benchmark::State& State) {
    FrameScene scene(static_cast<int>(State.range(0)), State.range(1) != 0);
    int step = 0;
    for (auto _ : State) {
        step = 1 - step;
        scene.Core.SetScrollPositions(step * 10, step * 10);
        scene.Core.PaintCanvas();
        benchmark::DoNotOptimize(scene.Core.BackBuffer().constBits());
    }
    SetLabels(State, scene);
}
BENCHMARK(BM_ScrollStep)->Apply(ScrollArgs);

void BM_HitTest(benchmark::State& State) {
    FrameScene scene(2, true);
    int i = 0;
    for (auto _ : State) {
        const QPoint p = Cell(300 + (i++ % 300), 4).center();
        benchmark::DoNotOptimize(scene.Core.HitTest(p.x(), p.y()));
    }
    SetLabels(State, scene);
}
BENCHMARK(BM_HitTest)->Unit(benchmark::kMicrosecond);

// The floor: one 1920 x 1080 image drawn onto a canvas of that size.
void BM_FloorDrawImage(benchmark::State& State) {
    QImage source = HostImage().copy(0, 0, kCanvasWidth, kCanvasHeight);
    QImage canvas(kCanvasWidth, kCanvasHeight, QImage::Format_RGB32);
    for (auto _ : State) {
        QPainter painter(&canvas);
        painter.drawImage(0, 0, source);
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
    State.counters["budget_ms"] = kFrameBudgetMs;
}
BENCHMARK(BM_FloorDrawImage)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace markplate

int main(int argc, char** argv) {
    // Undo snapshots and copies read objects back through the session's class table.
    const markplate::Session session;
    return markplate::RunGuiBenchmarks(argc, argv);
}
