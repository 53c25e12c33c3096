// The mouse tools of the editing core: pressing, dragging and releasing on the canvas with the edit, zoom,
// hand and draw tools, link snapping over the hit map, drag feedback, hover cursors, double clicks with
// link following, and drops from the template palette.
#include "editor/command_table.h"
#include "editor/editor_core.h"
#include "model/ellipse_object.h"
#include "model/geometry.h"
#include "model/rectangle_object.h"
#include "model/text_object.h"
#include "model/units.h"
#include "objects/axis_line_object.h"
#include "objects/curve_line_object.h"
#include "objects/straight_line_object.h"
#include "persistence/mem_stream.h"
#include "platform/colors.h"
#include "platform/rounding.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace markplate {

namespace {

template <class T> std::unique_ptr<TBaseObject> CreateOf(const TBaseObject* Template) {
    return TBaseObject::CreateNew<T>(Template);
}

struct TDrawTool {
    const char* Command;
    TDrawClass Create;
};

constexpr TDrawTool kDrawTools[] = {
    {cmd::DrawLine, &CreateOf<TStraightLineObject>},   {cmd::DrawArrow, &CreateOf<TArrowObject>},
    {cmd::DrawConnector, &CreateOf<TConnectorObject>}, {cmd::DrawCurve, &CreateOf<TCurveLineObject>},
    {cmd::InsertText, &CreateOf<TTextObject>},         {cmd::DrawRectangle, &CreateOf<TRectangleObject>},
    {cmd::DrawEllipse, &CreateOf<TEllipseObject>},
};

TBaseConnectorObject* AsConnector(TBaseObject* Obj) {
    return Obj != nullptr && Obj->IsConnector() ? static_cast<TBaseConnectorObject*>(Obj) : nullptr;
}

// The hint that follows the measurements of lines and connectors while they are dragged.
constexpr const char* kLineDragHint =
    "Hold Ctrl to draw horizontal or vertical lines only. Alt to ignore grid. Shift to ignore links.";
constexpr const char* kShapeDragHint =
    "Hold Ctrl to keep height and width equal. Alt to ignore grid. Shift to scale around center.";
constexpr const char* kCurveDragHint = "Left+right click to add point";
// The list separator of the measurements.
constexpr char kListSeparator = ',';

std::string FormatAngle(double Degrees) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", Degrees);
    return text;
}

int32_t RoundToGrid(int32_t Value, int32_t Grid) {
    if (Grid <= 1)
        return Value;
    return Round(RoundHalfEven(static_cast<long double>(Value) / Grid) * Grid);
}

int64_t SteadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

void TEditorCore::ConnectMouseCommands() {
    FTickCount = &SteadyMilliseconds;
    for (const TDrawTool& tool : kDrawTools) {
        std::string name = tool.Command;
        FCommands.Get(name).SetHandler([this, name] { ChooseDrawCommand(name); });
    }
}

TDrawView TEditorCore::CanvasView() const {
    TDrawView view = FView;
    view.OffsetX = -FScrollX;
    view.OffsetY = -FScrollY;
    return view;
}

void TEditorCore::ChooseDrawCommand(const std::string& Command) {
    const TDrawTool* tool = nullptr;
    for (const TDrawTool& candidate : kDrawTools)
        if (Command == candidate.Command)
            tool = &candidate;
    if (tool == nullptr)
        throw Exception("Unknown draw command: " + Command);
    FDrawClass = tool->Create;
    if (FDrawAction != Command) {
        if (!FDrawAction.empty()) {
            TCommand& previous = FCommands.Get(FDrawAction);
            previous.SetShortcuts({});
            previous.SetChecked(false);
        }
        FCommands.Get(Command).SetShortcuts({"F5"});
        FDrawAction = Command;
    }
    SetMouseTool(mtDraw);
    FCommands.Get(Command).SetChecked(true);
    std::unique_ptr<TBaseObject> probe = FDrawClass(nullptr);
    if (probe->IsConnector()) {
        FLinkPointsVisible = true;
        InvalidateCanvas();
    }
}

void TEditorCore::SetCanvasCursor(int Cursor) {
    if (Cursor == FCanvasCursor)
        return;
    FCanvasCursor = Cursor;
    Events().CanvasCursorChanged(Cursor);
}

// --- Mouse down ---

void TEditorCore::MouseDown(int Button, TShiftState Shift, TPoint CanvasPoint) {
    if (Button == mbMiddle) {
        FSavedMouseTool = FMouseTool;
        SetMouseTool(mtHand);
    }
    FMousePos = DeviceToUnits(CanvasView(), CanvasPoint);
    FDragAnchor = FMousePos;
    switch (FMouseTool) {
    case mtZoom:
        if (Button == mbLeft || Button == mbRight)
            ZoomAt(CanvasPoint, Button == mbLeft);
        break;
    case mtHand:
        FBandStart = CanvasPoint;
        break;
    case mtDraw:
        DrawPress(CanvasPoint);
        break;
    default:
        if (Button == mbRight && (Shift & ssLeft) != 0 && FDragHandle > 0)
            AddPointOrBranch();
        else
            EditPress(Button, Shift, CanvasPoint);
        break;
    }
}

void TEditorCore::DrawPress(TPoint CanvasPoint) {
    TDiagramLayer* layer = ActiveLayer();
    if (layer == nullptr || FDrawClass == nullptr) {
        FDragAnchor.X = kNoPoint;
        return;
    }
    FLinkPointsVisible = true;
    FMovePending = false;
    layer->DeselectAll();
    PaintCanvas();
    std::unique_ptr<TBaseObject> created = FDrawClass(FDefaults.get());
    TBaseObject* obj = created.get();
    obj->FRect = TRect{FMousePos.X, FMousePos.Y, FMousePos.X, FMousePos.Y};
    if (auto* curve = dynamic_cast<TCurveLineObject*>(obj)) {
        curve->FPoints = {FMousePos, FMousePos};
        curve->UpdateBounds();
    }
    layer->Add(std::move(created));
    SetActiveObject(obj);
    SetMouseTool(mtEdit);
    FDragHandle = 1;
    FCanvasDirty = false;
    // Glues the start of a new line to a link point near the press.
    MouseMoveStep(ssLeft, CanvasPoint, false);
    const bool isLine = obj->IsConnector() || dynamic_cast<TCurveLineObject*>(obj) != nullptr;
    FDragHandle = isLine ? 2 : hBottomRight;
    Events().ObjectTreeRebuildRequested();
    InvalidateCanvas();
}

void TEditorCore::EditPress(int Button, TShiftState Shift, TPoint CanvasPoint) {
    TDiagramLayer* layer = ActiveLayer();
    THitResult hit = HitTest(CanvasPoint.X, CanvasPoint.Y);
    if (layer == nullptr || !hit.IsHit()) {
        FBandStart = FBandEnd = CanvasPoint;
        return;
    }
    FMovePending = false;
    TBaseObject* obj = layer->Object(hit.Index);
    if ((Shift & ssShift) != 0) {
        if (obj->FSelected) {
            obj->FSelected = false;
            SetActiveObject(layer->LastSelected());
            InvalidateCanvas();
        } else {
            SetActiveObject(obj);
        }
        FDragAnchor.X = kNoPoint;
    } else if (Button == mbRight) {
        FDragAnchor.X = kNoPoint;
        if (!obj->FSelected)
            layer->DeselectAll();
        SetActiveObject(obj);
        FDragHandle = 0;
    } else {
        FDragHandle = hit.Handle;
        if (hit.Handle > 0 || !obj->FSelected)
            layer->DeselectAll();
        SetActiveObject(obj);
    }
    InvalidateCanvas();
}

void TEditorCore::AddPointOrBranch() {
    const int64_t now = FTickCount ? FTickCount() : SteadyMilliseconds();
    const bool tooSoon = now - FLastAddPointTime < 100;
    FLastAddPointTime = now;
    if (tooSoon)
        return;
    TDiagramLayer* layer = ActiveLayer();
    if (layer == nullptr || FActiveObject == nullptr)
        return;
    if (auto* curve = dynamic_cast<TCurveLineObject*>(FActiveObject)) {
        FPopupSuppressed = true;
        FDragHandle = curve->InsertPoint(FDragHandle);
        RecordChange("add point", true);
        return;
    }
    TBaseConnectorObject* line = AsConnector(FActiveObject);
    if (line == nullptr || FDrawClass == nullptr || line->GetEndPoint(1) == line->GetEndPoint(2) ||
        (FDragHandle != 1 && FDragHandle != 2))
        return;
    FPopupSuppressed = true;
    if (line->IsLinked(FDragHandle)) {
        line->Unlink(FDragHandle);
        InvalidateCanvas();
        return;
    }
    if (FMovePending)
        RecordChange("move", false);
    layer->DeselectAll();
    std::unique_ptr<TBaseObject> copy = line->Clone();
    auto* branch = AsConnector(copy.get());
    if (branch == nullptr)
        return;
    const int fromEnd = FDragHandle == 1 ? 1 : 2;
    const TPoint from = line->GetEndPoint(fromEnd);
    branch->FRect.Left = from.X;
    branch->FRect.Top = from.Y;
    branch->FRect.Right = RoundToGrid(FMousePos.X, FSetup.GridX);
    branch->FRect.Bottom = RoundToGrid(FMousePos.Y, FSetup.GridY);
    layer->Add(std::move(copy));
    line->SetProperty(fromEnd == 1 ? propLineStart : propLineEnd, int32_t{0});
    branch->SetLink(1, line, fromEnd - 1);
    SetActiveObject(branch);
    FDragHandle = 2;
    Events().ObjectTreeRebuildRequested();
    InvalidateCanvas();
}

// --- Mouse move ---

void TEditorCore::MouseMove(TShiftState Shift, TPoint CanvasPoint) {
    MouseMoveStep(Shift, CanvasPoint, true);
}

void TEditorCore::MouseMoveStep(TShiftState Shift, TPoint CanvasPoint, bool RealMove) {
    PaintCanvas();
    FMousePos = DeviceToUnits(CanvasView(), CanvasPoint);
    switch (FMouseTool) {
    case mtHand:
        if ((Shift & (ssLeft | ssMiddle)) != 0 && FBandStart.X != kNoPoint) {
            SetScrollPositions(FScrollX + FBandStart.X - CanvasPoint.X,
                               FScrollY + FBandStart.Y - CanvasPoint.Y);
            FBandStart = CanvasPoint;
        }
        break;
    case mtEdit:
        if ((Shift & ssLeft) != 0) {
            if (FBandStart.X != kNoPoint) {
                FBandEnd = CanvasPoint;
                Events().RubberBandChanged();
            } else if (FDragAnchor.X != kNoPoint) {
                DragStep(Shift, CanvasPoint, RealMove);
            }
        } else {
            UpdateHover(Shift, CanvasPoint);
        }
        break;
    default:
        break;
    }
    SetStatusText(spPosition, PointerPositionText(FMousePos));
    if (FMovePending && FDragHandle > 0)
        SetStatusText(spHint, DragFeedbackText());
}

void TEditorCore::DragStep(TShiftState Shift, TPoint CanvasPoint, bool RealMove) {
    TDiagramLayer* layer = ActiveLayer();
    if (layer == nullptr)
        return;
    TPoint applied{0, 0};
    bool snapped = false;
    bool copied = false;
    if (FDragHandle > 0 && AsConnector(FActiveObject) != nullptr)
        snapped = SnapToLink(CanvasPoint, Shift, RealMove, applied);
    if (!snapped) {
        if (!FMovePending && FDragHandle == 0 && (Shift & ssCtrl) != 0) {
            CopySelectionForDrag();
            copied = true;
        }
        const TPoint delta{FMousePos.X - FDragAnchor.X, FMousePos.Y - FDragAnchor.Y};
        const bool alt = (Shift & ssAlt) != 0;
        if (!alt && delta.X == 0 && delta.Y == 0)
            return;
        const TPoint grid = alt ? TPoint{1, 1} : TPoint{FSetup.GridX, FSetup.GridY};
        layer->MoveSelected(delta.X, delta.Y, applied, Shift & (ssShift | ssAlt | ssCtrl), grid, FDragHandle);
    }
    if (applied.X == 0 && applied.Y == 0)
        return;
    FDragAnchor.X += applied.X;
    FDragAnchor.Y += applied.Y;
    FLinkPointsVisible = true;
    FMovePending = true;
    if (copied) {
        // New objects and another selection: more than the moved objects changed.
        InvalidateActiveLayer();
        return;
    }
    // The step moved the selected objects (and glued the active line's end) and nothing else.
    std::vector<TBaseObject*> changed;
    for (int32_t i = 0; i < layer->Count(); ++i)
        if (layer->Object(i)->FSelected || layer->Object(i) == FActiveObject)
            changed.push_back(layer->Object(i));
    InvalidateDraggedObjects(changed);
}

void TEditorCore::CopySelectionForDrag() {
    TDiagramLayer* layer = ActiveLayer();
    TMemStream stream;
    layer->SaveSelection(stream);
    layer->DeselectAll();
    stream.Seek(0);
    layer->LoadSelection(stream);
    if (layer->Count() > 0)
        SetActiveObject(layer->Object(layer->Count() - 1));
    FMovePending = true;
    Events().ObjectTreeRebuildRequested();
}

bool TEditorCore::SnapToLink(TPoint CanvasPoint, TShiftState Shift, bool RealMove, TPoint& Delta) {
    TBaseConnectorObject* line = AsConnector(FActiveObject);
    TDiagramLayer* layer = ActiveLayer();
    if ((Shift & ssShift) != 0 || !FSetup.AutoConnectToLinks || line == nullptr || layer == nullptr ||
        (FDragHandle != 1 && FDragHandle != 2) || FHitMap.isNull())
        return false;
    const int32_t r = (Shift & ssAlt) != 0 ? 0 : 4;
    const int32_t left = std::max(CanvasPoint.X - r, 0);
    const int32_t top = std::max(CanvasPoint.Y - r, 0);
    const int32_t right = std::min(CanvasPoint.X + r, FHitMap.width() - 1);
    const int32_t bottom = std::min(CanvasPoint.Y + r, FHitMap.height() - 1);
    const TDrawView view = CanvasView();
    int64_t best = 2 * int64_t{r} * r + 1;
    TBaseObject* found = nullptr;
    int foundIndex = 0;
    uint32_t previous = 0xFFFFFF;
    for (int32_t y = top; y <= bottom; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(FHitMap.constScanLine(y));
        for (int32_t x = left; x <= right; ++x) {
            const uint32_t pixel = row[x] & 0xFFFFFF;
            if (pixel == 0xFFFFFF || pixel == previous) {
                previous = pixel;
                continue;
            }
            previous = pixel;
            const int index = HitObjectIndex(PixelToColor(pixel));
            if (index >= layer->Count())
                continue;
            TBaseObject* candidate = layer->Object(index);
            if (candidate == FActiveObject || (RealMove && candidate->IsConnector()))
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
    Delta = TPoint{target.X - FDragAnchor.X, target.Y - FDragAnchor.Y};
    if (TBaseConnectorObject* other = AsConnector(found)) {
        TBaseObject* glued = nullptr;
        int gluedIndex = 0;
        other->GetLink(foundIndex + 1, glued, gluedIndex);
        if (glued != nullptr && !glued->IsConnector()) {
            found = glued;
            foundIndex = gluedIndex;
        }
    }
    line->SetLink(FDragHandle, found, foundIndex);
    return true;
}

void TEditorCore::UpdateHover(TShiftState Shift, TPoint CanvasPoint) {
    THitResult hit = HitTest(CanvasPoint.X, CanvasPoint.Y);
    TDiagramLayer* layer = ActiveLayer();
    TBaseObject* obj = hit.IsHit() && layer != nullptr ? layer->Object(hit.Index) : nullptr;
    int cursor = ccDefault;
    if (obj != nullptr && (Shift & ssShift) == 0) {
        if (hit.Handle > 0 && dynamic_cast<TCurveLineObject*>(obj) != nullptr)
            cursor = ccMove;
        else
            switch (hit.Handle) {
            case 0:
                cursor = ccSizeAll;
                break;
            case 1:
            case 4:
                cursor = ccSizeFDiag;
                break;
            case 2:
            case 3:
                cursor = ccSizeBDiag;
                break;
            case 5:
            case 6:
                cursor = ccSizeVer;
                break;
            case 7:
            case 8:
                cursor = ccSizeHor;
                break;
            case 9:
                cursor = ccRotate;
                break;
            default:
                break;
            }
    }
    SetCanvasCursor(cursor);
    SetStatusText(spHint, obj != nullptr ? obj->FName : std::string());
    const std::string hint = obj != nullptr ? obj->GetHint() : std::string();
    if (hint != FCanvasHint) {
        FCanvasHint = hint;
        Events().CanvasHintChanged(hint);
    }
}

std::string TEditorCore::DragFeedbackText() const {
    const TBaseObject* obj = FActiveObject;
    if (obj == nullptr)
        return {};
    const int unit = FSetup.DisplayUnits < DisplayUnitCount ? FSetup.DisplayUnits : 0;
    const std::string unitName = " " + DisplayUnits[unit].ShortName;
    if (dynamic_cast<const TAxisLineObject*>(obj) != nullptr)
        return obj->FName + ". " + kLineDragHint;
    if (dynamic_cast<const TCurveLineObject*>(obj) != nullptr)
        return obj->FName + ". " + kCurveDragHint;
    if (obj->IsConnector()) {
        const TRect& r = obj->FRect;
        const TFloatPoint v{double(r.Left) - r.Right, double(r.Top) - r.Bottom};
        const int32_t length = Round(std::hypot(v.X, v.Y));
        const double degrees = VectorAngle(v) * 180 / std::numbers::pi;
        return obj->FName + " (L=" + FormatLength(length, unit) + unitName + kListSeparator +
               " A=" + FormatAngle(degrees) + "\xB0)  " + kLineDragHint;
    }
    const TRect& r = obj->FRect;
    return obj->FName + " (W=" + FormatLength(r.Right - r.Left, unit) + unitName + kListSeparator +
           " H=" + FormatLength(r.Bottom - r.Top, unit) + unitName + ")  " + kShapeDragHint;
}

// --- Mouse up ---

void TEditorCore::MouseUp(int Button, TShiftState Shift, TPoint CanvasPoint) {
    if (Button == mbMiddle) {
        FBandStart.X = kNoPoint;
        SetMouseTool(FSavedMouseTool);
        return;
    }
    if (Button == mbRight && (Shift & ssLeft) != 0)
        return;
    // Whatever happens below, the drag and the rubber band end with this release.
    struct TEndDrag {
        TEditorCore& Core;
        ~TEndDrag() {
            const bool band = Core.FBandStart.X != kNoPoint;
            Core.FDragAnchor.X = kNoPoint;
            Core.FBandStart.X = kNoPoint;
            Core.FBandEnd.X = kNoPoint;
            Core.FPopupSuppressed = false;
            if (band)
                Core.Events().RubberBandChanged();
            Core.Events().FocusLeaveRequested();
        }
    } endDrag{*this};
    TDiagramLayer* layer = ActiveLayer();
    if (Button != mbLeft || FMouseTool != mtEdit || layer == nullptr)
        return;
    TRect band;
    if (RubberBand(band)) {
        PaintCanvas();
        if ((Shift & ssShift) == 0)
            layer->DeselectAll();
        SetActiveObject(layer->SelectInRect(band, FHitMap, CanvasView()));
        InvalidateCanvas();
    } else if (FMovePending) {
        if (AsConnector(FActiveObject) != nullptr && FDragAnchor.X != kNoPoint)
            MouseMoveStep(static_cast<TShiftState>(Shift | ssLeft), CanvasPoint, false);
        layer->EndDragSelected();
        RecordChange("move", false);
        auto* text = dynamic_cast<TTextObject*>(FActiveObject);
        if (text != nullptr && text->TakeEditOnCreate())
            FCommands.Get(cmd::EditText).Execute();
    }
    if (FLinkPointsVisible) {
        FLinkPointsVisible = false;
        InvalidateCanvas();
    }
}

bool TEditorCore::RubberBand(TRect& Band) const {
    if (FBandStart.X == kNoPoint || FBandEnd.X == kNoPoint || FMouseTool != mtEdit)
        return false;
    Band = TRect{FBandStart.X, FBandStart.Y, FBandEnd.X, FBandEnd.Y}.Normalized();
    return true;
}

// --- Double click ---

void TEditorCore::DoubleClick() {
    if (FActionsDirty)
        UpdateActions();
    TDiagramLayer* layer = ActiveLayer();
    if (layer != nullptr && layer->SelectedCount() > 1 && FActiveObject != nullptr) {
        layer->DeselectAll();
        FActiveObject->FSelected = true;
        InvalidateCanvas();
    }
    auto* text = dynamic_cast<TTextObject*>(FActiveObject);
    if (text == nullptr) {
        FCommands.Get(cmd::Properties).Execute();
        return;
    }
    const std::string& body = text->FText;
    size_t link = std::string::npos;
    for (size_t i = 1; i < body.size(); ++i)
        if (body[i - 1] == '\\' && body[i] == 'A' && (i < 2 || body[i - 2] != '\\')) {
            link = i + 1;
            break;
        }
    if (link == std::string::npos) {
        FCommands.Get(cmd::EditText).Execute();
        return;
    }
    const std::string target = body.substr(link);
    // A page number: digits with an optional sign, nothing else.
    size_t digits = target.size() > 0 && (target[0] == '-' || target[0] == '+') ? 1 : 0;
    bool isNumber = target.size() > digits && target.size() - digits <= 9;
    for (size_t i = digits; isNumber && i < target.size(); ++i)
        isNumber = target[i] >= '0' && target[i] <= '9';
    if (isNumber) {
        if (FContainer->Count() > 0)
            SetActivePage(std::clamp(std::stoi(target) - 1, 0, FContainer->Count() - 1));
        return;
    }
    Events().LinkFollowed(target);
}

// --- Drop from the palette ---

bool TEditorCore::DropPaletteObject(TPoint CanvasPoint) {
    TDiagramLayer* layer = ActiveLayer();
    if (FPaletteHot == nullptr || layer == nullptr)
        return false;
    std::unique_ptr<TBaseObject> clone = FPaletteHot->Clone();
    if (clone == nullptr)
        return false;
    TBaseObject* obj = clone.get();
    FPaletteHot = nullptr;
    layer->DeselectAll();
    layer->Add(std::move(clone));
    SetActiveObject(obj);
    const TPoint at = DeviceToUnits(CanvasView(), CanvasPoint);
    const TRect& r = obj->FRect;
    TPoint moved;
    obj->MoveHandle(at.X - r.Left - (r.Right - r.Left) / 2, at.Y - r.Top - (r.Bottom - r.Top) / 2, moved, 0,
                    TPoint{FSetup.GridX, FSetup.GridY}, hBody);
    RecordChange("add " + obj->FName, true);
    Events().FocusLeaveRequested();
    return true;
}

} // namespace markplate
