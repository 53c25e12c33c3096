// A GIMP drawable's colours in and out of a host image record. The record holds what the pixels look like
// over white; a pixel the session changed comes back opaque in its new colour, every other pixel keeps
// its exact value and alpha.
#pragma once

#include "gimp/host_image.h"

#include <libgimp/gimp.h>

#include <string>

namespace markplate::gimp {

// Refuses what has no pixels of its own (a layer group) with EHostImage. A floating selection, a layer
// with offsets, a mask or a channel is edited as its own pixels at its own size.
void CheckDrawable(gint32 Drawable);

// RGB becomes blue, green, red (format 3); grey becomes 8 bits with a null palette (the grey ramp);
// indexed becomes 8 bits with the image's colour map. Images of more than 8 bits per channel are read
// as 8 bits per channel for the session.
HostImage ReadDrawable(gint32 Image, gint32 Drawable);

// Writes the pixels that differ from those ReadDrawable gave through the shadow buffer and merges them
// as one undo step; pixels the session did not change keep their exact values, at any bit depth. An
// indexed image whose colour map the session changed gets the new colour map. False when nothing changed.
bool WriteBackChanges(gint32 Image, gint32 Drawable, HostImage& Host);

// The image's file name for the plug-in's caption, or GIMP's name for an image without one.
std::string ImageName(gint32 Image);

// The X window of the display the procedure was started from, 0 when there is none.
uint32_t OwnerWindow();

} // namespace markplate::gimp
