// markplate render: draws one page of a diagram onto an image (or a white page) and writes the result in
// the image's own kind of pixels, the way the editor applies a drawing to its host image.
#include "cli/command.h"

#include "model/diagram.h"
#include "model/draw_view.h"
#include "objects/class_table.h"
#include "objects/diagram_file.h"
#include "platform/files.h"
#include "platform/font.h"
#include "platform/rounding.h"
#include "raster/fast_bitmap.h"
#include "raster/grey_conversion.h"
#include "raster/linear_bitmap.h"
#include "raster/palette_mapping.h"
#include "render/page_renderer.h"

#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace markplate::cli {
namespace {

constexpr double kUnitsPerInch = 64008;
// Surfaces beyond this many pixels are refused; the antialiased pass needs four times as many.
constexpr int64_t kMaxPixels = int64_t{1} << 26;

struct RenderOptions {
    std::string Diagram;
    std::string Image;
    std::string Output;
    bool Antialias = false;
    int32_t Page = 1;
    double Dpi = 96;
};

// The document's default text font; an empty name is Arial.
Font DocumentFont(const TDiagramContainer& Container) {
    Font font;
    font.Name = Container.FFontName.empty() ? std::string("Arial") : Container.FFontName;
    font.SetSize(Container.FFontSize);
    font.Style = static_cast<uint8_t>(Container.FFontStyle & 0x0F);
    font.Charset = Container.FFontCharset;
    return font;
}

// How the drawn pixels go back into the image's format.
enum class OutputKind {
    Colour,  // any image without a palette: converted back to its own format
    Alpha,   // an image with an alpha channel: the colours are drawn on, the alpha stays
    Grey,    // 8-bit grey ramp: gamma-correct grey conversion
    Palette, // any other palette image: nearest palette colours
};

bool IsGreyRampTable(const QList<QRgb>& table) {
    if (table.size() != PaletteEntries)
        return false;
    for (int i = 0; i < PaletteEntries; ++i)
        if (qRed(table[i]) != i || qGreen(table[i]) != i || qBlue(table[i]) != i)
            return false;
    return true;
}

OutputKind KindOf(const QImage& Image) {
    if (Image.format() == QImage::Format_Grayscale8)
        return OutputKind::Grey;
    if (!Image.colorTable().isEmpty())
        return IsGreyRampTable(Image.colorTable()) ? OutputKind::Grey : OutputKind::Palette;
    if (Image.hasAlphaChannel())
        return OutputKind::Alpha;
    return OutputKind::Colour;
}

// The colours of the image as an opaque 32-bit surface (straight colours, alpha set aside).
QImage OpaqueColours(const QImage& Image) {
    QImage colours = Image.convertToFormat(QImage::Format_ARGB32);
    if (colours.isNull())
        throw ELinearBitmap(OutOfMemoryText);
    for (int y = 0; y < colours.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(colours.scanLine(y));
        for (int x = 0; x < colours.width(); ++x)
            row[x] |= 0xFF000000u;
    }
    colours.reinterpretAsFormat(QImage::Format_RGB32);
    return colours;
}

// A palette of 256 entries (blue, green, red) from a colour table; missing entries repeat entry 0, so
// that the nearest-colour search, which prefers the lowest index, never picks them.
std::vector<uint8_t> PaletteBytes(const QList<QRgb>& table) {
    std::vector<uint8_t> bytes(markplate::PaletteBytes);
    for (int i = 0; i < PaletteEntries; ++i) {
        QRgb colour = table.isEmpty() ? qRgb(0, 0, 0) : table[i < table.size() ? i : 0];
        bytes[3 * i] = static_cast<uint8_t>(qBlue(colour));
        bytes[3 * i + 1] = static_cast<uint8_t>(qGreen(colour));
        bytes[3 * i + 2] = static_cast<uint8_t>(qRed(colour));
    }
    return bytes;
}

// The drawn surface written back in the kind of pixels of Source.
QImage WriteBack(TFastBitmap& Drawn, const QImage& Source, OutputKind Kind) {
    switch (Kind) {
    case OutputKind::Colour:
        return Drawn.Image().convertToFormat(QImage::Format_RGB32).convertToFormat(Source.format());
    case OutputKind::Alpha: {
        QImage result = Drawn.Image().convertToFormat(QImage::Format_RGB32);
        QImage alpha = Source.convertToFormat(QImage::Format_ARGB32);
        result.reinterpretAsFormat(QImage::Format_ARGB32);
        for (int y = 0; y < result.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(result.scanLine(y));
            const auto* alphaRow = reinterpret_cast<const QRgb*>(alpha.constScanLine(y));
            for (int x = 0; x < result.width(); ++x)
                row[x] = (row[x] & 0x00FFFFFFu) | (alphaRow[x] & 0xFF000000u);
        }
        return result;
    }
    case OutputKind::Grey:
    case OutputKind::Palette: {
        Drawn.SetPixelFormat(pf24bit);
        TLinearBitmap colours;
        colours.Assign(Drawn);
        QImage result;
        if (Kind == OutputKind::Grey) {
            TLinearBitmap grey;
            ConvertToGrey(colours, grey, 2.2f);
            grey.AssignTo(result);
            return Source.format() == QImage::Format_Grayscale8
                       ? result.convertToFormat(QImage::Format_Grayscale8)
                       : result;
        }
        const QList<QRgb> table = Source.colorTable();
        MapToPalette(colours, PaletteBytes(table).data());
        colours.AssignTo(result);
        // Only entries of the image's own table are ever chosen.
        result.setColorTable(table);
        if (Source.format() != QImage::Format_Indexed8)
            result = result.convertToFormat(Source.format(), table, Qt::ThresholdDither | Qt::AvoidDither);
        return result;
    }
    }
    return {};
}

int RunRender(const std::vector<std::string>& arguments) {
    RenderOptions options;
    std::vector<std::string> positional;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments[++i];
        };
        if (argument == "-o" || argument == "--output") {
            auto text = value();
            if (!text || text->empty())
                return Fail("render: -o needs a file name");
            options.Output = *text;
        } else if (argument == "--antialias") {
            options.Antialias = true;
        } else if (argument == "--page") {
            auto text = value();
            auto page = text ? ParseNumber<int32_t>(*text) : std::nullopt;
            if (!page || *page < 1)
                return Fail("render: --page needs a page number from 1");
            options.Page = *page;
        } else if (argument == "--dpi") {
            auto text = value();
            auto dpi = text ? ParseNumber<double>(*text) : std::nullopt;
            if (!dpi || *dpi <= 0 || *dpi > 64008)
                return Fail("render: --dpi needs a resolution above 0 and at most 64008");
            options.Dpi = *dpi;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return Fail("render: unknown option '" + argument + "'; see 'markplate --help'");
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.empty() || positional.size() > 2)
        return Fail("render needs a diagram file and at most one image; see 'markplate --help'");
    if (options.Output.empty())
        return Fail("render needs an output file (-o OUTPUT)");
    options.Diagram = positional[0];
    if (positional.size() == 2)
        options.Image = positional[1];

    const QString outputName = QString::fromStdString(options.Output);
    const QByteArray outputFormat = QFileInfo(outputName).suffix().toLower().toLatin1();
    if (outputFormat.isEmpty() || !QImageWriter::supportedImageFormats().contains(outputFormat))
        return Fail("render: cannot tell an image format from the name '" + options.Output + "'");

    // Text layout needs the font database of a GUI application; no display is needed for drawing into
    // images, so the offscreen platform serves unless the user chose one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's notes about the environment (no runtime folder, fonts) are not the command's output.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    });
    static int applicationArgc = 1;
    static char applicationName[] = "markplate";
    static char* applicationArgv[] = {applicationName, nullptr};
    std::optional<QGuiApplication> application;
    if (QCoreApplication::instance() == nullptr)
        application.emplace(applicationArgc, applicationArgv);

    InstallClassTable();
    TDiagramContainer container;
    LoadDiagramFromFile(container, options.Diagram);
    if (options.Page > container.Count())
        return Fail("render: the diagram has no page " + std::to_string(options.Page) + " (it has " +
                    std::to_string(container.Count()) + ")");
    const TDiagramPage& page = *container.Page(options.Page - 1);
    const double scale = options.Dpi / kUnitsPerInch;

    QImage source;
    if (!options.Image.empty()) {
        QImageReader reader(QString::fromStdString(options.Image));
        source = reader.read();
        if (source.isNull())
            return Fail("render: cannot read the image '" + options.Image +
                        "': " + reader.errorString().toStdString());
    } else {
        // The page spans pixel 0 to the pixel its far edge lands on.
        const double width = std::max(0, page.FWidth) * scale, height = std::max(0, page.FHeight) * scale;
        if (width + 1 > 1e9 || height + 1 > 1e9 || (width + 1) * (height + 1) > double(kMaxPixels))
            return Fail("render: the page is too large at this resolution");
        source = QImage(static_cast<int>(Round(width)) + 1, static_cast<int>(Round(height)) + 1,
                        QImage::Format_BGR888);
        if (source.isNull())
            return Fail("render: out of memory");
        source.fill(Qt::white);
    }
    if (int64_t{source.width()} * source.height() > kMaxPixels)
        return Fail("render: the image is too large");

    const OutputKind kind = KindOf(source);
    TFastBitmap target(OpaqueColours(source));

    const Font font = DocumentFont(container);
    TDrawView view;
    view.ScaleX = view.ScaleY = scale;
    view.Mode = dmOutput;
    view.Font = &font;
    view.PageIndex = options.Page - 1;
    view.Container = &container;
    RenderPage(page, target, view, options.Antialias, -1);

    QImage result = WriteBack(target, source, kind);
    if (result.isNull())
        return Fail("render: out of memory");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, outputFormat);
    if (!writer.write(result))
        return Fail("render: cannot write the image '" + options.Output +
                    "': " + writer.errorString().toStdString());
    WriteFileAtomically(options.Output,
                        std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    return 0;
}

const CommandRegistration registration{{
    "render",
    "render DIAGRAM [IMAGE] -o OUTPUT [--antialias] [--page N] [--dpi D]",
    "draws a page of a diagram onto an image (or a white page) and writes it in the image's format",
    RunRender,
}};

} // namespace
} // namespace markplate::cli
