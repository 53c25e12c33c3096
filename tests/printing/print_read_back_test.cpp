// A printer keeps no pixels: what a page has drawn so far is read back by drawing it again onto white
// paper at the printer's resolution, page by page.
#include "printing/diagram_printer.h"

#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace markplate {
namespace {

TEST(PrintReadBack, APageReadsBackWhatItHasDrawnOnWhitePaper) {
    QTemporaryDir folder;
    QtPrinterDevice device;
    device.Printer().setOutputFormat(QPrinter::PdfFormat);
    device.Printer().setOutputFileName(folder.filePath("out.pdf"));
    device.BeginDoc();
    Canvas& canvas = device.GetCanvas();
    canvas.SetBrush(Brush::SolidBrush(clRed));
    canvas.FillRect(TRect{100, 100, 110, 104});
    const QImage first = canvas.ReadBack(TRect{95, 98, 115, 108});
    ASSERT_EQ(first.size(), QSize(20, 10));
    EXPECT_EQ(first.pixel(5, 2), qRgb(255, 0, 0));
    EXPECT_EQ(first.pixel(14, 5), qRgb(255, 0, 0));
    EXPECT_EQ(first.pixel(15, 5), qRgb(255, 255, 255));
    EXPECT_EQ(first.pixel(4, 2), qRgb(255, 255, 255));
    EXPECT_EQ(first.pixel(5, 6), qRgb(255, 255, 255));

    // The next page starts blank.
    device.NewPage();
    const QImage second = device.GetCanvas().ReadBack(TRect{95, 98, 115, 108});
    ASSERT_EQ(second.size(), QSize(20, 10));
    EXPECT_EQ(second.pixel(5, 2), qRgb(255, 255, 255));
    device.EndDoc();
}

} // namespace
} // namespace markplate
