/*
 * Serves the clipboard's requests for a copied diagram, drawing the other formats from the stored
 * block when they are first asked for. A request arrives in retrieveData, which calls the matching
 * renderer; PNG is encoded from the picture, so both share one rendering. Results and failures
 * alike are cached, and new rendering needs the window to be alive.
 */
#include "editor_ui/clipboard_mime.h"

#include "editor/editor_core.h"

#include <QBuffer>

#include <exception>
#include <string_view>

namespace markplate {

namespace {

// Qt's name for an image kept as a QImage; Qt offers it to other programs in every image format it writes.
constexpr const char* kQtImageMimeType = "application/x-qt-image";

std::string_view View(const QByteArray& Bytes) {
    return std::string_view(Bytes.constData(), static_cast<size_t>(Bytes.size()));
}

} // namespace

TDiagramMimeData::TDiagramMimeData(QByteArray Block, QWidget* Form, TEditorCore* Core)
    : FBlock(std::move(Block)), FForm(Form), FCore(Core) {}

QStringList TDiagramMimeData::formats() const {
    QStringList result{kDiagramMimeType};
    if (FForm != nullptr || FSvg || FPicture)
        result << kPngMimeType << kQtImageMimeType << kSvgMimeType;
    return result;
}

bool TDiagramMimeData::hasFormat(const QString& MimeType) const {
    return formats().contains(MimeType);
}

// An unset FSvg means not tried yet, an empty one means tried and failed, so a failure is logged
// once and not repeated. FCore is touched only after FForm proves the window is still there. The
// exception is caught here so that it does not reach Qt, which makes the request.
const QByteArray* TDiagramMimeData::Svg() const {
    if (!FSvg) {
        if (FForm == nullptr)
            return nullptr;
        try {
            const std::string svg = RenderClipboardSvg(View(FBlock), ClipboardPictureSettings(*FCore));
            FSvg = QByteArray(svg.data(), static_cast<qsizetype>(svg.size()));
        } catch (const std::exception& Error) {
            qWarning("The clipboard's SVG drawing cannot be made: %s", Error.what());
            FSvg = QByteArray();
        }
    }
    return FSvg->isEmpty() ? nullptr : &*FSvg;
}

const QImage* TDiagramMimeData::Picture() const {
    if (!FPicture) {
        if (FForm == nullptr)
            return nullptr;
        try {
            FPicture = RenderClipboardImage(View(FBlock), ClipboardPictureSettings(*FCore));
        } catch (const std::exception& Error) {
            qWarning("The clipboard's picture cannot be made: %s", Error.what());
            FPicture = QImage();
        }
    }
    return FPicture->isNull() ? nullptr : &*FPicture;
}

const QByteArray* TDiagramMimeData::Png() const {
    if (!FPng) {
        const QImage* picture = Picture();
        if (picture == nullptr)
            return nullptr;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!picture->save(&buffer, "PNG"))
            bytes.clear();
        FPng = bytes;
    }
    return FPng->isEmpty() ? nullptr : &*FPng;
}

QVariant TDiagramMimeData::retrieveData(const QString& MimeType, QMetaType Type) const {
    if (MimeType == kDiagramMimeType)
        return FBlock;
    if (MimeType == kSvgMimeType) {
        const QByteArray* svg = Svg();
        return svg != nullptr ? QVariant(*svg) : QVariant();
    }
    // PNG requested as a QImage skips the encoder and gets the picture itself from the branch
    // below.
    if (MimeType == kPngMimeType && Type.id() != QMetaType::QImage) {
        const QByteArray* png = Png();
        return png != nullptr ? QVariant(*png) : QVariant();
    }
    if (MimeType == kQtImageMimeType || MimeType == kPngMimeType) {
        const QImage* picture = Picture();
        return picture != nullptr ? QVariant(*picture) : QVariant();
    }
    return QVariant();
}

// The caller owns the result. It must be called while the window lives, or formats not rendered
// before are missing.
QMimeData* TDiagramMimeData::RenderAll() const {
    auto* all = new QMimeData();
    all->setData(kDiagramMimeType, FBlock);
    if (const QByteArray* png = Png())
        all->setData(kPngMimeType, *png);
    if (const QImage* picture = Picture())
        all->setImageData(*picture);
    if (const QByteArray* svg = Svg())
        all->setData(kSvgMimeType, *svg);
    return all;
}

} // namespace markplate
