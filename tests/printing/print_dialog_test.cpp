// The Qt print dialog driven as a person would: it offers the document's pages, reports the range chosen,
// prints nothing when cancelled, and the copies, collation and order chosen in it make the PDF file.
#include "printing/diagram_printer.h"

#include "dialogs/modal_helper.h"
#include "model/units.h"
#include "printing/pdf_pages.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace markplate {
namespace {

using testing::PressKey;
using testing::WhenModal;

struct PdfPrinter {
    QTemporaryDir Folder;
    QtPrinterDevice Device;
    PdfPrinter() {
        Device.Printer().setOutputFormat(QPrinter::PdfFormat);
        Device.Printer().setOutputFileName(Folder.filePath("out.pdf"));
    }
};

template <class T> T* Child(QWidget* Dialog, const char* Name) {
    T* child = Dialog->findChild<T*>(Name);
    EXPECT_NE(child, nullptr) << Name;
    return child;
}

TEST(PrintDialog, OffersThePagesAndReportsTheRangeChosen) {
    PdfPrinter printer;
    QtPrintDialogRunner runner;
    int32_t minimum = 0, maximum = 0;
    WhenModal([&](QWidget* dialog) {
        auto* range = Child<QRadioButton>(dialog, "printRange");
        auto* from = Child<QSpinBox>(dialog, "from");
        auto* to = Child<QSpinBox>(dialog, "to");
        if (!range || !from || !to) {
            static_cast<QDialog*>(dialog)->reject();
            return;
        }
        minimum = from->minimum();
        maximum = to->maximum();
        range->click();
        from->setValue(2);
        to->setValue(3);
        static_cast<QDialog*>(dialog)->accept();
    });
    TPrintRange chosen;
    ASSERT_TRUE(runner.Execute(printer.Device, 1, 3, chosen));
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, 3);
    EXPECT_FALSE(chosen.AllPages);
    EXPECT_EQ(chosen.FromPage, 2);
    EXPECT_EQ(chosen.ToPage, 3);
}

TEST(PrintDialog, EscapeCancels) {
    PdfPrinter printer;
    QtPrintDialogRunner runner;
    WhenModal([](QWidget* dialog) { PressKey(dialog, Qt::Key_Escape); });
    TPrintRange chosen;
    EXPECT_FALSE(runner.Execute(printer.Device, 1, 2, chosen));
    EXPECT_TRUE(chosen.AllPages);
}

// A PDF file has no printing system behind it to make copies: the job draws them, collated or not, and in
// reverse order when asked. The pages differ in width (1, 2 and 3 inches), so the file tells which is where.
TEST(PrintDialog, CopiesCollationAndReverseOrderMakeThePdfFile) {
    if (const std::string missing = testing::PopplerMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    struct Case {
        int Copies;
        bool Collate;
        bool Reverse;
        std::vector<int> Widths; // inches, page by page of the file
    } cases[] = {
        {2, true, false, {1, 2, 3, 1, 2, 3}},
        {2, false, false, {1, 1, 2, 2, 3, 3}},
        {2, true, true, {3, 2, 1, 3, 2, 1}},
        {1, true, true, {3, 2, 1}},
    };
    TDiagramContainer document;
    document.New();
    for (int n = 1; n <= 3; ++n) {
        TDiagramPage* page = n == 1 ? document.Page(0) : document.AppendPage();
        if (n > 1)
            InitPage(*page, nullptr);
        page->FWidth = n * UnitsPerInch;
        page->FHeight = 4 * UnitsPerInch;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.Copies << " copies, collate " << c.Collate << ", reverse " << c.Reverse);
        PdfPrinter printer;
        printer.Device.SetPaperFromPages(true);
        QtPrintDialogRunner runner;
        WhenModal([&](QWidget* dialog) {
            auto* copies = Child<QSpinBox>(dialog, "copies");
            auto* collate = Child<QCheckBox>(dialog, "collate");
            auto* reverse = Child<QCheckBox>(dialog, "reverse");
            if (copies && collate && reverse) {
                copies->setValue(c.Copies);
                collate->setChecked(c.Collate);
                reverse->setChecked(c.Reverse);
            }
            static_cast<QDialog*>(dialog)->accept();
        });
        TPrintRange chosen;
        ASSERT_TRUE(runner.Execute(printer.Device, 1, 3, chosen));
        TDiagramPrinter diagramPrinter(nullptr, nullptr);
        diagramPrinter.FPrintSetup.PrintAsBitmap = false; // the pages are blank: only their order counts
        diagramPrinter.FDocument = &document;
        diagramPrinter.PrintPages(printer.Device, chosen);
        const QString pdf = printer.Folder.filePath("out.pdf");
        ASSERT_EQ(testing::PdfInfo(pdf, "Pages"), std::to_string(c.Widths.size()));
        for (size_t n = 0; n < c.Widths.size(); ++n)
            EXPECT_EQ(testing::PdfInfo(pdf, "size", int(n) + 1),
                      std::to_string(72 * c.Widths[n]) + " x 288 pts")
                << "page " << n + 1;
    }
}

} // namespace
} // namespace markplate
