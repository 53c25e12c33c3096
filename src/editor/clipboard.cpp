// Copy and paste of the editor's core: the diagram block of the selection, pasting it and pasted text and
// pictures, inserting picture files, and the pictures another program gets for a copied selection.
#include "editor/clipboard.h"

#include "editor/command_table.h"
#include "editor/editor_core.h"
#include "model/diagram.h"
#include "model/text_object.h"
#include "model/units.h"
#include "objects/bitmap_object.h"
#include "objects/metafile_object.h"
#include "persistence/mem_block_stream.h"
#include "persistence/mem_stream.h"
#include "platform/codepage.h"
#include "platform/metafile.h"
#include "platform/qt_canvas.h"
#include "platform/rounding.h"
#include "raster/fast_bitmap.h"
#include "raster/pixel_format.h"
#include "render/page_renderer.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <utility>

namespace markplate {

namespace {

constexpr double kSvgPixelsPerInch = 96;

// Reads a selection record into Layer. A record cut short is damaged data, reported as such.
void LoadSelectionRecord(TBaseObjectList& Layer, std::string_view Record) {
    // The stream reads from a block it may not write to; a copy keeps the caller's bytes untouched.
    std::string bytes(Record);
    // The record ends where the bytes end, so a record cut short makes a read run past the end of
    // the block. The handler below turns that read error into the one for a damaged diagram; other
    // exceptions pass through unchanged.
    TMemBlockStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    try {
        Layer.LoadSelection(stream);
    } catch (const EInOutError&) {
        throw EInvalidDiagram();
    }
}

// Left or top of a pasted object: the pointer position snapped down to the grid (remainder toward zero).
int32_t SnapDown(int32_t Position, int32_t Grid) {
    // With a grid of 5, position 17 becomes 15, and -7 becomes -5 because the remainder of a
    // negative number is negative. A grid of 1, 0 or less leaves the position alone, which also
    // keeps the remainder from dividing by zero.
    return Grid > 1 ? Position - Position % Grid : Position;
}

// Every line break (CR LF, LF or CR) becomes the markup line break, a backslash and the letter n.
std::string WithMarkupLineBreaks(const std::string& Text) {
    std::string result;
    result.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c == '\r' || c == '\n') {
            result += "\\n";
            // The LF of a CR LF pair is skipped so that the pair gives one break. Two CRs, or an
            // LF followed by a CR, still give two.
            if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n')
                ++i;
        } else {
            result += c;
        }
    }
    return result;
}

// A diagram block read back as a layer, with the view and size of a picture of it.
class TClipboardPicture {
public:
    TClipboardPicture(std::string_view Block, const TClipboardPictureSettings& Settings) {
        // The objects must be read first, because the offsets and the picture size below all come
        // from the bounds of the loaded layer.
        LoadSelectionRecord(FLayer, SelectionRecordOf(Block));
        const TRect bounds = FLayer.GetBounds();
        const double s = Settings.PixelsPerUnit * std::max(1, Settings.Scale);
        FView.ScaleX = FView.ScaleY = s;
        // The offset moves the left edge of the bounds to pixel 1, leaving one pixel free beside
        // it. With Left at 64008 and 96 / 64008 pixels per unit it is -96 + 1 = -95, and the edge
        // lands on -95 + 96 = 1.
        FView.OffsetX = Round(-static_cast<long double>(bounds.Left) * s) + 1;
        FView.OffsetY = Round(-static_cast<long double>(bounds.Top) * s) + 1;
        // The view keeps a pointer to the font inside Settings, so the settings have to outlive
        // this object.
        FView.Font = &Settings.CanvasFont;
        FView.Container = Settings.Container;
        FView.PageIndex = Settings.PageIndex;
        FView.Mode = dmOutput;
        FShadows = Settings.Container != nullptr && Settings.Container->FObjectShadows;
        // Shadows fall to the right and below, so the margin is added to the width and height only
        // and the offsets stay as they are.
        const int64_t margin = FShadows ? ShadowDistance : 0;
        // The 2 extra pixels are the free pixel on each side. Bounds 64008 units wide without
        // shadows give 96 + 2 = 98 pixels at 96 / 64008 pixels per unit.
        const int64_t width =
            int64_t{Round((static_cast<long double>(bounds.Right) - bounds.Left + margin) * s)} + 2;
        const int64_t height =
            int64_t{Round((static_cast<long double>(bounds.Bottom) - bounds.Top + margin) * s)} + 2;
        // The product is formed in 64 bits and tested before the sizes are narrowed and before a
        // caller allocates a picture. Exactly kMaxClipboardPixels is still accepted.
        if (width * height > kMaxClipboardPixels)
            throw Exception("The selection is too large for a clipboard picture");
        FWidth = static_cast<int32_t>(width);
        FHeight = static_cast<int32_t>(height);
        FShadowShift = Round(static_cast<long double>(ShadowDistance) * s);
    }

    TDiagramLayer FLayer;
    TDrawView FView;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    bool FShadows = false;
    // The shadow pass's offset in pixels.
    int32_t FShadowShift = 0;
};

// The document's global stencil (in the plug-in: the host's picture) stays out of clipboard pictures;
// an empty stencil stands in for it while the scope lives.
class TStencilAside {
public:
    // Construction changes the live document, so the scope should be kept as short as the drawing
    // it covers. Without a container both constructor and destructor do nothing.
    explicit TStencilAside(TDiagramContainer* Container) : FContainer(Container) {
        if (FContainer == nullptr)
            return;
        FKept = std::move(FContainer->FStencil);
        FContainer->FStencil = std::make_unique<TDiagramLayer>();
    }
    // Restoring in the destructor brings the stencil back even when drawing throws. The container
    // must still exist at that point.
    ~TStencilAside() {
        if (FContainer != nullptr)
            FContainer->FStencil = std::move(FKept);
    }
    // A copy would have its own destructor, and two of them would write to the same FStencil; so
    // the scope can be neither copied nor assigned.
    TStencilAside(const TStencilAside&) = delete;
    TStencilAside& operator=(const TStencilAside&) = delete;

private:
    TDiagramContainer* FContainer;
    std::unique_ptr<TDiagramLayer> FKept;
};

// The SVG document with Creator as the text of its description element.
std::string WithDescription(std::string Svg, const std::string& Creator) {
    const size_t start = Svg.find("<desc>");
    // The closing tag is searched for only from the opening one onward. If either is absent, end
    // is npos and the document is returned unchanged.
    const size_t end = start == std::string::npos ? start : Svg.find("</desc>", start);
    if (end == std::string::npos)
        return Svg;
    std::string text;
    // Creator is code page text and is converted to UTF-8 before it is escaped. Going byte by byte
    // is enough, since the bytes of a multi-byte UTF-8 character are all above the ASCII range and
    // cannot match a markup character.
    for (char c : Cp1252ToUtf8(Creator)) {
        switch (c) {
        case '&':
            text += "&amp;";
            break;
        case '<':
            text += "&lt;";
            break;
        case '>':
            text += "&gt;";
            break;
        default:
            text += c;
        }
    }
    // The opening tag has 6 characters, so the replaced range starts after it and ends before the
    // closing tag. With the opening tag at 100 and the closing tag at 120, 14 characters from
    // position 106 are replaced.
    Svg.replace(start + 6, end - start - 6, text);
    return Svg;
}

} // namespace

// The result is a view into Block and is valid only as long as those bytes are. A block of 10
// bytes with a count of 20 yields the 6 bytes that are there; a count of 0 yields an empty record.
std::string_view SelectionRecordOf(std::string_view Block) {
    if (Block.size() < 4)
        throw EInvalidDiagram();
    int32_t count = 0;
    // The count is copied out instead of read through a cast pointer, because the view may start
    // at an address that is not aligned for an integer.
    std::memcpy(&count, Block.data(), 4);
    if (count < 0)
        throw EInvalidDiagram();
    // A count beyond the block is read as far as the block goes; the reader stops at its end.
    return Block.substr(4, static_cast<size_t>(count));
}

int32_t PastedPictureLength(int32_t Pixels, double PixelsPerInch) {
    // The distance between the first and the last pixel centre is one pixel less than the count:
    // 97 pixels at 96 per inch make 96 steps, which is 64008 units.
    return Round((static_cast<long double>(Pixels) - 1) * UnitsPerInch / PixelsPerInch);
}

int32_t InsertedPictureLength(int32_t Pixels, double PixelsPerInch) {
    // The cast cuts the fraction off: one pixel at 96 per inch is 666.75 units and gives 666, ten
    // are 6667.5 and give 6667.
    return static_cast<int32_t>(static_cast<long double>(Pixels) * UnitsPerInch / PixelsPerInch);
}

int32_t VectorPictureLength(int32_t Pixels) {
    return Round(static_cast<long double>(Pixels) * UnitsPerInch / kSvgPixelsPerInch);
}

TClipboardPictureSettings ClipboardPictureSettings(const TEditorCore& Core) {
    TClipboardPictureSettings settings;
    settings.PixelsPerUnit = Core.PixelsPerUnit();
    settings.Scale = std::max(1, Core.Setup().ClipboardScale);
    settings.Antialias = Core.Setup().Antialiasing;
    settings.CanvasFont = Core.CanvasFont();
    // The container is passed as a pointer to the live document, not as a snapshot, so the
    // settings must not be used after the core's document is gone.
    settings.Container = &Core.Container();
    settings.PageIndex = Core.ActivePageIndex();
    settings.Creator = Core.AppTitle();
    return settings;
}

std::string RenderClipboardSvg(std::string_view Block, const TClipboardPictureSettings& Settings) {
    TClipboardPicture picture(Block, Settings);
    MetafileRecorder recorder(picture.FWidth, picture.FHeight);
    Canvas& canvas = recorder.GetCanvas();
    // The shadow pass comes first so that the objects are painted over the shadows. It uses a copy
    // of the view, which leaves the offsets for the second pass unshifted.
    if (picture.FShadows) {
        TDrawView shadow = picture.FView;
        shadow.Mode = dmShadow;
        shadow.OffsetX += picture.FShadowShift;
        shadow.OffsetY += picture.FShadowShift;
        picture.FLayer.DrawAllShadows(canvas, shadow);
    }
    picture.FLayer.DrawAll(canvas, picture.FView);
    return WithDescription(recorder.Finish().Bytes(), Settings.Creator);
}

QImage RenderClipboardImage(std::string_view Block, const TClipboardPictureSettings& Settings) {
    TClipboardPicture picture(Block, Settings);
    // A bitmap that could not be allocated shows up as a null image, so it is checked before
    // anything is drawn on it.
    TFastBitmap target(picture.FWidth, picture.FHeight, pf32bit, clWhite);
    if (target.Image().isNull())
        throw Exception("Not enough memory for the clipboard picture");
    {
        TStencilAside aside(Settings.Container);
        RenderLayer(picture.FLayer, target, picture.FView, Settings.Antialias, static_cast<int32_t>(clWhite));
    }
    // The conversion drops the fourth byte of each pixel, which an opaque picture on white does
    // not need.
    return target.Image().convertToFormat(QImage::Format_RGB888);
}

// --- The core's clipboard operations ---

std::string TEditorCore::CopySelectionBlock() {
    TDiagramLayer* layer = ActiveLayer();
    if (FDocument.ActiveObject == nullptr || layer == nullptr)
        return {};
    // SaveSelection works from the selection flags, so the active object is marked first to make
    // sure that it is part of the block.
    FDocument.ActiveObject->FSelected = true;
    InvalidateCanvas();
    TMemStream block;
    // The record's length is known only after it is written, so a zero holds its place and is
    // overwritten afterwards. A record of 120 bytes gives a block of 124 that starts with the
    // count 120, the layout SelectionRecordOf reads.
    block.WriteInt32(0);
    layer->SaveSelection(block);
    const int32_t recordSize = block.Size() - 4;
    block.Seek(0);
    block.WriteInt32(recordSize);
    return block.ToBytes();
}

void TEditorCore::PasteDiagramBlock(std::string_view Block) {
    TDiagramLayer* layer = ActiveLayer();
    if (layer == nullptr)
        return;
    // The count is checked before the selection is touched, so a block without a valid one raises
    // its error and leaves the editor as it was.
    const std::string_view record = SelectionRecordOf(Block);
    SetActiveObject(nullptr);
    layer->DeselectAll();
    // Loaded objects are taken to follow the existing ones in the list. With 3 objects before and
    // 5 after loading, those at 3 and 4 are the pasted ones.
    const int32_t first = layer->Count();
    std::exception_ptr failure;
    try {
        LoadSelectionRecord(*layer, record);
    } catch (...) {
        // The error is held back so that objects already read can be selected, placed and
        // recorded. If there are none, it is raised again at once, before any change is recorded.
        failure = std::current_exception();
    }
    // Objects read before damaged data stay; they are pasted like the rest, so that undo takes them away.
    for (int32_t i = first; i < layer->Count(); ++i)
        layer->Object(i)->FSelected = true;
    if (failure && layer->Count() == first)
        std::rethrow_exception(failure);

    TPoint moved;
    // The copy is moved by one grid step so that it does not lie exactly on the original.
    // MoveSelected acts on the selection, which is why old objects were deselected and new ones
    // marked beforehand.
    if (FSettings.Setup.GridX > 1 || FSettings.Setup.GridY > 1)
        layer->MoveSelected(FSettings.Setup.GridX, FSettings.Setup.GridY, moved, 0, TPoint{1, 1}, -1);
    const TRect bounds = layer->GetSelectedBounds();
    // Adding half the extent to the near edge avoids the sum of both edges, which could overflow
    // for large coordinates.
    const TPoint centre{bounds.Left + (bounds.Right - bounds.Left) / 2,
                        bounds.Top + (bounds.Bottom - bounds.Top) / 2};
    const TRect visible =
        DeviceRectToUnits(CanvasView(), TRect{0, 0, FViewState.CanvasWidth, FViewState.CanvasHeight});
    // The copy stays near its original while its centre is in view. Otherwise, for example after
    // scrolling away or on another page, it is moved so that its centre goes to the pointer. The
    // right and bottom edges count as outside.
    const bool shown = visible.Left <= centre.X && centre.X < visible.Right && visible.Top <= centre.Y &&
                       centre.Y < visible.Bottom;
    if (!shown)
        layer->MoveSelected(FToolState.MousePos.X - centre.X, FToolState.MousePos.Y - centre.Y, moved, 0,
                            TPoint{FSettings.Setup.GridX, FSettings.Setup.GridY}, 0);
    if (layer->Count() > 0)
        SetActiveObject(layer->Object(layer->Count() - 1));
    InvalidateCanvas();
    RecordChange(StripAccelerator(FCommands.Get(cmd::Paste).Caption()), true);
    Events().FocusLeaveRequested();
    // The held error is raised last, when the objects that could be read are already in the undo
    // history.
    if (failure)
        std::rethrow_exception(failure);
}

namespace {

// The pointer position snapped down to the grid: where pasted text and pictures go.
TPoint PastePosition(const TEditorCore& Core) {
    return TPoint{SnapDown(Core.MousePos().X, Core.Setup().GridX),
                  SnapDown(Core.MousePos().Y, Core.Setup().GridY)};
}

void GiveDefaultLinks(const TEditorCore& Core, TBaseObject& Object) {
    if (Core.Setup().DefaultGroupLinks)
        GetDefaultLinkPoints(Core.Setup(), Object.FLinkPoints);
}

} // namespace

void TEditorCore::PasteText(const std::string& Text) {
    TDiagramLayer* layer = ActiveLayer();
    if (layer == nullptr)
        return;
    const std::string text = WithMarkupLineBreaks(Text);
    std::unique_ptr<TTextObject> object = TTextObject::CreateWithText(text);
    // Measuring text needs a canvas with the right font, not a visible one, so a picture of a
    // single pixel is enough.
    QImage scratch(1, 1, QImage::Format_RGB32);
    QtCanvas canvas(scratch);
    canvas.SetFont(FViewState.CanvasFont);
    const TPoint at = PastePosition(*this);
    // Text is measured in pixels, and dividing by pixels per unit gives drawing units: 96 pixels
    // at 96 / 64008 make 64008.
    object->FRect = TRect{at.X, at.Y, at.X + Round(canvas.TextWidth(text) / FViewState.PixelsPerUnit),
                          at.Y + Round(canvas.TextHeight(text) / FViewState.PixelsPerUnit)};
    canvas.End();
    SetActiveObject(nullptr);
    layer->DeselectAll();
    // Moving the object into the layer empties the unique pointer, so its plain pointer is taken
    // first for SetActiveObject.
    TTextObject* added = object.get();
    layer->Add(std::move(object));
    SetActiveObject(added);
    InvalidateCanvas();
    RecordChange(StripAccelerator(FCommands.Get(cmd::Paste).Caption()), true);
    Events().FocusLeaveRequested();
}

void TEditorCore::PastePicture(const TLinearBitmap& Picture, const TLinearBitmap* Mask) {
    TDiagramLayer* layer = ActiveLayer();
    if (layer == nullptr)
        return;
    // One factor is widened first because the product can exceed 32 bits: 65536 x 65536 is already
    // 2^32. The check stands before the object is created and the selection changed.
    if (int64_t{Picture.Width()} * Picture.Height() > kMaxClipboardPixels)
        throw Exception("The picture on the clipboard is too large");
    std::unique_ptr<TBitmapObject> object = TBitmapObject::CreateFromImage(Picture, Mask);
    const double dpi = FViewState.PixelsPerUnit * UnitsPerInch;
    const TPoint at = PastePosition(*this);
    object->FRect = TRect{at.X, at.Y, at.X + PastedPictureLength(Picture.Width(), dpi),
                          at.Y + PastedPictureLength(Picture.Height(), dpi)};
    GiveDefaultLinks(*this, *object);
    SetActiveObject(nullptr);
    layer->DeselectAll();
    TBitmapObject* added = object.get();
    layer->Add(std::move(object));
    SetActiveObject(added);
    InvalidateCanvas();
    RecordChange(StripAccelerator(FCommands.Get(cmd::Paste).Caption()), true);
    Events().FocusLeaveRequested();
}

void TEditorCore::PasteMetafile(const Metafile& Picture) {
    TDiagramLayer* layer = ActiveLayer();
    if (layer == nullptr)
        return;
    // Empty or unreadable drawings are refused here, while the selection is still untouched, so
    // the lengths below are computed from positive sizes only.
    if (!Picture.IsValid() || Picture.Width() <= 0 || Picture.Height() <= 0)
        throw Exception("The drawing on the clipboard cannot be read");
    if (Picture.Width() > kMaxVectorPictureSide || Picture.Height() > kMaxVectorPictureSide)
        throw Exception("The drawing on the clipboard is too large");
    std::unique_ptr<TMetafileObject> object = TMetafileObject::CreateFromMetafile(Picture);
    const TPoint at = PastePosition(*this);
    object->FRect = TRect{at.X, at.Y, at.X + VectorPictureLength(Picture.Width()),
                          at.Y + VectorPictureLength(Picture.Height())};
    GiveDefaultLinks(*this, *object);
    SetActiveObject(nullptr);
    layer->DeselectAll();
    TMetafileObject* added = object.get();
    layer->Add(std::move(object));
    SetActiveObject(added);
    InvalidateCanvas();
    RecordChange(StripAccelerator(FCommands.Get(cmd::Paste).Caption()), true);
    Events().FocusLeaveRequested();
}

void TEditorCore::InsertPictureObject(std::unique_ptr<TPictureObject> Object, const std::string& FileName) {
    TDiagramLayer* layer = ActiveLayer();
    if (layer == nullptr || !Object)
        return;
    int32_t width = 0;
    int32_t height = 0;
    // The size comes from what the file held, which only the picture kind read knows: pixels at the
    // screen's resolution, or the metafile's own size.
    if (const auto* bitmap = dynamic_cast<const TBitmapObject*>(Object.get())) {
        // Pixels per unit times units per inch gives the screen's pixels per inch: 96 / 64008 x
        // 64008 = 96.
        const double dpi = FViewState.PixelsPerUnit * UnitsPerInch;
        width = InsertedPictureLength(bitmap->FBitmap->Width(), dpi);
        height = InsertedPictureLength(bitmap->FBitmap->Height(), dpi);
    } else if (const auto* vector = dynamic_cast<const TMetafileObject*>(Object.get())) {
        width = VectorPictureLength(vector->FMetafile.Width());
        height = VectorPictureLength(vector->FMetafile.Height());
    }
    // The corner is the exact pointer position; unlike pasted pictures, an inserted file is not
    // snapped to the grid.
    Object->FRect = TRect{FToolState.MousePos.X, FToolState.MousePos.Y, FToolState.MousePos.X + width,
                          FToolState.MousePos.Y + height};
    GiveDefaultLinks(*this, *Object);
    // Only the last extension is removed, so "plan.v2.png" adds "plan.v2" to the name.
    Object->FName += " " + std::filesystem::path(FileName).stem().string();
    // The description is built while Object still owns the picture; after the move into the layer
    // the pointer is null.
    const std::string description = "add " + Object->FName;
    SetActiveObject(nullptr);
    layer->DeselectAll();
    TPictureObject* added = Object.get();
    layer->Add(std::move(Object));
    SetActiveObject(added);
    RecordChange(description, true);
}

} // namespace markplate
