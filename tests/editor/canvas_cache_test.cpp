// The kept drawing beneath the active layer must never change what the canvas shows: two editors get the
// same drawing and the same steps, one keeping the drawing between frames and one drawing every frame in
// full, and after every step their canvases and hit maps agree pixel for pixel.
#include "editor/command_table.h"
#include "editor_fixture.h"
#include "model/ellipse_object.h"
#include "model/text_object.h"
#include "model/units.h"
#include "objects/bitmap_object.h"
#include "objects/curve_line_object.h"
#include "objects/inherited_layer_object.h"
#include "objects/straight_line_object.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace markplate {
namespace {

using test::AddBox;
using test::MakeCore;
using test::Pixels;

constexpr int kPageWidth = 800;
constexpr int kPageHeight = 600;
constexpr int kCanvasWidth = 320;
constexpr int kCanvasHeight = 240;

// A host picture with a different colour on every pixel, so that a shifted or stale pixel shows.
std::unique_ptr<TBitmapObject> HostPicture() {
    QImage image(kPageWidth / 2, kPageHeight / 2, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x * 7 + y * 3) & 0xFF));
    auto picture = TBitmapObject::CreateFromImage(TLinearBitmap(image));
    picture->FRect = TRect{0, 0, Pixels(kPageWidth), Pixels(kPageHeight)};
    return picture;
}

TTextObject* AddText(TBaseObjectList& Layer, int Left, int Top, const std::string& Text) {
    auto text = TBaseObject::CreateNew<TTextObject>();
    text->FRect = TRect{Pixels(Left), Pixels(Top), Pixels(Left + 160), Pixels(Top + 40)};
    text->FText = Text;
    TTextObject* result = text.get();
    Layer.Add(std::move(text));
    return result;
}

// Shapes with gradients, markup text, a glued connector, a curve and an ellipse on one layer; returns the
// box to drag.
TBaseObject* FillLayer(TBaseObjectList& Layer, int Shift, TColor Fill) {
    TRectangleObject* left = AddBox(Layer, 40 + Shift, 40, 140 + Shift, 110, Fill);
    left->FGradientColor = clYellow;
    left->FLineColor = clBlack;
    TRectangleObject* right = AddBox(Layer, 260 + Shift, 60, 340 + Shift, 150, clAqua);
    auto line = TBaseObject::CreateNew<TStraightLineObject>();
    line->FRect = TRect{left->LinkPointPosition(0).X, left->LinkPointPosition(0).Y,
                        right->LinkPointPosition(0).X, right->LinkPointPosition(0).Y};
    line->SetLink(1, left, 0);
    line->SetLink(2, right, 0);
    Layer.Add(std::move(line));
    AddText(Layer, 60 + Shift, 170, "\\BBold\\b and \\C0000ffblue\\C000000 \\Iitalic\\i");
    auto ellipse = TBaseObject::CreateNew<TEllipseObject>();
    ellipse->FRect = TRect{Pixels(380 + Shift), Pixels(200), Pixels(470 + Shift), Pixels(280)};
    ellipse->FFillColor = clFuchsia;
    Layer.Add(std::move(ellipse));
    auto curve = TBaseObject::CreateNew<TCurveLineObject>();
    for (TPoint p : {TPoint{20, 300}, TPoint{120, 250}, TPoint{220, 350}, TPoint{320, 300}})
        curve->FPoints.push_back(TPoint{Pixels(p.X + Shift), Pixels(p.Y)});
    curve->UpdateBounds();
    Layer.Add(std::move(curve));
    return left;
}

// How the drawing beneath the active layer is made up.
enum class Beneath { Plain, Shadows, ShadowsWithoutHostPicture, TranslucentPicture };

// The same drawing in two editors, one of them drawing every frame in full.
struct TwinEditors {
    std::unique_ptr<TEditorCore> Kept = MakeCore(kPageWidth, kPageHeight, kCanvasWidth, kCanvasHeight);
    std::unique_ptr<TEditorCore> Full = MakeCore(kPageWidth, kPageHeight, kCanvasWidth, kCanvasHeight);

    explicit TwinEditors(Beneath Kind) {
        Full->FLayerCache.SetEnabled(false);
        Each([&](TEditorCore& core) {
            core.FContainer->FObjectShadows =
                Kind == Beneath::Shadows || Kind == Beneath::ShadowsWithoutHostPicture;
            core.FSetup.ShowGrid = true;
            core.FSetup.GridX = core.FSetup.GridY = Pixels(20);
            TDiagramPage& page = *core.ActivePage();
            while (page.Count() < 3)
                page.AppendLayer();
            if (Kind != Beneath::ShadowsWithoutHostPicture)
                core.FContainer->FStencil->Add(HostPicture());
            FillLayer(*page.Layer(0), 0, clRed);
            if (Kind == Beneath::TranslucentPicture) {
                auto picture = HostPicture();
                picture->FAlpha = 140;
                picture->FRect = TRect{Pixels(100), Pixels(50), Pixels(500), Pixels(400)};
                page.Layer(0)->Add(std::move(picture));
            }
            FillLayer(*page.Layer(1), 30, clLime);
            FillLayer(*page.Layer(2), 60, clBlue);
            core.SetActiveLayer(1);
            core.SetScrollPositions(0, 0);
        });
    }

    void Each(const std::function<void(TEditorCore&)>& Step) {
        Step(*Kept);
        Step(*Full);
    }

    // Both canvases painted and compared; the first differing pixel is named.
    void ExpectSamePixels(const std::string& Label) {
        Kept->PaintCanvas();
        Full->PaintCanvas();
        for (auto [kept, full, what] : {std::tuple{&Kept->FBackBuffer, &Full->FBackBuffer, "canvas"},
                                        std::tuple{&Kept->FHitMap, &Full->FHitMap, "hit map"}}) {
            ASSERT_EQ(kept->size(), full->size()) << Label;
            for (int y = 0; y < kept->height(); ++y)
                for (int x = 0; x < kept->width(); ++x)
                    ASSERT_EQ(kept->pixel(x, y), full->pixel(x, y))
                        << Label << ": " << what << " differs at " << x << ", " << y;
        }
    }
};

// The canvas point of a page point given in screen pixels at 100 %.
TPoint CanvasPointOf(const TEditorCore& Core, int X, int Y) {
    return UnitsToDevice(Core.CanvasView(), TPoint{Pixels(X), Pixels(Y)});
}

struct Step {
    const char* Label;
    std::function<void(TEditorCore&)> Run;
};

// Each step leaves the drawing in a state the next one builds on.
std::vector<Step> EditingSession() {
    return {
        {"first frame", [](TEditorCore&) {}},
        {"zoom 150 %", [](TEditorCore& c) { c.ApplyZoomText("150"); }},
        {"scroll right", [](TEditorCore& c) { c.SetScrollPositions(c.FScrollX + 37, c.FScrollY); }},
        {"scroll up and left",
         [](TEditorCore& c) { c.SetScrollPositions(c.FScrollX - 11, c.FScrollY + 23); }},
        {"scroll further than the canvas", [](TEditorCore& c) { c.SetScrollPositions(c.FScrollX + 500, 0); }},
        {"scroll home", [](TEditorCore& c) { c.SetScrollPositions(0, 0); }},
        {"press on a box", [](TEditorCore& c) { c.MouseDown(mbLeft, ssLeft, CanvasPointOf(c, 100, 80)); }},
        {"drag step", [](TEditorCore& c) { c.MouseMove(ssLeft, CanvasPointOf(c, 113, 91)); }},
        {"second drag step", [](TEditorCore& c) { c.MouseMove(ssLeft, CanvasPointOf(c, 150, 120)); }},
        {"release", [](TEditorCore& c) { c.MouseUp(mbLeft, 0, CanvasPointOf(c, 150, 120)); }},
        {"nudge", [](TEditorCore& c) { c.NudgeSelection(1, 1, true); }},
        {"property change", [](TEditorCore& c) { c.WriteAttribute(propFillColor, clNavy); }},
        {"text edit",
         [](TEditorCore& c) {
             TBaseObject* text = c.ActiveLayer()->Object(3);
             c.ApplyEditedText(text, "\\BNew\\b text");
         }},
        {"paste of objects",
         [](TEditorCore& c) {
             // What a paste leaves: copies added to the active layer and one recorded step.
             TDiagramLayer& layer = *c.ActiveLayer();
             layer.DeselectAll();
             for (int32_t i : {0, 4}) {
                 std::unique_ptr<TBaseObject> copy = layer.Object(i)->Clone();
                 copy->FRect.Left += Pixels(25);
                 copy->FRect.Right += Pixels(25);
                 copy->FSelected = true;
                 layer.Add(std::move(copy));
             }
             c.RecordChange("Paste", true);
         }},
        {"undo", [](TEditorCore& c) { c.UndoRedo(-1); }},
        {"undo again", [](TEditorCore& c) { c.UndoRedo(-1); }},
        {"redo", [](TEditorCore& c) { c.UndoRedo(+1); }},
        {"switch to the lowest layer", [](TEditorCore& c) { c.SetActiveLayer(0); }},
        {"scroll on the lowest layer", [](TEditorCore& c) { c.SetScrollPositions(40, 30); }},
        {"switch to the top layer", [](TEditorCore& c) { c.SetActiveLayer(2); }},
        {"drag on the top layer",
         [](TEditorCore& c) {
             c.MouseDown(mbLeft, ssLeft, CanvasPointOf(c, 160, 80));
             c.MouseMove(ssLeft, CanvasPointOf(c, 170, 100));
         }},
        {"release on the top layer",
         [](TEditorCore& c) { c.MouseUp(mbLeft, 0, CanvasPointOf(c, 170, 100)); }},
        {"switch to the stencil", [](TEditorCore& c) { c.SetActiveLayer(-1); }},
        {"scroll on the stencil", [](TEditorCore& c) { c.SetScrollPositions(10, 70); }},
        {"shadows switched", [](TEditorCore& c) { c.FCommands.Get(cmd::ObjectsCastShadows).Execute(); }},
        {"back to the middle layer", [](TEditorCore& c) { c.SetActiveLayer(1); }},
        {"zoom 50 %, the host picture at its own size", [](TEditorCore& c) { c.ApplyZoomText("50"); }},
        {"scroll at 50 %", [](TEditorCore& c) { c.SetScrollPositions(c.FScrollX + 13, c.FScrollY + 17); }},
        {"zoom 30 %, the host picture shrunk", [](TEditorCore& c) { c.ApplyZoomText("30"); }},
        {"scroll at 30 %", [](TEditorCore& c) { c.SetScrollPositions(c.FScrollX - 5, c.FScrollY + 3); }},
        {"zoom 800 %", [](TEditorCore& c) { c.ApplyZoomText("800"); }},
        {"scroll at 800 %", [](TEditorCore& c) { c.SetScrollPositions(c.FScrollX + 301, c.FScrollY + 7); }},
        {"grid off",
         [](TEditorCore& c) {
             c.FSetup.ShowGrid = false;
             c.InvalidateCanvas();
         }},
    };
}

TEST(CanvasCache, KeptAndFullFramesAgreeThroughAnEditingSession) {
    for (Beneath kind : {Beneath::Plain, Beneath::Shadows, Beneath::ShadowsWithoutHostPicture,
                         Beneath::TranslucentPicture}) {
        SCOPED_TRACE(static_cast<int>(kind));
        TwinEditors twins(kind);
        for (const Step& step : EditingSession()) {
            twins.Each(step.Run);
            twins.ExpectSamePixels(step.Label);
            if (HasFatalFailure())
                return;
        }
        // The editor that keeps its drawing did keep it.
        EXPECT_GT(twins.Kept->FLayerCache.HeldBytes(), 0u);
        EXPECT_EQ(twins.Full->FLayerCache.HeldBytes(), 0u);
    }
}

// A view on a lower layer shows the active one: its pixels follow every edit of the active layer.
TEST(CanvasCache, AViewOfTheActiveLayerBeneathItFollowsItsEdits) {
    TwinEditors twins(Beneath::Plain);
    twins.Each([](TEditorCore& c) {
        TDiagramPage& page = *c.ActivePage();
        auto view = TInheritedLayerObject::CreateForLayer(0, &page, 1);
        view->FRect = TRect{Pixels(0), Pixels(0), Pixels(kPageWidth / 4), Pixels(kPageHeight / 4)};
        page.Layer(0)->Add(std::move(view));
        c.InvalidateCanvas();
    });
    twins.ExpectSamePixels("view added");
    twins.Each([](TEditorCore& c) {
        c.MouseDown(mbLeft, ssLeft, CanvasPointOf(c, 100, 80));
        c.MouseMove(ssLeft, CanvasPointOf(c, 140, 130));
    });
    twins.ExpectSamePixels("active layer dragged");
    twins.Each([](TEditorCore& c) { c.UndoRedo(-1); });
    twins.ExpectSamePixels("undone");
}

TEST(CanvasCache, StaysWithinItsCapAndDrawsTheSameWithoutRoom) {
    TwinEditors twins(Beneath::Shadows);
    // Repeated zooming and scrolling: one canvas-sized image at most.
    const size_t canvasBytes = size_t{kCanvasWidth} * kCanvasHeight * 4;
    for (const char* zoom : {"25", "400", "100", "1600", "33", "200"}) {
        twins.Each([&](TEditorCore& c) {
            c.ApplyZoomText(zoom);
            c.SetScrollPositions(c.FScrollX + 50, c.FScrollY + 20);
        });
        twins.ExpectSamePixels(std::string("zoom ") + zoom);
        EXPECT_EQ(twins.Kept->FLayerCache.HeldBytes(), canvasBytes) << zoom;
        EXPECT_LE(twins.Kept->FLayerCache.HeldBytes(), twins.Kept->FLayerCache.ByteCap());
    }
    // A cap below one canvas: nothing is kept, and the frames are drawn in full.
    twins.Kept->FLayerCache.SetByteCap(canvasBytes - 1);
    EXPECT_EQ(twins.Kept->FLayerCache.HeldBytes(), 0u);
    twins.Each([](TEditorCore& c) { c.SetScrollPositions(c.FScrollX + 9, c.FScrollY); });
    twins.ExpectSamePixels("over the cap");
    EXPECT_EQ(twins.Kept->FLayerCache.HeldBytes(), 0u);
}

} // namespace
} // namespace markplate
