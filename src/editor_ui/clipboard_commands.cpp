/*
 * Moves diagrams, drawings, pictures and text between the editor core, the system clipboard and
 * picture files. A copy gives the clipboard the core's block inside a mime object that can draw
 * the other formats later; a paste ranks the types on offer as formats, picks one and passes the
 * converted data to the core. The clipboard can change between those steps, so the reading step
 * checks for the format again. Unusable data raises an exception, while a cancelled dialog just
 * ends the command. The leaving step has to run while the form still exists, because rendering
 * needs it.
 */
#include "editor_ui/clipboard_commands.h"

#include "dialogs/message_dialogs.h"
#include "editor/clipboard.h"
#include "editor/command_table.h"
#include "editor_ui/clipboard_mime.h"
#include "editor_ui/main_form.h"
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

// The view borrows the array's memory and must not outlive it. Passing the length keeps zero bytes
// inside the data from cutting it short.
std::string_view View(const QByteArray& Bytes) {
    return std::string_view(Bytes.constData(), static_cast<size_t>(Bytes.size()));
}

// A raster picture type Qt's image readers know (SVG is read as a drawing, not as a picture).
bool IsReadablePictureType(const QString& MimeType) {
    // Qt's SVG plugin, when installed, can list SVG among the supported types, so it is ruled out
    // by name first; otherwise a drawing would also count as a picture and be pasted as pixels.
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
    // An invalid size means the reader could not tell it in advance; such a picture passes here
    // and is measured by PasteFrom after decoding. The product is taken in 64 bits because 50,000
    // by 50,000 gives 2,500,000,000, more than a 32-bit int holds.
    if (size.isValid() && int64_t{size.width()} * size.height() > kMaxClipboardPixels)
        throw Exception("The picture on the clipboard is too large");
    QImage image;
    {
        // The braces end the decoding scope right after the read, whether it returns or throws.
        TImageDecodingScope decoding(size, kMaxClipboardPixels);
        image = reader.read();
    }
    if (image.isNull())
        throw Exception("The picture on the clipboard cannot be read: " + reader.errorString().toStdString());
    return image;
}

// The picture of the clipboard: the first readable picture type it offers, else Qt's own image.
QImage ClipboardPicture(const QMimeData& Data) {
    // An empty answer moves on to the next type, but the first one with data decides: if that is
    // damaged or too large, ReadPicture throws and no later type is tried.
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

// An empty block leaves the clipboard as it was. Otherwise the clipboard takes ownership of the
// new mime object, so nothing here deletes it. The form goes along because LeaveClipboardFormats
// later recognises the window's own copy by it.
void Copy(TMainForm& Form) {
    const std::string block = Form.Core().CopySelectionBlock();
    if (block.empty())
        return;
    QGuiApplication::clipboard()->setMimeData(
        new TDiagramMimeData(QByteArray(block.data(), static_cast<qsizetype>(block.size())), &Form));
}

void Cut(TMainForm& Form) {
    // Only what went to the clipboard is deleted.
    if (Form.Core().FActiveObject == nullptr)
        return;
    Copy(Form);
    Form.Core().DeleteSelection();
}

// Plain paste takes the front of the list, which is the owner's first choice; the special one
// asks. If the owner lists PNG, SVG and plain text in that order, plain paste takes Picture, while
// the dialog shows Svg, Picture, Text. With no usable format neither way opens a dialog, and both
// end in the exception below.
void Paste(TMainForm& Form, bool Special) {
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
        TPasteSpecialForm dialog(listed, Form.AppTitle(), &Form);
        if (dialog.exec() != QDialog::Accepted)
            return;
        chosen = dialog.Chosen();
        if (!chosen)
            return;
    }
    if (!chosen)
        throw Exception(kUnsupportedFormat);
    // The clipboard may have changed while the dialog was open: it is asked again.
    PasteFrom(Form.Core(), QGuiApplication::clipboard()->mimeData(), *chosen);
}

// The dot is dropped and the rest raised to capitals, so "plate.Svg" gives "SVG" and a name
// without an extension gives an empty string. The lambda takes unsigned char because toupper is
// undefined for negative char values.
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
    // Qt keeps override cursors on a stack, so each set needs exactly one restore; the destructor
    // provides it even when reading the picture throws.
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    // A copied object would restore twice for one set and could take off a cursor that someone
    // else had put on.
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// The extension alone picks the reader: an SVG drawing saved under another extension goes to the
// raster reader. Each side of a drawing is checked against the limit separately, not as an area,
// and the checks come before any object is created.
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

void InsertPicture(TMainForm& Form) {
    std::string fileName = Form.Core().FPictureFileName;
    if (!PromptOpenFile(fileName, PictureFileFilter()))
        return;
    // The hourglass starts only after the file prompt has closed, so the user picks the file with
    // the normal cursor.
    TBusyCursor busy;
    Form.Core().InsertPictureObject(ReadPictureObject(fileName), fileName);
}

} // namespace

// The result is ranked and free of duplicates. Several types can stand for one format, and the
// first sighting fixes its rank: a PNG type, the SVG type and then a BMP type give Picture, Svg.
// Null data gives an empty list.
std::vector<TPasteFormat> AvailablePasteFormats(const QMimeData* Data) {
    std::vector<TPasteFormat> formats;
    if (Data == nullptr)
        return formats;
    auto offer = [&formats](TPasteFormat Format) {
        if (!Offers(formats, Format))
            formats.push_back(Format);
    };
    // The owner lists its types from the best to the least: a program that offers its drawing before its
    // picture wants the drawing pasted (on X11 the list is the owner's TARGETS, in its order).
    for (const QString& type : Data->formats()) {
        if (type == QLatin1String(kDiagramMimeType))
            offer(TPasteFormat::Diagram);
        else if (type == QLatin1String(kSvgMimeType))
            offer(TPasteFormat::Svg);
        else if (IsReadablePictureType(type) || type == u"application/x-qt-image")
            offer(TPasteFormat::Picture);
        else if (type == u"text/plain" || type.startsWith(u"text/plain;"))
            offer(TPasteFormat::Text);
    }
    // Qt may hold a picture or a text under a type of its own.
    if (Data->hasImage())
        offer(TPasteFormat::Picture);
    // A text or picture found only by these last two checks ranks behind everything the type list
    // named; one already listed keeps its place.
    if (Data->hasText())
        offer(TPasteFormat::Text);
    return formats;
}

// The availability check covers null data as well as a clipboard that has changed since the format
// was chosen, since both yield a list without it. It must stay ahead of the switch, whose branches
// use Data without testing it.
void PasteFrom(TEditorCore& Core, const QMimeData* Data, TPasteFormat Format) {
    if (!Offers(AvailablePasteFormats(Data), Format))
        throw Exception(kUnsupportedFormat);
    switch (Format) {
    case TPasteFormat::Diagram:
        // The temporary byte array lives until the end of this statement, so the view is valid for
        // the length of the call and no longer.
        Core.PasteDiagramBlock(View(Data->data(kDiagramMimeType)));
        return;
    case TPasteFormat::Picture: {
        const QImage image = ClipboardPicture(*Data);
        // ReadPicture could not check a picture whose size was unknown before decoding, and Qt's
        // own image never passes through it, so the pixel limit is applied here to both.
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
        // The core is given its text in code page 1252, so the clipboard's Unicode text is
        // converted on the way in.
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

// Row n of the list shows FFormats[n]. Chosen relies on that match, so the list must be filled in
// the same order and not sorted afterwards.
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

// The current row is -1 when nothing is selected, which gives no value. The result does not tell
// whether the dialog was accepted, so the caller has to check that first, as Paste does.
std::optional<TPasteFormat> TPasteSpecialForm::Chosen() const {
    const int row = FList->currentRow();
    if (row < 0 || row >= static_cast<int>(FFormats.size()))
        return std::nullopt;
    return FFormats[static_cast<size_t>(row)];
}

// The set sorts the suffixes and removes repeats, and "svg" is in it whatever Qt supports. With
// PNG and JPG from Qt the result is "Known image formats (*.jpg;*.png;*.svg)|*.jpg;*.png;*.svg":
// the label before the bar, the patterns after it.
std::string PictureFileFilter() {
    std::set<std::string> suffixes{"svg"};
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        suffixes.insert(format.toLower().toStdString());
    std::string patterns;
    for (const std::string& suffix : suffixes)
        patterns += (patterns.empty() ? "*." : ";*.") + suffix;
    return "Known image formats (" + patterns + ")|" + patterns;
}

// The handlers hold a reference to Form, so they must not run once it is gone. They have to be set
// before TCommandActions::BuildMenus, which leaves out commands without a handler.
void ConnectClipboardCommands(TMainForm& Form) {
    Form.Command(cmd::Copy).SetHandler([&Form] { Copy(Form); });
    Form.Command(cmd::Cut).SetHandler([&Form] { Cut(Form); });
    Form.Command(cmd::Paste).SetHandler([&Form] { Paste(Form, false); });
    Form.Command(cmd::PasteSpecial).SetHandler([&Form] { Paste(Form, true); });
    Form.Command(cmd::InsertPicture).SetHandler([&Form] { InsertPicture(Form); });
}

// The cast gives null for contents of another kind, including the plain copy RenderAll makes, so a
// second call changes nothing. A copy made by a different window is left alone too.
void LeaveClipboardFormats(TMainForm& Form) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto* ours = qobject_cast<const TDiagramMimeData*>(clipboard->mimeData());
    if (ours == nullptr || ours->Form() != &Form)
        return;
    // RenderAll finishes before the clipboard lets go of the old object. After this call "ours"
    // must not be used, as the clipboard owns and replaces it.
    clipboard->setMimeData(ours->RenderAll());
}

} // namespace markplate
