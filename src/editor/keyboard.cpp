// The editing core's keyboard and wheel: tool keys, paging, scrolling and nudging with the arrows, zooming
// at the pointer, and typed characters that start the quick action search.
#include "editor/editor_core.h"
#include "model/units.h"
#include "platform/codepage.h"
#include "platform/rounding.h"

#include <QChar>
#include <QString>

namespace markplate {

// Callers pass unchecked indexes: paging past either end, or End in an empty document (index -1),
// leaves the active page as it is.
void TEditorCore::ShowPageOf(int32_t Index) {
    if (Index >= 0 && Index < FDocument.Container->Count())
        SetActivePage(Index);
}

void TEditorCore::ZoomAtMousePos(bool ZoomIn) {
    // MousePos is kept in page units but ZoomAt takes canvas pixels, so it is converted with the
    // current scroll offsets.
    ZoomAt(UnitsToDevice(CanvasView(), FToolState.MousePos), ZoomIn);
}

void TEditorCore::NudgeSelection(int DX, int DY, bool Alt) {
    TDiagramLayer* layer = ActiveLayer();
    if (layer == nullptr)
        return;
    // Units per screen pixel, used for both axes: a scale of 0.25 gives 4 units. At a scale of 4
    // the quotient rounds to 0, and the lower bound of 1 keeps the step from vanishing.
    const int32_t pixel = std::max(1, Round(1.0L / FViewState.View.ScaleX));
    const int32_t stepX = Alt || FSettings.Setup.GridX <= 1 ? pixel : FSettings.Setup.GridX;
    const int32_t stepY = Alt || FSettings.Setup.GridY <= 1 ? pixel : FSettings.Setup.GridY;
    TPoint moved;
    layer->MoveSelected(DX * stepX, DY * stepY, moved, 0, TPoint{1, 1}, hBody);
    InvalidateActiveLayer();
}

bool TEditorCore::KeyDown(int Key, TShiftState Shift) {
    // The chosen tool sees the key first; what it handles never reaches the general keys below.
    if (CurrentTool().KeyDown(*this, Key, Shift))
        return true;
    const bool ctrl = (Shift & ssCtrl) != 0;
    switch (Key) {
    case Qt::Key_Escape:
        // Escape works in two stages: the first press only returns to the edit tool, a further one
        // there clears the selection.
        if (FToolState.MouseTool != mtEdit) {
            SetMouseTool(mtEdit);
        } else if (TDiagramLayer* layer = ActiveLayer()) {
            layer->DeselectAll();
            SetActiveObject(nullptr);
            InvalidateCanvas();
        }
        return true;
    case Qt::Key_Space:
        // With the hand already chosen, releasing Space keeps it.
        FToolState.SavedMouseTool = FToolState.MouseTool;
        if (FToolState.MouseTool != mtHand)
            SetMouseTool(mtHand);
        return true;
    case Qt::Key_PageUp:
        ShowPageOf(FDocument.ActivePageIndex - 1);
        return true;
    case Qt::Key_PageDown:
        ShowPageOf(FDocument.ActivePageIndex + 1);
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        // Without Ctrl the key is reported as unhandled, so the caller may still use it.
        if (!ctrl)
            return false;
        ShowPageOf(Key == Qt::Key_Home ? 0 : FDocument.Container->Count() - 1);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int dx = Key == Qt::Key_Left ? -1 : Key == Qt::Key_Right ? 1 : 0;
        const int dy = Key == Qt::Key_Up ? -1 : Key == Qt::Key_Down ? 1 : 0;
        if (ctrl)
            NudgeSelection(dx, dy, (Shift & ssAlt) != 0);
        else
            SetScrollPositions(FViewState.ScrollX + dx * kScrollSmallChange,
                               FViewState.ScrollY + dy * kScrollSmallChange);
        return true;
    }
    case Qt::Key_Menu:
    case Qt::Key_F10:
        Events().QuickSearchRequested(std::string());
        return true;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_Minus:
        // No zoom while the left or right button is held, yet the key still counts as handled.
        if ((Shift & (ssLeft | ssRight)) == 0)
            ZoomAtMousePos(Key != Qt::Key_Minus);
        return true;
    default:
        break;
    }
    // Ctrl+1 gives index 0 and Ctrl+9 index 8; Ctrl+0 stands for the tenth page, index 9.
    if (ctrl && Key >= Qt::Key_0 && Key <= Qt::Key_9) {
        if (Key == Qt::Key_0) {
            if (FDocument.Container->Count() > 9)
                ShowPageOf(9);
        } else {
            ShowPageOf(Key - Qt::Key_1);
        }
        return true;
    }
    return false;
}

bool TEditorCore::KeyUp(int Key, TShiftState /*Shift*/) {
    // The saved tool comes back only while the hand is still chosen, so a tool picked while Space
    // was down stays.
    if (Key != Qt::Key_Space || FToolState.MouseTool != mtHand)
        return false;
    SetMouseTool(FToolState.SavedMouseTool);
    return true;
}

bool TEditorCore::KeyPress(char32_t Char) {
    const QChar::Category category = QChar::category(Char);
    const bool digit = category == QChar::Number_DecimalDigit;
    // A letter is recognised by having two cases, so characters of scripts without case do not
    // start the search.
    const bool letter = QChar::toLower(Char) != QChar::toUpper(Char);
    if (!digit && !letter)
        return false;
    const char32_t text[] = {Char};
    Events().QuickSearchRequested(QStringToCp1252(QString::fromUcs4(text, 1)));
    return true;
}

void TEditorCore::Wheel(int Delta, TShiftState Shift) {
    if ((Shift & ssCtrl) != 0) {
        ZoomAtMousePos(Delta > 0);
        return;
    }
    // One notch of 120 scrolls 60 pixels, towards the top for a positive Delta. The division drops
    // the remainder, so a Delta of 1 moves nothing.
    SetScrollPositions(FViewState.ScrollX, FViewState.ScrollY - Delta / 2);
}

} // namespace markplate
