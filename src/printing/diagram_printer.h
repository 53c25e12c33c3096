// Printing the pages of a document: the scaling question, the paper turned to the page's shape, the print
// dialog with its page range, and every chosen page drawn directly on the printer or through white 24-bit
// bitmap bands of bounded size.
#pragma once

#include "model/diagram.h"
#include "platform/canvas.h"
#include "platform/errors.h"
#include "platform/font.h"
#include "settings/designer_setup.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QPrinter;
class QPrintDialog;
class QPainter;
class QWidget;

namespace markplate {

enum class TPrinterOrientation : int32_t { Portrait = 0, Landscape = 1 };

// The copies of a job that the job itself must draw, because the printing system does not make them (a
// PDF file): how many, collated (every page once, then again) or not (each page Count times), and in
// reverse order (the last sheet first).
struct TPrintCopies {
    int32_t Count = 1;
    bool Collate = true;
    bool Reverse = false;
};

// What a printer reports about its page: pixels per inch, the printable area in pixels and the physical
// offset of that area from the paper's corner.
struct TPrinterCaps {
    int32_t PixelsPerInchX = 0;
    int32_t PixelsPerInchY = 0;
    int32_t PrintableWidth = 0;
    int32_t PrintableHeight = 0;
    int32_t PhysicalOffsetX = 0;
    int32_t PhysicalOffsetY = 0;
};

// The printer a job goes to. The canvas draws in device pixels with the origin at the printable area's
// top-left corner; it exists between BeginDoc and EndDoc/Abort.
class TPrinterDevice {
public:
    virtual ~TPrinterDevice() = default;
    virtual TPrinterOrientation Orientation() const = 0;
    // Raises an error when the printer refuses the orientation.
    virtual void SetOrientation(TPrinterOrientation Orientation) = 0;
    virtual void SetTitle(const std::string& Title) = 0;
    // Called before each printed page is begun (the first before BeginDoc): a printer may fit its paper to
    // the page. Caps are read again afterwards.
    virtual void PaperForPage(const TDiagramPage& /*Page*/) {}
    virtual TPrinterCaps Caps() const = 0;
    // Read when a job begins; by default the printing system makes the copies.
    virtual TPrintCopies CopiesToDraw() const { return {}; }
    virtual void BeginDoc() = 0;
    virtual void NewPage() = 0;
    virtual void EndDoc() = 0;
    // Ends the job without finishing it (after a failure while drawing).
    virtual void Abort() = 0;
    virtual Canvas& GetCanvas() = 0;
};

// Raised when a printer cannot start, continue or finish a job.
class EPrinter : public Exception {
public:
    using Exception::Exception;
};

// A QPrinter as the job's printer (a real printer or a PDF file). The QPrinter is owned.
class QtPrinterDevice : public TPrinterDevice {
public:
    QtPrinterDevice();
    explicit QtPrinterDevice(std::unique_ptr<QPrinter> Printer);
    ~QtPrinterDevice() override;

    QPrinter& Printer() { return *FPrinter; }
    // Every page on paper of its own size without margins (PDF output of a diagram).
    void SetPaperFromPages(bool On) { FPaperFromPages = On; }

    TPrinterOrientation Orientation() const override;
    void SetOrientation(TPrinterOrientation Orientation) override;
    void SetTitle(const std::string& Title) override;
    void PaperForPage(const TDiagramPage& Page) override;
    TPrinterCaps Caps() const override;
    TPrintCopies CopiesToDraw() const override;
    void BeginDoc() override;
    void NewPage() override;
    void EndDoc() override;
    void Abort() override;
    Canvas& GetCanvas() override;

private:
    void Finish();
    std::unique_ptr<QPrinter> FPrinter;
    std::unique_ptr<QPainter> FPainter;
    std::unique_ptr<Canvas> FCanvas;
    bool FPaperFromPages = false;
};

// The pages the user chose: all, or From to To (counted from 1).
struct TPrintRange {
    bool AllPages = true;
    int32_t FromPage = 0;
    int32_t ToPage = 0;
    bool Contains(int32_t PageNumber) const {
        return AllPages || (PageNumber >= FromPage && PageNumber <= ToPage);
    }
};

// The print dialog: lets the user choose the printer and the range among pages MinPage to MaxPage.
// False when cancelled.
class TPrintDialogRunner {
public:
    virtual ~TPrintDialogRunner() = default;
    virtual bool Execute(TPrinterDevice& Printer, int32_t MinPage, int32_t MaxPage, TPrintRange& Range) = 0;
};

// Qt's print dialog, created on first use and kept, so that printer, copies and range stay chosen.
class QtPrintDialogRunner : public TPrintDialogRunner {
public:
    explicit QtPrintDialogRunner(QWidget* Owner = nullptr);
    ~QtPrintDialogRunner() override;
    bool Execute(TPrinterDevice& Printer, int32_t MinPage, int32_t MaxPage, TPrintRange& Range) override;

private:
    QWidget* FOwner;
    std::unique_ptr<QPrintDialog> FDialog;
    QPrinter* FDialogPrinter = nullptr;
};

// One band of bitmap printing: its top row within the printable area and its height in rows.
struct TPrintBand {
    int32_t Top = 0;
    int32_t Height = 0;
    bool operator==(const TPrintBand&) const = default;
};

// The most bytes one 24-bit band may take.
inline constexpr int64_t kMaxPrintBandBytes = 20971520;

// The bands covering a printable area of Width x Height pixels: all of one height, the largest that keeps a
// 24-bit band within MaxBandBytes (at least one row); the last may reach below the area.
std::vector<TPrintBand> PrintBandLayout(int32_t Width, int32_t Height,
                                        int64_t MaxBandBytes = kMaxPrintBandBytes);

// The orientation that fits a page: portrait when narrower than high, landscape when wider, Current when
// square.
TPrinterOrientation OrientationForPage(const TDiagramPage& Page, TPrinterOrientation Current);

// Once the user turned the paper in the print dialog, or a printer refused an orientation, printing no
// longer changes the orientation for the rest of the process.
bool OrientationHandlingOff();
void SetOrientationHandlingOff(bool Off);

class TDiagramPrinter {
public:
    // The platform's default printer and print dialog.
    TDiagramPrinter();
    // Another printer and dialog; both may be null for a printer that only serves PrintPages.
    TDiagramPrinter(std::unique_ptr<TPrinterDevice> Printer, std::unique_ptr<TPrintDialogRunner> Dialog);
    ~TDiagramPrinter();
    TDiagramPrinter(const TDiagramPrinter&) = delete;
    TDiagramPrinter& operator=(const TDiagramPrinter&) = delete;

    // Set by the caller before each print.
    TDesignerSetup FPrintSetup;
    TDiagramContainer* FDocument = nullptr;
    const TDiagramPage* FOrientationPage = nullptr;
    std::string FJobName;
    const Font* FDrawFont = nullptr;

    // Asks, lets the user choose and prints. Errors while drawing end the job and pass on.
    void PrintDocument();

    // Prints the pages of Range on Printer without asking anything; the job is begun and ended (aborted on
    // an error, which passes on).
    void PrintPages(TPrinterDevice& Printer, const TPrintRange& Range);

    // The indexes of the pages Range chooses, in printing order.
    std::vector<int32_t> PagesToPrint(const TPrintRange& Range) const;
    // The pages as they are drawn: PagesToPrint in the order and number of copies Copies asks for.
    std::vector<int32_t> PagesToDraw(const TPrintRange& Range, const TPrintCopies& Copies) const;

    // Transfers the whole bitmap unscaled onto the printer's canvas with its top-left corner at Position.
    static void PrintBand(TPrinterDevice& Printer, const QImage& Bitmap, TPoint Position);

    TPrinterDevice& Printer() { return *FPrinter; }

private:
    void DrawPages(TPrinterDevice& Printer, const std::vector<int32_t>& Pages);
    std::unique_ptr<TPrinterDevice> FPrinter;
    std::unique_ptr<TPrintDialogRunner> FPrintDialog;
};

// The job title: the file name without folder and extension.
std::string PrintJobTitle(const std::string& FileName);

} // namespace markplate
