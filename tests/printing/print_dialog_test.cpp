// The Qt print dialog driven as a person would: it offers the document's pages, reports the range chosen
// and prints nothing when cancelled.
#include "printing/diagram_printer.h"

#include "dialogs/modal_helper.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

} // namespace
} // namespace markplate
