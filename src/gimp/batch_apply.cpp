#include "gimp/batch_apply.h"

#include "model/diagram.h"
#include "model/units.h"
#include "objects/class_table.h"
#include "objects/diagram_file.h"
#include "raster/plugin_linear_bitmap.h"
#include "render/apply_to_image.h"

#include <QGuiApplication>

#include <optional>

namespace markplate::gimp {
namespace {

constexpr double kPixelsPerInch = 96;

// Text layout needs the font database of a GUI application; drawing into images needs no display.
void EnsureGuiApplication() {
    if (QCoreApplication::instance() != nullptr)
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "markplate-gimp";
    static char* argv[] = {name, nullptr};
    // Lives until the process ends: GIMP starts the bridge for one call.
    static std::optional<QGuiApplication> application;
    application.emplace(argc, argv);
}

} // namespace

void ApplyDiagramFile(HostImage& Host, const std::string& DiagramFile, bool Antialias) {
    EnsureGuiApplication();
    InstallClassTable();
    TDiagramContainer document;
    LoadDiagramFromFile(document, DiagramFile);
    TPluginLinearBitmap image(Host.Record());
    TApplyOptions options;
    options.Scale = kPixelsPerInch / UnitsPerInch;
    options.Antialias = Antialias;
    ApplyToImage(document, 0, image, options);
}

} // namespace markplate::gimp
