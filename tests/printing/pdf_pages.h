// PDF output seen through poppler's tools: a page as an image, the text of a file, and the comparison of a
// page image with a reference rendering of the same page.
#pragma once

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace markplate::testing {

// Empty when pdftoppm and pdftotext are installed, otherwise why the PDF checks cannot run.
inline std::string PopplerMissing() {
    for (const char* tool : {"pdftoppm", "pdftotext", "pdfinfo"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return std::string(tool) + " is missing: install poppler-utils to check PDF output";
    return {};
}

inline QByteArray RunTool(const QString& Program, const QStringList& Arguments) {
    QProcess process;
    process.start(Program, Arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// Page Page (from 1) of the PDF at Dpi, without antialiasing, so that colours come out exactly.
inline QImage PdfPageImage(const QString& Pdf, int Page, int Dpi) {
    QTemporaryDir dir;
    const QString stem = dir.filePath("page");
    RunTool("pdftoppm", {"-r", QString::number(Dpi), "-f", QString::number(Page), "-l", QString::number(Page),
                         "-aa", "no", "-aaVector", "no", "-singlefile", "-png", Pdf, stem});
    return QImage(stem + ".png").convertToFormat(QImage::Format_RGB32);
}

inline std::string PdfText(const QString& Pdf) {
    return RunTool("pdftotext", {Pdf, "-"}).toStdString();
}

// The value of one field of pdfinfo's report ("Pages", "Page size", ...), for the page given when it is not
// 0.
inline std::string PdfInfo(const QString& Pdf, const QString& Field, int Page = 0) {
    QStringList arguments;
    if (Page > 0)
        arguments << "-f" << QString::number(Page) << "-l" << QString::number(Page);
    arguments << Pdf;
    const QString report = QString::fromUtf8(RunTool("pdfinfo", arguments));
    const QString key = Page > 0 ? QString("Page %1 %2:").arg(Page, 4).arg(Field) : Field + ":";
    for (const QString& line : report.split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().toStdString();
    return {};
}

// Image is 32-bit (Format_RGB32).
inline bool UniformAround(const QImage& Image, int X, int Y, int Radius) {
    if (X < Radius || Y < Radius || X + Radius >= Image.width() || Y + Radius >= Image.height())
        return false;
    const QRgb centre = reinterpret_cast<const QRgb*>(Image.constScanLine(Y))[X];
    for (int y = Y - Radius; y <= Y + Radius; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(Image.constScanLine(y));
        for (int x = X - Radius; x <= X + Radius; ++x)
            if (row[x] != centre)
                return false;
    }
    return true;
}

struct ImageComparison {
    int Compared = 0; // pixels away from edges in either image
    int Different = 0;
    QString FirstDifference;
};

// Compares the common area of two renderings of one page. A pixel whose neighbours within Radius all have
// its colour in one image must have that colour in the other: colours agree away from edges, and an edge
// may move by at most Radius pixels. Colours may differ by Tolerance in each channel.
inline ImageComparison CompareAwayFromEdges(const QImage& AnyA, const QImage& AnyB, int Radius = 1,
                                            int Tolerance = 0) {
    const QImage A = AnyA.convertToFormat(QImage::Format_RGB32),
                 B = AnyB.convertToFormat(QImage::Format_RGB32);
    ImageComparison result;
    const int width = std::min(A.width(), B.width()), height = std::min(A.height(), B.height());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool inA = UniformAround(A, x, y, Radius), inB = UniformAround(B, x, y, Radius);
            if (!inA && !inB)
                continue;
            ++result.Compared;
            const QRgb a = A.pixel(x, y), b = B.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > Tolerance || std::abs(qGreen(a) - qGreen(b)) > Tolerance ||
                std::abs(qBlue(a) - qBlue(b)) > Tolerance) {
                if (result.Different++ == 0)
                    result.FirstDifference = QString("(%1, %2): %3 against %4")
                                                 .arg(x)
                                                 .arg(y)
                                                 .arg(QColor(A.pixel(x, y)).name())
                                                 .arg(QColor(B.pixel(x, y)).name());
            }
        }
    return result;
}

} // namespace markplate::testing
