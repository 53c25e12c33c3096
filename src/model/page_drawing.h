// Drawing a page in its passes: background with the page shadow, printer margin lines, the shadow pass
// and the objects of the stencil and of every layer.
#pragma once

#include "model/diagram.h"
#include "model/draw_view.h"

#include <memory>
#include <vector>

namespace markplate {

class Canvas;

// The work that views of other layers (inherited layer objects) may do within one drawing of a page.
// Views that show each other would otherwise multiply: every shown layer is drawn at most once on the
// way down, at most kMaxDepth views deep, and at most kMaxObjects objects (group members included) are
// drawn through views in all; once a view would go past that, views draw nothing more in this pass.
class TLayerViewPass {
public:
    static constexpr int kMaxDepth = 4;
    static constexpr int64_t kMaxObjects = 100000;

    // Enters Layer for as long as the scope lives; the scope is empty when the layer is already being
    // shown further up, the views are at their depth, or the layer's objects do not fit the budget.
    // Outside a page drawing the scope starts a pass of its own.
    class Entry {
    public:
        explicit Entry(TDiagramLayer& Layer);
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        explicit operator bool() const { return FEntered; }

    private:
        std::unique_ptr<TLayerViewPass> FOwn;
        TLayerViewPass* FPass;
        bool FEntered = false;
    };

    // Makes this the pass of the current thread when none is active; the drawing functions below do so.
    TLayerViewPass();
    ~TLayerViewPass();
    TLayerViewPass(const TLayerViewPass&) = delete;
    TLayerViewPass& operator=(const TLayerViewPass&) = delete;

private:
    bool FActive;
    std::vector<const TDiagramLayer*> FPath;
    int64_t FObjects = 0;
    bool FExhausted = false;
};

// The page sheet (white for output modes, RGB (249, 247, 240) while editing) with a black outline and the
// dark grey page shadow to the right and below.
void DrawPageBackground(const TDiagramPage& Page, Canvas& C, const TDrawView& View);
// Light grey lines across the page at the margins (Left/Top: the left-top margin point; Right/Bottom: the
// right-bottom one; units).
void DrawMarginLines(const TDiagramPage& Page, Canvas& C, const TDrawView& View, const TRect& Margins);
// Each drawing function is one pass of TLayerViewPass.
// The stencil of the view's container (when there is one), then the page's layers, bottom first.
void DrawPage(const TDiagramPage& Page, Canvas& C, const TDrawView& View);
// The same order with the antialiasing pass of every object.
void DrawPageAntialiased(const TDiagramPage& Page, Canvas& C, const TDrawView& View);
// The shadows of the stencil's and the layers' objects, with the view shifted by the shadow distance.
// Does nothing without a container in the view.
void DrawPageShadows(const TDiagramPage& Page, Canvas& C, const TDrawView& View);

} // namespace markplate
