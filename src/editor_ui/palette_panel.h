// The template palette panel on the right of the editor window: the list of palettes with its load button,
// and below it the scrolling palette picture. Templates are named under the pointer, dragged onto the
// canvas, edited and deleted from the popup menu; the palette commands of the File menu act on it.
#pragma once

#include "editor/template_palette.h"

#include <QComboBox>
#include <QWidget>

#include <optional>
#include <string>
#include <string_view>

class QAction;
class QMenu;
class QScrollArea;
class QToolButton;

namespace markplate {

class TCanvasWidget;
class TPalettePanel;
struct TPropertyEditContext;

// What the palette panel needs of the window it sits in.
class TPaletteHost {
public:
    virtual ~TPaletteHost() = default;
    virtual TEditorCore& Core() = 0;
    // The window itself: the parent of dialogs, where the focus goes back to.
    virtual QWidget& Window() = 0;
    // The canvas, where templates are dropped.
    virtual TCanvasWidget* Canvas() const = 0;
    virtual QAction* Action(std::string_view Name) const = 0;
    // The wheel over the panel, handled as over the window.
    virtual void WindowWheel(QPoint GlobalPos, int Delta, TShiftState Shift) = 0;
    // A new document, as closing the window would leave it; false when the close query kept the old one.
    virtual bool NewDocumentAfterCloseQuery() = 0;
    // What the property editor needs of the window for a template's properties.
    virtual TPropertyEditContext EditContext() const = 0;
    // The session ended with the drawing applied: the window closes once the command is done.
    virtual bool DrawingApplied() const = 0;
};

// The list of palettes: opening it lists "Default" and the palette files of the palette folder anew.
class TPaletteList : public QComboBox {
    Q_OBJECT
public:
    TPaletteList(TPalettePanel& Panel, QWidget* Parent);
    void showPopup() override;

private:
    TPalettePanel& FPanel;
};

// The palette picture: shows the rendered palette and takes the pointer. A template is dragged with the
// pointer grab the press gives this widget: the drag begins once the pointer is 4 pixels away, and a
// release over the canvas drops a copy there; anywhere else nothing happens.
class TPalettePicture : public QWidget {
    Q_OBJECT
public:
    TPalettePicture(TPalettePanel& Panel, QWidget* Parent);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
    void CancelDrag();
    // The canvas when the pointer is over it, the only place a template can be dropped.
    TCanvasWidget* DropTargetAt(QPoint GlobalPos) const;

    TPalettePanel& FPanel;
    // Where the press that may become a drag went down; none when no drag is pending.
    std::optional<QPoint> FDragStart;
    // The pointer moved far enough with the button held: releasing it over the canvas drops a copy.
    bool FDragging = false;
};

class TPalettePanel : public QWidget {
    Q_OBJECT
public:
    TPalettePanel(TPaletteHost& Host, QWidget* Parent);
    ~TPalettePanel() override;

    TTemplatePalette& Palette() { return FPalette; }
    TEditorCore& Core() { return FPalette.Core(); }
    TPaletteHost& Host() { return FHost; }

    // LoadPalette of the palette, then the list shows the palette's name. Errors pass on.
    void LoadPalette(const std::optional<std::string>& FileName);
    // The palette of the start-up, silently the built-in one when the remembered one cannot be read.
    void LoadStartupPalette(const std::string& ProgramFolder);
    // The list selects Name, or holds only Name when it has no such entry.
    void ShowPaletteName(const std::string& Name);
    // The list anew: "Default" and the palette files, the current name selected.
    void RefillList();
    // The picture takes the palette's size and repaints.
    void PaletteInvalidated();
    // Scrolls the palette picture vertically by Pixels (positive: down).
    void ScrollBy(int Pixels);
    // Opens the popup menu at a global position for the pressed template (or none).
    void ShowPopupMenu(QPoint GlobalPos);
    // The properties item: the property editor for the pressed template.
    void EditPressedTemplate();
    // The keyboard focus leaves edit boxes for the window.
    void TakeFocusAway();

    QComboBox* List() const { return FList; }
    QToolButton* LoadButton() const { return FLoadButton; }
    QScrollArea* ScrollArea() const { return FScroll; }
    TPalettePicture* Picture() const { return FPicture; }
    QMenu* PopupMenu() const { return FPopup; }
    QMenu* LibraryMenu() const { return FLibraryMenu; }
    QAction* PropertiesItem() const { return FPropertiesItem; }
    QAction* DeleteItem() const { return FDeleteItem; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BuildPopupMenu();
    void FillLibraryMenu();
    void ListActivated(int Index);
    // The palette's File menu commands: load, save, make from the active layer, copy to a new page.
    void ConnectCommands();
    void CopyTemplatesToPage();
    void MakePaletteFromLayer();

    TPaletteHost& FHost;
    TTemplatePalette FPalette;
    TPaletteList* FList = nullptr;
    QToolButton* FLoadButton = nullptr;
    QScrollArea* FScroll = nullptr;
    TPalettePicture* FPicture = nullptr;
    QMenu* FPopup = nullptr;
    QMenu* FLibraryMenu = nullptr;
    QAction* FPropertiesItem = nullptr;
    QAction* FDeleteItem = nullptr;
};

inline constexpr const char* kDeleteTemplateCaption = "Delete template object";
inline constexpr const char* kLibraryMenuCaption = "Load template palette";
inline constexpr const char* kLibraryMenuHint = "Load template palette from library";
inline constexpr const char* kNoPaletteFiles = "No files found";

} // namespace markplate
