// Applying a drawing to a 1920 x 1080 image of each kind, against its floor: copying the same image into
// a 32-bit surface and rendering the page onto it, which every way of applying a drawing has to do. The
// ratio is the cost of finding the changed pixels and writing them back in the image's own format.
#include "render/apply_to_image.h"

#include "gui_benchmark_main.h"
#include "model/ellipse_object.h"
#include "model/rectangle_object.h"
#include "objects/straight_line_object.h"
#include "raster/fast_bitmap.h"
#include "render/page_renderer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

namespace markplate {
namespace {

constexpr int32_t Width = 1920;
constexpr int32_t Height = 1080;

// 300 boxes, ellipses and sloped lines at random places, the same on every run, at one pixel per 16 units.
struct Scene {
    TDiagramContainer Container;

    Scene() {
        Container.New();
        TDiagramPage& page = *Container.Page(0);
        page.FWidth = Width * 16;
        page.FHeight = Height * 16;
        std::mt19937 random(11);
        auto coordinate = [&](int32_t limit) {
            return static_cast<int32_t>(random() % uint32_t(limit)) * 16;
        };
        for (int i = 0; i < 300; ++i) {
            const int32_t x = coordinate(Width - 120), y = coordinate(Height - 90);
            const TRect rect{x, y, x + 400 + coordinate(100), y + 300 + coordinate(80)};
            const TColor colour = random() & 0xFFFFFF;
            if (i % 3 == 0) {
                auto object = TBaseObject::CreateNew<TRectangleObject>();
                object->FRect = rect;
                object->FFillColor = colour;
                object->FLineWidth = 32;
                page.Layer(0)->Add(std::move(object));
            } else if (i % 3 == 1) {
                auto object = TBaseObject::CreateNew<TEllipseObject>();
                object->FRect = rect;
                object->FFillColor = colour;
                object->FLineWidth = 48;
                page.Layer(0)->Add(std::move(object));
            } else {
                auto object = TBaseObject::CreateNew<TStraightLineObject>();
                object->FRect = rect;
                object->FLineColor = colour;
                object->FLineWidth = 40;
                page.Layer(0)->Add(std::move(object));
            }
        }
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

// A photograph-like background: smooth colours, every pixel different from its neighbours.
TLinearBitmap Background(int32_t Format) {
    TLinearBitmap image(Width, Height, pf24bit);
    for (int32_t y = 0; y < Height; ++y) {
        uint8_t* row = image.ScanLine(y);
        for (int32_t x = 0; x < Width; ++x) {
            row[3 * x] = static_cast<uint8_t>(x * 255 / Width);
            row[3 * x + 1] = static_cast<uint8_t>(y * 255 / Height);
            row[3 * x + 2] = static_cast<uint8_t>((x + y) % 256);
        }
    }
    if (Format == pf8bit)
        image.SetPixelFormat(pf8bit);
    return image;
}

TApplyOptions Options(bool Covered) {
    TApplyOptions options;
    options.Scale = 1.0 / 16;
    options.MarkCoveredPixels = Covered;
    return options;
}

// The floor: the image's colours on a 32-bit surface, and the page rendered onto it.
void BM_RenderOntoCopy(benchmark::State& state) {
    const TLinearBitmap image = Background(pf24bit);
    TDrawView view;
    view.ScaleX = view.ScaleY = 1.0 / 16;
    view.Mode = dmOutput;
    const Font font = DocumentDefaultFont(TheScene().Container);
    view.Font = &font;
    view.Container = &TheScene().Container;
    for (auto _ : state) {
        TFastBitmap surface;
        image.AssignTo(surface);
        surface.SetPixelFormat(pf32bit);
        RenderPage(*TheScene().Container.Page(0), surface, view, false, -1);
        benchmark::DoNotOptimize(surface.Bits());
    }
}
BENCHMARK(BM_RenderOntoCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// Apply to an image of the format (24-bit colour, 8-bit palette, 8-bit grey), restored before each run.
void BM_Apply(benchmark::State& state) {
    const int32_t format = static_cast<int32_t>(state.range(0));
    TLinearBitmap original = Background(format == pf24bit ? pf24bit : pf8bit);
    if (state.range(1) == 1) // grey
        original.SetPalette(DefaultGreyPalette());
    TLinearBitmap image(original);
    const TApplyOptions options = Options(state.range(2) != 0);
    TChangeMask changed;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(image.Map(), original.Map(), static_cast<size_t>(original.Size()));
        state.ResumeTiming();
        changed = ApplyToImage(TheScene().Container, 0, image, options);
        benchmark::DoNotOptimize(image.Map());
    }
    state.counters["changed"] = static_cast<double>(changed.Count());
}
// Arguments: format, grey palette, covered pixels marked.
BENCHMARK(BM_Apply)
    ->Args({pf24bit, 0, 0})
    ->Args({pf8bit, 0, 0})
    ->Args({pf8bit, 1, 0})
    ->Args({pf24bit, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace markplate

int main(int argc, char** argv) {
    return markplate::RunGuiBenchmarks(argc, argv);
}
