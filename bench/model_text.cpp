// Drawing a page of 10,000 text objects with mixed markup onto a 2000 x 2000 surface, per object.
// Peer, run side by side: the same texts without markup drawn with one plain TextOut each, in the same
// font, on the same surface. The ratio of the two is the cost of the markup engine and the object.
// The first argument keeps shaped texts between paints (1, as the editor draws) or nothing (0, every
// run shaped where it is drawn); for text objects the second keeps their laid-out texts (1) or lays
// every text out on every draw (0).
#include "gui_benchmark_main.h"
#include "model/diagram.h"
#include "model/draw_view.h"
#include "model/text_layout_cache.h"
#include "model/text_markup.h"
#include "model/text_object.h"
#include "model/units.h"
#include "platform/qt_canvas.h"
#include "platform/rounding.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace markplate {
namespace {

constexpr int kObjects = 10000;
constexpr int kSurface = 2000;

const char* const kTexts[] = {
    "Total: \\B42\\b items",
    "x\\H2\\h + y\\L1\\l = z\\H2\\L0\\h",
    "\\C0000FFRed\\C000000 and black",
    "\\12Big title\\n\\8small print below it",
    "Temperature 20\\'C \\+ 0.5\\' at noon",
    "\\Oover\\o and \\Uunder\\u and \\Tstruck\\t",
    "Line one\\nLine two\\nLine three",
    "\\@C:\\Program Files\\@ literal path",
    "Page \\p of \\c: \\P",
    "Follow this link\\Ahttp://example.org/",
    "An automatic line break splits this rather long sentence into pieces",
    "\\\"Times New Roman\"Serif \\\"Courier New\"mono \\sback \\#\\<\\>",
};

struct Page {
    TDiagramContainer document;
    std::vector<std::unique_ptr<TTextObject>> objects;
    std::vector<std::string> plain;
    Font font;
    TDrawView view;

    Page() {
        document.New(); // automatic line breaks on
        font.SetSize(10);
        view.ScaleX = view.ScaleY = 96.0 / UnitsPerInch;
        view.Mode = dmOutput;
        view.Font = &font;
        view.Container = &document;
        const double unitsPerPixel = 1.0 / view.ScaleX;
        const int columns = 100;
        for (int i = 0; i < kObjects; ++i) {
            const int column = i % columns;
            const int row = i / columns;
            // 100 x 100 cells of 20 x 20 pixels; each box is 160 x 60 pixels so that texts overlap.
            const int left = column * 20 - 40;
            const int top = row * 20 - 20;
            auto text = TTextObject::CreateWithText(kTexts[i % std::size(kTexts)]);
            text->FRect =
                TRect{static_cast<int32_t>(left * unitsPerPixel), static_cast<int32_t>(top * unitsPerPixel),
                      static_cast<int32_t>((left + 160) * unitsPerPixel),
                      static_cast<int32_t>((top + 60) * unitsPerPixel)};
            text->FTextXAlign = static_cast<int8_t>(i % 5 - 1);
            text->FTextYAlign = static_cast<int8_t>(i % 3 - 1);
            if (i % 17 == 0)
                text->FAngle = 0.5f;
            plain.push_back(StripMarkup(text->FText, false));
            objects.push_back(std::move(text));
        }
    }
};

Page& SharedPage() {
    static Page page;
    return page;
}

// Sets the shaped-text cache for one benchmark from its first argument: 1 keeps shapes, 0 keeps nothing.
class KeptShapes {
public:
    explicit KeptShapes(const benchmark::State& state) {
        QtCanvas::SetShapedTextCacheLimit(state.range(0) ? QtCanvas::kDefaultShapedTextBytes : 0);
    }
    ~KeptShapes() { QtCanvas::SetShapedTextCacheLimit(QtCanvas::kDefaultShapedTextBytes); }
    KeptShapes(const KeptShapes&) = delete;
    KeptShapes& operator=(const KeptShapes&) = delete;
};

// Sets the text layout cache from a text object benchmark's second argument: 1 keeps layouts, 0 none.
class KeptLayouts {
public:
    explicit KeptLayouts(const benchmark::State& state) {
        TextLayoutCache::SetLimit(state.range(1) ? TextLayoutCache::kDefaultLimitBytes : 0);
    }
    ~KeptLayouts() { TextLayoutCache::SetLimit(TextLayoutCache::kDefaultLimitBytes); }
    KeptLayouts(const KeptLayouts&) = delete;
    KeptLayouts& operator=(const KeptLayouts&) = delete;
};

void PerObject(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kObjects);
    state.counters["per_object"] =
        benchmark::Counter(static_cast<double>(kObjects),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TextObjectsWithMarkup(benchmark::State& state) {
    Page& page = SharedPage();
    const KeptShapes kept(state);
    const KeptLayouts keptLayouts(state);
    QImage surface(kSurface, kSurface, QImage::Format_RGB32);
    for (auto _ : state) {
        surface.fill(Qt::white);
        QtCanvas canvas(surface);
        for (int i = 0; i < kObjects; ++i)
            page.objects[i]->Draw(canvas, page.view, i);
        canvas.End();
        benchmark::DoNotOptimize(surface.constBits());
    }
    PerObject(state);
}
BENCHMARK(BM_TextObjectsWithMarkup)->Args({1, 1})->Args({1, 0})->Args({0, 0})->Unit(benchmark::kMillisecond);

void BM_TextObjectsWithMarkupAndHitMap(benchmark::State& state) {
    Page& page = SharedPage();
    const KeptShapes kept(state);
    const KeptLayouts keptLayouts(state);
    QImage surface(kSurface, kSurface, QImage::Format_RGB32);
    QImage hitMap(kSurface, kSurface, QImage::Format_RGB32);
    for (auto _ : state) {
        surface.fill(Qt::white);
        hitMap.fill(Qt::white);
        QtCanvas canvas(surface);
        QtCanvas hit(hitMap);
        TDrawView view = page.view;
        view.Mode = dmEdit;
        view.HitCanvas = &hit;
        for (int i = 0; i < kObjects; ++i)
            page.objects[i]->Draw(canvas, view, i);
        canvas.End();
        hit.End();
        benchmark::DoNotOptimize(hitMap.constBits());
    }
    PerObject(state);
}
BENCHMARK(BM_TextObjectsWithMarkupAndHitMap)
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond);

// The peer: the plain characters of each text, one TextOut at the box's corner.
void BM_PlainTextOut(benchmark::State& state) {
    Page& page = SharedPage();
    const KeptShapes kept(state);
    QImage surface(kSurface, kSurface, QImage::Format_RGB32);
    Font font = page.font;
    font.Height = -Round(10 * 889 * page.view.ScaleY);
    for (auto _ : state) {
        surface.fill(Qt::white);
        QtCanvas canvas(surface);
        canvas.SetBrushStyle(BrushStyle::Clear);
        canvas.SetFont(font);
        for (int i = 0; i < kObjects; ++i) {
            const TRect r = RectToDevice(page.view, page.objects[i]->FRect);
            canvas.TextOut(r.Left, r.Top + 12, page.plain[i]);
        }
        canvas.End();
        benchmark::DoNotOptimize(surface.constBits());
    }
    PerObject(state);
}
BENCHMARK(BM_PlainTextOut)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace markplate

int main(int argc, char** argv) {
    return markplate::RunGuiBenchmarks(argc, argv);
}
