#include "gimp/batch_apply.h"

#include "model/diagram.h"
#include "model/units.h"
#include "objects/diagram_file.h"
#include "raster/image_file.h"
#include "raster/plugin_linear_bitmap.h"
#include "render/apply_to_image.h"

#include <QGuiApplication>

#include <bitset>
#include <optional>
#include <string>

namespace markplate::gimp {
namespace {

constexpr double kPixelsPerInch = 96;

} // namespace

void CheckLayerSizeForDrawing(int32_t Width, int32_t Height) {
    if (int64_t{Width} * Height > MaxImagePixels)
        throw EHostImage("The layer is too large for Markplate to draw on: " + std::to_string(Width) + " x " +
                         std::to_string(Height) + " pixels; at most " + std::to_string(MaxImagePixels) +
                         " pixels");
}

void ApplyDiagramFile(HostImage& Host, const std::string& DiagramFile, bool Antialias) {
    // Text layout needs the font database of a GUI application; drawing into images needs no display. The
    // application ends with the call, before GIMP's exit handlers run.
    std::optional<QGuiApplication> application;
    if (QCoreApplication::instance() == nullptr) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "markplate-gimp";
        static char* argv[] = {name, nullptr};
        application.emplace(argc, argv);
    }
    TDiagramContainer document;
    try {
        LoadDiagramFromFile(document, DiagramFile);
    } catch (const Exception& error) {
        const std::string reason = error.what();
        if (reason.find(DiagramFile) != std::string::npos)
            throw;
        throw Exception(DiagramFile + ": " + reason);
    }
    TPluginLinearBitmap image(Host.Record());
    TApplyOptions options;
    options.Scale = kPixelsPerInch / UnitsPerInch;
    options.Antialias = Antialias;
    if (Host.ColourCount() > 0) {
        // Only the image's own colours; the record's palette repeats entry 0 past them.
        std::bitset<PaletteEntries> own;
        for (int32_t i = 0; i < Host.ColourCount(); ++i)
            own.set(size_t(i));
        options.DrawableEntries = own;
    }
    // A transparent pixel that the drawing covers with the colour it shows over white still becomes opaque.
    options.MarkCoveredPixels = Host.HasTransparency();
    TChangeMask covered = ApplyToImage(document, 0, image, options);
    if (Host.HasTransparency())
        Host.MarkCovered(std::move(covered));
}

} // namespace markplate::gimp
