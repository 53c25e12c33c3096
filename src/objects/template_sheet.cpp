/*
 * Fills, extends, copies and stores a sheet of template objects. FSheetHeight is the running
 * position: a new row or template starts there and moves it down to its own bottom plus the gap,
 * so it must be brought up to date when the objects change. Copies go through CopyObjectsFrom, and
 * the stream and file methods share one palette writer and one reader.
 */
#include "objects/template_sheet.h"

#include "model/ellipse_object.h"
#include "model/flowchart_object.h"
#include "model/polygon_object.h"
#include "model/record_fields.h"
#include "model/rectangle_object.h"
#include "model/text_object.h"
#include "objects/axis_line_object.h"
#include "objects/palette_file.h"
#include "objects/straight_line_object.h"
#include "persistence/file_stream.h"

#include <algorithm>

namespace markplate {

namespace {

std::unique_ptr<TBaseObject> MakeText(int8_t XAlign) {
    auto text = TBaseObject::CreateNew<TTextObject>();
    text->SetText("abc");
    text->FTextXAlign = XAlign;
    text->FName = "Text";
    // A template is placed by dragging; it never opens the text dialog on its own.
    text->FEditOnCreate = false;
    return text;
}

// The corners are kept as link points, in fractions of the rectangle: (0.5, 0) is the middle of
// the top edge.
std::unique_ptr<TBaseObject> MakePolygon(TFloatPointArray Vertices) {
    auto polygon = TBaseObject::CreateNew<TPolygonObject>();
    polygon->FLinkPoints = std::move(Vertices);
    return polygon;
}

std::unique_ptr<TBaseObject> MakeFlowchart(int32_t Kind) {
    auto symbol = TBaseObject::CreateNew<TFlowchartObject>();
    symbol->FKind = Kind;
    return symbol;
}

struct TTemplateSpec {
    std::unique_ptr<TBaseObject> Obj;
    int32_t Width;
    int32_t Height;
};

} // namespace

std::unique_ptr<TBaseObjectList> TTemplateSheet::CreateEmpty() const {
    return std::make_unique<TTemplateSheet>();
}

void TTemplateSheet::MakeDefaultPalette() {
    Clear();
    FSheetWidth = kDefaultSheetWidth;
    FSheetHeight = kTemplateGap;
    const int32_t w = kTemplateColumnWidth;
    // Both templates start at the current height and the right one's bottom sets the next row, so
    // the two need equal heights. The first row runs from 20160 to 32760, and the second starts at
    // 52920.
    auto row = [&](TTemplateSpec Left, TTemplateSpec Right) {
        int32_t bottom = FSheetHeight;
        // Pointers, because the elements of a braced list are const and could not give up their
        // object.
        for (auto [spec, x] :
             {std::pair{&Left, kTemplateLeftColumn}, std::pair{&Right, kTemplateRightColumn}}) {
            spec->Obj->FRect = TRect{x, FSheetHeight, x + spec->Width, FSheetHeight + spec->Height};
            bottom = spec->Obj->FRect.Bottom;
            Add(std::move(spec->Obj));
        }
        FSheetHeight = bottom + kTemplateGap;
    };
    row({MakeText(0), w, 12600}, {MakeText(-1), w, 12600});
    row({TBaseObject::CreateNew<TRectangleObject>(), w, 47880},
        {MakePolygon({{0.5, 0}, {1, 0.5}, {0.5, 1}, {0, 0.5}}), 47880, 47880});
    row({TBaseObject::CreateNew<TEllipseObject>(), w, 47880},
        {MakePolygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), w, 47880});
    row({MakeFlowchart(34), w, 37800}, {MakeFlowchart(17), w, 37800});
    row({MakeFlowchart(50), 73080, 37800}, {MakeFlowchart(49), 73080, 37800});
    row({MakeFlowchart(65), w, 37800}, {MakeFlowchart(81), 65520, 37800});
    row({TBaseObject::CreateNew<TStraightLineObject>(), w, 47880},
        {TBaseObject::CreateNew<TArrowObject>(), w, 47880});
    row({TBaseObject::CreateNew<TAxisLineObject>(), w, 47880},
        {TBaseObject::CreateNew<TConnectorObject>(), w, 47880});
}

void TTemplateSheet::AddTemplate(TBaseObjectList& Layer, TBaseObject* Obj) {
    Layer.DeselectAll();
    Obj->FSelected = true;
    const int32_t before = Count();
    // Copies the selected objects alone, which is why Obj was first made the only one selected.
    CopyObjectsFrom(Layer, true);
    // Without a new copy the last object would be an older template, or none at all on an empty
    // sheet.
    if (Count() == before)
        return;
    TBaseObject* copy = Object(Count() - 1);
    // Lines may run from right to left or upwards: the copy's top-left is that of its normalised rectangle.
    const TRect& r = copy->FRect;
    const int32_t left = std::min(r.Left, r.Right);
    const int32_t top = std::min(r.Top, r.Bottom);
    TPoint moved{0, 0};
    // Shifts the copy's top-left to the margin: a line from X 90000 to 50000 has left 50000 and
    // moves by -29840, so it then runs from 60160 to 20160.
    copy->MoveHandle(kTemplateLeftColumn - left, FSheetHeight - top, moved, 0, TPoint{0, 0}, -1);
    UpdateSheetHeight();
}

void TTemplateSheet::UpdateSheetHeight() {
    // An empty sheet has no bounds to use; its first template goes one gap below the top.
    FSheetHeight = Count() == 0 ? kTemplateGap : GetBounds().Bottom + kTemplateGap;
}

// List must not be this sheet, which is emptied before the copy.
void TTemplateSheet::MakeFromList(const TBaseObjectList& List) {
    Clear();
    CopyObjectsFrom(List, false);
    UpdateSheetHeight();
}

void TTemplateSheet::CopyToPage(TDiagramPage& Page) const {
    Page.FWidth = FSheetWidth;
    Page.FHeight = FSheetHeight;
    // A page without layers gets one first, so that Layer(0) exists.
    if (Page.Count() == 0)
        Page.AppendLayer();
    Page.Layer(0)->CopyObjectsFrom(*this, false);
}

void TTemplateSheet::SaveToStream(TBaseStream& Stream) const {
    SavePaletteToStream(*this, Stream);
}

void TTemplateSheet::LoadFromStreamVersion(TBaseStream& Stream, int /*Version*/) {
    LoadPaletteFromStream(*this, Stream);
}

void TTemplateSheet::VisitRecord(TRecordFields& F) {
    F.Int32("FSheetWidth", FSheetWidth);
    F.Int32("FSheetHeight", FSheetHeight);
    F.Objects("objects", *this, false);
}

void TTemplateSheet::SaveToFile(const std::string& FileName) const {
    SaveFileAtomically(FileName, [&](TBaseStream& Stream) { SavePaletteToStream(*this, Stream); });
}

void TTemplateSheet::LoadFromFile(const std::string& FileName) {
    auto file = OpenBufferedFile(FileName, false);
    LoadPaletteFromStream(*this, *file);
}

} // namespace markplate
