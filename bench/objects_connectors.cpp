// Glued connectors: moving one rectangle that 1,000 connectors are glued to, against moving the same
// rectangle with 1,000 free connectors beside it (the cost of the move alone); and drawing a page of
// 5,000 routed connectors with arrows, against 5,000 straight arrows between the same end points, on a
// 32-bit surface through the Qt canvas.
#include "model/draw_view.h"
#include "model/object_list.h"
#include "model/rectangle_object.h"
#include "model/units.h"
#include "objects/axis_line_object.h"
#include "objects/straight_line_object.h"
#include "platform/qt_canvas.h"

#include <benchmark/benchmark.h>

#include <QImage>

namespace markplate {
namespace {

// Times two pairs of runs where both sides of a pair share one body, so they differ in a single
// choice. MoveShape takes a flag that says whether the connectors are linked to the rectangle, and
// DrawPage takes the line class as its template argument. Scenes and pages are built before the
// timed loop, so set-up stays out of the figures.
constexpr int kGlued = 1000;
constexpr int kPage = 5000;

struct GluedScene {
    TBaseObjectList list;
    TRectangleObject* rect = nullptr;

    explicit GluedScene(bool Glue) {
        auto r = TBaseObject::CreateNew<TRectangleObject>();
        r->FRect = TRect{0, 0, 100000, 100000};
        rect = r.get();
        list.Add(std::move(r));
        for (int i = 0; i < kGlued; ++i) {
            auto line = TBaseObject::CreateNew<TConnectorObject>();
            // Left and bottom grow with i, so no two boxes are alike, and the left edge stays
            // short of the right one: the last connector, i = 999, runs from 299900 to 300000.
            line->FRect = TRect{200000 + i * 100, 0, 300000, 50000 + i * 100};
            // The raw pointer is taken first because the move into the list empties line, and
            // SetLink is called only once the connector is in the list.
            TConnectorObject* raw = line.get();
            list.Add(std::move(line));
            if (Glue)
                raw->SetLink(1, rect, i % 5);
        }
    }
};

void MoveShape(benchmark::State& State, bool Glue) {
    GluedScene scene(Glue);
    TPoint moved;
    int step = 1;
    for (auto _ : State) {
        scene.rect->MoveHandle(step, step, moved, 0, TPoint{1, 1}, hBody);
        // Steps of +1 and -1 alternate, so the moves cancel in pairs however many iterations run.
        step = -step;
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(State.iterations() * kGlued);
}

void BM_MoveShapeWith1000GluedConnectors(benchmark::State& State) {
    MoveShape(State, true);
}
void BM_MoveShapeBeside1000FreeConnectors(benchmark::State& State) {
    MoveShape(State, false);
}

template <class Line> void DrawPage(benchmark::State& State) {
    TBaseObjectList list;
    for (int i = 0; i < kPage; ++i) {
        auto line = TBaseObject::CreateNew<Line>();
        // Cells of 6000 units, 100 to a row: i = 4999 lands at x = 594000, y = 294000.
        int32_t x = (i % 100) * 6000, y = (i / 100) * 6000;
        line->FRect = TRect{x, y, x + 4000, y + 3000};
        line->FLineEnd = MakeLineEnd(leArrow3, 2);
        list.Add(std::move(line));
    }
    QImage surface(1000, 1000, QImage::Format_RGB32);
    TDrawView view;
    view.ScaleX = view.ScaleY = 96.0 / UnitsPerInch * 1.6;
    view.Mode = dmOutput;
    for (auto _ : State) {
        surface.fill(Qt::white);
        QtCanvas canvas(surface);
        list.DrawAll(canvas, view);
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(State.iterations() * kPage);
}

void BM_Draw5000RoutedConnectors(benchmark::State& State) {
    DrawPage<TConnectorObject>(State);
}
void BM_Draw5000StraightArrows(benchmark::State& State) {
    DrawPage<TArrowObject>(State);
}

BENCHMARK(BM_MoveShapeWith1000GluedConnectors);
BENCHMARK(BM_MoveShapeBeside1000FreeConnectors);
BENCHMARK(BM_Draw5000RoutedConnectors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draw5000StraightArrows)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace markplate

BENCHMARK_MAIN();
