// The picture of the host's image that an editing session puts into the document's stencil, beneath the
// drawing. A diagram exported from a session carries it; drawn onto another image it would paint the old
// image over the new one, so whoever draws a diagram onto an image of its own leaves it out.
//
// The mark lives in the stencil layer's value: the format stores and restores a layer's value but gives it
// no meaning, and every program writes -1, so a marked file looks and draws the same for every other
// reader. The object's own fields all mean something to them (its name is the image's file name, shown
// in the property editor). The mark says that the stencil's first object is the host's picture.
#pragma once

#include "model/diagram.h"

namespace markplate {

// The stencil value that marks its first object as the host's picture.
inline constexpr int32_t kHostPictureStencilValue = 0x484F5354; // "HOST"

// Marks the stencil's first object, which the caller has just made the host's picture.
void MarkHostPicture(TDiagramContainer& Container);

// The marked host picture, or null: the mark is set and the stencil's first object is a bitmap picture.
const TBaseObject* FindHostPicture(const TDiagramContainer& Container);

// Removes the marked host picture from the stencil (the rest of the stencil stays and is drawn as before)
// and clears the mark; false when there is none.
bool RemoveHostPicture(TDiagramContainer& Container);

} // namespace markplate
