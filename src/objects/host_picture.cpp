/*
 * Tracks the host's picture by a mark in the stencil layer's value, which counts only while the
 * stencil's first object is a bitmap.
 */
#include "objects/host_picture.h"

#include "objects/bitmap_object.h"

namespace markplate {

void MarkHostPicture(TDiagramContainer& Container) {
    Container.FStencil->FLayerValue = kHostPictureStencilValue;
}

const TBaseObject* FindHostPicture(const TDiagramContainer& Container) {
    const TDiagramLayer& stencil = *Container.FStencil;
    if (stencil.FLayerValue != kHostPictureStencilValue || stencil.Count() == 0)
        return nullptr;
    const TBaseObject* first = stencil.Object(0);
    return dynamic_cast<const TBitmapObject*>(first) != nullptr ? first : nullptr;
}

bool RemoveHostPicture(TDiagramContainer& Container) {
    if (FindHostPicture(Container) == nullptr)
        return false;
    Container.FStencil->ExtractObject(0);
    // Left set, the mark would make a bitmap that moves up to index 0 pass for the host's picture.
    Container.FStencil->FLayerValue = -1;
    return true;
}

} // namespace markplate
