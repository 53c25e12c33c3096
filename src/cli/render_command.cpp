// markplate render: draws one page of a diagram onto an image (or a white page) and writes the result in
// the image's own kind of pixels, the way the editor applies a drawing to its host image: the image file
// becomes a host image record, the drawing is applied to it, and the record goes back into the file. The
// picture of the image a session was editing, which an exported diagram carries, is not drawn onto
// another image.
// An output ending in ".pdf" instead receives the pages as a vector PDF, printed the way the editor prints,
// each page on paper of its own size.
#include "cli/command.h"
#include "cli/options.h"

#include "model/diagram.h"
#include "model/units.h"
#include "objects/diagram_file.h"
#include "objects/host_picture.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/rounding.h"
#include "printing/diagram_printer.h"
#include "raster/image_file.h"
#include "raster/plugin_linear_bitmap.h"
#include "render/apply_to_image.h"

#include <QDir>
#include <QGuiApplication>
#include <QPrinter>
#include <QTemporaryFile>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <new>
#include <optional>

namespace markplate::cli {
namespace {

struct RenderOptions {
    std::string Diagram;
    std::string Image;
    std::string Output;
    bool Antialias = false;
    int32_t Page = 1;
    bool AllPages = false;
    double Dpi = 96;
};

// PDF pages are laid out at this many device pixels per inch unless --dpi says otherwise.
constexpr int kPdfDpi = 1200;

bool IsPdfName(const std::string& Name) {
    return QString::fromStdString(Name).endsWith(".pdf", Qt::CaseInsensitive);
}

// Fills Options from the arguments; returns the message when they do not describe a render.
std::optional<std::string> ParseRenderArguments(const std::vector<std::string>& Arguments,
                                                RenderOptions& Options) {
    std::optional<CommandLine> parsed;
    try {
        parsed.emplace("render", Arguments,
                       std::vector<OptionDefinition>{{"-o", "--output", true},
                                                     {"--antialias", "", false},
                                                     {"--page", "", true},
                                                     {"--all-pages", "", false},
                                                     {"--dpi", "", true}});
    } catch (const Exception& error) {
        return error.Message();
    }
    const CommandLine& line = *parsed;
    if (const auto output = line.Value("-o")) {
        if (output->empty())
            return "render: -o needs a file name";
        Options.Output = *output;
    }
    Options.Antialias = line.Has("--antialias");
    Options.AllPages = line.Has("--all-pages");
    if (const auto text = line.Value("--page")) {
        const auto page = ParseNumber<int32_t>(*text);
        if (!page || *page < 1)
            return "render: --page needs a page number from 1";
        Options.Page = *page;
    }
    if (const auto text = line.Value("--dpi")) {
        const auto dpi = ParseNumber<double>(*text);
        if (!dpi || *dpi <= 0 || *dpi > UnitsPerInch)
            return "render: --dpi needs a resolution above 0 and at most 64008";
        Options.Dpi = *dpi;
    }
    const std::vector<std::string>& positional = line.Positional();
    if (positional.empty() || positional.size() > 2)
        return "render needs a diagram file and at most one image; see 'markplate --help'";
    if (Options.Output.empty())
        return "render needs an output file (-o OUTPUT)";
    Options.Diagram = positional[0];
    if (positional.size() == 2)
        Options.Image = positional[1];
    if (line.Has("--all-pages") && line.Has("--page"))
        return "render: --page and --all-pages exclude each other";
    if (IsPdfName(Options.Output)) {
        if (!Options.Image.empty())
            return "render: a PDF output takes no image; the pages are printed on paper of their own size";
        if (line.Has("--antialias"))
            return "render: --antialias is for image outputs, not PDF";
        if (!line.Has("--dpi"))
            Options.Dpi = kPdfDpi;
        else if (Options.Dpi != std::floor(Options.Dpi))
            return "render: --dpi needs a whole number for PDF output";
    } else if (Options.AllPages) {
        return "render: --all-pages needs a PDF output";
    }
    return std::nullopt;
}

// Text layout needs the font database of a GUI application; no display is needed for drawing into
// images, so the offscreen platform serves unless the user chose one.
void StartGuiApplication(std::optional<QGuiApplication>& Application) {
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
    if (QCoreApplication::instance() == nullptr)
        Application.emplace(applicationArgc, applicationArgv);
}

// A message about a file that does not already name it gets the name in front.
std::string NamingTheFile(const std::string& Path, const std::string& Message) {
    return Message.find(Path) != std::string::npos ? Message : Path + ": " + Message;
}

// The white page spans pixel 0 to the pixel the page's far edges land on; nothing when that is more than an
// image may have.
std::optional<std::pair<int32_t, int32_t>> BlankPageSize(const TDiagramPage& Page, double Dpi) {
    const double scale = Dpi / UnitsPerInch;
    const double width = std::max(0, Page.FWidth) * scale, height = std::max(0, Page.FHeight) * scale;
    if (width + 1 > 1e9 || height + 1 > 1e9 || (width + 1) * (height + 1) > double(MaxImagePixels))
        return std::nullopt;
    return std::pair{static_cast<int32_t>(Round(width)) + 1, static_cast<int32_t>(Round(height)) + 1};
}

// Applies the page to the image's record as the editing session applies it to its host image. Palette
// images take only their opaque entries, and pixels the drawing covers are found also where it drew the
// colour they show (a transparent pixel must still become opaque).
TChangeMask DrawOnto(TDiagramContainer& Container, const RenderOptions& Options, TImageFile& Image) {
    TPluginLinearBitmap host(Image.Record());
    TApplyOptions apply;
    apply.Scale = Options.Dpi / UnitsPerInch;
    apply.Antialias = Options.Antialias;
    apply.DrawableEntries = Image.DrawableEntries();
    apply.MarkCoveredPixels = Image.HasTransparency();
    return ApplyToImage(Container, Options.Page - 1, host, apply);
}

// Prints the chosen pages as a vector PDF into a temporary file, then puts its bytes in place atomically.
void WritePdf(TDiagramContainer& Container, const RenderOptions& Options) {
    QTemporaryFile temporary(QDir::tempPath() + "/markplate-render-XXXXXX.pdf");
    if (!temporary.open())
        throw EInOutError("cannot make a temporary file: " + temporary.errorString().toStdString());
    temporary.close();

    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(temporary.fileName());
    printer->setCreator("Markplate");
    // The pixel grid text and lines are laid out on.
    printer->setResolution(static_cast<int>(Options.Dpi));
    QtPrinterDevice device(std::move(printer));
    device.SetPaperFromPages(true);

    TDiagramPrinter diagramPrinter(nullptr, nullptr);
    diagramPrinter.FDocument = &Container;
    diagramPrinter.FJobName = Options.Diagram;
    diagramPrinter.FPrintSetup.PrintAsBitmap = false; // text stays text, lines stay lines
    TPrintRange range;
    range.AllPages = Options.AllPages;
    range.FromPage = range.ToPage = Options.Page;
    diagramPrinter.PrintPages(device, range);

    // Qt does not report a failed write while it streams the file (a full disk, a size limit); a PDF that
    // was written completely ends with its end-of-file marker.
    const std::string bytes = ReadWholeFile(temporary.fileName().toStdString());
    const size_t end = bytes.find_last_not_of(" \r\n");
    if (end == std::string::npos || end < 4 || bytes.compare(end - 4, 5, "%%EOF") != 0)
        throw EInOutError(Options.Output + ": the PDF could not be written completely");
    WriteFileAtomically(Options.Output, bytes);
}

int RunRender(const std::vector<std::string>& arguments) {
    RenderOptions options;
    if (auto problem = ParseRenderArguments(arguments, options))
        return Fail(*problem);
    const bool pdf = IsPdfName(options.Output);
    // Without an image the output's name must tell the format; with one, its format serves too.
    if (options.Image.empty() && !pdf) {
        try {
            TImageFile::WritableFormatFor(options.Output);
        } catch (const EImageFile& error) {
            return Fail("render: " + error.Message());
        }
    }
    // A write beyond a file-size limit must fail as an error that leaves the old file, not end the process.
    std::signal(SIGXFSZ, SIG_IGN);
    std::optional<QGuiApplication> application;
    StartGuiApplication(application);

    TDiagramContainer container;
    try {
        LoadDiagramFromFile(container, options.Diagram);
    } catch (const std::bad_alloc&) {
        return Fail("render: " + options.Diagram + ": out of memory while reading the diagram");
    } catch (const Exception& error) {
        return Fail("render: " + NamingTheFile(options.Diagram, error.Message()));
    }
    // The picture of the image a session was editing is no part of the drawing for another image.
    if (!options.Image.empty())
        RemoveHostPicture(container);
    if (options.Page > container.Count())
        return Fail("render: the diagram has no page " + std::to_string(options.Page) + " (it has " +
                    std::to_string(container.Count()) + ")");

    if (pdf) {
        try {
            WritePdf(container, options);
        } catch (const std::bad_alloc&) {
            return Fail("render: " + options.Output + ": out of memory while drawing");
        } catch (const EInOutError& error) {
            return Fail("render: " + error.Message());
        } catch (const Exception& error) {
            return Fail("render: " + NamingTheFile(options.Output, error.Message()));
        }
        return 0;
    }

    const auto pageSize = BlankPageSize(*container.Page(options.Page - 1), options.Dpi);
    if (options.Image.empty() && !pageSize)
        return Fail("render: the page is too large at this resolution");
    const std::string& imageName = options.Image.empty() ? options.Output : options.Image;
    try {
        TImageFile image = options.Image.empty() ? TImageFile::Blank(pageSize->first, pageSize->second)
                                                 : TImageFile::Read(options.Image);
        image.OutputFormat(options.Output); // refused before the drawing is made
        const TChangeMask changed = DrawOnto(container, options, image);
        const std::string note = image.Write(options.Output, &changed);
        if (!note.empty())
            std::fprintf(stderr, "markplate: render: note: %s\n", note.c_str());
    } catch (const std::bad_alloc&) {
        return Fail("render: " + imageName + ": out of memory while drawing");
    } catch (const EImageFile& error) {
        return Fail("render: " + error.Message());
    } catch (const EInOutError& error) {
        return Fail("render: " + error.Message());
    } catch (const Exception& error) {
        return Fail("render: " + NamingTheFile(imageName, error.Message()));
    }
    return 0;
}

const CommandRegistration registration{{
    "render",
    "render DIAGRAM [IMAGE] -o OUTPUT [--antialias] [--page N] [--dpi D] | render DIAGRAM -o OUT.pdf "
    "[--page N | --all-pages] [--dpi D]",
    "draws a page of a diagram onto an image (or a white page) in the image's format, or prints pages "
    "to a vector PDF",
    RunRender,
}};

} // namespace
} // namespace markplate::cli
