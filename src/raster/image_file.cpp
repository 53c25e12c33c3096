/*
 * Reads an image file into a byte record that a drawing changes, then carries the changes back to
 * the file's own picture. Read opens, decodes and checks the file, keeps the decoded image in
 * FOriginal and fills FPixels from it, with FPixelsAsRead as the baseline. Record lends out
 * pointers to the live bytes. Result compares record and baseline and sets only the changed pixels
 * on a copy of FOriginal, so the others keep their value; Write encodes that copy in memory before
 * the file is touched. UseTrueColourRecord resets the baseline and so belongs before the first
 * drawing.
 */
#include "raster/image_file.h"

#include "platform/files.h"
#include "raster/bmp_alpha_writer.h"
#include "raster/pixel_format.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace markplate {

namespace {

QString ToQPath(const std::string& Path) {
    return QString::fromStdString(Path);
}

// Qt's readers report some damage only as a warning and hand back the picture they could make (a JPEG
// cut short decodes with grey rows). Collects the warnings of the reading thread while it lives; other
// threads' messages go on to the handler that was installed before.
class TDecoderWarnings {
public:
    TDecoderWarnings() : FThread(QThread::currentThread()) {
        // Set before the handler goes in, so that the first message already finds its collector;
        // the destructor undoes both in the opposite order.
        Current.store(this);
        FPrevious = qInstallMessageHandler(&Handle);
    }
    ~TDecoderWarnings() {
        qInstallMessageHandler(FPrevious);
        Current.store(nullptr);
    }
    TDecoderWarnings(const TDecoderWarnings&) = delete;
    TDecoderWarnings& operator=(const TDecoderWarnings&) = delete;

    bool Contains(const QString& Text) const {
        for (const QString& message : FMessages)
            if (message.contains(Text, Qt::CaseInsensitive))
                return true;
        return false;
    }
    QString First() const { return FMessages.isEmpty() ? QString() : FMessages.first(); }

private:
    // Qt accepts only a plain function here, so the collector is found through the static Current.
    // The message type is not looked at: whatever the owning thread logs is kept, and with no
    // collector the message is dropped.
    static void Handle(QtMsgType Type, const QMessageLogContext& Context, const QString& Message) {
        TDecoderWarnings* self = Current.load();
        if (self == nullptr)
            return;
        if (QThread::currentThread() == self->FThread)
            self->FMessages << Message;
        else if (self->FPrevious != nullptr)
            self->FPrevious(Type, Context, Message);
    }

    static inline std::atomic<TDecoderWarnings*> Current{nullptr};
    QThread* FThread;
    QtMessageHandler FPrevious = nullptr;
    QStringList FMessages;
};

// libpng reports its errors on standard error by itself. While a file is decoded they are kept, to go into
// the error message instead.
class TCapturedStandardError {
public:
    TCapturedStandardError() {
        // Text still buffered from before belongs on the real standard error, so it is written out
        // before the descriptor is switched.
        std::fflush(stderr);
        FCapture = std::tmpfile();
        // Without a temporary file FSaved stays -1: nothing is redirected, and LastLine has
        // nothing to return. If the switch itself fails, Restore closes the saved descriptor
        // again.
        if (FCapture != nullptr)
            FSaved = ::dup(STDERR_FILENO);
        if (FSaved >= 0 && ::dup2(::fileno(FCapture), STDERR_FILENO) < 0)
            Restore();
    }
    ~TCapturedStandardError() {
        Restore();
        if (FCapture != nullptr)
            std::fclose(FCapture);
    }
    TCapturedStandardError(const TCapturedStandardError&) = delete;
    TCapturedStandardError& operator=(const TCapturedStandardError&) = delete;

    // The last line written, without its line end.
    std::string LastLine() {
        // Capturing ends here: Restore flushes what is still buffered into the temporary file,
        // which is then read from its start, up to 4096 bytes. Trailing line ends are dropped
        // first, so that the lines "a" and "b" give "b" and not an empty string.
        Restore();
        if (FCapture == nullptr)
            return {};
        std::string text(4096, '\0');
        std::rewind(FCapture);
        text.resize(std::fread(text.data(), 1, text.size(), FCapture));
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const size_t lineStart = text.find_last_of('\n');
        return lineStart == std::string::npos ? text : text.substr(lineStart + 1);
    }

private:
    void Restore() {
        if (FSaved < 0)
            return;
        // Flushed while the descriptor still leads to the temporary file, or the last captured
        // text would come out on the restored stream.
        std::fflush(stderr);
        ::dup2(FSaved, STDERR_FILENO);
        ::close(FSaved);
        FSaved = -1;
    }

    std::FILE* FCapture = nullptr;
    int FSaved = -1;
};

uint32_t LittleEndian(const QByteArray& Bytes, int At, int Count) {
    uint32_t value = 0;
    // Goes from the highest byte down, so the first byte ends up in the low bits: bytes 16 and 39
    // give 39 x 256 + 16 = 10000.
    for (int i = Count - 1; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(Bytes[At + i]);
    return value;
}

bool IsPng(const QByteArray& Head) {
    // 26 bytes reach the bit depth and colour type that DescribeImage reads at offsets 24 and 25.
    return Head.startsWith("\x89PNG\r\n\x1a\n") && Head.size() >= 26;
}

bool IsBmp(const QByteArray& Head) {
    return Head.startsWith("BM") && Head.size() >= 30;
}

// Bits per pixel of a BMP header (the old 12-byte header keeps them elsewhere).
uint32_t BmpBitsPerPixel(const QByteArray& Head) {
    return LittleEndian(Head, 14, 4) == 12 ? LittleEndian(Head, 24, 2) : LittleEndian(Head, 28, 2);
}

// Qt's BMP reader leaves the rows a cut file lacks blank. Returns what is missing, or "" when the file
// holds every row its header promises (the last row's padding may be left out).
std::string BmpShortfall(const QByteArray& Head, int64_t FileSize) {
    // 38 bytes reach the end of the last field used here, the data size at offset 34. A shorter
    // head is not judged.
    if (!IsBmp(Head) || Head.size() < 38)
        return {};
    const bool oldHeader = LittleEndian(Head, 14, 4) == 12;
    const int64_t width =
        oldHeader ? LittleEndian(Head, 18, 2) : static_cast<int32_t>(LittleEndian(Head, 18, 4));
    int64_t height = oldHeader ? LittleEndian(Head, 20, 2) : static_cast<int32_t>(LittleEndian(Head, 22, 4));
    height = height < 0 ? -height : height;
    const uint32_t compression = oldHeader ? 0 : LittleEndian(Head, 30, 4);
    const int64_t dataStart = LittleEndian(Head, 10, 4);
    const int64_t bits = BmpBitsPerPixel(Head);
    int64_t needed = 0;
    if (compression == 0 || compression == 3 || compression == 6) {
        // Rows are padded to whole 32-bit words, but the last one counts only its used bytes. With
        // 5 pixels of 24 bits, 3 rows and data from byte 54, the stride is 151 / 32 x 4 = 16 in
        // integers, and the file needs 54 + 32 + 15 = 101 bytes.
        const int64_t stride = (width * bits + 31) / 32 * 4;
        needed = height == 0 ? dataStart : dataStart + stride * (height - 1) + (width * bits + 7) / 8;
    } else {
        // Run-length and embedded encodings: the header's data size, when it gives one.
        needed = dataStart + LittleEndian(Head, 34, 4);
    }
    if (needed <= FileSize)
        return {};
    return "the pixel data ends after " + std::to_string(FileSize) + " of " + std::to_string(needed) +
           " bytes";
}

std::string ColourKindOf(QImage::Format Format) {
    switch (Format) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return "1-bit palette";
    case QImage::Format_Indexed8:
        return "8-bit palette";
    case QImage::Format_Grayscale8:
        return "8-bit grey";
    case QImage::Format_Grayscale16:
        return "16-bit grey";
    case QImage::Format_RGBX64:
        return "16-bit RGB";
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
        return "16-bit RGBA";
    default:
        return QImage::toPixelFormat(Format).alphaUsage() == QPixelFormat::UsesAlpha ? "8-bit RGBA"
                                                                                     : "8-bit RGB";
    }
}

QByteArray NormalisedFormat(QByteArray Format) {
    Format = Format.toLower();
    return Format == "jpg" ? QByteArray("jpeg") : Format;
}

// "PNG 4-bit palette", "BMP 32-bit colour with alpha", "JPEG 8-bit grey": what a file holds, from its
// first bytes where Qt's image format does not tell (palette depths, grey with alpha).
std::string DescribeImage(const QByteArray& Head, const QByteArray& Format, QImage::Format ImageFormat) {
    std::string kind = ColourKindOf(ImageFormat);
    if (IsPng(Head)) {
        // In a PNG file the image header comes first, with the depth at byte 24 and the colour
        // type at 25. Types 1 and 5 do not exist; depth 4 with type 3 gives "4-bit palette".
        const int depth = static_cast<uint8_t>(Head[24]);
        const char* names[] = {"grey", "?", "RGB", "palette", "grey with alpha", "?", "RGBA"};
        const int type = static_cast<uint8_t>(Head[25]);
        kind = std::to_string(depth) + "-bit " + (type <= 6 ? names[type] : "?");
    } else if (IsBmp(Head)) {
        const uint32_t bits = BmpBitsPerPixel(Head);
        const bool alpha = QImage::toPixelFormat(ImageFormat).alphaUsage() == QPixelFormat::UsesAlpha;
        kind = std::to_string(bits) + (bits <= 8 ? "-bit palette"
                                       : alpha   ? "-bit colour with alpha"
                                                 : "-bit colour");
    }
    return NormalisedFormat(Format).toUpper().toStdString() + " " + kind;
}

// Uses the same wording and the same 64 bytes of head as Read, so that Write can compare the
// result with FSourceKind as plain text.
std::string DescribeEncoded(const QByteArray& Bytes, const QByteArray& Format) {
    QBuffer buffer;
    buffer.setData(Bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, Format);
    return DescribeImage(Bytes.left(64), Format, reader.imageFormat());
}

std::string TooLarge(const std::string& Path, int64_t Width, int64_t Height) {
    return Path + " is too large: " + std::to_string(Width) + " x " + std::to_string(Height) +
           " pixels (at most " + std::to_string(MaxImagePixels) + ")";
}

uint32_t ColourKey(const uint8_t* BlueGreenRed) {
    return BlueGreenRed[0] | (uint32_t{BlueGreenRed[1]} << 8) | (uint32_t{BlueGreenRed[2]} << 16);
}

QString JoinedFormats(const QList<QByteArray>& Formats) {
    QStringList names;
    for (const QByteArray& format : Formats)
        names << QString::fromLatin1(format).toUpper();
    return names.join(", ");
}

} // namespace

namespace {

// Opens the file for reading only when it is a regular file: opening does not wait (a FIFO would wait for
// a writer), and what is opened is what is checked.
void OpenRegularFile(const std::string& Path, QFile& File) {
    int handle;
    do {
        handle = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0)
        throw EImageFile("cannot read the image '" + Path + "': " + std::strerror(errno));
    struct stat info {};
    if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
        const bool directory = S_ISDIR(info.st_mode);
        ::close(handle);
        throw EImageFile(Path + (directory ? " is a directory" : " is not a regular file"));
    }
    ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) & ~O_NONBLOCK);
    if (!File.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(handle);
        throw EImageFile("cannot read the image '" + Path + "': " + File.errorString().toStdString());
    }
}

struct TDecoded {
    QImage Image;
    QByteArray Format;       // "png", "bmp", ...
    QImage::Format Declared; // the format the file's header announces
};

// Decodes the whole file, or raises: too large (checked from the header before decoding where the
// format tells the size), unreadable, or damaged (a failed or partial decode).
TDecoded DecodeWhole(const std::string& Path, QFile& File, const QByteArray& Head) {
    QImageReader reader(&File);
    reader.setAutoTransform(false);
    // The reader's notes on damage are the error's reason, not output of their own.
    TDecoderWarnings warnings;
    TCapturedStandardError decoderOutput;
    const QSize size = reader.size();
    // Multiplied in 64 bits, because 65536 x 65536 would not fit 32. A format that does not tell
    // its size before decoding is caught by the same test on the decoded image below.
    if (size.isValid() && int64_t{size.width()} * size.height() > MaxImagePixels)
        throw EImageFile(TooLarge(Path, size.width(), size.height()));
    TDecoded decoded{QImage(), reader.format(), reader.imageFormat()};
    {
        TImageDecodingScope decoding(size, MaxImagePixels);
        decoded.Image = reader.read();
    }
    if (decoded.Image.isNull()) {
        // These two errors mean that Qt has no reader for the data or could not get at it, which
        // says nothing about damage. The remaining ones are reported as a damaged file, with the
        // decoder's last line when there is one.
        if (reader.error() == QImageReader::UnsupportedFormatError ||
            reader.error() == QImageReader::DeviceError)
            throw EImageFile("cannot read the image '" + Path + "': " + reader.errorString().toStdString());
        const std::string detail = decoderOutput.LastLine();
        throw EImageFile(Path + " is damaged: " + reader.errorString().toStdString() +
                         (detail.empty() ? "" : " (" + detail + ")"));
    }
    std::string damage;
    if (warnings.Contains("premature end"))
        damage = warnings.First().toStdString();
    else if (NormalisedFormat(decoded.Format) == "bmp")
        damage = BmpShortfall(Head, File.size());
    if (!damage.empty())
        throw EImageFile(Path + " is damaged: " + damage);
    if (int64_t{decoded.Image.width()} * decoded.Image.height() > MaxImagePixels)
        throw EImageFile(TooLarge(Path, decoded.Image.width(), decoded.Image.height()));
    if (decoded.Declared == QImage::Format_Invalid)
        decoded.Declared = decoded.Image.format();
    return decoded;
}

} // namespace

namespace {

struct TDecodingLimits {
    std::mutex Mutex;
    std::multiset<int> Active; // megabytes each open scope needs
    std::optional<int> Default;
};

TDecodingLimits& DecodingLimits() {
    static TDecodingLimits limits;
    return limits;
}

// Qt's limit for what the open scopes need; Qt's default when none is open. 0 (no limit) is left alone.
void ApplyDecodingLimit(TDecodingLimits& Limits) {
    // Read once, before the first change: asked later, Qt would return a limit raised by an open
    // scope, and that would then pass for the default.
    if (!Limits.Default)
        Limits.Default = QImageReader::allocationLimit();
    if (*Limits.Default == 0)
        return;
    // The set is sorted, so its last element is the largest need. With a default of 256, scopes of
    // 100 and 800 set 800; when the larger one closes, the limit goes back to 256.
    const int wanted = Limits.Active.empty() ? 0 : *Limits.Active.rbegin();
    QImageReader::setAllocationLimit(std::max(*Limits.Default, wanted));
}

} // namespace

TImageDecodingScope::TImageDecodingScope(int64_t Pixels) {
    // Allows 8 bytes per pixel, enough for four 16-bit channels, and adds one megabyte for the
    // part cut off by the shift: 1,000,000 pixels are 8,000,000 bytes, which gives 7 + 1 = 8. A
    // negative count is taken as zero, and the upper clamp bounds a single request.
    const int64_t bytes = std::clamp<int64_t>(Pixels, 0, MaxImagePixels) * 8;
    FMegabytes = static_cast<int>(bytes >> 20) + 1;
    TDecodingLimits& limits = DecodingLimits();
    std::lock_guard lock(limits.Mutex);
    limits.Active.insert(FMegabytes);
    ApplyDecodingLimit(limits);
}

TImageDecodingScope::~TImageDecodingScope() {
    TDecodingLimits& limits = DecodingLimits();
    std::lock_guard lock(limits.Mutex);
    // Erases one element through its iterator; erasing by value would also remove the requests of
    // other open scopes that need the same amount.
    limits.Active.erase(limits.Active.find(FMegabytes));
    ApplyDecodingLimit(limits);
}

TImageFile TImageFile::Read(const std::string& Path) {
    QFile file;
    OpenRegularFile(Path, file);
    // Peeked, not read, so the decoder still finds the file at its first byte.
    const QByteArray head = file.peek(64);
    const TDecoded decoded = DecodeWhole(Path, file, head);
    const QImage& image = decoded.Image;

    TImageFile result;
    result.FOriginal = image;
    result.FSourceKind = DescribeImage(head, decoded.Format, decoded.Declared);
    result.FSourceFormat = NormalisedFormat(decoded.Format);
    result.FWidth = image.width();
    result.FHeight = image.height();
    try {
        switch (image.format()) {
        case QImage::Format_Mono:
        case QImage::Format_MonoLSB:
            result.TakePalette(image.convertToFormat(QImage::Format_Indexed8));
            break;
        case QImage::Format_Indexed8:
            result.TakePalette(image);
            break;
        case QImage::Format_Grayscale8:
            result.TakeGrey(image, TKind::Grey);
            break;
        case QImage::Format_Grayscale16:
            // The record carries only 8 bits, while FOriginal keeps all 16; pixels that are not
            // drawn on therefore lose nothing.
            result.TakeGrey(image.convertToFormat(QImage::Format_Grayscale8), TKind::Grey16);
            break;
        default:
            result.TakeColours(image);
            break;
        }
    } catch (const ELinearBitmap& failure) {
        throw EImageFile("cannot read the image '" + Path + "': " + failure.Message());
    }
    result.FPixelsAsRead = result.FPixels;
    return result;
}

// A white image with no file behind it. FSourceKind and FSourceFormat are not set, so Write has no
// kind to compare with and returns an empty note, and the path needs a suffix to name the format.
// Sizes below 1 or beyond the pixel limit raise before memory is asked for.
TImageFile TImageFile::Blank(int32_t Width, int32_t Height) {
    if (Width < 1 || Height < 1)
        throw ELinearBitmap(InvalidBitmapSizeText);
    if (int64_t{Width} * Height > MaxImagePixels)
        throw ELinearBitmap(OutOfMemoryText);
    TImageFile result;
    result.FOriginal = QImage(Width, Height, QImage::Format_RGB32);
    if (result.FOriginal.isNull())
        throw ELinearBitmap(OutOfMemoryText);
    result.FOriginal.fill(Qt::white);
    result.FWidth = Width;
    result.FHeight = Height;
    result.TakeColours(result.FOriginal);
    result.FPixelsAsRead = result.FPixels;
    return result;
}

void TImageFile::TakePalette(const QImage& Indexed) {
    if (Indexed.isNull())
        throw ELinearBitmap(OutOfMemoryText);
    FKind = TKind::Palette;
    FHostFormat = HostFormatIndexed8;
    // Rows in the record have no padding, unlike those of a QImage, so they are copied one by one.
    FBytesPerLine = FWidth;
    FPixels.resize(static_cast<size_t>(FWidth) * FHeight);
    for (int32_t y = 0; y < FHeight; ++y)
        std::memcpy(FPixels.data() + static_cast<size_t>(y) * FWidth, Indexed.constScanLine(y),
                    static_cast<size_t>(FWidth));
    const QList<QRgb> table = Indexed.colorTable();
    const int32_t count = std::min<int32_t>(static_cast<int32_t>(table.size()), PaletteEntries);
    FPalette.assign(PaletteBytes, 0);
    for (int32_t i = 0; i < PaletteEntries; ++i) {
        // Entries beyond the file's table repeat entry 0: a nearest-colour search, which prefers the
        // lowest index, never picks them.
        const QRgb colour = count == 0 ? qRgb(0, 0, 0) : table[i < count ? i : 0];
        // The record has no alpha channel, so each entry goes in as OverWhite makes it, in the
        // order blue, green, red.
        const int alpha = qAlpha(colour);
        FPalette[3 * i] = OverWhite(qBlue(colour), alpha);
        FPalette[3 * i + 1] = OverWhite(qGreen(colour), alpha);
        FPalette[3 * i + 2] = OverWhite(qRed(colour), alpha);
        if (i < count) {
            FOpaqueEntries[i] = alpha == 255;
            FTransparent = FTransparent || alpha != 255;
        }
    }
}

// Expects one grey byte per pixel; Read converts 16-bit files first and tells them apart by Kind.
// FPalette is not filled, so Record hands out no palette.
void TImageFile::TakeGrey(const QImage& Grey, TKind Kind) {
    if (Grey.isNull())
        throw ELinearBitmap(OutOfMemoryText);
    FKind = Kind;
    FHostFormat = HostFormatIndexed8;
    FBytesPerLine = FWidth;
    FPixels.resize(static_cast<size_t>(FWidth) * FHeight);
    for (int32_t y = 0; y < FHeight; ++y)
        std::memcpy(FPixels.data() + static_cast<size_t>(y) * FWidth, Grey.constScanLine(y),
                    static_cast<size_t>(FWidth));
}

void TImageFile::TakeColours(const QImage& Colours) {
    FKind = TKind::Colour;
    FHostFormat = HostFormatBgr24;
    FBytesPerLine = 3 * FWidth;
    const QImage straight = Colours.convertToFormat(QImage::Format_ARGB32);
    if (straight.isNull())
        throw ELinearBitmap(OutOfMemoryText);
    FPixels.resize(static_cast<size_t>(FBytesPerLine) * FHeight);
    for (int32_t y = 0; y < FHeight; ++y) {
        const auto* source = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
        uint8_t* target = FPixels.data() + static_cast<size_t>(y) * FBytesPerLine;
        for (int32_t x = 0; x < FWidth; ++x, target += 3) {
            const int alpha = qAlpha(source[x]);
            target[0] = OverWhite(qBlue(source[x]), alpha);
            target[1] = OverWhite(qGreen(source[x]), alpha);
            target[2] = OverWhite(qRed(source[x]), alpha);
            FTransparent = FTransparent || alpha != 255;
        }
    }
}

void TImageFile::UseTrueColourRecord() {
    if (FHostFormat != HostFormatIndexed8)
        return;
    std::vector<uint8_t> colours(static_cast<size_t>(FWidth) * 3 * FHeight);
    for (size_t i = 0, count = static_cast<size_t>(FWidth) * FHeight; i < count; ++i) {
        const uint8_t value = FPixels[i];
        uint8_t* target = colours.data() + 3 * i;
        if (FKind == TKind::Palette) {
            std::memcpy(target, FPalette.data() + 3 * value, 3);
        } else {
            target[0] = target[1] = target[2] = value;
        }
    }
    // The old buffer is released here, so pointers from an earlier Record no longer hold and
    // Record has to be called again. The new baseline equals the record, which means that drawing
    // done before this call would no longer count as a change. FKind and FPalette stay, because
    // TrueColourRecordResult needs them to find the way back to the file's own kind.
    FPixels = std::move(colours);
    FPixelsAsRead = FPixels;
    FHostFormat = HostFormatBgr24;
    FBytesPerLine = 3 * FWidth;
    FTrueColourRecord = true;
}

// Pixels and Palette point into this object, which keeps ownership: drawing through them changes
// FPixels, where Result looks for it. The palette goes along only with a one-byte record, even
// though FPalette outlives UseTrueColourRecord.
TPluginImage TImageFile::Record() {
    TPluginImage record{};
    record.Width = FWidth;
    record.Height = FHeight;
    record.BytesPerLine = FBytesPerLine;
    record.PixelFormat = FHostFormat;
    record.Pixels = FPixels.data();
    record.Palette = FPalette.empty() || FHostFormat != HostFormatIndexed8 ? nullptr : FPalette.data();
    return record;
}

// The entries a drawing may leave in the result: the opaque ones when a palette has such entries,
// and without a palette the whole set, which then restricts nothing.
std::bitset<PaletteEntries> TImageFile::DrawableEntries() const {
    if (FKind != TKind::Palette || FOpaqueEntries.any())
        return FKind == TKind::Palette ? FOpaqueEntries : std::bitset<PaletteEntries>().set();
    // No opaque entry at all: a drawing can only take the file's own entries.
    std::bitset<PaletteEntries> entries;
    const auto count = std::min<qsizetype>(FOriginal.colorTable().size(), PaletteEntries);
    for (qsizetype i = 0; i < std::max<qsizetype>(count, 1); ++i)
        entries[static_cast<size_t>(i)] = true;
    return entries;
}

// Two tests, because comparing bytes misses a pixel painted in the very colour it already showed,
// such as a see-through pixel that the drawing made solid; Covered marks those. At X 4, Y 2 in a
// colour record 10 wide, the bytes start at 2 x 30 + 12 = 72.
bool TImageFile::RecordChanged(int32_t X, int32_t Y, const TChangeMask* Covered) const {
    const size_t pixelSize = FHostFormat == HostFormatBgr24 ? 3 : 1;
    const size_t at = static_cast<size_t>(Y) * FBytesPerLine + X * pixelSize;
    return std::memcmp(FPixels.data() + at, FPixelsAsRead.data() + at, pixelSize) != 0 ||
           (Covered != nullptr && Covered->Changed(X, Y));
}

QImage TImageFile::TrueColourRecordResult(const TChangeMask* Covered) const {
    // The opaque entries by colour (blue, green, red), the lowest index first.
    std::unordered_map<uint32_t, int32_t> entries;
    if (FKind == TKind::Palette) {
        const std::bitset<PaletteEntries> drawable = DrawableEntries();
        // Runs downwards so that the lowest index is stored last and wins: when entries 3 and 9
        // share a colour, the map ends up with 3.
        for (int32_t i = PaletteEntries - 1; i >= 0; --i)
            if (drawable[static_cast<size_t>(i)] && FOpaqueEntries[static_cast<size_t>(i)])
                entries[ColourKey(FPalette.data() + 3 * i)] = i;
    }
    // The file's own kind when every changed pixel fits it.
    QImage kept = FOriginal;
    bool fits = true;
    for (int32_t y = 0; y < FHeight && fits; ++y) {
        const uint8_t* row = FPixels.data() + static_cast<size_t>(y) * FBytesPerLine;
        for (int32_t x = 0; x < FWidth && fits; ++x) {
            if (!RecordChanged(x, y, Covered))
                continue;
            const uint8_t* pixel = row + 3 * x;
            if (FKind == TKind::Palette) {
                // Looks for the exact colour only; a near match would alter what was drawn, so a
                // missing one leads to true colour instead.
                const auto entry = entries.find(ColourKey(pixel));
                fits = entry != entries.end();
                if (fits)
                    kept.setPixel(x, y, static_cast<uint32_t>(entry->second));
            } else {
                fits = pixel[0] == pixel[1] && pixel[1] == pixel[2];
                if (fits && FKind == TKind::Grey)
                    kept.scanLine(y)[x] = pixel[0];
                else if (fits)
                    reinterpret_cast<uint16_t*>(kept.scanLine(y))[x] = static_cast<uint16_t>(pixel[0] * 257);
            }
        }
    }
    if (fits)
        return kept;
    // True colour: the untouched pixels keep their colour, alpha and depth.
    const QImage::Format format = FKind == TKind::Grey16 ? QImage::Format_RGBX64
                                  : FTransparent         ? QImage::Format_ARGB32
                                                         : QImage::Format_RGB32;
    // Starts over from FOriginal, since kept may be half changed. 16-bit grey goes to 16 bits per
    // channel so that untouched pixels keep their full value, and alpha is carried only when the
    // file has entries that are not opaque.
    QImage result = FOriginal.convertToFormat(format);
    if (result.isNull())
        throw ELinearBitmap(OutOfMemoryText);
    for (int32_t y = 0; y < FHeight; ++y) {
        const uint8_t* row = FPixels.data() + static_cast<size_t>(y) * FBytesPerLine;
        for (int32_t x = 0; x < FWidth; ++x)
            if (RecordChanged(x, y, Covered))
                result.setPixelColor(x, y, QColor(row[3 * x + 2], row[3 * x + 1], row[3 * x]));
    }
    return result;
}

QImage TImageFile::Result(const TChangeMask* Covered) const {
    // The mask is indexed with this image's coordinates, so a mask of another size would be read
    // at wrong places or past its end.
    if (Covered != nullptr && (Covered->Width() != FWidth || Covered->Height() != FHeight))
        throw ELinearBitmap(InvalidBitmapSizeText);
    if (FTrueColourRecord)
        return TrueColourRecordResult(Covered);
    // Shares its pixels with FOriginal until the first write detaches it, so FOriginal stays as
    // read and Result can be called again after more drawing.
    QImage result = FOriginal;
    const std::bitset<PaletteEntries> drawable = DrawableEntries();
    for (int32_t y = 0; y < FHeight; ++y) {
        const uint8_t* row = FPixels.data() + static_cast<size_t>(y) * FBytesPerLine;
        for (int32_t x = 0; x < FWidth; ++x) {
            if (!RecordChanged(x, y, Covered))
                continue;
            switch (FKind) {
            case TKind::Palette: {
                int32_t index = row[x];
                // A host that could not be told which entries are opaque may have picked another one.
                if (!drawable[static_cast<size_t>(index)]) {
                    // The entry's bytes lie blue first, while the search is handed red first. It
                    // is limited to the drawable entries, so an opaque one is picked where the
                    // palette has any.
                    const uint8_t* entry = FPalette.data() + 3 * index;
                    index = NearestPaletteIndex(FPalette.data(), entry[2], entry[1], entry[0], drawable);
                }
                result.setPixel(x, y, static_cast<uint32_t>(index));
                break;
            }
            case TKind::Grey:
                result.scanLine(y)[x] = row[x];
                break;
            case TKind::Grey16:
                // Times 257 repeats the byte in both halves of the 16 bits: 0x80 becomes 0x8080,
                // and 255 becomes 65535.
                reinterpret_cast<uint16_t*>(result.scanLine(y))[x] = static_cast<uint16_t>(row[x] * 257);
                break;
            case TKind::Colour:
                result.setPixelColor(x, y, QColor(row[3 * x + 2], row[3 * x + 1], row[3 * x]));
                break;
            }
        }
    }
    if (result.isNull())
        throw ELinearBitmap(OutOfMemoryText);
    return result;
}

QByteArray TImageFile::WritableFormatFor(const std::string& Path, const QByteArray& Fallback) {
    // The suffix is taken in lower case, so "A.PNG" asks for png whatever the source was. A name
    // without a suffix takes Fallback, and when that is empty too, the last error is raised.
    const QByteArray suffix = QFileInfo(ToQPath(Path)).suffix().toLower().toLatin1();
    const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
    // A suffix is the user's word for the format: the file is written in it or not at all, never in
    // another format under its name.
    const QByteArray named = suffix.isEmpty() ? NormalisedFormat(Fallback) : suffix;
    if (!named.isEmpty() && writable.contains(named))
        return named;
    if (!named.isEmpty())
        throw EImageFile(Path + ": Qt cannot write " + named.toUpper().toStdString() + " images; it writes " +
                         JoinedFormats(writable).toStdString());
    throw EImageFile("cannot tell an image format from the name '" + Path + "'; Qt writes " +
                     JoinedFormats(writable).toStdString());
}

QByteArray TImageFile::OutputFormat(const std::string& Path) const {
    return WritableFormatFor(Path, FSourceFormat);
}

std::string TImageFile::Write(const std::string& Path, const TChangeMask* Covered) const {
    // Settled first, so that a name Qt cannot write fails before the pixels are worked on and
    // before the file is touched.
    const QByteArray format = OutputFormat(Path);
    const QImage result = Result(Covered);
    QByteArray bytes;
    if (NormalisedFormat(format) == "bmp" && result.hasAlphaChannel()) {
        // Qt's writer would drop the opacity (transparent pixels would come back black).
        bytes = EncodeBmpWithAlpha(result);
    } else {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        // JPEG loses detail each time it is written; a high quality keeps the loss to the codec's least.
        if (NormalisedFormat(format) == "jpeg")
            writer.setQuality(95);
        if (!writer.write(result))
            throw EImageFile("cannot write the image '" + Path + "': " + writer.errorString().toStdString());
        buffer.close();
    }
    const std::string written = DescribeEncoded(bytes, format);
    WriteFileAtomically(Path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    // An empty string means there is nothing to tell: the kind is unchanged, or the image came
    // from Blank. A colour JPEG saved as out.png returns "out.png is written as PNG 8-bit RGB; the
    // image was JPEG 8-bit RGB".
    if (FSourceKind.empty() || written == FSourceKind)
        return {};
    return Path + " is written as " + written + "; the image was " + FSourceKind;
}

} // namespace markplate
