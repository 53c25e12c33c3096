/*
 * Drives a print job from the user's choices down to the drawn pages. PrintDocument asks about
 * scaling, turns the paper and shows the dialog, then hands the chosen range to PrintPages, which
 * works out the list of pages, fits the paper to the first one and runs DrawPages between BeginDoc
 * and EndDoc. DrawPages reads the device's caps for each page and draws either straight on the
 * device's canvas or through bitmap bands. When drawing throws, the job is aborted and the error
 * passes on. The switch that stops orientation changes is shared by the whole process, not kept
 * per printer.
 */
#include "printing/diagram_printer.h"

#include "dialogs/message_dialogs.h"
#include "model/draw_view.h"
#include "model/page_drawing.h"
#include "model/units.h"
#include "platform/codepage.h"
#include "platform/qt_canvas.h"
#include "platform/rasterising_canvas.h"
#include "platform/rounding.h"
#include "render/apply_to_image.h"

#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>

namespace markplate {
namespace {

// PrintDocument turns this on after a refusal or after the user's own choice, and does not turn it
// off again.
bool gOrientationHandlingOff = false;

// The busy cursor while a job is drawn, restored on every path.
class BusyCursor {
public:
    // Override cursors need a QGuiApplication; under a plain QCoreApplication, or with no
    // application object, the cast gives null and nothing is shown.
    BusyCursor() : FShown(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (FShown)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyCursor() {
        // Qt stacks override cursors, so one is popped only if the constructor pushed one.
        if (FShown)
            QGuiApplication::restoreOverrideCursor();
    }
    // A copy would pop the cursor a second time.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool FShown;
};

// The complete output drawing of one page: the shadow pass when the document casts shadows, then the page.
void DrawOutputPage(const TDiagramPage& Page, Canvas& C, TDrawView View) {
    // Shadows are drawn first so that the page's objects cover them. View is a copy, so the change
    // of mode does not reach the caller.
    if (View.Container != nullptr && View.Container->FObjectShadows) {
        View.Mode = dmShadow;
        DrawPageShadows(Page, C, View);
    }
    View.Mode = dmOutput;
    DrawPage(Page, C, View);
}

std::string PrinterName(const QPrinter& Printer) {
    // For a PDF job the output file identifies the target in error messages, not a printer.
    if (Printer.outputFormat() == QPrinter::PdfFormat)
        return QStringToCp1252(Printer.outputFileName());
    return QStringToCp1252(Printer.printerName());
}

} // namespace

bool OrientationHandlingOff() {
    return gOrientationHandlingOff;
}

void SetOrientationHandlingOff(bool Off) {
    gOrientationHandlingOff = Off;
}

TPrinterOrientation OrientationForPage(const TDiagramPage& Page, TPrinterOrientation Current) {
    if (Page.FWidth < Page.FHeight)
        return TPrinterOrientation::Portrait;
    if (Page.FWidth > Page.FHeight)
        return TPrinterOrientation::Landscape;
    return Current;
}

std::vector<TPrintBand> PrintBandLayout(int32_t Width, int32_t Height, int64_t MaxBandBytes) {
    std::vector<TPrintBand> bands;
    // Also keeps the division below from a zero width and gives the clamp a valid upper limit of
    // at least 1.
    if (Width <= 0 || Height <= 0)
        return bands;
    // Three bytes a pixel. For 2480 x 3508 pixels and 20971520 bytes, a row takes 7440 bytes and
    // 2818 rows fit, so the bands start at 0 and 2818, and the second reaches past row 3508.
    const int64_t rows = std::clamp<int64_t>(MaxBandBytes / (int64_t{Width} * 3), 1, Height);
    for (int64_t top = 0; top < Height; top += rows)
        bands.push_back({static_cast<int32_t>(top), static_cast<int32_t>(rows)});
    return bands;
}

std::string PrintJobTitle(const std::string& FileName) {
    // Only the last extension goes: "/work/plan.v2.dgm" gives "plan.v2".
    return QStringToCp1252(QFileInfo(Cp1252ToQString(FileName)).completeBaseName());
}

// The Qt printer.

QtPrinterDevice::QtPrinterDevice() : QtPrinterDevice(std::make_unique<QPrinter>(QPrinter::HighResolution)) {}

QtPrinterDevice::QtPrinterDevice(std::unique_ptr<QPrinter> Printer) : FPrinter(std::move(Printer)) {}

QtPrinterDevice::~QtPrinterDevice() {
    // A job still running when the device goes away is aborted, not finished.
    if (FPainter)
        Abort();
}

TPrinterOrientation QtPrinterDevice::Orientation() const {
    return FPrinter->pageLayout().orientation() == QPageLayout::Landscape ? TPrinterOrientation::Landscape
                                                                          : TPrinterOrientation::Portrait;
}

void QtPrinterDevice::SetOrientation(TPrinterOrientation Orientation) {
    const auto wanted =
        Orientation == TPrinterOrientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    // PrintDocument catches this error and prints with the paper as it is.
    if (!FPrinter->setPageOrientation(wanted))
        throw EPrinter("The printer refused the page orientation");
}

void QtPrinterDevice::SetTitle(const std::string& Title) {
    FPrinter->setDocName(Cp1252ToQString(Title));
}

void QtPrinterDevice::PaperForPage(const TDiagramPage& Page) {
    if (!FPaperFromPages)
        return;
    // Paper comes in whole points. Rounded up, the paper holds the whole page: a page over a 1280 x 800
    // image (959.25 x 599.25 points) comes back as 1280 x 800 pixels at 96 dpi, not cut to 1279 x 799.
    const auto points = [](int32_t Units) {
        // The lower limit of 1 gives even an empty page one point of paper; the 64-bit sum keeps
        // rounding up from overflowing.
        return static_cast<int>((int64_t{std::max(1, Units)} + UnitsPerPoint - 1) / UnitsPerPoint);
    };
    // The size already has the page's own width and height, so the layout is Portrait even for a
    // wide page; Landscape would swap the sides.
    const QPageSize size(QSize(points(Page.FWidth), points(Page.FHeight)), QString(), QPageSize::ExactMatch);
    if (!FPrinter->setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF())))
        throw EPrinter("The printer refused the paper size of the page");
}

TPrinterCaps QtPrinterDevice::Caps() const {
    const int dpi = FPrinter->resolution();
    // The rectangle lies within the full paper in device pixels, so its left and top are the
    // margins that DrawPages subtracts.
    const QRect printable = FPrinter->pageLayout().paintRectPixels(dpi);
    return {dpi, dpi, printable.width(), printable.height(), printable.left(), printable.top()};
}

TPrintCopies QtPrinterDevice::CopiesToDraw() const {
    // A printer's system makes the copies, collates and reverses them from the job's options; Qt's PDF
    // writer only records them, so a PDF file gets them drawn.
    if (FPrinter->outputFormat() != QPrinter::PdfFormat && FPrinter->supportsMultipleCopies())
        return {};
    TPrintCopies copies;
    // Reached for PDF output and for printers that cannot repeat pages themselves. Reverse order
    // is drawn here only for PDF; otherwise it stays with the printing system.
    copies.Count = std::max(1, FPrinter->copyCount());
    copies.Collate = FPrinter->collateCopies();
    copies.Reverse =
        FPrinter->outputFormat() == QPrinter::PdfFormat && FPrinter->pageOrder() == QPrinter::LastPageFirst;
    return copies;
}

void QtPrinterDevice::BeginDoc() {
    if (FPainter)
        throw EPrinter("A print job is already running");
    // The painter is held locally until begin succeeds, so a failed start leaves FPainter null and
    // BeginDoc can be called again.
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(FPrinter.get()))
        throw EPrinter("Cannot start printing on " + PrinterName(*FPrinter));
    // Bands and pictures keep their exact colours in PDF files (Qt would otherwise store them as JPEG).
    painter->setRenderHint(QPainter::LosslessImageRendering);
    FPainter = std::move(painter);
    // A printer's pixels cannot be read: what is drawn is kept, to be drawn again where read back.
    FCanvas = std::make_unique<RasterisingCanvas>(std::make_unique<QtCanvas>(*FPainter), clWhite);
}

void QtPrinterDevice::NewPage() {
    if (!FPainter)
        throw EPrinter("No print job is running");
    if (!FPrinter->newPage())
        throw EPrinter("The printer could not start a new page");
    // What was kept belongs to the page just left and must not be drawn again on the new one. The
    // cast holds because BeginDoc is the only place that creates FCanvas.
    static_cast<RasterisingCanvas&>(*FCanvas).ForgetDrawing();
}

void QtPrinterDevice::Finish() {
    // The canvas draws through the painter, so it has to go first. This also works when no job is
    // running.
    FCanvas.reset();
    if (FPainter && FPainter->isActive())
        FPainter->end();
    FPainter.reset();
}

void QtPrinterDevice::EndDoc() {
    if (!FPainter)
        throw EPrinter("No print job is running");
    FCanvas.reset();
    // The result is kept and the members are cleared before the check, so the device is free for
    // another BeginDoc even when this one throws.
    const bool ended = FPainter->end();
    FPainter.reset();
    if (!ended || FPrinter->printerState() == QPrinter::Error)
        throw EPrinter("The print job on " + PrinterName(*FPrinter) + " could not be finished");
}

void QtPrinterDevice::Abort() {
    FCanvas.reset();
    // The printer is told to drop the job before Finish ends the painter; the other way round, the
    // job would be completed first.
    FPrinter->abort();
    Finish();
}

Canvas& QtPrinterDevice::GetCanvas() {
    if (!FCanvas)
        throw EPrinter("No print job is running");
    return *FCanvas;
}

// The Qt print dialog.

QtPrintDialogRunner::QtPrintDialogRunner(QWidget* Owner) : FOwner(Owner) {}

QtPrintDialogRunner::~QtPrintDialogRunner() = default;

bool QtPrintDialogRunner::Execute(TPrinterDevice& Printer, int32_t MinPage, int32_t MaxPage,
                                  TPrintRange& Range) {
    auto* device = dynamic_cast<QtPrinterDevice*>(&Printer);
    if (device == nullptr)
        throw EPrinter("The print dialog needs a Qt printer");
    QPrinter* printer = &device->Printer();
    // The dialog works on one particular QPrinter, so another device needs a new dialog, and the
    // choices made in the old one are lost.
    if (!FDialog || FDialogPrinter != printer) {
        QWidget* owner = FOwner != nullptr ? FOwner : QApplication::activeWindow();
        FDialog = std::make_unique<QPrintDialog>(printer, owner);
        FDialogPrinter = printer;
    }
    FDialog->setOption(QAbstractPrintDialog::PrintPageRange, true);
    FDialog->setMinMax(MinPage, MaxPage);
    // On cancel Range is left untouched.
    if (FDialog->exec() != QDialog::Accepted)
        return false;
    // Any choice other than a page range counts as all pages; Contains then ignores the two
    // numbers.
    Range.AllPages = printer->printRange() != QPrinter::PageRange;
    Range.FromPage = printer->fromPage();
    Range.ToPage = printer->toPage();
    return true;
}

// The document printer.

TDiagramPrinter::TDiagramPrinter()
    : TDiagramPrinter(std::make_unique<QtPrinterDevice>(), std::make_unique<QtPrintDialogRunner>()) {}

TDiagramPrinter::TDiagramPrinter(std::unique_ptr<TPrinterDevice> Printer,
                                 std::unique_ptr<TPrintDialogRunner> Dialog)
    : FPrinter(std::move(Printer)), FPrintDialog(std::move(Dialog)) {}

TDiagramPrinter::~TDiagramPrinter() = default;

void TDiagramPrinter::PrintDocument() {
    // An empty document ends here silently, before any question is asked.
    if (FDocument == nullptr || FDocument->Count() == 0)
        return;
    if (!FPrinter || !FPrintDialog)
        throw EPrinter("There is no printer to print on");
    // 1 means full size; 0.5 asks about 50%. Cancelling here leaves the printer's orientation
    // unchanged.
    if (FPrintSetup.PrintScaling != 1) {
        char text[64];
        std::snprintf(text, sizeof text, "Print scaling set to %d%%", Round(FPrintSetup.PrintScaling * 100));
        if (ShowMessageBox(text, mtWarning, mbOKCancel) != mrOk)
            return;
    }

    // Stays empty when no orientation was set, so the comparison after printing cannot mistake the
    // printer's own setting for a choice by the user.
    std::optional<TPrinterOrientation> orientationSet;
    if (!OrientationHandlingOff() && FOrientationPage != nullptr) {
        try {
            const TPrinterOrientation wanted = OrientationForPage(*FOrientationPage, FPrinter->Orientation());
            FPrinter->SetOrientation(wanted);
            orientationSet = wanted;
        } catch (const std::exception&) {
            // A refusal does not stop the job; it only ends further attempts to turn the paper.
            SetOrientationHandlingOff(true);
        }
    }

    TPrintRange range;
    if (!FPrintDialog->Execute(*FPrinter, 1, FDocument->Count(), range))
        return;

    {
        BusyCursor busy;
        PrintPages(*FPrinter, range);
    }

    // The user turned the paper in the dialog: from now on the choice is theirs.
    if (!OrientationHandlingOff() && orientationSet && FPrinter->Orientation() != *orientationSet)
        SetOrientationHandlingOff(true);
}

void TDiagramPrinter::PrintPages(TPrinterDevice& Printer, const TPrintRange& Range) {
    if (FDocument == nullptr)
        throw EPrinter("There is no document to print");
    // The title, the copies and the first page's paper are settled before BeginDoc, because Qt
    // takes the job's name and first page layout when painting begins.
    const std::vector<int32_t> pages = PagesToDraw(Range, Printer.CopiesToDraw());
    Printer.SetTitle(PrintJobTitle(FJobName));
    if (!pages.empty())
        Printer.PaperForPage(*FDocument->Page(pages.front()));
    Printer.BeginDoc();
    try {
        DrawPages(Printer, pages);
    } catch (...) {
        // EndDoc stays outside the try block: it releases the painter itself even when it fails,
        // so no Abort is needed after it.
        Printer.Abort();
        throw;
    }
    Printer.EndDoc();
}

std::vector<int32_t> TDiagramPrinter::PagesToPrint(const TPrintRange& Range) const {
    std::vector<int32_t> pages;
    const int32_t count = FDocument != nullptr ? FDocument->Count() : 0;
    for (int32_t n = 0; n < count; ++n) {
        // The range is tested on page numbers, not positions: with five pages, range 2 to 4 and
        // ReversePrint, the result is 3, 2, 1.
        const int32_t index = FPrintSetup.ReversePrint ? count - 1 - n : n;
        if (Range.Contains(index + 1))
            pages.push_back(index);
    }
    return pages;
}

std::vector<int32_t> TDiagramPrinter::PagesToDraw(const TPrintRange& Range,
                                                  const TPrintCopies& Copies) const {
    std::vector<int32_t> pages = PagesToPrint(Range);
    // Reverses whatever order PagesToPrint gave, so together with ReversePrint the pages run
    // forwards again.
    if (Copies.Reverse)
        std::reverse(pages.begin(), pages.end());
    std::vector<int32_t> drawn;
    const size_t count = static_cast<size_t>(std::max(1, Copies.Count));
    drawn.reserve(pages.size() * count);
    // Pages 0, 1, 2 in two copies give 0, 1, 2, 0, 1, 2 when collated and 0, 0, 1, 1, 2, 2 when
    // not.
    if (Copies.Collate) {
        for (size_t copy = 0; copy < count; ++copy)
            drawn.insert(drawn.end(), pages.begin(), pages.end());
    } else {
        for (const int32_t page : pages)
            drawn.insert(drawn.end(), count, page);
    }
    return drawn;
}

void TDiagramPrinter::PrintBand(TPrinterDevice& Printer, const QImage& Bitmap, TPoint Position) {
    // A band was read from its own surface while it was drawn; the printer need not keep it.
    Canvas& canvas = Printer.GetCanvas();
    // Other devices may return a canvas of another kind, which is then drawn on directly.
    auto* rasterising = dynamic_cast<RasterisingCanvas*>(&canvas);
    (rasterising != nullptr ? rasterising->Target() : canvas)
        .StretchDraw(TRect{Position.X, Position.Y, Position.X + Bitmap.width(), Position.Y + Bitmap.height()},
                     Bitmap, false);
}

void TDiagramPrinter::DrawPages(TPrinterDevice& Printer, const std::vector<int32_t>& Pages) {
    // The view keeps a pointer to this font, so it must outlive the loop.
    const Font documentFont = DocumentDefaultFont(*FDocument);
    for (size_t n = 0; n < Pages.size(); ++n) {
        const TDiagramPage& page = *FDocument->Page(Pages[n]);
        // BeginDoc has already opened the first page on paper fitted by PrintPages. For later
        // pages the paper must be set before NewPage to apply to the page being started.
        if (n > 0) {
            Printer.PaperForPage(page);
            Printer.NewPage();
        }
        // Read again for each page because PaperForPage may have changed the printable area.
        const TPrinterCaps caps = Printer.Caps();
        TDrawView view{};
        // Device pixels per document unit: at 600 dpi and a PrintScaling of 0.5, UnitsPerInch
        // units become 300 pixels.
        view.ScaleX = caps.PixelsPerInchX / double(UnitsPerInch) * FPrintSetup.PrintScaling;
        view.ScaleY = caps.PixelsPerInchY / double(UnitsPerInch) * FPrintSetup.PrintScaling;
        // The page's origin on the paper's corner.
        view.OffsetX = -caps.PhysicalOffsetX;
        view.OffsetY = -caps.PhysicalOffsetY;
        view.Font = FDrawFont != nullptr ? FDrawFont : &documentFont;
        view.Container = FDocument;
        view.PageIndex = Pages[n];
        if (!FPrintSetup.PrintAsBitmap) {
            DrawOutputPage(page, Printer.GetCanvas(), view);
            continue;
        }
        // Bands start at the top of the printable area.
        view.NoFontSmoothing = true;
        view.OffsetY = 0;
        for (const TPrintBand& band : PrintBandLayout(caps.PrintableWidth, caps.PrintableHeight)) {
            // Three bytes a pixel, as PrintBandLayout counts them.
            QImage bitmap(caps.PrintableWidth, band.Height, QImage::Format_RGB888);
            // QImage reports a failed allocation as a null image; throwing makes PrintPages abort
            // the job.
            if (bitmap.isNull())
                throw std::bad_alloc();
            bitmap.fill(Qt::white);
            {
                // The block ends the canvas, and with it the painting on the bitmap, before
                // PrintBand reads the bitmap.
                QtCanvas canvas(bitmap);
                DrawOutputPage(page, canvas, view);
            }
            PrintBand(Printer, bitmap, {0, band.Top});
            // Moves the page up by the rows already printed: after a band of 2818 rows the next
            // bitmap shows the page from row 2818 on.
            view.OffsetY -= band.Height;
        }
    }
}

} // namespace markplate
