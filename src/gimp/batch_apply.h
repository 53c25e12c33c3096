// The bridge's non-interactive run: a diagram file drawn onto a layer without any window.
#pragma once

#include "gimp/host_image.h"

#include <string>

namespace markplate::gimp {

// Refuses layers beyond what `markplate render` draws onto, before anything is read.
void CheckLayerSizeForDrawing(int32_t Width, int32_t Height);

// Draws page 1 of the diagram file onto Host at 96 pixels per inch, plainly or antialiased, through the
// same apply function as `markplate render`, so that both give the same pixels. The reader's errors
// (a missing or damaged file) are raised as they are and leave Host unchanged.
void ApplyDiagramFile(HostImage& Host, const std::string& DiagramFile, bool Antialias);

} // namespace markplate::gimp
