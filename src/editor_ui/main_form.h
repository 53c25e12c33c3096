// The editor window: a thin Qt layer over TEditorCore. It owns the core, turns events into core operations
// and shows the core's state as pixels, menus and status texts.
//
// Life of a window and the points a subclass (the plug-in's editing session) builds on:
//   - Construction builds the widgets and the core. Create<Form>() constructs and then runs FormCreate();
//     a window constructed directly runs FormCreate() before it is first shown.
//   - FormCreate(): window creation (caption from the application title). Override to act before or after
//     the inherited part; give commands their handlers here, since menus are built from them at start-up.
//   - FormShow(): the start-up, run once when the window is first shown (settings, host folder, panel
//     widths, views, hit map, menus and toolbar from the commands with handlers). Override to set up the
//     document before calling the inherited FormShow() and to adjust the window after it.
//   - ResetView(): first page, zoom from the "Zoom" setting, scroll positions home.
//   - FormCloseQuery(): asked from closeEvent; false keeps the window open.
//   - ShowModal(): shows the window and runs a local event loop until it closes; returns ModalResult().
//   - Destruction writes the settings (when start-up ran and the process-wide store exists).
#pragma once

#include "editor/editor_core.h"
#include "editor_ui/palette_panel.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QComboBox;
class QEventLoop;
class QSplitter;
class QTabBar;
class QToolBar;
class QUrl;

namespace markplate {

class TCanvasWidget;
class TDiagramPrinter;
class TCommandActions;
class TDrawingPanel;
class TFindTextForm;
class TObjectTreePanel;
class TStatusPanels;

class TMainForm : public QMainWindow, public TPaletteHost, protected TEditorEvents {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* Parent = nullptr);
    ~TMainForm() override;

    // Constructs a window of class Form and runs its FormCreate().
    template <class Form, class... Args> static std::unique_ptr<Form> Create(Args&&... Arguments) {
        auto form = std::make_unique<Form>(std::forward<Args>(Arguments)...);
        form->EnsureCreated();
        return form;
    }
    // Runs FormCreate() unless it ran already.
    void EnsureCreated();

    // --- The core and its parts ---
    TEditorCore& Core() override { return *FCore; }
    QWidget& Window() override { return *this; }
    bool NewDocumentAfterCloseQuery() override;
    bool DrawingApplied() const override;
    TPropertyEditContext EditContext() const override;
    TDiagramContainer& Document() { return FCore->Container(); }
    const TDrawView& View() const { return FCore->View(); }
    const TDesignerSetup& Setup() const { return FCore->Setup(); }
    // The default font of the drawing panel: the views' text font.
    const Font& CanvasFont() const { return FCore->CanvasFont(); }

    // --- Commands ---
    TCommand& Command(std::string_view Name) { return FCore->Commands().Get(Name); }
    QAction* Action(std::string_view Name) const override;
    // Hides a command: no menu entry, no toolbar button, no shortcut.
    void HideCommand(std::string_view Name);

    // --- Widgets a subclass arranges ---
    TStatusPanels* StatusPanels() const { return FStatus; }
    void SetStatusPanelWidth(int Panel, int Width);
    int StatusPanelWidth(int Panel) const;
    // Tabs "1", "2", "3" and "[  ]"; a subclass may delete the last one. Width 0: sized to the tabs.
    QTabBar* LayerTabs() const;
    void SetLayerTabsWidth(int Width);
    TDrawingPanel* DrawingPanel() const { return FDrawingPanel; }
    TCanvasWidget* Canvas() const override;
    QComboBox* ZoomBox() const { return FZoomBox; }
    QToolBar* ToolBar() const { return FToolBar; }
    QWidget* ObjectTreePanel() const { return FTreePanel; }
    TPalettePanel* PalettePanel() const { return FPalettePanel; }
    // The layer menu ("Layer &1" ... "Layer &3"), once the menus are built.
    QMenu* LayerMenu() const;

    // --- Title ---
    // The base caption, taken from the application title when the window is created (the UI session owns
    // that title: dialogs/ui_session.h); setting it shows it as the window caption.
    void SetAppTitle(const std::string& Title);
    const std::string& AppTitle() const { return FCore->AppTitle(); }
    // The caption of a named document: shown by the window and made the current UI session's application
    // title (in the program's code page), so that message boxes carry it too.
    void ShowDocumentCaption(const QString& Caption);

    // --- Modal run ---
    int ShowModal();
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int Result) { FModalResult = Result; }

    // --- Overridable steps ---
    virtual void FormCreate();
    virtual void FormShow();
    virtual bool FormCloseQuery();
    virtual void ResetView();

    // The zoom box as a person uses it: a pick by index or Enter with the current text. Errors are reported.
    void ZoomBoxPicked(int Index);
    void ZoomBoxEntered();

    // The attribute buttons' glyphs show the active object's values (or the defaults').
    void UpdateAttributeButtons();
    // The line-end menu of the start or end button (built on first use).
    QMenu* LineEndMenu(bool Start);

    // The print job of "Print..." (created on first use with the platform's printer and print dialog, then
    // kept so that the dialog remembers its choices). Tests put in one with another printer and dialog.
    void SetPrintJob(std::unique_ptr<TDiagramPrinter> Job);

    // Whether FormShow ran.
    bool Started() const { return FStarted; }

    // Follows a link target that is not a page number: raises the open editor window of a ".zrd" target,
    // otherwise opens the target with the desktop's default application. Raises for a target that is
    // neither a web address nor an existing file, and when the desktop cannot open it.
    void FollowLink(const std::string& Target);
    // The wheel as the window takes it anywhere over itself (global pointer position).
    void WindowWheel(QPoint GlobalPos, int Delta, TShiftState Shift) override;

    // Called with the typed text when a letter or digit (or an empty text for F10 and the menu key) asks
    // for the quick action search; opens the window's own search unless a subclass puts in another.
    std::function<void(const std::string& Text)> OnQuickSearch;

protected:
    bool event(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;

    // TEditorEvents
    void CanvasInvalidated() override;
    void PaletteInvalidated() override;
    void ActionUpdateRequested() override;
    void StatusTextChanged(int Panel) override;
    void ActiveLayerChanged(int LayerIndex) override;
    void ZoomTextChanged(const std::string& Text) override;
    void ScrollChanged() override;
    void MouseToolChanged(int Tool) override;
    void FocusLeaveRequested() override;
    void RubberBandChanged() override;
    void CanvasCursorChanged(int Cursor) override;
    void CanvasHintChanged(const std::string& Hint) override;
    void LinkFollowed(const std::string& Target) override;
    void QuickSearchRequested(const std::string& Text) override;
    void ActiveObjectChanged() override;
    void ObjectTreeRebuildRequested() override;

private:
    void BuildToolBar();
    void ConnectWindowCommands();
    void ConnectDialogCommands();
    void ConnectAttributeCommands();
    // A press on a toolbar button; true when it was a right click that cleared a colour.
    bool AttributeButtonPressed(QWidget* Button, Qt::MouseButton Which);
    void ExportAsDiagram();
    void ChooseDefaultFont();
    void EditObjectProperties();
    void EditObjectText();
    void PrintDocument();
    void RunIdleUpdate();
    void FitPageFromZoomBox();
    void ShowObjectTree(bool Show);
    void ShowLayerMenu(QPoint GlobalPos);
    void FormDestroy();
    QPoint LayerMenuPosition() const;
    bool HandlesKeysItself() const;
    void StepZoomBox(int Delta);

    std::unique_ptr<TEditorCore> FCore;
    TCommandActions* FActions = nullptr;
    TDrawingPanel* FDrawingPanel = nullptr;
    TStatusPanels* FStatus = nullptr;
    QToolBar* FToolBar = nullptr;
    QComboBox* FZoomBox = nullptr;
    QSplitter* FSplitter = nullptr;
    QWidget* FTreePanel = nullptr;
    TObjectTreePanel* FObjectTree = nullptr;
    TFindTextForm* FFindForm = nullptr;
    TPalettePanel* FPalettePanel = nullptr;
    QTimer FIdleTimer;
    QEventLoop* FModalLoop = nullptr;
    int FModalResult = 0;
    bool FCreated = false;
    bool FStarted = false;
    bool FSettingZoomText = false;
    QMenu* FLineStartMenu = nullptr;
    QMenu* FLineEndMenu = nullptr;
    // The value each attribute glyph shows now.
    std::map<std::string, std::optional<int32_t>> FShownAttributes;
    std::unique_ptr<TDiagramPrinter> FPrintJob;
};

// Opens an address with the desktop's default application; false when the desktop could not. Tests put
// in one that records the address; the previous one is returned.
using TUrlOpener = std::function<bool(const QUrl& Url)>;
TUrlOpener SetUrlOpener(TUrlOpener Opener);

// The font chooser of the commands (QFontDialog by default); nothing when the user cancelled. Tests put in
// one that answers at once; the previous one is returned. Colours are asked through the one colour prompt
// of the object dialogs (ChooseColor, SetColorChooser).
using TFontChooser = std::function<std::optional<Font>(const Font& Initial)>;
TFontChooser SetFontChooser(TFontChooser Chooser);

// What the property editor needs to know of the editor (its settings and the screen it shows pictures on).
struct TPropertyEditContext;
TPropertyEditContext PropertyEditContext(const TEditorCore& Core);

// The editor window that is open now, for dialogs and objects the window does not own; null when none.
TMainForm* CurrentEditorWindow();
void SetCurrentEditorWindow(TMainForm* Form);

} // namespace markplate
