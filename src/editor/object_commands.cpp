// The commands that act on the selection of the active layer, on the layer as a whole and on document-wide
// options: selecting, deleting, z-order, grouping, conversions, alignment, rotation, layer colour, link
// gluing, the default font and writing the diagram file.
#include "editor/command_table.h"
#include "editor/editor_core.h"
#include "editor/link_target.h"
#include "model/group_object.h"
#include "model/polygon_object.h"
#include "model/units.h"
#include "objects/base_connector_object.h"
#include "objects/curve_line_object.h"
#include "objects/diagram_file.h"
#include "objects/metafile_object.h"
#include "persistence/mem_stream.h"
#include "platform/metafile.h"
#include "platform/rounding.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace markplate {

namespace {

// A new recent-file name leaves this many names in the list.
constexpr size_t kRecentFileCount = 5;
// The resolution of metafiles made from the selection, in pixels per inch.
constexpr double kMetafileDpi = 1200;
// How far a converted metafile's rectangle reaches beyond the drawing on every side, in units.
constexpr int32_t kMetafileMargin = 53;
// The limit holds in both directions and includes its ends; RotateSelectionByDegrees raises for
// anything beyond it.
constexpr double kMaxRotationDegrees = 1000;

// One row per alignment command. ConnectObjectCommands turns each row into a handler, so a new
// mode needs only a row here and a command of that name.
struct TAlignCommand {
    const char* Name;
    int Mode;
};
constexpr TAlignCommand kAlignCommands[] = {
    {cmd::AlignLeft, amLeft},       {cmd::AlignRight, amRight},
    {cmd::AlignCenterX, amCenterX}, {cmd::DistributeX, amDistributeX},
    {cmd::AlignTop, amTop},         {cmd::AlignBottom, amBottom},
    {cmd::AlignCenterY, amCenterY}, {cmd::DistributeY, amDistributeY},
    {cmd::AlignFill, amFill},
};

// One row per fixed rotation or reflection. Angle is in radians, and the named rotations are
// negative: Rotate90 is -kPi / 2. RotateSelectionByDegrees negates its angle to keep to the same
// direction.
struct TRotateCommand {
    const char* Name;
    bool Mirror;
    bool Flip;
    double Angle;
};
constexpr double kPi = std::numbers::pi;
constexpr TRotateCommand kRotateCommands[] = {
    {cmd::Mirror, true, false, 0},
    {cmd::Flip, false, true, 0},
    {cmd::Rotate90, false, false, -kPi / 2},
    {cmd::Rotate180, false, false, -kPi},
    {cmd::Rotate270, false, false, -3 * kPi / 2},
};

} // namespace

void TEditorCore::ConnectObjectCommands() {
    // The caption is read when a command runs, not when it is connected, so the undo description
    // follows a caption changed in between. The handlers below hold a copy of this lambda, since
    // they outlive the function.
    auto caption = [this](const char* Name) { return StripAccelerator(FCommands.Get(Name).Caption()); };
    FCommands.Get(cmd::SelectAll).SetHandler([this] { SelectAllObjects(); });
    FCommands.Get(cmd::Delete).SetHandler([this] { DeleteSelection(); });
    FCommands.Get(cmd::BringToFront).SetHandler([this] { MoveSelectionInZOrder(true); });
    FCommands.Get(cmd::SendToBack).SetHandler([this] { MoveSelectionInZOrder(false); });
    FCommands.Get(cmd::Group).SetHandler([this] { GroupSelection(); });
    FCommands.Get(cmd::Ungroup).SetHandler([this] { UngroupSelection(); });
    FCommands.Get(cmd::ConvertToPolygon).SetHandler([this] { ConvertSelectionToPolygons(); });
    FCommands.Get(cmd::ConvertToMetafile).SetHandler([this] { ConvertSelectionToMetafile(); });
    // The row is captured by value, because the loop's reference is gone by the time the handler
    // runs.
    for (const TAlignCommand& align : kAlignCommands)
        FCommands.Get(align.Name).SetHandler([this, align, caption] {
            AlignSelection(align.Mode, caption(align.Name));
        });
    for (const TRotateCommand& rotate : kRotateCommands)
        FCommands.Get(rotate.Name).SetHandler([this, rotate, caption] {
            RotateSelection(rotate.Mirror, rotate.Flip, rotate.Angle, caption(rotate.Name));
        });
    FCommands.Get(cmd::ConnectLinks).SetHandler([this] { ConnectLayerLinks(); });
}

void TEditorCore::SelectAllObjects() {
    TDiagramLayer* layer = ActiveLayer();
    if (layer == nullptr)
        return;
    // An object that is already active stays active; otherwise the last one in the layer takes the
    // role. An empty layer has no last index, hence the check on Count().
    if (layer->Count() > 0) {
        layer->SelectAll();
        if (FDocument.ActiveObject == nullptr)
            SetActiveObject(layer->Object(layer->Count() - 1));
    }
    InvalidateCanvas();
}

void TEditorCore::DeleteSelection() {
    TDiagramLayer* layer = ActiveLayer();
    if (layer == nullptr)
        return;
    // Both pointers may refer to objects in the selection, so they are cleared before the
    // deletion; afterwards they could point to destroyed objects.
    SetActiveObject(nullptr);
    FDocument.TreeObject = nullptr;
    layer->DeleteSelected();
    RecordChange(StripAccelerator(FCommands.Get(cmd::Delete).Caption()), true);
}

void TEditorCore::MoveSelectionInZOrder(bool Front) {
    TDiagramLayer* layer = ActiveLayer();
    if (layer == nullptr)
        return;
    // With an active object the whole selection moves within the layer. Without one, the object
    // chosen in the tree moves alone, and with neither the function returns without recording a
    // change.
    if (FDocument.ActiveObject != nullptr) {
        if (Front)
            layer->BringSelectedToFront();
        else
            layer->SendSelectedToBack();
    } else if (FDocument.TreeObject != nullptr) {
        // The search also reports which list holds the object, and the reordering is done in that
        // list, so the object changes places among its own neighbours. The index is required by
        // the call but not used here.
        int32_t index = -1;
        TBaseObjectList* list = nullptr;
        if (!layer->FindObject(FDocument.TreeObject, index, list) || list == nullptr)
            return;
        if (Front)
            list->BringToFront(FDocument.TreeObject);
        else
            list->SendToBack(FDocument.TreeObject);
    } else {
        return;
    }
    RecordChange(StripAccelerator(FCommands.Get(Front ? cmd::BringToFront : cmd::SendToBack).Caption()),
                 true);
}

void TEditorCore::GroupSelection() {
    // A group needs at least two objects.
    TDiagramLayer* layer = ActiveLayer();
    if (layer == nullptr || layer->SelectedCount() <= 1)
        return;
    // The group must be built while the selected objects are still in the layer, because they are
    // what it is made from. They are deleted below and the group takes their place.
    std::unique_ptr<TGroupObject> group =
        TGroupObject::CreateGroup(*layer, FSettings.Setup.DefaultGroupAnchors);
    if (FSettings.Setup.DefaultGroupLinks) {
        TFloatPointArray points;
        GetDefaultLinkPoints(FSettings.Setup, points);
        group->SetProperty(propLinkPoints, points);
        group->SetProperty(propInnerBounds, int32_t{1});
    }
    // The active object may be among those about to be deleted, so it is released first.
    SetActiveObject(nullptr);
    layer->DeleteSelected();
    // Ownership passes to the layer in the next step, after which group is empty; this pointer is
    // what selects and activates the new object.
    TGroupObject* added = group.get();
    layer->Add(std::move(group));
    added->FSelected = true;
    SetActiveObject(added);
    RecordChange(StripAccelerator(FCommands.Get(cmd::Group).Caption()), true);
}

void TEditorCore::UngroupSelection() {
    TDiagramLayer* layer = ActiveLayer();
    if (layer == nullptr)
        return;
    // Ungrouping may remove the active group, so nothing may stay active across it. Afterwards the
    // last object of the layer becomes active.
    SetActiveObject(nullptr);
    UngroupSelected(*layer);
    if (layer->Count() > 0)
        SetActiveObject(layer->Object(layer->Count() - 1));
    RecordChange(StripAccelerator(FCommands.Get(cmd::Ungroup).Caption()), true);
}

void TEditorCore::ConvertSelectionToPolygons() {
    TDiagramLayer* layer = ActiveLayer();
    if (layer == nullptr)
        return;
    SetActiveObject(nullptr);
    const std::string description = StripAccelerator(FCommands.Get(cmd::ConvertToPolygon).Caption());
    // Only the first converted object becomes active, though all of them are selected.
    bool first = true;
    auto finish = [&] { RecordChange(description, true); };
    try {
        // Each replacement leaves Count() as it was and puts the polygon at the index of its
        // original, so the loop can go on with i + 1. Stacking order is kept too.
        for (int32_t i = 0; i < layer->Count(); ++i) {
            TBaseObject* object = layer->Object(i);
            if (!object->FSelected)
                continue;
            // An object that has no polygon form answers null and stays in place unchanged.
            std::unique_ptr<TPolygonObject> polygon = object->ConvertToPolygon();
            if (!polygon)
                continue;
            TPolygonObject* converted = polygon.get();
            // With A, B, C and i = 1, adding gives A, B, C, P; moving the last item to 1 gives A,
            // P, B, C; extracting index 2 leaves A, P, C. The original is destroyed by the reset,
            // so object must not be used after it.
            layer->Add(std::move(polygon));
            layer->MoveItem(layer->Count() - 1, i);
            layer->ExtractObject(i + 1).reset();
            // Link indexes are stored again after each replacement, once the polygon has its final
            // place and the original is gone.
            layer->StoreAllLinkIndexes();
            converted->FSelected = true;
            if (first)
                SetActiveObject(converted);
            first = false;
        }
    } catch (...) {
        // What was converted so far stays, and is recorded, before the error is reported.
        finish();
        throw;
    }
    finish();
}

void TEditorCore::ConvertSelectionToMetafile() {
    TDiagramLayer* layer = ActiveLayer();
    if (layer == nullptr || layer->SelectedCount() == 0)
        return;
    std::string name;
    // A single object passes its name on to the metafile, and a single metafile is left alone, as
    // there is nothing to convert. For several objects name stays empty and the new object keeps
    // the name it was created with.
    if (layer->SelectedCount() == 1) {
        TBaseObject* only = layer->LastSelected();
        if (only->ClassTag() == TClassTag::Metafile)
            return;
        name = only->FName;
    }
    SetActiveObject(nullptr);
    // The selection is copied by saving it to memory and loading it into an empty list. The
    // picture then holds the selected objects only, and the originals stay in the layer until it
    // is finished. The stream must be rewound between writing and reading.
    TMemStream stream;
    layer->SaveSelection(stream);
    stream.Seek(0);
    std::unique_ptr<TBaseObjectList> copies = layer->CreateEmpty();
    copies->LoadSelection(stream);
    const TRect bounds = copies->GetBounds();

    // Pixels per document unit: a drawing UnitsPerInch wide becomes 1200 pixels wide, before the
    // border added below.
    const double s = kMetafileDpi / UnitsPerInch;
    TDrawView view;
    view.ScaleX = view.ScaleY = s;
    // The offset brings the left edge of the bounds to pixel 1 rather than 0. Together with the 2
    // added to width and height this leaves one pixel free on every side, so one inch of drawing
    // gives a picture 1202 pixels wide.
    view.OffsetX = Round(-static_cast<long double>(bounds.Left) * s) + 1;
    view.OffsetY = Round(-static_cast<long double>(bounds.Top) * s) + 1;
    view.Mode = dmOutput;
    view.Font = &FViewState.CanvasFont;
    view.Container = FDocument.Container.get();
    view.PageIndex = FDocument.ActivePageIndex;
    const int32_t width = Round(static_cast<long double>(bounds.Right - bounds.Left) * s) + 2;
    const int32_t height = Round(static_cast<long double>(bounds.Bottom - bounds.Top) * s) + 2;
    MetafileRecorder recorder(width, height);
    copies->DrawAll(recorder.GetCanvas(), view);
    // The picture is complete before anything is deleted; if drawing throws, the originals are
    // still in the layer.
    Metafile picture = recorder.Finish();

    layer->DeleteSelected();
    std::unique_ptr<TMetafileObject> object = TMetafileObject::CreateFromMetafile(picture);
    if (!name.empty())
        object->FName = name;
    // The rectangle is in units, not pixels. Bounds from 1000 to 2000 become 947 to 2053.
    object->FRect = TRect{bounds.Left - kMetafileMargin, bounds.Top - kMetafileMargin,
                          bounds.Right + kMetafileMargin, bounds.Bottom + kMetafileMargin};
    TMetafileObject* added = object.get();
    layer->Add(std::move(object));
    SetActiveObject(added);
    RecordChange(StripAccelerator(FCommands.Get(cmd::ConvertToMetafile).Caption()), true);
}

// Several selected objects are aligned to their common bounds. A single one would already fill its
// own bounds and never move, so it is aligned to the print margins when they are shown and usable,
// otherwise to the whole page. Without a page the rectangle is empty.
TRect TEditorCore::AlignReference() const {
    TDiagramLayer* layer = ActiveLayer();
    TDiagramPage* page = ActivePage();
    if (layer != nullptr && layer->SelectedCount() > 1)
        return layer->GetSelectedBounds();
    if (page == nullptr)
        return TRect{};
    // Right and Bottom are positions on the page, not widths of a border, and are capped at the
    // page size: a right margin at 2000 on a page 1500 wide gives 1500.
    if (FSettings.Setup.ShowMargins && FSettings.PrintMargins.Left < FSettings.PrintMargins.Right)
        return TRect{FSettings.PrintMargins.Left, FSettings.PrintMargins.Top,
                     std::min(FSettings.PrintMargins.Right, page->FWidth),
                     std::min(FSettings.PrintMargins.Bottom, page->FHeight)};
    return TRect{0, 0, page->FWidth, page->FHeight};
}

void TEditorCore::AlignSelection(int Mode, const std::string& Description) {
    TDiagramLayer* layer = ActiveLayer();
    if (layer == nullptr)
        return;
    // Distributing needs two outer objects that stay and at least one between them.
    const bool distribute = Mode == amDistributeX || Mode == amDistributeY;
    if (!distribute || layer->SelectedCount() > 2)
        layer->AlignSelected(Mode, AlignReference());
    RecordChange(Description, false);
}

void TEditorCore::RotateSelection(bool Mirror, bool Flip, double Angle, const std::string& Description) {
    TDiagramLayer* layer = ActiveLayer();
    if (layer == nullptr)
        return;
    const TRect r = layer->GetSelectedBounds();
    // All selected objects turn about this one point, so they keep their arrangement. Halving the
    // extent instead of the sum of the edges avoids overflow at large coordinates; odd sizes round
    // down, so 100 to 301 gives 200.
    const TPoint center{r.Left + (r.Right - r.Left) / 2, r.Top + (r.Bottom - r.Top) / 2};
    layer->RotateFlipSelected(Mirror, Flip, center, Angle);
    RecordChange(Description, false);
}

void TEditorCore::RotateSelectionByDegrees(double Degrees) {
    // NaN needs the separate finite test, because both range comparisons are false for it.
    if (!std::isfinite(Degrees) || Degrees < -kMaxRotationDegrees || Degrees > kMaxRotationDegrees)
        throw Exception("Invalid numeric value");
    std::string description = StripAccelerator(FCommands.Get(cmd::AnyAngle).Caption());
    // Entering 90 gives -kPi / 2, the same angle as the Rotate90 command.
    RotateSelection(false, false, -(Degrees / 180) * kPi, description);
}

void TEditorCore::SetLayerColor(TColor Color) {
    TDiagramLayer* layer = ActiveLayer();
    if (layer == nullptr)
        return;
    // The colour is applied through the selection, so every object of the layer is selected first
    // and remains selected afterwards.
    layer->SelectAll();
    for (int id : {propLineColor, propFillColor, propGradientColor, propTextColor})
        layer->SetPropertyOnSelected(id, Color, true);
    RecordChange(StripAccelerator(FCommands.Get(cmd::SetLayerColor).Caption()), false);
}

bool TEditorCore::ConnectLayerLinks() {
    TDiagramLayer* layer = ActiveLayer();
    // When no link was connected nothing is recorded, and the result tells the caller so.
    if (layer == nullptr || !ConnectLinks(*layer))
        return false;
    RecordChange(StripAccelerator(FCommands.Get(cmd::ConnectLinks).Caption()), false);
    return true;
}

Font TEditorCore::DefaultFontForDialog() const {
    Font font = FViewState.CanvasFont;
    // The text colour lives in the document's defaults, not in the canvas font, and has to be
    // added for the dialog. ApplyDefaultFont splits it off again.
    font.Color = FDocument.Defaults->GetProperty(propTextColor).AsColor();
    return font;
}

void TEditorCore::ApplyDefaultFont(const Font& Chosen) {
    FDocument.Container->FFontName = Chosen.Name;
    FDocument.Container->FFontSize = Chosen.Size();
    FDocument.Container->FFontStyle = Chosen.Style;
    FDocument.Container->FFontCharset = Chosen.Charset;
    FDocument.Defaults->SetProperty(propTextColor, Chosen.Color);
    // The canvas font is filled from the container's stored values, so that drawing uses exactly
    // what the document holds.
    FViewState.CanvasFont.Name = FDocument.Container->FFontName;
    FViewState.CanvasFont.Style = static_cast<uint8_t>(FDocument.Container->FFontStyle);
    FViewState.CanvasFont.Charset = FDocument.Container->FFontCharset;
    FViewState.CanvasFont.SetSize(FDocument.Container->FFontSize);
    // The font change cannot be undone: earlier history is dropped, and the snapshot is taken
    // after clearing so that the new history starts from a document with the new font.
    ClearUndoHistory();
    FDocument.Modified = 1;
    PushUndoSnapshot();
    InvalidateCanvas();
    Events().ActiveObjectChanged();
}

void TEditorCore::ExportDiagram(const std::string& FileName) {
    FDocument.FileName = FileName;
    SaveDiagramToFile(*FDocument.Container, FileName);
    // Reached only when saving did not throw; after a failure the modified mark and the recent
    // files stay as they were.
    FDocument.Modified = 0;
    RequestActionUpdate();
    AddRecentFile(FileName);
}

std::string TEditorCore::ExportedCaption() const {
    // Only the last extension is dropped: "plans/pump.v2.zrd" gives "pump.v2", followed by " - "
    // and the title.
    return DiagramWindowCaption(FDocument.FileName, FSettings.AppTitle);
}

void TEditorCore::AddRecentFile(const std::string& FileName) {
    auto found = std::find(FDocument.RecentFiles.begin(), FDocument.RecentFiles.end(), FileName);
    if (found != FDocument.RecentFiles.end()) {
        // A known name moves to the front and those before it shift back by one: with A, B, C,
        // reopening C gives C, A, B. Names are compared exactly, so two spellings of one path
        // count as two entries.
        std::rotate(FDocument.RecentFiles.begin(), found, found + 1);
        return;
    }
    FDocument.RecentFiles.insert(FDocument.RecentFiles.begin(), FileName);
    // The new name is at the front, so the cut removes names from the far end: a sixth entry
    // pushes out the last one.
    if (FDocument.RecentFiles.size() > kRecentFileCount)
        FDocument.RecentFiles.resize(kRecentFileCount);
}

} // namespace markplate
