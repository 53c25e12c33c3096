/*
 * Draws a layer of a page, found by relative page offset and layer index, scaled into the object's
 * own rectangle. The three drawing passes share DrawLayer, which looks the layer up afresh on each
 * call, so edits to it show at the next drawing. FDrawing is set while the layer is being drawn
 * and makes a pass return at once when the object meets itself again.
 */
#include "objects/inherited_layer_object.h"

#include "model/diagram.h"
#include "model/draw_view.h"
#include "model/page_drawing.h"
#include "model/record_fields.h"
#include "model/value_scope.h"
#include "persistence/stream.h"
#include "platform/rounding.h"

namespace markplate {

std::string InheritedLayerName(int32_t PageOffset, int32_t LayerIndex) {
    std::string offset;
    if (PageOffset > 0)
        offset = "+" + std::to_string(PageOffset);
    else if (PageOffset < 0)
        offset = std::to_string(PageOffset);
    // Widened before adding 1, so the largest 32-bit index cannot overflow. Offset -1 with index 0
    // gives "Page p-1 layer 1".
    return "Page p" + offset + " layer " + std::to_string(int64_t{LayerIndex} + 1);
}

std::unique_ptr<TInheritedLayerObject>
TInheritedLayerObject::CreateForLayer(int32_t PageOffset, const TDiagramPage* Page, int32_t LayerIndex) {
    auto object = std::make_unique<TInheritedLayerObject>();
    object->FPageOffset = PageOffset;
    object->FLayerIndex = LayerIndex;
    object->FName = InheritedLayerName(PageOffset, LayerIndex);
    if (Page != nullptr)
        object->FRect = TRect{0, 0, Page->FWidth, Page->FHeight};
    return object;
}

std::unique_ptr<TBaseObject> TInheritedLayerObject::CreateBlank() const {
    return std::make_unique<TInheritedLayerObject>();
}

std::unique_ptr<TBaseObject> TInheritedLayerObject::Clone() const {
    auto copy = CreateForLayer(FPageOffset, nullptr, FLayerIndex);
    copy->FRect = FRect;
    copy->FLinkPoints = FLinkPoints;
    copy->FAnchors = FAnchors;
    return copy;
}

void TInheritedLayerObject::VisitRecord(TRecordFields& F) {
    TPictureObject::VisitRecord(F);
    F.Int32("FPageOffset", FPageOffset);
    F.Int32("FLayerIndex", FLayerIndex);
}

bool TInheritedLayerObject::DrawLayer(Canvas& C, const TDrawView& View, Pass Which) {
    TDrawView v = View;
    if (v.Container == nullptr)
        return false;
    // A 64-bit sum, so that an extreme stored offset cannot wrap round to a valid page number.
    // Offset -1 on page 0 gives -1 and nothing is drawn.
    const int64_t pageIndex = int64_t{FPageOffset} + v.PageIndex;
    if (pageIndex < 0 || pageIndex >= v.Container->Count())
        return false;
    const TDiagramPage* page = v.Container->Page(static_cast<int32_t>(pageIndex));
    if (page == nullptr || FLayerIndex < 0 || FLayerIndex >= page->Count())
        return false;
    TDiagramLayer* layer = page->Layer(FLayerIndex);
    // A page without a size cannot be scaled into the rectangle.
    if (layer == nullptr || page->FWidth <= 0 || page->FHeight <= 0)
        return false;

    // Views that show each other are drawn once per layer on the way down and within the page's budget.
    const TLayerViewPass::Entry entry(*layer);
    if (!entry)
        return false;
    const ValueScope<bool> drawing(FDrawing, true);

    // Objects of the shown layer must not enter the hit canvas, or a click could pick them. Draw
    // hands the unchanged view to the base class for this object itself.
    v.HitCanvas = nullptr;
    if (Which == Pass::Antialiased) {
        v.OffsetX += Round(FRect.Left * View.ScaleX + 0.5);
        v.OffsetY += Round(FRect.Top * View.ScaleY + 0.5);
    } else {
        v.OffsetX += Round(FRect.Left * View.ScaleX);
        v.OffsetY += Round(FRect.Top * View.ScaleY);
    }
    // A page 2000 units wide in a rectangle 500 wide at view scale 0.1 gives 0.1 * 500 / 2000 =
    // 0.025. Width and height scale separately, so the layer may be stretched.
    v.ScaleX = View.ScaleX * FRect.Width() / page->FWidth;
    v.ScaleY = View.ScaleY * FRect.Height() / page->FHeight;
    switch (Which) {
    case Pass::Base:
        if (v.Mode < dmInactive)
            v.Mode = dmInactive;
        layer->DrawAll(C, v);
        break;
    case Pass::Antialiased:
        layer->DrawAllAntialiased(C, v);
        break;
    case Pass::Shadow:
        layer->DrawAllShadows(C, v);
        break;
    }
    return true;
}

// The layer goes first, so what the base class draws lies over it. Reached again from within its
// own layer, the object draws nothing, not even the base part.
void TInheritedLayerObject::Draw(Canvas& C, const TDrawView& View, int Index) {
    if (FDrawing)
        return;
    DrawLayer(C, View, Pass::Base);
    TPictureObject::Draw(C, View, Index);
}

void TInheritedLayerObject::DrawAntialiased(Canvas& C, const TDrawView& View) {
    if (!FDrawing)
        DrawLayer(C, View, Pass::Antialiased);
}

void TInheritedLayerObject::DrawShadow(Canvas& C, const TDrawView& View) {
    if (!FDrawing)
        DrawLayer(C, View, Pass::Shadow);
}

} // namespace markplate
