// Rubber-band selection over a full-screen hit map (1920 x 1080), against two peers in the same run: a
// plain per-pixel QImage::pixel scan doing the same selection, and a bare read of every pixel (the
// memory-bandwidth floor).
#include "model/draw_view.h"
#include "model/object_list.h"
#include "model/units.h"
#include "platform/qt_canvas.h"

#include <benchmark/benchmark.h>

#include <QImage>

namespace markplate {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

class BenchBox : public TBaseObject {
public:
    explicit BenchBox(TRect R) { FRect = R; }
    std::string ClassName() const override { return "BenchBoxObject"; }
    TClassTag ClassTag() const override { return TClassTag::Rectangle; }
    std::unique_ptr<TBaseObject> CreateBlank() const override { return std::make_unique<BenchBox>(TRect{}); }
    void Draw(Canvas&, const TDrawView& View, int Index) override {
        View.HitCanvas->SetBrush(Brush::SolidBrush(HitColor(Index, 0)));
        View.HitCanvas->FillRect(RectToDevice(View, FRect));
    }
};

TDrawView ScreenView() {
    TDrawView view;
    view.ScaleX = view.ScaleY = 1;
    return view;
}

// Columns x rows boxes of 20 x 20 pixels with 4-pixel gaps, drawn on a white hit map.
struct Scene {
    TBaseObjectList list;
    QImage map{kWidth, kHeight, QImage::Format_RGB32};

    explicit Scene(int Count) {
        map.fill(Qt::white);
        for (int i = 0; i < Count; ++i) {
            int x = (i * 24) % (kWidth - 24);
            int y = ((i * 24) / (kWidth - 24)) * 24 % (kHeight - 24);
            list.Add(new BenchBox(TRect{x, y, x + 20, y + 20}));
        }
        QtCanvas hit(map);
        TDrawView view = ScreenView();
        view.HitCanvas = &hit;
        list.DrawAll(hit, view);
        hit.End();
    }
};

const TRect kFullBand{-10, -10, kWidth + 10, kHeight + 10};

void BM_SelectInRect(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    TDrawView view = ScreenView();
    for (auto _ : state) {
        scene.list.DeselectAll();
        benchmark::DoNotOptimize(scene.list.SelectInRect(kFullBand, scene.map, view));
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// The same selection written the obvious way: QImage::pixel for every pixel.
void BM_PeerPixelScan(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        scene.list.DeselectAll();
        TBaseObject* last = nullptr;
        QRgb previous = 0xFFFFFFFF;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                QRgb pixel = scene.map.pixel(x, y);
                if (pixel != 0xFFFFFFFF && pixel != previous) {
                    int index = HitObjectIndex(PixelToColor(pixel));
                    if (index < scene.list.Count()) {
                        last = scene.list.Object(index);
                        last->FSelected = true;
                    }
                }
                previous = pixel;
            }
        benchmark::DoNotOptimize(last);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Reading every pixel once and nothing else.
void BM_PeerMemoryFloor(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int y = 0; y < kHeight; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(scene.map.constScanLine(y));
            for (int x = 0; x < kWidth; ++x)
                sum += row[x];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

BENCHMARK(BM_SelectInRect)->Arg(0)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerPixelScan)->Arg(0)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerMemoryFloor)->Arg(0)->Arg(3000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace markplate

BENCHMARK_MAIN();
