// The record every drawing, hit-map and conversion operation receives. Callers copy and change it
// freely (for example shifted by the shadow distance); objects never keep it.
#pragma once

#include <cstdint>

namespace markplate {

class Canvas;
struct Font;
class TDiagramContainer;

enum TDrawMode : uint8_t {
    dmEdit = 0,          // the active layer in the editor
    dmEditLinks = 1,     // the active layer with link points shown
    dmInactive = 2,      // other layers, the stencil, the editor's preview
    dmOutput = 3,        // printing, export, rasterising into the image
    dmAntialiasBase = 4, // first pass of the antialiased rasteriser
    dmShadow = 5,        // shadow pass
};

struct TDrawView {
    // Device position of the internal origin.
    int32_t OffsetX = 0;
    int32_t OffsetY = 0;
    // Device pixels per internal unit.
    double ScaleX = 0;
    double ScaleY = 0;
    TDrawMode Mode = dmEdit;
    // When set, objects also paint their hit area onto it.
    Canvas* HitCanvas = nullptr;
    // The document's default text font, the basis of text layout.
    const markplate::Font* Font = nullptr;
    // Text is drawn without font antialiasing.
    bool NoFontSmoothing = false;
    // The page being drawn (for page number escapes).
    int32_t PageIndex = 0;
    // The document being drawn (page count and titles, stencil layer, shadow setting), or none.
    TDiagramContainer* Container = nullptr;
};

} // namespace markplate
