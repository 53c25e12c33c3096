// A live view of a layer of another page (or of this one), scaled from the page into the object's
// rectangle.
#pragma once

#include "objects/picture_object.h"

namespace markplate {

class TDiagramPage;

class TInheritedLayerObject : public TPictureObject {
public:
    // The shown page's number relative to the page being drawn; 0 = the same page.
    int32_t FPageOffset = 0;
    // Index of the shown layer on that page.
    int32_t FLayerIndex = 0;
    // Set while the object draws its layer, so that a layer that shows itself stops after one level.
    bool FDrawing = false;

    // Named after the layer it shows; with a page, the rectangle covers that page.
    static std::unique_ptr<TInheritedLayerObject> CreateForLayer(int32_t PageOffset, const TDiagramPage* Page,
                                                                 int32_t LayerIndex);

    std::string ClassName() const override { return "TInheritedLayerObject"; }

    void VisitRecord(TRecordFields& Fields) override;
    std::unique_ptr<TBaseObject> CreateBlank() const override;
    std::unique_ptr<TBaseObject> Clone() const override;
    void Draw(Canvas& C, const TDrawView& View, int Index) override;
    void DrawAntialiased(Canvas& C, const TDrawView& View) override;
    void DrawShadow(Canvas& C, const TDrawView& View) override;
    TClassTag ClassTag() const override { return TClassTag::InheritedLayer; }
    // It shows another layer, whose edits kept pixels would miss.
    TKeepable CacheKeeping() const override { return TKeepable::Never; }

private:
    enum class Pass { Base, Antialiased, Shadow };
    // Draws the shown layer in one pass; false when there is nothing to show.
    bool DrawLayer(Canvas& C, const TDrawView& View, Pass Which);
};

// "Page p+1 layer 1": the offset with its sign (nothing for 0) and the layer's number.
std::string InheritedLayerName(int32_t PageOffset, int32_t LayerIndex);

} // namespace markplate
