// Loads arbitrary bytes as a diagram file and renders whatever loaded (also what a damaged file kept):
// page 1 onto a small surface, plainly and antialiased. Rendering never fails and never runs away.
#include "model/diagram.h"
#include "model/units.h"
#include "objects/diagram_file.h"
#include "offscreen_application.h"
#include "persistence/mem_stream.h"
#include "platform/errors.h"
#include "raster/fast_bitmap.h"
#include "render/page_renderer.h"

#include <QGuiApplication>

#include <cstdint>
#include <string>

namespace {

using namespace markplate;

constexpr int32_t kSurfaceSide = 48;

// Text needs the fonts of a GUI application; this one draws off screen.
void EnsureApplication() {
    EnsureOffscreenApplication("fuzz_render_page");
}

void RenderFirstPage(TDiagramContainer& Doc) {
    if (Doc.Count() == 0)
        return;
    const TDiagramPage& page = *Doc.Page(0);
    TDrawView view;
    view.Mode = dmOutput;
    view.Container = &Doc;
    // The page fills the surface; a page without a size is drawn at 10 dots per inch.
    view.ScaleX = page.FWidth > 0 ? double(kSurfaceSide) / page.FWidth : 10.0 / UnitsPerInch;
    view.ScaleY = page.FHeight > 0 ? double(kSurfaceSide) / page.FHeight : 10.0 / UnitsPerInch;
    for (bool antialias : {false, true}) {
        TFastBitmap surface(kSurfaceSide, kSurfaceSide, pf32bit, clWhite);
        try {
            RenderPage(page, surface, view, antialias, int32_t(clWhite));
        } catch (const Exception&) {
            // A picture the raster operations refuse is reported, not drawn.
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnsureApplication();
    TDiagramContainer doc;
    try {
        TMemStream input(std::string(reinterpret_cast<const char*>(data), size));
        LoadDiagramFromStream(doc, input);
    } catch (const Exception&) {
        // The pages and objects read before the error stay and are drawn.
    }
    RenderFirstPage(doc);
    return 0;
}
