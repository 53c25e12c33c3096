#include "raster/render/page_renderer.h"

#include "model/page_drawing.h"
#include "platform/qt_canvas.h"
#include "raster/render/smoothing_tables.h"

#include <QPainter>

#include <cstring>
#include <vector>

namespace markplate {

namespace {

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
    // Mark every differing inner pixel and its neighbours.
    std::vector<uint8_t> mask(static_cast<size_t>(width) * height, 0);
    for (int32_t y = 1; y <= height - 2; ++y) {
        const auto* sharp = reinterpret_cast<const uint32_t*>(Target.ScanLine(y));
        const auto* complete = reinterpret_cast<const uint32_t*>(Reference.ScanLine(y));
        for (int32_t x = 1; x <= width - 2; ++x) {
            if (sharp[x] == complete[x])
                continue;
            for (int32_t row = y - 1; row <= y + 1; ++row)
                std::memset(&mask[static_cast<size_t>(row) * width + x - 1], 1, 3);
        }
    }

    const TSmoothingTables& tables = SmoothingTables();
    const uint8_t* even = tables.Even.data();
    const uint8_t* weighted = tables.Weighted.data();
    // Red leans two thirds to the left sample, blue to the right one, green is the plain mean.
    auto pair = [&](uint32_t left, uint32_t right) {
        const Channels p = Split(left), q = Split(right);
        return Channels{weighted[q.Blue * 256 + p.Blue], even[p.Green * 256 + q.Green],
                        weighted[p.Red * 256 + q.Red]};
    };
    int64_t replaced = 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* marks = &mask[static_cast<size_t>(y) * width];
        auto* out = reinterpret_cast<uint32_t*>(Target.ScanLine(y));
        const auto* upper = reinterpret_cast<const uint32_t*>(HighResolution.ScanLine(2 * y));
        const auto* lower = reinterpret_cast<const uint32_t*>(HighResolution.ScanLine(2 * y + 1));
        for (int32_t x = 0; x < width; ++x) {
            if (marks[x] == 0)
                continue;
            const Channels top = pair(upper[2 * x], upper[2 * x + 1]);
            const Channels bottom = pair(lower[2 * x], lower[2 * x + 1]);
            const uint32_t blue = even[top.Blue * 256 + bottom.Blue];
            const uint32_t green = even[top.Green * 256 + bottom.Green];
            const uint32_t red = even[top.Red * 256 + bottom.Red];
            // The fourth byte stays as the sharp drawing left it (opaque on Qt's 32-bit surfaces).
            out[x] = blue | (green << 8) | (red << 16) | (out[x] & 0xFF000000u);
            ++replaced;
        }
    }
    return replaced;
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
        Background = 0;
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

    // Twice the resolution, starting from the sharp drawing; a point on pixel p lands on pixel 2p + 1.
    TFastBitmap high(2 * width, 2 * height, pf32bit, static_cast<TColor>(Background));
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
