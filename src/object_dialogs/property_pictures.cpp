/*
 * Moves pictures between bitmaps and files for the property editor, keeping transparency as a
 * separate 8-bit opacity mask beside the colour bitmap. On the way out the mask is merged into a
 * platform image, which is encoded in memory and then written. On the way in the decoded image is
 * split into picture and mask again. The edit round trip joins the two directions: it encodes to a
 * temporary PNG, starts a program on it, asks the user and reads the same file back. Failures to
 * encode or decode raise exceptions, while a program that cannot be started is shown in a message
 * box.
 */
#include "object_dialogs/property_pictures.h"

#include "dialogs/message_dialogs.h"
#include "model/units.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "raster/image_file.h"

#include <QApplication>
#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <cmath>

namespace markplate {

namespace {

// The pixels are not filled in here, so a caller has to write each of them, as both callers do.
// The code here reads the bytes directly as opacity, without going through the palette.
std::shared_ptr<TLinearBitmap> NewOpacityImage(int32_t Width, int32_t Height) {
    auto mask = std::make_shared<TLinearBitmap>(Width, Height, pf8bit);
    mask->SetPalette(DefaultGreyPalette());
    return mask;
}

// A mask that is missing, of another size or not 8-bit counts as no mask instead of raising an
// error. PictureToImage relies on the size test, because it reads the mask at the same row and
// column as each image pixel.
bool UsableMask(const TLinearBitmap& Picture, const TLinearBitmap* Mask) {
    return Mask != nullptr && Mask->Present() && Mask->Width() == Picture.Width() &&
           Mask->Height() == Picture.Height() && Mask->PixelFormat() == pf8bit;
}

} // namespace

std::shared_ptr<TLinearBitmap> MakeColorKeyMask(const TLinearBitmap& Picture, TColor Key) {
    const TPixelFormat format = Picture.PixelFormat();
    if (format != pf8bit && format != pf24bit)
        throw ELinearBitmap(UnsupportedPixelFormatText);
    auto mask = NewOpacityImage(Picture.Width(), Picture.Height());
    for (int32_t y = 0; y < Picture.Height(); ++y) {
        const uint8_t* source = Picture.ScanLine(y);
        uint8_t* target = mask->ScanLine(y);
        for (int32_t x = 0; x < Picture.Width(); ++x) {
            bool isKey;
            if (format == pf8bit) {
                // A key outside 0 to 255 equals no byte, so the mask then comes out as 255
                // throughout.
                isKey = source[x] == Key;
            } else {
                // Three bytes a pixel, so x = 2 starts at byte 6 of the row. A pure red key
                // matches the bytes 0, 0, 255.
                const uint8_t* pixel = source + 3 * x; // blue, green, red
                isKey =
                    pixel[0] == GetBValue(Key) && pixel[1] == GetGValue(Key) && pixel[2] == GetRValue(Key);
            }
            target[x] = isKey ? 0 : 255;
        }
    }
    return mask;
}

QImage PictureToImage(const TLinearBitmap& Picture, const TLinearBitmap* Mask) {
    QImage image;
    Picture.AssignTo(image);
    if (!UsableMask(Picture, Mask))
        return image;
    // This format has four bytes a pixel and does not multiply alpha into the colours, so the loop
    // can replace the alpha alone and the colour under a fully transparent pixel survives.
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        throw ELinearBitmap(OutOfMemoryText);
    for (int32_t y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const uint8_t* alpha = Mask->ScanLine(y);
        for (int32_t x = 0; x < image.width(); ++x)
            row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), alpha[x]);
    }
    return image;
}

namespace {

// The picture encoded in the format Path's suffix names (PNG without a known suffix).
QByteArray EncodedPicture(const std::string& Path, const TLinearBitmap& Picture, const TLinearBitmap* Mask) {
    // Encoding goes to memory, so a failing writer raises before the target file is touched; both
    // callers write the bytes only afterwards.
    const QByteArray format = TImageFile::WritableFormatFor(Path, "png");
    const QImage image = PictureToImage(Picture, format == "png" ? Mask : nullptr);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        throw EImageFile(Path + ": " + writer.errorString().toStdString());
    return bytes;
}

} // namespace

void WritePictureFile(const std::string& Path, const TLinearBitmap& Picture, const TLinearBitmap* Mask) {
    const QByteArray bytes = EncodedPicture(Path, Picture, Mask);
    WriteFileAtomically(Path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

void WriteMetafileFile(const std::string& Path, const Metafile& Picture) {
    WriteFileAtomically(Path, Picture.Bytes());
}

TReadPicture ReadPictureFile(const std::string& Path) {
    // Read the bytes ourselves first: ReadWholeFile refuses devices and directories without waiting.
    const std::string bytes = ReadWholeFile(Path);
    // fromRawData does not copy, so bytes has to stay alive and unchanged for as long as data,
    // buffer and reader are used.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // The size comes from the file's header, so an oversized picture is refused before it is
    // decoded. The product is taken in 64 bits because 50000 x 50000 would already overflow 32.
    if (size.isValid() && int64_t{size.width()} * size.height() > MaxImagePixels)
        throw EImageFile(Path + ": the picture is too large");
    QImage image;
    {
        TImageDecodingScope decoding(size, MaxImagePixels);
        image = reader.read();
    }
    if (image.isNull())
        throw EImageFile(Path + " is damaged: " + reader.errorString().toStdString());
    // Not every format tells its size in advance; an invalid size skipped the first test, so the
    // decoded image is measured here.
    if (static_cast<int64_t>(image.width()) * image.height() > MaxImagePixels)
        throw EImageFile(Path + ": the picture is too large");
    return PictureFromImage(image);
}

TReadPicture PictureFromImage(const QImage& image) {
    TReadPicture result;
    // Indexed images keep their palette, so the key for the mask is a palette index and not a
    // colour.
    if (image.format() == QImage::Format_Indexed8) {
        result.Picture = std::make_shared<TLinearBitmap>(image);
        const QList<QRgb> table = image.colorTable();
        // The first entry with alpha 0 becomes the key and ends the search. With entry alphas 255,
        // 128, 0 that is index 2; partial opacity such as 128 is not carried into a mask.
        for (qsizetype index = 0; index < table.size(); ++index)
            if (qAlpha(table[index]) == 0) {
                result.Mask = MakeColorKeyMask(*result.Picture, static_cast<TColor>(index));
                break;
            }
        return result;
    }
    // BGR888 stores blue, green, red, the byte order MakeColorKeyMask compares. Mask stays null
    // here.
    if (!image.hasAlphaChannel()) {
        result.Picture = std::make_shared<TLinearBitmap>(image.convertToFormat(QImage::Format_BGR888));
        return result;
    }
    // Going through ARGB32 gives one QRgb per pixel for the alpha loop, whatever layout the image
    // came in. An image with an alpha channel gets a mask even if every pixel is opaque.
    const QImage colours = image.convertToFormat(QImage::Format_ARGB32);
    result.Picture = std::make_shared<TLinearBitmap>(colours.convertToFormat(QImage::Format_BGR888));
    result.Mask = NewOpacityImage(colours.width(), colours.height());
    for (int32_t y = 0; y < colours.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(colours.constScanLine(y));
        uint8_t* alpha = result.Mask->ScanLine(y);
        for (int32_t x = 0; x < colours.width(); ++x)
            alpha[x] = static_cast<uint8_t>(qAlpha(row[x]));
    }
    return result;
}

// The product is computed in double, since it passes the 32-bit range at about 33,600 pixels. The
// fraction is cut off: 2 pixels at 96 per inch give 64008 / 96 = 666.75, so 666, and 97 pixels
// give exactly 64008.
int32_t PictureNaturalLength(int32_t Pixels, double PixelsPerInch) {
    // Also keeps the division below away from zero.
    if (PixelsPerInch <= 0)
        PixelsPerInch = 96;
    if (Pixels <= 1)
        return 0;
    return static_cast<int32_t>(std::trunc(static_cast<double>(Pixels - 1) * UnitsPerInch / PixelsPerInch));
}

namespace {

// Qt keeps override cursors on a stack, so each set needs one restore. The destructor does it when
// an exception leaves the scope too, and copying is barred because a copy would restore twice.
struct TBusyCursor {
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

constexpr int32_t kNoCancelButton = 10000;

// Starts the editor on the file and gives it up to PauseMs. False when it could not be started.
bool StartPictureEditor(const std::string& Program, const std::string& File, int PauseMs) {
    if (Program.empty())
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(File)));
    // The process object outlives this call while the editor runs, so that closing the question does not
    // end the user's editor; it deletes itself when the editor ends.
    auto* process = new QProcess(QCoreApplication::instance());
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->setProgram(QString::fromStdString(Program));
    // Passed as a list, so the space in the file name does not split it into two arguments.
    process->setArguments({QString::fromStdString(File)});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start();
    // A process that fails to start does not emit finished, so the deleteLater connection would
    // not fire and the object is deleted by hand.
    if (!process->waitForStarted()) {
        delete process;
        return false;
    }
    // The result is ignored on purpose: running out of time means the editor is still open, and
    // ending early still counts as started.
    process->waitForFinished(PauseMs);
    return true;
}

} // namespace

std::optional<TReadPicture> EditPictureWithProgram(const TLinearBitmap& Picture, const TLinearBitmap* Mask,
                                                   const std::string& Program, int PauseMs,
                                                   const std::string& DownloadAddress) {
    // A folder of its own that only the user can enter (mode 0700) with a name nobody can guess: in a
    // shared temporary folder another user could otherwise plant a link where the picture is written.
    // The folder goes with everything in it on every path.
    QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("Designer bitmap XXXXXX")));
    if (!folder.isValid())
        throw EInOutError(QDir::tempPath().toStdString() +
                          ": cannot make a temporary folder: " + folder.errorString().toStdString());
    const std::string path = folder.filePath(QStringLiteral("Designer bitmap.png")).toStdString();
    // Declared outside the block so that the busy cursor is gone before a question is shown.
    bool started;
    {
        TBusyCursor busy;
        const QByteArray bytes = EncodedPicture(path, Picture, Mask);
        WriteNewPrivateFile(path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
        started = StartPictureEditor(Program, path, PauseMs);
    }
    if (!started) {
        const std::string name = Program.empty() ? "the desktop's application for PNG files" : Program;
        // "Download" is offered only where there is an address to download from.
        if (DownloadAddress.empty()) {
            ShowChoiceBox("Error running Pixelyard\n" + name, mtError, {"Cancel"}, kNoCancelButton);
        } else if (ShowChoiceBox("Error running Pixelyard\n" + name, mtError, {"Download", "Cancel"},
                                 kNoCancelButton) == 1) {
            QDesktopServices::openUrl(QUrl(QString::fromStdString(DownloadAddress)));
        }
        return std::nullopt;
    }
    if (ShowChoiceBox("Editing image...", mtConfirmation, {"Done", "Cancel"}, kNoCancelButton) != 1)
        return std::nullopt;
    TBusyCursor busy;
    // The result is built before folder is destroyed, so the file still exists while it is read.
    // What comes back is whatever the program had saved by then.
    return ReadPictureFile(path);
}

} // namespace markplate
