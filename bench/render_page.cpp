// Rendering a 4000 x 3000 page with 1,000 mixed objects, plainly and antialiased, and the combination
// step of the antialiased rendering against a plain copy of the same three surfaces as its floor.
#include "render/page_renderer.h"

#include "gui_benchmark_main.h"
#include "model/ellipse_object.h"
#include "model/flowchart_object.h"
#include "model/rectangle_object.h"
#include "objects/curve_line_object.h"
#include "objects/straight_line_object.h"
#include "platform/font.h"

#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

namespace markplate {
namespace {

// Width and Height are in target pixels. The page size and the object coordinates are these values
// times 16, and the view scales by 1/16 to get back to them.
constexpr int32_t Width = 4000;
constexpr int32_t Height = 3000;

// One page of 1,000 objects of six kinds at random places, the same on every run, drawn at one pixel
// per 16 units.
struct Scene {
    TDiagramContainer Container;
    Font DefaultFont;
    TDrawView View;

    Scene() {
        Container.New();
        TDiagramPage& page = *Container.Page(0);
        page.FWidth = Width * 16;
        page.FHeight = Height * 16;
        TDiagramLayer& layer = *page.Layer(0);
        // A fixed seed gives the same sequence on each run. The order and number of draws matter
        // too: adding or moving one call changes the objects after it.
        std::mt19937 random(7);
        // Returns a multiple of 16 units from 0 to (limit - 1) * 16, so the value falls on a whole
        // pixel at the view's scale.
        auto coordinate = [&](int32_t limit) {
            return static_cast<int32_t>(random() % uint32_t(limit)) * 16;
        };
        for (int i = 0; i < 1000; ++i) {
            // The margins keep objects on the page. At most x is 3799 pixels and the rectangle is
            // 50 + 149 wide, ending at 3998 of 4000; y reaches 2849 and the height 37.5 + 99,
            // ending at 2985.5 of 3000.
            const int32_t x = coordinate(Width - 200), y = coordinate(Height - 150);
            const TRect rect{x, y, x + 800 + coordinate(150), y + 600 + coordinate(100)};
            const TColor colour = random() & 0xFFFFFF;
            switch (i % 6) {
            case 0:
            case 1: {
                auto object = TBaseObject::CreateNew<TRectangleObject>();
                object->FRect = rect;
                object->FFillColor = colour;
                object->FLineWidth = 32;
                // Only multiples of 12 pass, so every second object of case 0 carries text and
                // those of case 1 stay plain.
                if (i % 12 == 0)
                    object->SetText("Box \\Bbold\\b");
                layer.Add(std::move(object));
                break;
            }
            case 2: {
                auto object = TBaseObject::CreateNew<TEllipseObject>();
                object->FRect = rect;
                object->FFillColor = colour;
                object->FLineWidth = 48;
                layer.Add(std::move(object));
                break;
            }
            case 3: {
                auto object = TFlowchartObject::CreateFlowchart(i % 4 == 0 ? fkSlantRight : fkRounded1);
                object->FRect = rect;
                object->FFillColor = colour;
                object->FLineWidth = 32;
                object->SetText("Step");
                layer.Add(std::move(object));
                break;
            }
            case 4: {
                auto object = TBaseObject::CreateNew<TStraightLineObject>();
                object->FLineWidth = 40;
                object->FLineColor = colour;
                object->FRect = rect;
                layer.Add(std::move(object));
                break;
            }
            default: {
                auto object = TBaseObject::CreateNew<TCurveLineObject>();
                object->FLineWidth = 40;
                object->FLineColor = colour;
                // The curve takes its place from points instead of FRect: it starts bottom left,
                // rises to the top 800 units (50 pixels) further right, and ends bottom right. The
                // bounds are updated once the points are set.
                object->FPoints = {{rect.Left, rect.Bottom},
                                   {rect.Left + 200 * 16 / 4, rect.Top},
                                   {rect.Right, rect.Bottom}};
                object->UpdateBounds();
                layer.Add(std::move(object));
                break;
            }
            }
        }
        View.ScaleX = View.ScaleY = 1.0 / 16;
        View.Mode = dmOutput;
        // The view points at members of this same Scene, so a copied or moved Scene would still
        // refer to the old one. Copies of the view stay usable while the Scene lives.
        View.Font = &DefaultFont;
        View.Container = &Container;
    }
    const TDiagramPage& Page() const { return *Container.Page(0); }
};

// Built on the first call and then shared, so the render benchmarks make that call before their
// timed loops.
Scene& TheScene() {
    static Scene scene;
    return scene;
}

// The target is made inside the loop, so allocating it and filling it with white count towards the
// time, just as in the antialiased run.
void BM_RenderPlain(benchmark::State& state) {
    Scene& scene = TheScene();
    for (auto _ : state) {
        TFastBitmap target(Width, Height, pf32bit, clWhite);
        RenderPage(scene.Page(), target, scene.View, false, -1);
        benchmark::DoNotOptimize(target.Bits());
    }
}
BENCHMARK(BM_RenderPlain)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderAntialiased(benchmark::State& state) {
    Scene& scene = TheScene();
    for (auto _ : state) {
        TFastBitmap target(Width, Height, pf32bit, clWhite);
        RenderPage(scene.Page(), target, scene.View, true, -1);
        benchmark::DoNotOptimize(target.Bits());
    }
}
BENCHMARK(BM_RenderAntialiased)->Unit(benchmark::kMillisecond)->UseRealTime();

// The three surfaces the combination step works on: the sharp drawing, the complete drawing and the
// drawing at twice the resolution, made as the antialiased rendering makes them.
struct Surfaces {
    TFastBitmap Sharp{Width, Height, pf32bit, clWhite};
    TFastBitmap Reference{Width, Height, pf32bit, clWhite};
    TFastBitmap High{2 * Width, 2 * Height, pf32bit, clWhite};

    // All three surfaces show the same page. Only the mode differs between Reference and Sharp,
    // while High keeps the output mode at scale 1/8, which maps 64000 units to 8000 pixels. Its
    // offset of 1 is one fine pixel, or half a target pixel.
    Surfaces() {
        Scene& scene = TheScene();
        RenderPage(scene.Page(), Reference, scene.View, false, -1);
        TDrawView sharp = scene.View;
        sharp.Mode = dmAntialiasBase;
        RenderPage(scene.Page(), Sharp, sharp, false, -1);
        TDrawView fine = scene.View;
        fine.ScaleX *= 2;
        fine.ScaleY *= 2;
        fine.OffsetX = 1;
        fine.OffsetY = 1;
        RenderPage(scene.Page(), High, fine, false, -1);
    }
};

Surfaces& TheSurfaces() {
    static Surfaces surfaces;
    return surfaces;
}

// Copies row by row through ScanLine, so the two row layouts may differ. Both surfaces must have 4
// bytes per pixel, and Dest must be at least as wide and high as Source.
void CopySurface(const TFastBitmap& Source, TFastBitmap& Dest) {
    for (int32_t row = 0; row < Source.Height(); ++row)
        std::memcpy(Dest.ScanLine(row), Source.ScanLine(row), static_cast<size_t>(Source.Width()) * 4);
}

void BM_Combine(benchmark::State& state) {
    Surfaces& surfaces = TheSurfaces();
    TFastBitmap target(Width, Height, pf32bit, clWhite);
    int64_t replaced = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The combination changes target in place, so each pass must start from the sharp drawing
        // again. The timer is paused to keep this copy out of the result.
        CopySurface(surfaces.Sharp, target);
        state.ResumeTiming();
        replaced = CombineAntialiased(target, surfaces.Reference, surfaces.High);
        benchmark::DoNotOptimize(target.Bits());
    }
    state.counters["replaced"] = static_cast<double>(replaced);
    // Sharp and Reference count once each and High four times, having twice the width and height:
    // 4000 * 3000 * 4 * 6 = 288,000,000 bytes per pass. BM_PlainCopy uses the same figure, so the
    // two rates compare directly.
    state.SetBytesProcessed(state.iterations() * int64_t{Width} * Height * 4 * 6);
}
BENCHMARK(BM_Combine)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: reading the same three surfaces (six times the target's bytes) and writing the target.
void BM_PlainCopy(benchmark::State& state) {
    Surfaces& surfaces = TheSurfaces();
    TFastBitmap target(Width, Height, pf32bit, clWhite);
    TFastBitmap highCopy(2 * Width, 2 * Height, pf32bit, clWhite);
    for (auto _ : state) {
        CopySurface(surfaces.Sharp, target);
        // Overwrites the copy just made, since what counts is that both sources are read in full.
        CopySurface(surfaces.Reference, target);
        CopySurface(surfaces.High, highCopy);
        benchmark::DoNotOptimize(target.Bits());
        benchmark::DoNotOptimize(highCopy.Bits());
    }
    state.SetBytesProcessed(state.iterations() * int64_t{Width} * Height * 4 * 6);
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace markplate

int main(int argc, char** argv) {
    return markplate::RunGuiBenchmarks(argc, argv);
}
