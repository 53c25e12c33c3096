// The cost of editing by mouse:
//  - one drag step: the pointer moves one object of a 1,000-object layer and the canvas (1920 x 1080, with
//    its hit map) is rendered again, against the 16.7 ms frame budget of a 60 Hz screen and, side by side,
//    the floor of QPainter filling the same 1,000 rectangles onto a canvas of that size;
//  - one undo step (RecordChange) on a layer holding a 4000 x 3000 picture, against a plain copy of the
//    picture's pixels. The counters give the bytes one snapshot holds.
#include "editor/editor_core.h"

#include "gui_benchmark_main.h"
#include "model/rectangle_object.h"
#include "model/units.h"
#include "objects/bitmap_object.h"
#include "objects/session.h"
#include "persistence/mem_stream.h"

#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace markplate {
namespace {

constexpr int kCanvasWidth = 1920;
constexpr int kCanvasHeight = 1080;
constexpr int kObjects = 1000;
constexpr double kUnitsPerPixel = UnitsPerInch / 96.0;

int32_t Units(int Pixels) {
    return static_cast<int32_t>(Pixels * kUnitsPerPixel);
}

// Where the boxes lie: a 40 x 25 raster over the canvas, each 40 x 36 pixels.
QRect BoxPixels(int Index) {
    return QRect(10 + (Index % 40) * 47, 10 + (Index / 40) * 42, 40, 36);
}

// An editor at 1920 x 1080 with 1,000 rectangles on the active layer, one of them pressed for dragging.
struct DragScene {
    TEditorCore Core{96};
    TPoint Pressed;

    DragScene() {
        TDiagramPage* page = Core.Container().AppendPage();
        InitPage(*page, nullptr);
        page->FWidth = Units(kCanvasWidth);
        page->FHeight = Units(kCanvasHeight);
        Core.DrawPanelResize(kCanvasWidth, kCanvasHeight);
        Core.ResetView(nullptr);
        Core.SetScrollPositions(0, 0);
        Core.SetSetting(&TDesignerSetup::UndoHistory, 0); // the step's record is measured on its own below
        for (int i = 0; i < kObjects; ++i) {
            auto box = TBaseObject::CreateNew<TRectangleObject>();
            QRect r = BoxPixels(i);
            box->FRect = TRect{Units(r.left()), Units(r.top()), Units(r.right()), Units(r.bottom())};
            Core.ActiveLayer()->Add(std::move(box));
        }
        QRect target = BoxPixels(kObjects / 2);
        Pressed = TPoint{target.center().x(), target.center().y()};
        Core.InvalidateCanvas();
        Core.MouseDown(mbLeft, ssLeft, Pressed);
    }
};

void BM_DragStepWithRender(benchmark::State& state) {
    DragScene scene;
    int step = 0;
    for (auto _ : state) {
        // Back and forth by ten pixels, so that every step moves the object and dirties the canvas.
        step = 1 - step;
        scene.Core.MouseMove(ssLeft, TPoint{scene.Pressed.X + step * 10, scene.Pressed.Y});
        scene.Core.PaintCanvas();
        benchmark::DoNotOptimize(scene.Core.HitMap().constBits());
    }
    state.counters["frame_budget_ms"] = 16.7;
    state.counters["objects"] = scene.Core.ActiveLayer()->Count();
}
BENCHMARK(BM_DragStepWithRender)->Unit(benchmark::kMillisecond);

// The peer: the same rectangles filled and framed with QPainter on a canvas of the same size, once.
void BM_PeerPainterRectangles(benchmark::State& state) {
    QImage canvas(kCanvasWidth, kCanvasHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        painter.setPen(Qt::black);
        painter.setBrush(Qt::white);
        for (int i = 0; i < kObjects; ++i)
            painter.drawRect(BoxPixels(i));
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
BENCHMARK(BM_PeerPainterRectangles)->Unit(benchmark::kMillisecond);

constexpr int kPictureWidth = 4000;
constexpr int kPictureHeight = 3000;

QImage BigPicture() {
    QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    for (int y = 0; y < kPictureHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kPictureWidth; ++x)
            row[x] = qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF);
    }
    return image;
}

void BM_RecordChangeWithBigPicture(benchmark::State& state) {
    TEditorCore core{96};
    TDiagramPage* page = core.Container().AppendPage();
    InitPage(*page, nullptr);
    core.DrawPanelResize(640, 480);
    core.SetActivePage(0);
    auto picture = TBitmapObject::CreateFromImage(TLinearBitmap(BigPicture()));
    picture->FRect = TRect{0, 0, Units(kPictureWidth), Units(kPictureHeight)};
    core.ActiveLayer()->Add(std::move(picture));
    core.SetSetting(&TDesignerSetup::UndoHistory, 5);
    for (auto _ : state)
        core.RecordChange("move", false);
    TMemStream probe;
    core.ActiveLayer()->SaveToStream(probe);
    state.counters["snapshot_bytes"] = static_cast<double>(probe.Size());
    state.counters["pixel_bytes"] = double(kPictureWidth) * kPictureHeight * 4;
}
BENCHMARK(BM_RecordChangeWithBigPicture)->Unit(benchmark::kMillisecond);

// The peer: a plain copy of the picture's pixels into fresh memory.
void BM_PeerCopyPixels(benchmark::State& state) {
    const QImage image = BigPicture();
    const size_t bytes = static_cast<size_t>(image.sizeInBytes());
    for (auto _ : state) {
        std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes]);
        std::memcpy(copy.get(), image.constBits(), bytes);
        benchmark::DoNotOptimize(copy.get());
    }
    state.counters["pixel_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PeerCopyPixels)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace markplate

int main(int argc, char** argv) {
    // Undo snapshots and copies read objects back through the session's class table.
    const markplate::Session session;
    return markplate::RunGuiBenchmarks(argc, argv);
}
