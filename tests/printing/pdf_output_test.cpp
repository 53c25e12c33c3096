// The real printing path into PDF files, checked on what poppler reads back from them.
#include "printing/diagram_printer.h"

#include "model/units.h"
#include "objects/diagram_file.h"
#include "platform/rounding.h"
#include "render/apply_to_image.h"
#include "render/page_renderer.h"

#include "printing/pdf_pages.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace markplate {
namespace {

using testing::CompareAwayFromEdges;
using testing::PdfPageImage;
using testing::PdfText;
using testing::PopplerMissing;

const std::string kExampleDiagram = std::string(MARKPLATE_SOURCE_DIR) + "/examples/example.zrd";
// The printer's resolution: text is laid out on the device's pixel grid, so the page rendered at the same
// resolution places it alike.
constexpr int kDpi = 96;

// What the user does in the print dialog: print to a PDF file, all pages.
class PrintToFileDialog : public TPrintDialogRunner {
public:
    explicit PrintToFileDialog(QString FileName, bool NoMargins = false)
        : FFileName(std::move(FileName)), FNoMargins(NoMargins) {}
    bool Execute(TPrinterDevice& Printer, int32_t, int32_t, TPrintRange& Range) override {
        QPrinter& printer = dynamic_cast<QtPrinterDevice&>(Printer).Printer();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(FFileName);
        printer.setResolution(kDpi);
        if (FNoMargins)
            printer.setPageMargins(QMarginsF());
        Range = TPrintRange{};
        return true;
    }

private:
    QString FFileName;
    bool FNoMargins;
};

struct Example {
    TDiagramContainer Document;
    Example() { LoadDiagramFromFile(Document, kExampleDiagram); }

    // The page as `markplate render` draws it on a white page at Dpi.
    QImage Reference(int Dpi, bool NoFontSmoothing) {
        const TDiagramPage& page = *Document.Page(0);
        const double scale = Dpi / double(UnitsPerInch);
        TFastBitmap target(Round(page.FWidth * scale) + 1, Round(page.FHeight * scale) + 1, pf32bit, clWhite);
        const Font font = DocumentDefaultFont(Document);
        TDrawView view;
        view.ScaleX = view.ScaleY = scale;
        view.Mode = dmOutput;
        view.Font = &font;
        view.Container = &Document;
        view.NoFontSmoothing = NoFontSmoothing;
        RenderPage(page, target, view, false, -1);
        return target.Image().convertToFormat(QImage::Format_RGB32);
    }

    void Print(const QString& Pdf, bool AsBitmap, bool NoMargins = false) {
        TDiagramPrinter printer(std::make_unique<QtPrinterDevice>(),
                                std::make_unique<PrintToFileDialog>(Pdf, NoMargins));
        printer.FDocument = &Document;
        printer.FOrientationPage = Document.Page(0);
        printer.FJobName = kExampleDiagram;
        printer.FPrintSetup.PrintAsBitmap = AsBitmap;
        printer.PrintDocument();
    }
};

class PdfOutput : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string missing = PopplerMissing(); !missing.empty())
            GTEST_SKIP() << missing;
        SetOrientationHandlingOff(false);
    }
    void TearDown() override { SetOrientationHandlingOff(false); }
    QTemporaryDir Folder;
};

TEST_F(PdfOutput, PrintedPagesLookLikeTheRenderedPage) {
    // Bands start at the top of the printable area, so that paper has no margins here. Printed text has no
    // font smoothing, so neither has the reference. The PDF viewer blends the half-transparent picture
    // itself and may round one step away, and it fills glyph outlines without the hinting the reference's
    // glyphs have, which may move a pixel or two of a bold stroke: a shifted or rescaled page differs in
    // thousands of pixels.
    struct Case {
        const char* Name;
        bool AsBitmap;
        bool NoMargins;
        int Tolerance;
        int GlyphPixels;
    } cases[] = {{"vector", false, false, 1, 10}, {"bitmap", true, true, 0, 0}};
    Example example;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QImage reference = example.Reference(kDpi, true);
        const QString pdf = Folder.filePath(QString(c.Name) + ".pdf");
        example.Print(pdf, c.AsBitmap, c.NoMargins);
        const QImage printed = PdfPageImage(pdf, 1, kDpi);
        ASSERT_FALSE(printed.isNull());
        // The wide page turned the paper to landscape.
        EXPECT_GT(printed.width(), printed.height());
        const auto comparison =
            CompareAwayFromEdges(reference, printed.copy(reference.rect()), 1, c.Tolerance);
        EXPECT_GT(comparison.Compared, reference.width() * reference.height() / 2);
        EXPECT_LE(comparison.Different, c.GlyphPixels) << comparison.FirstDifference.toStdString();
    }
}

TEST_F(PdfOutput, PrintedTextStaysText) {
    Example example;
    const QString pdf = Folder.filePath("text.pdf");
    example.Print(pdf, false);
    const std::string text = PdfText(pdf);
    for (const char* word : {"Markplate on a picture", "Start", "Check", "Done", "xy = 2"})
        EXPECT_NE(text.find(word), std::string::npos) << word << " in:\n" << text;
    EXPECT_EQ(testing::PdfInfo(pdf, "Title"), "example");
}

TEST_F(PdfOutput, UnwritableFileIsAClearErrorAndLeavesNothing) {
    Example example;
    const QString pdf = Folder.filePath("missing folder/out.pdf");
    try {
        example.Print(pdf, false);
        ADD_FAILURE() << "printing into a missing folder succeeded";
    } catch (const EPrinter& error) {
        EXPECT_EQ(error.Message(), "Cannot start printing on " + pdf.toStdString());
    }
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
} // namespace markplate
