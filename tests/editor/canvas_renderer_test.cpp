// An object whose pixels depend on what lies beneath it is drawn anew whenever that changes: a drag beneath
// it gives the same canvas with the renderer's shortcuts as without them.
#include "editor_fixture.h"
#include "model/draw_view.h"
#include "model/units.h"
#include "platform/canvas.h"

#include <gtest/gtest.h>

namespace markplate {
namespace {

using test::AddBox;
using test::MakeCore;
using test::PixelAt;

// Fills its box with the colour found beneath its centre: its pixels depend on what lies beneath it, and
// not pixel by pixel, so drawing it clipped to a part of it cannot give its whole picture.
class TSampleBeneathObject : public TRectangleObject {
public:
    bool DependsOnBeneath() const override { return true; }
    std::unique_ptr<TBaseObject> CreateBlank() const override {
        return std::make_unique<TSampleBeneathObject>();
    }
    void Draw(Canvas& C, const TDrawView& View, int Index) override {
        const TPoint centre =
            UnitsToDevice(View, TPoint{(FRect.Left + FRect.Right) / 2, (FRect.Top + FRect.Bottom) / 2});
        FFillColor = C.GetPixel(centre.X, centre.Y);
        TRectangleObject::Draw(C, View, Index);
    }
};

std::unique_ptr<TEditorCore> SampledScene(bool Shortcuts) {
    auto core = MakeCore(400, 300, 320, 240);
    if (!Shortcuts) {
        TCanvasRenderer& renderer = core->Renderer();
        renderer.LayerCache().SetEnabled(false);
        renderer.ShownFrame().SetEnabled(false);
        renderer.DragPrefix().SetEnabled(false);
        renderer.DragDamage().SetEnabled(false);
        renderer.ActiveExtents().SetEnabled(false);
    }
    core->SetScrollPositions(0, 0);
    TDiagramLayer& layer = *core->ActiveLayer();
    // Below what the drag changes, so that the drag keeps a prefix.
    AddBox(layer, 10, 150, 40, 180, clGreen);
    // Beneath the sampling object's centre until it is dragged away to the left.
    AddBox(layer, 100, 40, 220, 120, clBlue);
    auto sampler = TBaseObject::CreateNew<TSampleBeneathObject>();
    sampler->FRect = TRect{test::Pixels(140), test::Pixels(60), test::Pixels(260), test::Pixels(100)};
    sampler->FLineColor = clNone;
    layer.Add(std::move(sampler));
    core->InvalidateCanvas();
    core->PaintCanvas();
    return core;
}

TEST(CanvasRenderer, AnObjectThatSamplesWhatLiesBeneathItFollowsADragBeneathIt) {
    auto kept = SampledScene(true);
    auto full = SampledScene(false);
    // The drawn canvas: the sampler shows blue before the drag.
    ASSERT_EQ(PixelAt(kept->BackBuffer(), 250, 80), clBlue);
    for (TEditorCore* core : {kept.get(), full.get()}) {
        core->MouseDown(mbLeft, ssLeft, TPoint{110, 80});
        for (int step = 1; step <= 12; ++step) {
            core->MouseMove(ssLeft, TPoint{110 - 10 * step, 80});
            core->PaintCanvas();
        }
    }
    // The blue box left the centre: the sampler shows the page beneath it, all over.
    EXPECT_NE(PixelAt(full->BackBuffer(), 250, 80), clBlue);
    EXPECT_EQ(kept->BackBuffer(), full->BackBuffer());
    EXPECT_EQ(kept->HitMap(), full->HitMap());
    EXPECT_GT(kept->Renderer().DragDamage().DamageFrames(), 0) << "the drag should use its shortcuts";
}

} // namespace
} // namespace markplate
