#include "render/page_renderer.h"

#include "model/page_drawing.h"
#include "platform/qt_canvas.h"
#include "raster/linear_bitmap.h"
#include "raster/parallel_for.h"
#include "render/smoothing_tables.h"

#include <QPainter>

#include <atomic>
#include <cstring>
#include <memory>

namespace markplate {

namespace {

// Rows per chunk of the parallel passes: enough work per chunk to outweigh handing it to a thread.
constexpr int32_t kRowsPerChunk = 64;
// Pixels looked at together when searching for differences (eight mask bytes are one 64-bit word).
constexpr int32_t kBlock = 8;

// A page that shows layers owned elsewhere.
class TOpenDiagramPage : public TDiagramPage {
public:
    TOpenDiagramPage() { OwnsObjects = false; }
    std::string ClassName() const override { return "TOpenDiagramPage"; }
    void AddLayer(TDiagramLayer& Layer) { TDynamicObjectList::Add(&Layer); }
};

bool CastsShadows(const TDrawView& View) {
    return View.Container != nullptr && View.Container->FObjectShadows;
}

// The complete drawing as on paper: the shadow pass when the document casts shadows, then the objects.
void DrawComplete(const TDiagramPage& Page, TFastBitmap& Surface, TDrawView View) {
    QtCanvas canvas(Surface.Image());
    if (CastsShadows(View)) {
        View.Mode = dmShadow;
        DrawPageShadows(Page, canvas, View);
        View.Mode = dmOutput;
    }
    DrawPage(Page, canvas, View);
}

// Every pixel of Source as a 2 x 2 block of Target (which is twice as wide and high).
void StretchTwofold(const TFastBitmap& Source, TFastBitmap& Target) {
    const int32_t width = Source.Width();
    for (int32_t y = 0; y < Source.Height(); ++y) {
        const auto* from = reinterpret_cast<const uint32_t*>(Source.ScanLine(y));
        auto* upper = reinterpret_cast<uint32_t*>(Target.ScanLine(2 * y));
        for (int32_t x = 0; x < width; ++x)
            upper[2 * x] = upper[2 * x + 1] = from[x];
        std::memcpy(Target.ScanLine(2 * y + 1), upper, static_cast<size_t>(width) * 8);
    }
}

struct Channels {
    uint8_t Blue, Green, Red;
};

inline Channels Split(uint32_t Pixel) {
    return {static_cast<uint8_t>(Pixel), static_cast<uint8_t>(Pixel >> 8), static_cast<uint8_t>(Pixel >> 16)};
}

} // namespace

int64_t CombineAntialiased(TFastBitmap& Target, const TFastBitmap& Reference,
                           const TFastBitmap& HighResolution) {
    const int32_t width = Target.Width();
    const int32_t height = Target.Height();
    if (width < 3 || height < 3)
        return 0;
    // Mark every differing inner pixel and its neighbours: each row first marks the differing pixels and
    // their left and right neighbours, then a pixel is marked when its own row or one above or below is.
    // Both passes write only rows of their own, so rows run in parallel. Differences are rare, so both
    // passes look at blocks of eight pixels first and skip a block with nothing in it.
    std::unique_ptr<uint8_t[]> across(new uint8_t[static_cast<size_t>(width) * height]);
    ParallelFor(
        0, height - 1,
        [&](int32_t y) {
            uint8_t* marks = &across[static_cast<size_t>(y) * width];
            std::memset(marks, 0, static_cast<size_t>(width));
            if (y == 0 || y == height - 1)
                return;
            const auto* sharp = reinterpret_cast<const uint32_t*>(Target.ScanLine(y));
            const auto* complete = reinterpret_cast<const uint32_t*>(Reference.ScanLine(y));
            auto markPixel = [&](int32_t x) {
                if (sharp[x] != complete[x])
                    marks[x - 1] = marks[x] = marks[x + 1] = 1;
            };
            int32_t x = 1;
            for (; x + kBlock <= width - 1; x += kBlock) {
                uint32_t differences = 0;
                for (int32_t k = 0; k < kBlock; ++k)
                    differences |= sharp[x + k] ^ complete[x + k];
                if (differences != 0)
                    for (int32_t k = 0; k < kBlock; ++k)
                        markPixel(x + k);
            }
            for (; x <= width - 2; ++x)
                markPixel(x);
        },
        kRowsPerChunk);

    const TSmoothingTables& tables = SmoothingTables();
    const uint8_t* even = tables.Even.data();
    const uint8_t* weighted = tables.Weighted.data();
    // Red leans two thirds to the left sample, blue to the right one, green is the plain mean.
    auto pair = [&](uint32_t left, uint32_t right) {
        const Channels p = Split(left), q = Split(right);
        return Channels{weighted[q.Blue * 256 + p.Blue], even[p.Green * 256 + q.Green],
                        weighted[p.Red * 256 + q.Red]};
    };
    std::atomic<int64_t> replaced{0};
    ParallelFor(
        0, height - 1,
        [&](int32_t y) {
            const uint8_t* above = &across[static_cast<size_t>(y > 0 ? y - 1 : y) * width];
            const uint8_t* marks = &across[static_cast<size_t>(y) * width];
            const uint8_t* below = &across[static_cast<size_t>(y < height - 1 ? y + 1 : y) * width];
            auto* out = reinterpret_cast<uint32_t*>(Target.ScanLine(y));
            const auto* upper = reinterpret_cast<const uint32_t*>(HighResolution.ScanLine(2 * y));
            const auto* lower = reinterpret_cast<const uint32_t*>(HighResolution.ScanLine(2 * y + 1));
            int64_t count = 0;
            auto combinePixel = [&](int32_t x) {
                if ((above[x] | marks[x] | below[x]) == 0)
                    return;
                const Channels top = pair(upper[2 * x], upper[2 * x + 1]);
                const Channels bottom = pair(lower[2 * x], lower[2 * x + 1]);
                const uint32_t blue = even[top.Blue * 256 + bottom.Blue];
                const uint32_t green = even[top.Green * 256 + bottom.Green];
                const uint32_t red = even[top.Red * 256 + bottom.Red];
                // The fourth byte stays as the sharp drawing left it (opaque on Qt's 32-bit surfaces).
                out[x] = blue | (green << 8) | (red << 16) | (out[x] & 0xFF000000u);
                ++count;
            };
            int32_t x = 0;
            for (; x + kBlock <= width; x += kBlock) {
                uint64_t a, b, c;
                std::memcpy(&a, above + x, sizeof a);
                std::memcpy(&b, marks + x, sizeof b);
                std::memcpy(&c, below + x, sizeof c);
                if ((a | b | c) != 0)
                    for (int32_t k = 0; k < kBlock; ++k)
                        combinePixel(x + k);
            }
            for (; x < width; ++x)
                combinePixel(x);
            replaced += count;
        },
        kRowsPerChunk);
    return replaced.load();
}

void RenderPage(const TDiagramPage& Page, TFastBitmap& Target, TDrawView View, bool Antialias,
                int32_t Background) {
    View.HitCanvas = nullptr;
    if (!Antialias || Target.PixelFormat() != pf32bit) {
        DrawComplete(Page, Target, View);
        return;
    }

    const int32_t width = Target.Width();
    const int32_t height = Target.Height();
    // The reference: the complete drawing over the target's own pixels or over the background colour.
    TFastBitmap reference;
    if (Background < 0) {
        reference = TFastBitmap(width, height, pf32bit, clWhite);
        {
            QPainter painter(&reference.Image());
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(0, 0, Target.Image());
        }
    } else {
        reference = TFastBitmap(width, height, pf32bit, static_cast<TColor>(Background));
    }
    DrawComplete(Page, reference, View);

    // The sharp drawing: only what is exact at this resolution.
    {
        TDrawView sharp = View;
        sharp.Mode = dmAntialiasBase;
        QtCanvas canvas(Target.Image());
        DrawPage(Page, canvas, sharp);
    }

    // Twice the resolution, starting from the sharp drawing, which covers every pixel (so the surface
    // needs no fill first); a point on pixel p lands on pixel 2p + 1.
    TFastBitmap high(QImage(2 * width, 2 * height, QImage::Format_RGB32));
    if (high.Empty())
        throw ELinearBitmap(OutOfMemoryText);
    StretchTwofold(Target, high);
    TDrawView fine = View;
    fine.ScaleX *= 2;
    fine.ScaleY *= 2;
    fine.OffsetX = 2 * fine.OffsetX + 1;
    fine.OffsetY = 2 * fine.OffsetY + 1;
    {
        QtCanvas canvas(high.Image());
        if (CastsShadows(fine)) {
            fine.Mode = dmShadow;
            DrawPageShadows(Page, canvas, fine);
        }
        fine.Mode = dmOutput;
        DrawPageAntialiased(Page, canvas, fine);
    }

    CombineAntialiased(Target, reference, high);
}

void RenderLayer(TDiagramLayer& Layer, TFastBitmap& Target, const TDrawView& View, bool Antialias,
                 int32_t Background) {
    TOpenDiagramPage page;
    page.AddLayer(Layer);
    RenderPage(page, Target, View, Antialias, Background);
}

} // namespace markplate
