// The editor's canvas at 1920 x 1080: a full render of the example diagram over a 3840 x 2160 host picture
// in the global stencil layer (page background, stencil, layers, handles, hit map), and a hit test, against
// the floor of a plain QPainter::drawImage of the same background onto a canvas of the same size. A 60 Hz
// screen leaves 16.7 ms per frame.
#include "editor/editor_core.h"

#include "gui_benchmark_main.h"
#include "model/units.h"
#include "objects/bitmap_object.h"
#include "objects/diagram_file.h"
#include "objects/session.h"

#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace markplate {
namespace {

constexpr int kCanvasWidth = 1920;
constexpr int kCanvasHeight = 1080;
constexpr int kHostWidth = 3840;
constexpr int kHostHeight = 2160;

// examples/example.zrd: from MARKPLATE_SOURCE_DIR, else beside the source tree this file was built from,
// else above the folder of the program.
std::string ExampleDiagram() {
    namespace fs = std::filesystem;
    std::vector<fs::path> roots;
    if (const char* source = std::getenv("MARKPLATE_SOURCE_DIR"))
        roots.emplace_back(source);
    roots.push_back(fs::absolute(fs::path(__FILE__)).parent_path().parent_path());
    std::error_code error;
    roots.push_back(fs::read_symlink("/proc/self/exe", error).parent_path().parent_path());
    for (const fs::path& root : roots)
        if (fs::exists(root / "examples" / "example.zrd", error))
            return (root / "examples" / "example.zrd").string();
    throw std::runtime_error("examples/example.zrd not found; set MARKPLATE_SOURCE_DIR");
}

// A host picture with something in every pixel: colour ramps in both directions.
QImage HostPicture() {
    QImage image(kHostWidth, kHostHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHostHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kHostWidth; ++x)
            row[x] = qRgb(x * 255 / kHostWidth, y * 255 / kHostHeight, (x + y) & 0xFF);
    }
    return image;
}

// The editor as a session sets it up: the page covers the host picture, which lies in the stencil; the
// example's objects are on the layers, and one of them is selected so that handles are drawn too.
struct EditorScene {
    QImage Host = HostPicture();
    TEditorCore Core{96};

    EditorScene() {
        LoadDiagramFromFile(Core.Container(), ExampleDiagram());
        TDiagramPage& page = *Core.Container().Page(0);
        page.FWidth = static_cast<int32_t>(std::lround((kHostWidth - 1) * double(UnitsPerInch) / 96));
        page.FHeight = static_cast<int32_t>(std::lround((kHostHeight - 1) * double(UnitsPerInch) / 96));
        auto picture = TBitmapObject::CreateFromImage(TLinearBitmap(Host));
        picture->FRect = TRect{0, 0, page.FWidth, page.FHeight};
        Core.Container().FStencil->Add(std::move(picture));
        Core.DrawPanelResize(kCanvasWidth, kCanvasHeight);
        Core.ResetView(nullptr);
        if (TDiagramLayer* layer = Core.ActiveLayer(); layer != nullptr && layer->Count() > 0)
            Core.SetActiveObject(layer->Object(layer->Count() - 1));
    }
};

EditorScene& Scene() {
    static EditorScene scene;
    return scene;
}

void BM_CanvasFullRender(benchmark::State& state) {
    EditorScene& scene = Scene();
    for (auto _ : state) {
        scene.Core.InvalidateCanvas();
        scene.Core.PaintCanvas();
        benchmark::DoNotOptimize(scene.Core.BackBuffer().constBits());
    }
    state.counters["objects"] = scene.Core.ActivePage()->Layer(0)->Count();
}
BENCHMARK(BM_CanvasFullRender)->Unit(benchmark::kMillisecond);

// After a change: the hit test renders the pending canvas first, then reads one pixel.
void BM_HitTestAfterChange(benchmark::State& state) {
    EditorScene& scene = Scene();
    for (auto _ : state) {
        scene.Core.InvalidateCanvas();
        benchmark::DoNotOptimize(scene.Core.HitTest(kCanvasWidth / 3, kCanvasHeight / 3));
    }
}
BENCHMARK(BM_HitTestAfterChange)->Unit(benchmark::kMillisecond);

// Hovering: nothing changed, so a hit test is one pixel read.
void BM_HitTestClean(benchmark::State& state) {
    EditorScene& scene = Scene();
    scene.Core.PaintCanvas();
    int x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene.Core.HitTest(x, kCanvasHeight / 2));
        x = (x + 37) % kCanvasWidth;
    }
}
BENCHMARK(BM_HitTestClean);

// The floor: only the background picture, copied onto a canvas of the same size.
void BM_FloorDrawImage(benchmark::State& state) {
    EditorScene& scene = Scene();
    QImage canvas(kCanvasWidth, kCanvasHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&canvas);
        painter.drawImage(QPoint(8, 8), scene.Host);
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
BENCHMARK(BM_FloorDrawImage)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace markplate

int main(int argc, char** argv) {
    // Undo snapshots and copies read objects back through the session's class table.
    const markplate::Session session;
    return markplate::RunGuiBenchmarks(argc, argv);
}
