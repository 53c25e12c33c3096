// Loads arbitrary bytes as a diagram file and checks the drawn extent of the first objects of page 1: each
// is drawn alone, in a few views derived from the bytes, in the editor's modes, with its shadow pass and its
// handles, onto a small canvas and hit map cleared to a key colour. No pixel outside the extent may change,
// neither the extent measured in the view itself (drag steps) nor the one measured at the origin and moved
// by the view's offset (scroll steps). An object that cannot tell its extent is skipped.
#include "model/base_object.h"
#include "model/diagram.h"
#include "model/draw_view.h"
#include "model/drawn_extent.h"
#include "model/units.h"
#include "objects/diagram_file.h"
#include "objects/session.h"
#include "offscreen_application.h"
#include "persistence/mem_stream.h"
#include "platform/errors.h"
#include "platform/font.h"
#include "platform/qt_canvas.h"
#include "platform/rounding.h"

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>

namespace {

using namespace markplate;

constexpr int kSurfaceSide = 256;
// Objects checked per input, views per object.
constexpr int32_t kMaxObjects = 8;
constexpr int kViews = 3;
// The canvas is cleared to a colour objects rarely draw; the hit map to white, as the editor clears it.
constexpr QRgb kCanvasKey = 0xFF5AC33C;
constexpr QRgb kHitKey = 0xFFFFFFFF;

// Text needs the fonts of a GUI application; this one draws off screen.
void EnsureApplication() {
    EnsureOffscreenApplication("fuzz_objects_extents");
    static const Session session;
}

// FNV-1a: the views follow from the whole input, so that a mutation of any byte may move them.
uint64_t HashOf(const uint8_t* Data, size_t Size) {
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < Size; ++i)
        hash = (hash ^ Data[i]) * 1099511628211ull;
    return hash;
}

// splitmix64's finaliser: well spread bits for each object and view of one input.
uint64_t Mixed(uint64_t Value) {
    Value = (Value ^ (Value >> 30)) * 0xBF58476D1CE4E5B9ull;
    Value = (Value ^ (Value >> 27)) * 0x94D049BB133111EBull;
    return Value ^ (Value >> 31);
}

// Takes Count values of the hash's low bits.
uint32_t Take(uint64_t& Bits, uint32_t Count) {
    const uint32_t value = static_cast<uint32_t>(Bits % Count);
    Bits /= Count;
    return value;
}

const char* ModeName(TDrawMode Mode) {
    switch (Mode) {
    case dmEdit:
        return "edit";
    case dmEditLinks:
        return "edit with link points";
    case dmInactive:
        return "inactive";
    default:
        return "other";
    }
}

struct TCheck {
    const TBaseObject* Object;
    const TDrawView* View;
    const char* Pass;
};

[[noreturn]] void Fail(const TCheck& Check, const char* Extent, const TRect& R, int X, int Y, QRgb Pixel) {
    std::fprintf(
        stderr,
        "%s drawn outside its %s extent (%d, %d, %d, %d): %s pass, scale %.9g x %.9g, offset %d, %d, "
        "mode %s; first pixel %d, %d is %08x\n",
        Check.Object->ClassName().c_str(), Extent, R.Left, R.Top, R.Right, R.Bottom, Check.Pass,
        Check.View->ScaleX, Check.View->ScaleY, Check.View->OffsetX, Check.View->OffsetY,
        ModeName(Check.View->Mode), X, Y, static_cast<unsigned>(Pixel));
    std::abort();
}

// Aborts at the first pixel of Image outside R that is not Key.
void ExpectKeptOutside(const QImage& Image, QRgb Key, const TRect& R, const TCheck& Check,
                       const char* Extent) {
    const int width = Image.width();
    const int left = static_cast<int>(std::clamp<int64_t>(R.Left, 0, width));
    const int right = static_cast<int>(std::clamp<int64_t>(R.Right, left, width));
    for (int y = 0; y < Image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(Image.constScanLine(y));
        const bool rowInside = y >= R.Top && y < R.Bottom;
        for (int x = 0; x < width; ++x) {
            if (rowInside && x == left)
                x = right;
            if (x < width && row[x] != Key)
                Fail(Check, Extent, R, x, y, row[x]);
        }
    }
}

TRect Shifted(const TRect& R, int64_t DX, int64_t DY) {
    return TRect{Saturate(R.Left + DX), Saturate(R.Top + DY), Saturate(R.Right + DX),
                 Saturate(R.Bottom + DY)};
}

// Draws Object in View as the editor does and checks the pixels against both extents.
void CheckObject(TBaseObject& Object, int32_t Index, const TDrawView& View) {
    QImage canvasImage(kSurfaceSide, kSurfaceSide, QImage::Format_RGB32);
    QImage hitImage(kSurfaceSide, kSurfaceSide, QImage::Format_RGB32);
    canvasImage.fill(kCanvasKey);
    hitImage.fill(kHitKey);
    std::optional<TRect> inView, atOrigin;
    {
        // Measured on a canvas of its own, as the editor measures on its back buffer.
        QtCanvas measure(canvasImage);
        inView = Object.DrawnExtent(View, measure);
        TDrawView origin = View;
        origin.OffsetX = origin.OffsetY = 0;
        atOrigin = Object.DrawnExtent(origin, measure);
    }
    if (!inView || !atOrigin)
        return;
    const TRect scrolled = Shifted(*atOrigin, View.OffsetX, View.OffsetY);
    const bool selected = Object.FSelected;
    Object.FSelected = false;
    {
        QtCanvas canvas(canvasImage);
        QtCanvas hitCanvas(hitImage);
        TDrawView shadow = View;
        shadow.Mode = dmShadow;
        const TPoint origin = UnitsToDevice(View, TPoint{ShadowDistance, ShadowDistance});
        shadow.OffsetX = origin.X;
        shadow.OffsetY = origin.Y;
        shadow.HitCanvas = &hitCanvas;
        Object.DrawShadow(canvas, shadow);
        TDrawView drawn = View;
        drawn.HitCanvas = &hitCanvas;
        Object.Draw(canvas, drawn, Index);
    }
    for (const auto& [image, key, pass] :
         {std::tuple{&canvasImage, kCanvasKey, "canvas"}, std::tuple{&hitImage, kHitKey, "hit map"}}) {
        const TCheck check{&Object, &View, pass};
        ExpectKeptOutside(*image, key, *inView, check, "own");
        ExpectKeptOutside(*image, key, scrolled, check, "scrolled");
    }
    // A selected object's handles lie within the handle reach of its extent.
    canvasImage.fill(kCanvasKey);
    hitImage.fill(kHitKey);
    Object.FSelected = true;
    {
        QtCanvas canvas(canvasImage);
        QtCanvas hitCanvas(hitImage);
        TDrawView drawn = View;
        drawn.HitCanvas = &hitCanvas;
        Object.DrawHandles(canvas, drawn, Index);
    }
    Object.FSelected = selected;
    for (const auto& [image, key, pass] : {std::tuple{&canvasImage, kCanvasKey, "handles on the canvas"},
                                           std::tuple{&hitImage, kHitKey, "handles on the hit map"}}) {
        const TCheck check{&Object, &View, pass};
        ExpectKeptOutside(*image, key, ExtentGrown(*inView, TBaseObject::kHandleReach), check, "own");
        ExpectKeptOutside(*image, key, ExtentGrown(scrolled, TBaseObject::kHandleReach), check, "scrolled");
    }
}

// A view at one of a few zooms that puts a corner of the object's box near a corner of the surface.
TDrawView ViewOf(const TBaseObject& Object, uint64_t& Bits, TDiagramContainer& Doc, const Font& TextFont) {
    static constexpr double kZooms[] = {1.0, 0.5, 1.7, 0.23, 2.9, 1.25, 0.07, 4.4};
    TDrawView view;
    view.ScaleX = view.ScaleY = kZooms[Take(Bits, std::size(kZooms))] * 96.0 / UnitsPerInch;
    view.Container = &Doc;
    view.Font = &TextFont;
    const TRect box = RectToDevice(view, Object.GetBounds()).Normalized();
    const int64_t margin = 16 + Take(Bits, 64);
    int64_t x = 0, y = 0;
    switch (Take(Bits, 4)) {
    case 0: // top left
        x = margin - int64_t{box.Left};
        y = margin - int64_t{box.Top};
        break;
    case 1: // bottom right
        x = kSurfaceSide - margin - int64_t{box.Right};
        y = kSurfaceSide - margin - int64_t{box.Bottom};
        break;
    case 2: // top right
        x = kSurfaceSide - margin - int64_t{box.Right};
        y = margin - int64_t{box.Top};
        break;
    default: // centred
        x = kSurfaceSide / 2 - (int64_t{box.Left} + box.Right) / 2;
        y = kSurfaceSide / 2 - (int64_t{box.Top} + box.Bottom) / 2;
        break;
    }
    view.OffsetX = Saturate(x);
    view.OffsetY = Saturate(y);
    return view;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnsureApplication();
    TDiagramContainer doc;
    try {
        TMemStream input(std::string(reinterpret_cast<const char*>(data), size));
        LoadDiagramFromStream(doc, input);
    } catch (const Exception&) {
        // The objects read before the error are checked too.
    }
    if (doc.Count() == 0)
        return 0;
    // Every object's shadow pass runs.
    doc.FObjectShadows = true;
    const Font textFont;
    const uint64_t seed = HashOf(data, size);
    const TDiagramPage& page = *doc.Page(0);
    int32_t checked = 0;
    for (int32_t l = 0; l < page.Count() && checked < kMaxObjects; ++l) {
        TDiagramLayer& layer = *page.Layer(l);
        for (int32_t i = 0; i < layer.Count() && checked < kMaxObjects; ++i, ++checked) {
            TBaseObject& object = *layer.Object(i);
            for (int v = 0; v < kViews; ++v) {
                uint64_t bits = Mixed(seed + static_cast<uint64_t>(checked * kViews + v));
                const TDrawView base = ViewOf(object, bits, doc, textFont);
                for (TDrawMode mode : {dmEdit, dmEditLinks, dmInactive}) {
                    TDrawView view = base;
                    view.Mode = mode;
                    CheckObject(object, i, view);
                }
            }
        }
    }
    return 0;
}
