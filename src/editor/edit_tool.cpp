/*
 * Turns mouse input on the canvas into selecting, dragging, gluing and opening objects. Press
 * picks between a rubber band and a drag, Move carries it on or updates the hover texts, Release
 * completes it and EndDrag clears the state. An X of kNoPoint in FBandStart or FDragAnchor means
 * that this gesture isn't running; FDragHandle is 0 for whole objects, otherwise the number of the
 * dragged handle. CanvasPoint and the band are in canvas pixels, while Core.MousePos() and the
 * anchor are in diagram units, so the two must not be mixed.
 */
#include "editor/edit_tool.h"

#include "editor/command_table.h"
#include "editor/tool_host.h"
#include "model/diagram.h"
#include "model/text_object.h"
#include "model/units.h"
#include "objects/base_connector_object.h"
#include "persistence/mem_stream.h"
#include "platform/rounding.h"
#include "settings/designer_setup.h"

#include <algorithm>

namespace markplate {

namespace {

TBaseConnectorObject* AsConnector(TBaseObject* Obj) {
    // Connectors say so; no other class is one.
    return Obj != nullptr && Obj->IsConnector() ? static_cast<TBaseConnectorObject*>(Obj) : nullptr;
}

// A grid of 1 or less leaves the value alone, which also keeps 0 out of the division. Halves go to
// the even multiple: with a grid of 10, 25 becomes 20 and 35 becomes 40.
int32_t RoundToGrid(int32_t Value, int32_t Grid) {
    if (Grid <= 1)
        return Value;
    return Round(RoundHalfEven(static_cast<long double>(Value) / Grid) * Grid);
}

} // namespace

// Starts a drag without a press on this tool. The draw tool enters here with handle 1, so that the
// first step can glue the start of a new line, and then switches to the object's creation handle.
void TEditTool::BeginDrag(TPoint Anchor, int Handle) {
    FDragAnchor = Anchor;
    FDragHandle = Handle;
}

// --- Press ---

void TEditTool::Press(TToolHost& Core, int Button, TShiftState Shift, TPoint CanvasPoint) {
    FDragAnchor = Core.MousePos();
    // A right press while the left button drags a handle adds to the line instead of selecting.
    // The anchor has just been set to the pointer, so the drag goes on from here.
    if (Button == mbRight && (Shift & ssLeft) != 0 && FDragHandle > 0) {
        AddPointOrBranch(Core);
        return;
    }
    TDiagramLayer* layer = Core.ActiveLayer();
    THitResult hit = Core.HitTest(CanvasPoint.X, CanvasPoint.Y);
    if (layer == nullptr || !hit.IsHit()) {
        // Nothing was hit, so a band starts. Both corners are set at once: a click without
        // movement still counts as an empty band, and Release then clears the selection.
        FBandStart = FBandEnd = CanvasPoint;
        return;
    }
    Core.SetMovePending(false);
    TBaseObject* obj = layer->Object(hit.Index);
    if ((Shift & ssShift) != 0) {
        if (obj->FSelected) {
            obj->FSelected = false;
            Core.SetActiveObject(layer->LastSelected());
            Core.InvalidateCanvas();
        } else {
            Core.SetActiveObject(obj);
        }
        // Without an anchor Move starts no drag, so a Shift click changes the selection and moves
        // nothing.
        FDragAnchor.X = kNoPoint;
    } else if (Button == mbRight) {
        FDragAnchor.X = kNoPoint;
        if (!obj->FSelected)
            layer->DeselectAll();
        Core.SetActiveObject(obj);
        FDragHandle = 0;
    } else {
        FDragHandle = hit.Handle;
        // Pressing the body of an object that is already selected keeps the selection, so the
        // whole group can be dragged. A handle belongs to one object, so the others are
        // deselected.
        if (hit.Handle > 0 || !obj->FSelected)
            layer->DeselectAll();
        Core.SetActiveObject(obj);
    }
    Core.InvalidateCanvas();
}

void TEditTool::AddPointOrBranch(TToolHost& Core) {
    const int64_t now = Core.Now();
    // Drops presses that follow too quickly. The time is stored for dropped ones too, so of
    // presses at 1000, 1060 and 1120 only the first can act: the third is 60 after the second.
    const bool tooSoon = now - FLastAddPointTime < 100;
    FLastAddPointTime = now;
    if (tooSoon)
        return;
    TDiagramLayer* layer = Core.ActiveLayer();
    TBaseObject* active = Core.ActiveObject();
    if (layer == nullptr || active == nullptr)
        return;
    if (active->CanInsertPoints()) {
        FPopupSuppressed = true;
        // The new point becomes the dragged handle, so the drag continues with it.
        FDragHandle = active->InsertPointAfter(FDragHandle);
        Core.RecordChange("add point", true);
        return;
    }
    TBaseConnectorObject* line = AsConnector(active);
    if (line == nullptr || Core.DrawClass() == nullptr || line->GetEndPoint(1) == line->GetEndPoint(2) ||
        (FDragHandle != 1 && FDragHandle != 2))
        return;
    FPopupSuppressed = true;
    // A glued end is only released; a branch needs a further press on the end, now free.
    if (line->IsLinked(FDragHandle)) {
        line->Unlink(FDragHandle);
        Core.InvalidateCanvas();
        return;
    }
    // Records the drag so far as a step of its own, before the branch changes the layer.
    if (Core.MovePending())
        Core.RecordChange("move", false);
    layer->DeselectAll();
    // Cloned before the line's end property is cleared below, so that change doesn't reach the
    // branch.
    std::unique_ptr<TBaseObject> copy = line->Clone();
    auto* branch = AsConnector(copy.get());
    if (branch == nullptr)
        return;
    const int fromEnd = FDragHandle == 1 ? 1 : 2;
    const TPoint from = line->GetEndPoint(fromEnd);
    const TPoint mouse = Core.MousePos();
    branch->FRect.Left = from.X;
    branch->FRect.Top = from.Y;
    branch->FRect.Right = RoundToGrid(mouse.X, Core.Setup().GridX);
    branch->FRect.Bottom = RoundToGrid(mouse.Y, Core.Setup().GridY);
    layer->Add(std::move(copy));
    line->SetProperty(fromEnd == 1 ? propLineStart : propLineEnd, int32_t{0});
    // Link points of a connector count from 0 and its ends from 1: a branch from end 2 is glued to
    // link point 1. Its own end 2 is free and becomes the dragged handle.
    branch->SetLink(1, line, fromEnd - 1);
    Core.SetActiveObject(branch);
    FDragHandle = 2;
    Core.Listener().ObjectTreeRebuildRequested();
    Core.InvalidateCanvas();
}

// --- Move ---

void TEditTool::Move(TToolHost& Core, TShiftState Shift, TPoint CanvasPoint, bool RealMove) {
    if ((Shift & ssLeft) != 0) {
        // The band is tested first because Press sets the anchor even when it starts a band.
        if (FBandStart.X != kNoPoint) {
            FBandEnd = CanvasPoint;
            Core.Listener().RubberBandChanged();
        } else if (FDragAnchor.X != kNoPoint) {
            DragStep(Core, Shift, CanvasPoint, RealMove);
        }
    } else {
        UpdateHover(Core, Shift, CanvasPoint);
    }
}

void TEditTool::DragStep(TToolHost& Core, TShiftState Shift, TPoint CanvasPoint, bool RealMove) {
    TDiagramLayer* layer = Core.ActiveLayer();
    if (layer == nullptr)
        return;
    TPoint applied{0, 0};
    bool snapped = false;
    bool copied = false;
    if (FDragHandle > 0 && AsConnector(Core.ActiveObject()) != nullptr)
        snapped = SnapToLink(Core, CanvasPoint, Shift, RealMove, applied);
    if (!snapped) {
        // Ctrl copies on the first step of a body drag only: CopySelectionForDrag sets the pending
        // flag, which keeps later steps from copying again.
        if (!Core.MovePending() && FDragHandle == 0 && (Shift & ssCtrl) != 0) {
            CopySelectionForDrag(Core);
            copied = true;
        }
        const TPoint mouse = Core.MousePos();
        const TPoint delta{mouse.X - FDragAnchor.X, mouse.Y - FDragAnchor.Y};
        const bool alt = (Shift & ssAlt) != 0;
        if (!alt && delta.X == 0 && delta.Y == 0)
            return;
        const TPoint grid = alt ? TPoint{1, 1} : TPoint{Core.Setup().GridX, Core.Setup().GridY};
        layer->MoveSelected(delta.X, delta.Y, applied, Shift & (ssShift | ssAlt | ssCtrl), grid, FDragHandle);
    }
    if (applied.X == 0 && applied.Y == 0)
        return;
    // The anchor advances by what was applied, not by the mouse delta. If 10 of a delta of 13 are
    // applied, the other 3 count towards the next step, so grid rounding doesn't add up to a
    // drift.
    FDragAnchor.X += applied.X;
    FDragAnchor.Y += applied.Y;
    Core.SetLinkPointsVisible(true);
    Core.SetMovePending(true);
    if (copied) {
        // New objects and another selection: more than the moved objects changed.
        Core.InvalidateActiveLayer();
        return;
    }
    // The step moved the selected objects (and glued the active line's end) and nothing else.
    std::vector<TBaseObject*> changed;
    for (int32_t i = 0; i < layer->Count(); ++i)
        if (layer->Object(i)->FSelected || layer->Object(i) == Core.ActiveObject())
            changed.push_back(layer->Object(i));
    Core.InvalidateDraggedObjects(changed);
}

void TEditTool::CopySelectionForDrag(TToolHost& Core) {
    TDiagramLayer* layer = Core.ActiveLayer();
    TMemStream stream;
    layer->SaveSelection(stream);
    // Deselects the originals so that they stay behind while the copies are dragged. The stream
    // must then be rewound, or the load wouldn't start at the saved data.
    layer->DeselectAll();
    stream.Seek(0);
    layer->LoadSelection(stream);
    if (layer->Count() > 0)
        Core.SetActiveObject(layer->Object(layer->Count() - 1));
    Core.SetMovePending(true);
    Core.Listener().ObjectTreeRebuildRequested();
}

// Looks for the link point nearest the pointer and glues the dragged line end to it. The hit map
// tells which objects are near, so only their link points are measured. On success Delta is the
// way from the anchor to that point; on false it is left untouched.
bool TEditTool::SnapToLink(TToolHost& Core, TPoint CanvasPoint, TShiftState Shift, bool RealMove,
                           TPoint& Delta) {
    TBaseObject* active = Core.ActiveObject();
    TBaseConnectorObject* line = AsConnector(active);
    TDiagramLayer* layer = Core.ActiveLayer();
    const QImage& hitMap = Core.HitMap();
    if ((Shift & ssShift) != 0 || !Core.Setup().AutoConnectToLinks || line == nullptr || layer == nullptr ||
        (FDragHandle != 1 && FDragHandle != 2) || hitMap.isNull())
        return false;
    // Searches 4 pixels around the pointer, or with Alt just the pixel under it. Clamping to the
    // map leaves an empty range when the pointer is far outside.
    const int32_t r = (Shift & ssAlt) != 0 ? 0 : 4;
    const int32_t left = std::max(CanvasPoint.X - r, 0);
    const int32_t top = std::max(CanvasPoint.Y - r, 0);
    const int32_t right = std::min(CanvasPoint.X + r, hitMap.width() - 1);
    const int32_t bottom = std::min(CanvasPoint.Y + r, hitMap.height() - 1);
    const TDrawView view = Core.CanvasView();
    // One more than the squared distance to a corner of the search square: 33 for r = 4, as 16 +
    // 16 = 32 must still pass. With r = 0 it is 1, so only an exact match counts.
    int64_t best = 2 * int64_t{r} * r + 1;
    TBaseObject* found = nullptr;
    int foundIndex = 0;
    uint32_t previous = 0xFFFFFF;
    for (int32_t y = top; y <= bottom; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(hitMap.constScanLine(y));
        for (int32_t x = left; x <= right; ++x) {
            const uint32_t pixel = row[x] & 0xFFFFFF;
            // White is background, and a run of one colour is the same object again, so both are
            // skipped before the costlier link point search.
            if (pixel == 0xFFFFFF || pixel == previous) {
                previous = pixel;
                continue;
            }
            previous = pixel;
            const int index = HitObjectIndex(PixelToColor(pixel));
            if (index >= layer->Count())
                continue;
            TBaseObject* candidate = layer->Object(index);
            // While RealMove is set, other connectors are no candidates; an end can be glued to
            // another line only in a step without it.
            if (candidate == active || (RealMove && candidate->IsConnector()))
                continue;
            for (int i = 0; i < static_cast<int>(candidate->FLinkPoints.size()); ++i) {
                const TPoint at = UnitsToDevice(view, candidate->LinkPointPosition(i));
                const int64_t dx = at.X - CanvasPoint.X;
                const int64_t dy = at.Y - CanvasPoint.Y;
                if (dx * dx + dy * dy < best) {
                    best = dx * dx + dy * dy;
                    found = candidate;
                    foundIndex = i;
                }
            }
        }
    }
    if (found == nullptr)
        return false;
    const TPoint target = found->LinkPointPosition(foundIndex);
    // Measured to the link point and not to the mouse, so DragStep puts the anchor exactly on the
    // point.
    Delta = TPoint{target.X - FDragAnchor.X, target.Y - FDragAnchor.Y};
    if (TBaseConnectorObject* other = AsConnector(found)) {
        TBaseObject* glued = nullptr;
        int gluedIndex = 0;
        // If the end found is itself glued to an object that isn't a connector, the line is glued
        // to that object directly and doesn't depend on the other line. Link point 1 of the other
        // line is its end 2, hence the + 1.
        other->GetLink(foundIndex + 1, glued, gluedIndex);
        if (glued != nullptr && !glued->IsConnector()) {
            found = glued;
            foundIndex = gluedIndex;
        }
    }
    line->SetLink(FDragHandle, found, foundIndex);
    return true;
}

void TEditTool::UpdateHover(TToolHost& Core, TShiftState Shift, TPoint CanvasPoint) {
    THitResult hit = Core.HitTest(CanvasPoint.X, CanvasPoint.Y);
    TDiagramLayer* layer = Core.ActiveLayer();
    TBaseObject* obj = hit.IsHit() && layer != nullptr ? layer->Object(hit.Index) : nullptr;
    TCanvasCursor cursor = ccDefault;
    if (obj != nullptr && (Shift & ssShift) == 0)
        cursor = obj->HandleCursor(hit.Handle);
    Core.SetCanvasCursor(cursor);
    Core.SetStatusText(spHint, obj != nullptr ? obj->FName : std::string());
    Core.SetCanvasHint(obj != nullptr ? obj->GetHint() : std::string());
}

std::optional<std::string> TEditTool::Hint(const TToolHost& Core) const {
    // Feedback is for handle drags; moving whole objects gives none.
    if (!Core.MovePending() || FDragHandle <= 0)
        return std::nullopt;
    return Core.DragFeedbackText();
}

TToolCursor TEditTool::Cursor(const TToolHost& Core) const {
    return {crNone, Core.HoverCursor()};
}

// --- Release ---

void TEditTool::Release(TToolHost& Core, int Button, TShiftState Shift, TPoint CanvasPoint) {
    TDiagramLayer* layer = Core.ActiveLayer();
    if (Button != mbLeft || layer == nullptr)
        return;
    TRect band;
    if (RubberBand(band)) {
        // The selection is read from the hit map, so the canvas is painted first.
        Core.PaintCanvas();
        if ((Shift & ssShift) == 0)
            layer->DeselectAll();
        Core.SetActiveObject(layer->SelectInRect(band, Core.HitMap(), Core.CanvasView()));
        Core.InvalidateCanvas();
    } else if (Core.MovePending()) {
        // A line gets one last step at the release point, its final chance to be glued. ssLeft is
        // added because Move drags only while that flag is set.
        if (AsConnector(Core.ActiveObject()) != nullptr && FDragAnchor.X != kNoPoint)
            Core.PointerStep(static_cast<TShiftState>(Shift | ssLeft), CanvasPoint);
        layer->EndDragSelected();
        // The whole drag is recorded as one change, and before the text editor may open for a new
        // object.
        Core.RecordChange("move", false);
        TBaseObject* active = Core.ActiveObject();
        if (active != nullptr && active->TakeEditOnCreate())
            Core.Commands().Get(cmd::EditText).Execute();
    }
    if (Core.LinkPointsVisible()) {
        Core.SetLinkPointsVisible(false);
        Core.InvalidateCanvas();
    }
}

void TEditTool::EndDrag(TToolHost& Core) {
    // Noted before the fields are cleared: the listener is told afterwards, when RubberBand
    // already returns false.
    const bool band = FBandStart.X != kNoPoint;
    FDragAnchor.X = kNoPoint;
    FBandStart.X = kNoPoint;
    FBandEnd.X = kNoPoint;
    FPopupSuppressed = false;
    if (band)
        Core.Listener().RubberBandChanged();
}

bool TEditTool::RubberBand(TRect& Band) const {
    if (FBandStart.X == kNoPoint || FBandEnd.X == kNoPoint)
        return false;
    // The band may be drawn in any direction: from (50, 40) to (10, 90) it gives left 10, top 40,
    // right 50, bottom 90.
    Band = TRect{FBandStart.X, FBandStart.Y, FBandEnd.X, FBandEnd.Y}.Normalized();
    return true;
}

// --- Double click ---

void TEditTool::DoubleClick(TToolHost& Core) {
    TDiagramLayer* layer = Core.ActiveLayer();
    TBaseObject* active = Core.ActiveObject();
    if (layer != nullptr && layer->SelectedCount() > 1 && active != nullptr) {
        layer->DeselectAll();
        active->FSelected = true;
        Core.InvalidateCanvas();
    }
    if (active == nullptr || !active->HoldsText()) {
        Core.Commands().Get(cmd::Properties).Execute();
        return;
    }
    // Only the text class and its kin hold a text.
    const std::string& body = static_cast<TTextObject*>(active)->FText;
    // Finds the first "\A" whose backslash doesn't follow another one; the rest of the text is the
    // target. In "See \A12" the A is at 5, so the target starts at 6 and is "12".
    size_t link = std::string::npos;
    for (size_t i = 1; i < body.size(); ++i)
        if (body[i - 1] == '\\' && body[i] == 'A' && (i < 2 || body[i - 2] != '\\')) {
            link = i + 1;
            break;
        }
    if (link == std::string::npos) {
        Core.Commands().Get(cmd::EditText).Execute();
        return;
    }
    const std::string target = body.substr(link);
    // A page number: digits with an optional sign, nothing else.
    size_t digits = target.size() > 0 && (target[0] == '-' || target[0] == '+') ? 1 : 0;
    // At most 9 digits, so that std::stoi can't overflow. A lone sign or an empty target is no
    // number and goes to the listener.
    bool isNumber = target.size() > digits && target.size() - digits <= 9;
    for (size_t i = digits; isNumber && i < target.size(); ++i)
        isNumber = target[i] >= '0' && target[i] <= '9';
    if (isNumber) {
        const int32_t pages = Core.Container().Count();
        // Pages count from 1 in the text and from 0 here, and out of range numbers go to the
        // nearest page: with 10 pages "12" gives 11, clamped to 9, and "-5" gives 0.
        if (pages > 0)
            Core.SetActivePage(std::clamp(std::stoi(target) - 1, 0, pages - 1));
        return;
    }
    Core.Listener().LinkFollowed(target);
}

} // namespace markplate
