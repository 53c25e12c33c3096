// The clipboard with a selection of 1,000 objects (rectangles, ellipses, texts and lines glued between
// them). A copy only serialises the selection, against the peer of writing the same layer's record into
// memory; the picture another program asks for is rendered from the copied bytes (read back, framed,
// rasterised, and encoded as PNG), against the peer of RenderLayer alone on a surface of the same size.
#include "editor/clipboard.h"
#include "editor/editor_core.h"

#include "gui_benchmark_main.h"
#include "model/ellipse_object.h"
#include "model/rectangle_object.h"
#include "model/text_object.h"
#include "model/units.h"
#include "objects/session.h"
#include "objects/straight_line_object.h"
#include "persistence/mem_stream.h"
#include "platform/rounding.h"
#include "raster/fast_bitmap.h"
#include "raster/pixel_format.h"
#include "render/page_renderer.h"

#include <QBuffer>

#include <benchmark/benchmark.h>

#include <memory>

namespace markplate {
namespace {

constexpr int kColumns = 25;
constexpr int kRows = 10;
// One cell holds a rectangle, an ellipse, a text and a line from the rectangle to the ellipse: 4 objects.
constexpr int32_t kCell = 24 * UnitsPerInch / 96;

struct ClipboardScene {
    TEditorCore Core{96};

    ClipboardScene() {
        TDiagramPage* page = Core.Container().AppendPage();
        InitPage(*page, nullptr);
        page->FWidth = kColumns * 2 * kCell;
        page->FHeight = kRows * 2 * kCell;
        Core.DrawPanelResize(800, 600);
        Core.SetActivePage(0);
        TDiagramLayer& layer = *Core.ActiveLayer();
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumns; ++column) {
                const int32_t x = column * 2 * kCell;
                const int32_t y = row * 2 * kCell;
                auto box = TBaseObject::CreateNew<TRectangleObject>();
                box->FRect = TRect{x, y, x + kCell * 3 / 4, y + kCell / 2};
                TRectangleObject* from = box.get();
                layer.Add(std::move(box));
                auto ellipse = TBaseObject::CreateNew<TEllipseObject>();
                ellipse->FRect = TRect{x + kCell, y + kCell, x + kCell * 7 / 4, y + kCell * 3 / 2};
                TEllipseObject* to = ellipse.get();
                layer.Add(std::move(ellipse));
                auto text = TTextObject::CreateWithText("Label " + std::to_string(row * kColumns + column));
                text->FRect = TRect{x, y + kCell, x + kCell, y + kCell * 3 / 2};
                layer.Add(std::move(text));
                auto line = TBaseObject::CreateNew<TStraightLineObject>();
                const TPoint a = from->LinkPointPosition(0);
                const TPoint b = to->LinkPointPosition(0);
                line->FRect = TRect{a.X, a.Y, b.X, b.Y};
                TStraightLineObject* glued = line.get();
                layer.Add(std::move(line));
                glued->SetLink(1, from, 0);
                glued->SetLink(2, to, 0);
            }
        layer.SelectAll();
        Core.SetActiveObject(layer.Object(layer.Count() - 1));
    }
};

ClipboardScene& Scene() {
    static ClipboardScene scene;
    return scene;
}

void BM_CopySelection(benchmark::State& State) {
    ClipboardScene& scene = Scene();
    for (auto _ : State)
        benchmark::DoNotOptimize(scene.Core.CopySelectionBlock());
    State.counters["objects"] = scene.Core.ActiveLayer()->SelectedCount();
}
BENCHMARK(BM_CopySelection)->Unit(benchmark::kMicrosecond);

void BM_SerialiseLayerPeer(benchmark::State& State) {
    ClipboardScene& scene = Scene();
    for (auto _ : State) {
        TMemStream stream;
        scene.Core.ActiveLayer()->SaveToStream(stream);
        benchmark::DoNotOptimize(stream.Size());
    }
}
BENCHMARK(BM_SerialiseLayerPeer)->Unit(benchmark::kMicrosecond);

// Argument: antialiasing off (0) or on (1), as the setting says.
void BM_ClipboardPngOnDemand(benchmark::State& State) {
    ClipboardScene& scene = Scene();
    const std::string block = scene.Core.CopySelectionBlock();
    TClipboardPictureSettings settings = ClipboardPictureSettings(scene.Core);
    settings.Antialias = State.range(0) != 0;
    for (auto _ : State) {
        const QImage picture = RenderClipboardImage(block, settings);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        benchmark::DoNotOptimize(png.size());
    }
}
BENCHMARK(BM_ClipboardPngOnDemand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same rendering without reading the bytes back and encoding: RenderLayer on the live layer.
void BM_RenderLayerPeer(benchmark::State& State) {
    ClipboardScene& scene = Scene();
    TDiagramLayer& layer = *scene.Core.ActiveLayer();
    const TRect bounds = layer.GetBounds();
    const double s = scene.Core.PixelsPerUnit();
    TDrawView view;
    view.ScaleX = view.ScaleY = s;
    view.OffsetX = Round(-static_cast<long double>(bounds.Left) * s) + 1;
    view.OffsetY = Round(-static_cast<long double>(bounds.Top) * s) + 1;
    view.Mode = dmOutput;
    view.Font = &scene.Core.CanvasFont();
    view.Container = &scene.Core.Container();
    const int32_t width = Round(static_cast<long double>(bounds.Right - bounds.Left) * s) + 2;
    const int32_t height = Round(static_cast<long double>(bounds.Bottom - bounds.Top) * s) + 2;
    for (auto _ : State) {
        TFastBitmap target(width, height, pf32bit, clWhite);
        RenderLayer(layer, target, view, State.range(0) != 0, static_cast<int32_t>(clWhite));
        benchmark::DoNotOptimize(target.Image().constBits());
    }
    State.counters["pixels"] = double(width) * height;
}
BENCHMARK(BM_RenderLayerPeer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace markplate

int main(int argc, char** argv) {
    // Undo snapshots and copies read objects back through the session's class table.
    const markplate::Session session;
    return markplate::RunGuiBenchmarks(argc, argv);
}
