#include "editor_ui/clipboard_commands.h"

#include "dialogs/message_dialogs.h"
#include "editor/clipboard.h"
#include "editor/command_table.h"
#include "editor/editor_core.h"
#include "editor_ui/clipboard_mime.h"
#include "object_dialogs/property_pictures.h"
#include "objects/bitmap_object.h"
#include "objects/metafile_object.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/metafile.h"
#include "raster/image_file.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <set>

namespace markplate {

namespace {

constexpr const char* kUnsupportedFormat = "Unsupported clipboard format";

std::string_view View(const QByteArray& Bytes) {
    return std::string_view(Bytes.constData(), static_cast<size_t>(Bytes.size()));
}

// A raster picture type Qt's image readers know (SVG is read as a drawing, not as a picture).
bool IsReadablePictureType(const QString& MimeType) {
    if (!MimeType.startsWith(u"image/") || MimeType == QLatin1String(kSvgMimeType))
        return false;
    return QImageReader::supportedMimeTypes().contains(MimeType.toLatin1());
}

QImage ReadPicture(const QByteArray& Bytes) {
    QBuffer buffer;
    buffer.setData(Bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size from the header refuses an enormous picture before any of it is decoded.
    const QSize size = reader.size();
    if (size.isValid() && int64_t{size.width()} * size.height() > kMaxClipboardPixels)
        throw Exception("The picture on the clipboard is too large");
    QImage image = reader.read();
    if (image.isNull())
        throw Exception("The picture on the clipboard cannot be read: " + reader.errorString().toStdString());
    return image;
}

// The picture of the clipboard: the first readable picture type it offers, else Qt's own image.
QImage ClipboardPicture(const QMimeData& Data) {
    for (const QString& type : Data.formats()) {
        if (!IsReadablePictureType(type))
            continue;
        const QByteArray bytes = Data.data(type);
        if (!bytes.isEmpty())
            return ReadPicture(bytes);
    }
    if (Data.hasImage()) {
        const QImage image = qvariant_cast<QImage>(Data.imageData());
        if (image.isNull())
            throw Exception("The picture on the clipboard cannot be read");
        return image;
    }
    throw Exception(kUnsupportedFormat);
}

bool Offers(const std::vector<TPasteFormat>& Formats, TPasteFormat Format) {
    return std::find(Formats.begin(), Formats.end(), Format) != Formats.end();
}

void Copy(QWidget& Window, TEditorCore& Core) {
    const std::string block = Core.CopySelectionBlock();
    if (block.empty())
        return;
    QGuiApplication::clipboard()->setMimeData(
        new TDiagramMimeData(QByteArray(block.data(), static_cast<qsizetype>(block.size())), &Window, &Core));
}

void Cut(QWidget& Window, TEditorCore& Core) {
    // Only what went to the clipboard is deleted.
    if (Core.ActiveObject() == nullptr)
        return;
    Copy(Window, Core);
    Core.DeleteSelection();
}

void Paste(QWidget& Window, TEditorCore& Core, bool Special) {
    std::vector<TPasteFormat> formats = AvailablePasteFormats(QGuiApplication::clipboard()->mimeData());
    std::optional<TPasteFormat> chosen;
    if (!Special) {
        if (!formats.empty())
            chosen = formats.front();
    } else if (!formats.empty()) {
        // The dialog lists the vector drawing before the picture.
        std::vector<TPasteFormat> listed;
        for (TPasteFormat format :
             {TPasteFormat::Diagram, TPasteFormat::Svg, TPasteFormat::Picture, TPasteFormat::Text})
            if (Offers(formats, format))
                listed.push_back(format);
        TPasteSpecialForm dialog(listed, Core.AppTitle(), &Window);
        if (dialog.exec() != QDialog::Accepted)
            return;
        chosen = dialog.Chosen();
        if (!chosen)
            return;
    }
    if (!chosen)
        throw Exception(kUnsupportedFormat);
    // The clipboard may have changed while the dialog was open: it is asked again.
    PasteFrom(Core, QGuiApplication::clipboard()->mimeData(), *chosen);
}

std::string UpperExtension(const std::string& FileName) {
    std::string extension = std::filesystem::path(FileName).extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return extension;
}

// RAII for the hourglass cursor.
class TBusyCursor {
public:
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

std::unique_ptr<TPictureObject> ReadPictureObject(const std::string& FileName) {
    if (UpperExtension(FileName) == "SVG") {
        const Metafile drawing = Metafile::FromBytes(ReadWholeFile(FileName));
        if (!drawing.IsValid() || drawing.Width() <= 0 || drawing.Height() <= 0)
            throw EImageFile(FileName + " is damaged: it is not an SVG drawing of any size");
        if (drawing.Width() > kMaxVectorPictureSide || drawing.Height() > kMaxVectorPictureSide)
            throw EImageFile(FileName + ": the drawing is too large");
        return TMetafileObject::CreateFromMetafile(drawing);
    }
    const TReadPicture picture = ReadPictureFile(FileName);
    return TBitmapObject::CreateFromImage(*picture.Picture, picture.Mask.get());
}

void InsertPicture(TEditorCore& Core) {
    std::string fileName = Core.PictureFileName();
    if (!PromptOpenFile(fileName, PictureFileFilter()))
        return;
    TBusyCursor busy;
    Core.InsertPictureObject(ReadPictureObject(fileName), fileName);
}

} // namespace

std::vector<TPasteFormat> AvailablePasteFormats(const QMimeData* Data) {
    std::vector<TPasteFormat> formats;
    if (Data == nullptr)
        return formats;
    const QStringList types = Data->formats();
    if (types.contains(QLatin1String(kDiagramMimeType)))
        formats.push_back(TPasteFormat::Diagram);
    if (Data->hasImage() || std::any_of(types.begin(), types.end(), IsReadablePictureType))
        formats.push_back(TPasteFormat::Picture);
    if (types.contains(QLatin1String(kSvgMimeType)))
        formats.push_back(TPasteFormat::Svg);
    if (Data->hasText())
        formats.push_back(TPasteFormat::Text);
    return formats;
}

void PasteFrom(TEditorCore& Core, const QMimeData* Data, TPasteFormat Format) {
    if (!Offers(AvailablePasteFormats(Data), Format))
        throw Exception(kUnsupportedFormat);
    switch (Format) {
    case TPasteFormat::Diagram:
        Core.PasteDiagramBlock(View(Data->data(kDiagramMimeType)));
        return;
    case TPasteFormat::Picture: {
        const QImage image = ClipboardPicture(*Data);
        if (int64_t{image.width()} * image.height() > kMaxClipboardPixels)
            throw Exception("The picture on the clipboard is too large");
        const TReadPicture picture = PictureFromImage(image);
        Core.PastePicture(*picture.Picture, picture.Mask.get());
        return;
    }
    case TPasteFormat::Svg: {
        const QByteArray bytes = Data->data(kSvgMimeType);
        Core.PasteMetafile(Metafile::FromBytes(std::string(View(bytes))));
        return;
    }
    case TPasteFormat::Text:
        Core.PasteText(QStringToCp1252(Data->text()));
        return;
    }
    throw Exception(kUnsupportedFormat);
}

std::string PasteFormatName(TPasteFormat Format, const std::string& AppTitle) {
    switch (Format) {
    case TPasteFormat::Diagram:
        return AppTitle;
    case TPasteFormat::Svg:
        return "SVG drawing";
    case TPasteFormat::Picture:
        return "Bitmap";
    case TPasteFormat::Text:
        return "Text";
    }
    return {};
}

TPasteSpecialForm::TPasteSpecialForm(const std::vector<TPasteFormat>& Formats, const std::string& AppTitle,
                                     QWidget* Parent)
    : QDialog(Parent), FFormats(Formats) {
    setObjectName("PasteSpecialForm");
    setWindowTitle("Paste special");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Select clipboard format:", this));
    FList = new QListWidget(this);
    for (TPasteFormat format : FFormats)
        FList->addItem(Cp1252ToQString(PasteFormatName(format, AppTitle)));
    if (FList->count() > 0)
        FList->setCurrentRow(0);
    layout->addWidget(FList);
    auto* buttons = new QDialogButtonBox(this);
    FOk = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    FCancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    FOk->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(FList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

std::optional<TPasteFormat> TPasteSpecialForm::Chosen() const {
    const int row = FList->currentRow();
    if (row < 0 || row >= static_cast<int>(FFormats.size()))
        return std::nullopt;
    return FFormats[static_cast<size_t>(row)];
}

std::string PictureFileFilter() {
    std::set<std::string> suffixes{"svg"};
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        suffixes.insert(format.toLower().toStdString());
    std::string patterns;
    for (const std::string& suffix : suffixes)
        patterns += (patterns.empty() ? "*." : ";*.") + suffix;
    return "Known image formats (" + patterns + ")|" + patterns;
}

void ConnectClipboardCommands(QWidget& Window, TEditorCore& Core) {
    TCommandList& commands = Core.Commands();
    commands.Get(cmd::Copy).SetHandler([&Window, &Core] { Copy(Window, Core); });
    commands.Get(cmd::Cut).SetHandler([&Window, &Core] { Cut(Window, Core); });
    commands.Get(cmd::Paste).SetHandler([&Window, &Core] { Paste(Window, Core, false); });
    commands.Get(cmd::PasteSpecial).SetHandler([&Window, &Core] { Paste(Window, Core, true); });
    commands.Get(cmd::InsertPicture).SetHandler([&Core] { InsertPicture(Core); });
}

void LeaveClipboardFormats(const QWidget& Window) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto* ours = qobject_cast<const TDiagramMimeData*>(clipboard->mimeData());
    if (ours == nullptr || ours->Form() != &Window)
        return;
    clipboard->setMimeData(ours->RenderAll());
}

} // namespace markplate
