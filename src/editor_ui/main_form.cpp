/*
 * Runs the editor window: it builds the panels around one TEditorCore, passes user input to the
 * core and shows what the core reports back. The constructor creates the core first and registers
 * the window for its events, so notifications that touch the drawing or palette panel test for
 * null. Start-up proper waits for the first show, when FormShow loads settings and builds menus
 * and toolbar; the destructor saves settings, cuts signals and events, and then deletes the
 * widgets before the core. Command updates are collected by a zero timer, or run at once before a
 * popup menu opens.
 */
#include "editor_ui/main_form.h"

#include "dialogs/error_handler.h"
#include "dialogs/message_dialogs.h"
#include "dialogs/ui_session.h"
#include "dialogs/window_placement.h"
#include "editor/command_table.h"
#include "editor/link_target.h"
#include "editor_ui/canvas_widget.h"
#include "editor_ui/clipboard_commands.h"
#include "editor_ui/command_actions.h"
#include "editor_ui/drawing_panel.h"
#include "editor_ui/find_text_form.h"
#include "editor_ui/icons.h"
#include "editor_ui/object_tree_panel.h"
#include "editor_ui/quick_search_form.h"
#include "editor_ui/status_panels.h"
#include "expressions/symbols.h"
#include "expressions_ui/expression_eval_form.h"
#include "object_dialogs/property_editor_form.h"
#include "platform/codepage.h"
#include "platform/qt_font.h"
#include "printing/diagram_printer.h"
#include "settings/program_setup.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QSplitter>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>

#include <QFileInfo>

#include <filesystem>
#include <utility>

namespace markplate {

namespace {

// A plain pointer without ownership; the destructor clears it when it points to the dying window.
TMainForm* gCurrentEditorWindow = nullptr;

// Kept as a replaceable function so that links, the manual and the help page go through one
// opener, which SetUrlOpener can exchange. A false result is turned into an exception by the
// callers.
TUrlOpener& UrlOpener() {
    static TUrlOpener opener = [](const QUrl& Url) { return QDesktopServices::openUrl(Url); };
    return opener;
}

// The pointer shape of the canvas for a hover result of the edit tool.
QCursor CanvasCursor(int Cursor) {
    switch (Cursor) {
    case ccSizeAll:
        return Qt::SizeAllCursor;
    case ccSizeFDiag:
        return Qt::SizeFDiagCursor;
    case ccSizeBDiag:
        return Qt::SizeBDiagCursor;
    case ccSizeVer:
        return Qt::SizeVerCursor;
    case ccSizeHor:
        return Qt::SizeHorCursor;
    case ccMove:
        return EditorCursor(crMove);
    case ccRotate:
        return EditorCursor(crRotate);
    default:
        return Qt::ArrowCursor;
    }
}

// Designed widths of the object tree and the palette panel, and the tree's width when it is shown.
constexpr int kDesignedTreeWidth = 121;
constexpr int kDesignedPaletteWidth = 185;
constexpr int kShownTreeWidth = 130;

// A widget without a screen is measured by the primary screen, and 96 is used when no screen or no
// usable value is found.
double ScreenPixelsPerInch(const QWidget& Widget) {
    QScreen* screen = Widget.screen() != nullptr ? Widget.screen() : QGuiApplication::primaryScreen();
    double dpi = screen != nullptr ? screen->logicalDotsPerInch() : 0;
    return dpi > 0 ? dpi : 96;
}

// What the default printer reports, or nothing when there is none.
std::optional<TPrinterMetrics> DefaultPrinterMetrics() {
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return std::nullopt;
    // The resolution is that of a high resolution printer object, and the paint rectangle is
    // converted with the same value, so offsets and sizes are in dots of that resolution.
    QPrinter printer(info, QPrinter::HighResolution);
    const int dpi = printer.resolution();
    if (dpi <= 0)
        return std::nullopt;
    QRect paint = printer.pageLayout().paintRectPixels(dpi);
    return TPrinterMetrics{double(dpi),         double(dpi),           double(paint.left()),
                           double(paint.top()), double(paint.width()), double(paint.height())};
}

bool IsEditBox(const QWidget* Widget) {
    return qobject_cast<const QLineEdit*>(Widget) != nullptr ||
           qobject_cast<const QComboBox*>(Widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(Widget) != nullptr;
}

} // namespace

TUrlOpener SetUrlOpener(TUrlOpener Opener) {
    return std::exchange(UrlOpener(), std::move(Opener));
}

TMainForm* CurrentEditorWindow() {
    return gCurrentEditorWindow;
}

void SetCurrentEditorWindow(TMainForm* Form) {
    gCurrentEditorWindow = Form;
}

TMainForm::TMainForm(QWidget* Parent) : QMainWindow(Parent) {
    FCore = std::make_unique<TEditorCore>(ScreenPixelsPerInch(*this));
    FCore->SetEvents(this);
    FCore->SetAppTitle(ApplicationTitle());

    FToolBar = addToolBar("Toolbar");
    FToolBar->setObjectName("ToolBar");
    FToolBar->setMovable(false);
    FToolBar->setIconSize(QSize(16, 16));
    FZoomBox = new QComboBox(this);
    FZoomBox->setObjectName("ZoomBox");
    FZoomBox->setEditable(true);
    FZoomBox->setInsertPolicy(QComboBox::NoInsert);
    FZoomBox->setMinimumContentsLength(6);
    FZoomBox->setToolTip("Zoom");
    for (const char* item : kZoomItems)
        FZoomBox->addItem(item);
    FZoomBox->setEditText("100%");
    // The box and its line edit are separate widgets with their own events, so the filter goes on
    // both.
    FZoomBox->installEventFilter(this);
    FZoomBox->lineEdit()->installEventFilter(this);
    connect(FZoomBox, &QComboBox::activated, this, &TMainForm::ZoomBoxPicked);
    setFocusPolicy(Qt::StrongFocus);

    FSplitter = new QSplitter(Qt::Horizontal, this);
    FSplitter->setChildrenCollapsible(false);
    FObjectTree = new TObjectTreePanel(*FCore, FSplitter);
    FTreePanel = FObjectTree;
    FTreePanel->setObjectName("ObjectTreePanel");
    FDrawingPanel = new TDrawingPanel(*FCore, FSplitter);
    FDrawingPanel->setObjectName("DrawingPanel");
    FPalettePanel = new TPalettePanel(*this, FSplitter);
    FPalettePanel->setMinimumWidth(1);
    FPalettePanel->setAutoFillBackground(true);
    FSplitter->addWidget(FTreePanel);
    FSplitter->addWidget(FDrawingPanel);
    FSplitter->addWidget(FPalettePanel);
    FSplitter->setStretchFactor(1, 1);
    FSplitter->setSizes({kDesignedTreeWidth, 480, kDesignedPaletteWidth});
    setCentralWidget(FSplitter);
    // Index 1 is the handle between the tree and the drawing panel, the one whose drag sets the
    // tree's width.
    connect(FSplitter, &QSplitter::splitterMoved, this, [this](int, int index) {
        if (index == 1)
            FObjectTree->WidthChanged(FSplitter->sizes().value(0));
    });
    FObjectTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FObjectTree, &QWidget::customContextMenuRequested, this, [this](QPoint pos) {
        if (QMenu* menu = FActions != nullptr ? FActions->PopupMenu(place::ObjectMenu) : nullptr)
            menu->popup(FObjectTree->viewport()->mapToGlobal(pos));
    });

    FStatus = new TStatusPanels(this);
    setStatusBar(FStatus);
    connect(FStatus, &TStatusPanels::PanelPressed, this, [this](int panel) {
        if (panel == spLayer)
            ShowLayerMenu(LayerMenuPosition());
    });

    QTabBar* tabs = FDrawingPanel->LayerTabs();
    connect(tabs, &QTabBar::currentChanged, this, [this](int tab) {
        // The fourth tab stands for layer -1, the others for layers 0 to 2. The tab bar reports -1
        // when it has no current tab, and a tab that already matches the core's layer is skipped,
        // which keeps the two from answering each other.
        int layer = tab == 3 ? -1 : tab;
        if (tab >= 0 && layer != FCore->ActiveLayerIndex() && FCore->ActivePage() != nullptr)
            RunReportingErrors([&] { FCore->SetActiveLayer(layer); });
    });
    tabs->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tabs, &QWidget::customContextMenuRequested, this,
            [this, tabs](QPoint pos) { ShowLayerMenu(tabs->mapToGlobal(pos)); });

    TCanvasWidget* canvas = FDrawingPanel->Canvas();
    canvas->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(canvas, &QWidget::customContextMenuRequested, this, [this, canvas](QPoint pos) {
        // No menu opens with the zoom tool or while the edit tool asks for suppression.
        // RunIdleUpdate comes before popup so that the entries show the present state and not that
        // of the last idle turn.
        QMenu* menu = FActions != nullptr ? FActions->PopupMenu(place::ObjectMenu) : nullptr;
        if (menu == nullptr || FCore->MouseTool() == mtZoom || FCore->EditTool().PopupSuppressed())
            return;
        RunIdleUpdate();
        menu->popup(canvas->mapToGlobal(pos));
    });

    canvas->SetDropSource(FPalettePanel);
    connect(canvas, &TCanvasWidget::WheelTurned, this,
            [this](QPoint global, int delta, TShiftState shift) { WindowWheel(global, delta, shift); });

    FActions = new TCommandActions(FCore->Commands(), this);
    ConnectWindowCommands();
    OnQuickSearch = [this](const std::string& Text) {
        // The core's text is in code page 1252; the form takes a single code point, so the first
        // is passed, or 0 for empty text.
        const QList<uint> typed = Cp1252ToQString(Text).toUcs4();
        // The list offers what is enabled now, not at the last idle turn.
        RunIdleUpdate();
        TQuickActionSearchForm::Open(*this, *FCore, typed.isEmpty() ? 0 : typed.front());
    };

    // A single shot timer of 0 ms fires once the pending events are handled, so many update
    // requests in one turn lead to one RunIdleUpdate.
    FIdleTimer.setSingleShot(true);
    FIdleTimer.setInterval(0);
    connect(&FIdleTimer, &QTimer::timeout, this, &TMainForm::RunIdleUpdate);

    resize(900, 640);
}

TMainForm::~TMainForm() {
    LeaveClipboardFormats(*this);
    // Must run while the splitter still exists, because it saves the panel widths.
    FormDestroy();
    if (gCurrentEditorWindow == this)
        gCurrentEditorWindow = nullptr;
    if (FModalLoop != nullptr)
        FModalLoop->quit();
    FIdleTimer.stop();
    // Tearing widgets down moves the focus and emits signals (the zoom box reports a pick when it loses
    // the focus); none of that may reach this window or the core any more.
    for (QObject* child : findChildren<QObject*>()) {
        disconnect(child, nullptr, this, nullptr);
        child->removeEventFilter(this);
    }
    FCore->SetEvents(nullptr);
    // The widgets and actions refer to the core; they go before it does.
    delete FActions;
    FActions = nullptr;
    delete takeCentralWidget();
    FDrawingPanel = nullptr;
    delete FToolBar;
    FToolBar = nullptr;
    FZoomBox = nullptr;
    delete FStatus;
    FStatus = nullptr;
}

// Lets FormCreate run once, whether a caller asks for it or the first show event does.
void TMainForm::EnsureCreated() {
    if (!FCreated)
        FormCreate();
}

QAction* TMainForm::Action(std::string_view Name) const {
    return FActions->Action(Name);
}

void TMainForm::HideCommand(std::string_view Name) {
    Command(Name).SetVisible(false);
}

void TMainForm::SetStatusPanelWidth(int Panel, int Width) {
    FStatus->SetPanelWidth(Panel, Width);
}

int TMainForm::StatusPanelWidth(int Panel) const {
    return FStatus->PanelWidth(Panel);
}

QTabBar* TMainForm::LayerTabs() const {
    return FDrawingPanel->LayerTabs();
}

void TMainForm::SetLayerTabsWidth(int Width) {
    FDrawingPanel->SetLayerTabsWidth(Width);
}

TCanvasWidget* TMainForm::Canvas() const {
    return FDrawingPanel->Canvas();
}

QMenu* TMainForm::LayerMenu() const {
    return FActions->PopupMenu(place::LayerMenu);
}

void TMainForm::SetAppTitle(const std::string& Title) {
    FCore->SetAppTitle(Title);
    setWindowTitle(Cp1252ToQString(Title));
}

// Changes the visible titles alone; the core's application title stays, and FollowLink builds the
// captions it looks for from that title.
void TMainForm::ShowDocumentCaption(const QString& Caption) {
    setWindowTitle(Caption);
    if (UiSession* session = UiSession::Current())
        session->SetTitle(QStringToCp1252(Caption));
}

// --- Window creation, start-up, reset, close ---

void TMainForm::FormCreate() {
    FCreated = true;
    SetAppTitle(ApplicationTitle());
}

void TMainForm::FormShow() {
    // Set first, so showEvent does not enter here again, even if a later step throws.
    FStarted = true;
    TEditorCore& core = *FCore;
    const std::string programFolder = ProgramFolder();
    TProgramSetup* store = ProgramSetup();

    // 1. The evaluator's symbol table is ready before any numeric field evaluates.
    GlobalSymbolTable();
    // 2. The host's folder, from the host's own key; only inside a session, which has a settings store.
    if (store != nullptr) {
        TProgramSetupRegistry hostKey(kHostSettingsKey, false);
        core.ResolveHostFolder(&hostKey, programFolder);
    } else {
        core.ResolveHostFolder(nullptr, programFolder);
    }
    // 3. Placement and settings.
    RestoreWindowPlacement(*this);
    core.LoadSettings(store, programFolder);
    // 4. Panel widths.
    QList<int> sizes = FSplitter->sizes();
    // The stored widths are kept at 1 or more and the drawing panel takes the rest: with sizes
    // 121, 480 and 185 and stored widths 130 and 200, the sum 786 leaves 456 for the middle.
    int treeWidth = std::max(1, store != nullptr ? store->ReadIntegerDef("TreeWidth", sizes[0]) : sizes[0]);
    int paletteWidth =
        std::max(1, store != nullptr ? store->ReadIntegerDef("TemplateWidth", sizes[2]) : sizes[2]);
    FSplitter->setSizes(
        {treeWidth, std::max(1, sizes[0] + sizes[1] + sizes[2] - treeWidth - paletteWidth), paletteWidth});
    // A width of 1 is how ShowObjectTree hides the tree, so it counts as hidden here.
    core.Commands().Get(cmd::ShowObjectTree).SetChecked(treeWidth > 1);
    // 5. Help.
    std::error_code error;
    const bool helpExists = std::filesystem::exists(programFolder + kHelpFileName, error);
    // 6. The palette the settings name, else silently the built-in one.
    FPalettePanel->LoadStartupPalette(programFolder);
    // 7. Colours: the canvas surround in the selection colour, the palette halfway between it and white.
    QColor selection = menuBar()->palette().color(QPalette::Highlight);
    core.SetPanelColor(FromQColor(selection));
    QPalette panelPalette = FPalettePanel->palette();
    // Halfway to white for each channel: 100 becomes (100 + 255) / 2 = 177.
    panelPalette.setColor(QPalette::Window, QColor((selection.red() + 255) / 2, (selection.green() + 255) / 2,
                                                   (selection.blue() + 255) / 2));
    FPalettePanel->setPalette(panelPalette);
    QPalette drawingPalette = FDrawingPanel->palette();
    drawingPalette.setColor(QPalette::Window, selection);
    FDrawingPanel->setPalette(drawingPalette);
    // 8. Views, hit map and printer margins.
    core.PrepareCanvasView();
    std::optional<TPrinterMetrics> printer = DefaultPrinterMetrics();
    core.UpdatePrintMargins(printer ? &*printer : nullptr);
    // 9. Zoom box, layout, hints and menus.
    if (FZoomBox->findText(kZoomPageItem) < 0)
        FZoomBox->addItem(kZoomPageItem);
    FDrawingPanel->DrawPanelResize();
    core.PrepareCommands(helpExists);
    // The online help is offered only when the settings name its address.
    const std::string helpAddress = store != nullptr ? store->ReadStringDef("HelpURL", "") : std::string();
    Command(cmd::InternetHelpPage).SetHint(helpAddress);
    Command(cmd::InternetHelpPage).SetVisible(!helpAddress.empty());
    FActions->BuildMenus(*menuBar());
    // The toolbar leaves out commands without a handler, which works because the constructor has
    // connected them by now.
    BuildToolBar();
    // 10. The canvas shows.
    Canvas()->setVisible(true);
    // Notifications may have come before the panels existed, so the status texts, scroll bars and
    // cursor are pulled from the core once.
    for (int panel = 0; panel < kStatusPanelCount; ++panel)
        StatusTextChanged(panel);
    ScrollChanged();
    MouseToolChanged(core.MouseTool());
    core.SetMouseTool(core.MouseTool());
    core.RequestActionUpdate();
}

void TMainForm::ResetView() {
    FCore->ResetView(ProgramSetup());
}

bool TMainForm::NewDocumentAfterCloseQuery() {
    if (!FormCloseQuery())
        return false;
    FCore->NewDocument();
    SetAppTitle(AppTitle());
    ResetView();
    Canvas()->setVisible(true);
    return true;
}

TPropertyEditContext TMainForm::EditContext() const {
    return PropertyEditContext(*FCore);
}

bool TMainForm::DrawingApplied() const {
    return ModalResult() == mrOk;
}

bool TMainForm::FormCloseQuery() {
    return true;
}

void TMainForm::FormDestroy() {
    // A window that was never shown has not read the stored widths and placement; saving then
    // would overwrite them with the designed values.
    if (!FStarted)
        return;
    TProgramSetup* store = ProgramSetup();
    if (store == nullptr)
        return;
    // Errors are reported here because this runs in the destructor, which must not let an
    // exception out.
    RunReportingErrors([&] {
        FCore->SaveSettings(*store);
        QList<int> sizes = FSplitter->sizes();
        store->WriteInteger("TreeWidth", sizes.value(0, kDesignedTreeWidth));
        store->WriteInteger("TemplateWidth", sizes.value(2, kDesignedPaletteWidth));
        SaveWindowPlacement(*this);
    });
}

// Blocks in a nested event loop until closeEvent or the destructor quits it. The modality is set
// before show, since Qt does not change it on a window already visible. If the window is not
// visible after show, the loop is skipped, because nothing would be there to end it.
int TMainForm::ShowModal() {
    FModalResult = 0;
    setWindowModality(Qt::ApplicationModal);
    show();
    if (isVisible()) {
        QEventLoop loop;
        FModalLoop = &loop;
        loop.exec(QEventLoop::DialogExec);
        // The loop object lives on this stack frame, so the pointer must not outlast it.
        FModalLoop = nullptr;
    }
    return FModalResult;
}

// --- Events ---

bool TMainForm::event(QEvent* Event) {
    switch (Event->type()) {
    case QEvent::StatusTip:
        // Handled fully here: passed on, QMainWindow would write the tip to the status bar itself.
        FCore->ShowAppHint(QStringToCp1252(static_cast<QStatusTipEvent*>(Event)->tip()));
        return true;
    case QEvent::WindowActivate:
        FocusLeaveRequested();
        break;
    default:
        break;
    }
    return QMainWindow::event(Event);
}

void TMainForm::showEvent(QShowEvent* Event) {
    EnsureCreated();
    QMainWindow::showEvent(Event);
    if (!FStarted)
        RunReportingErrors([&] { FormShow(); });
}

void TMainForm::closeEvent(QCloseEvent* Event) {
    // Starts as false, so a close query that throws keeps the window open.
    bool canClose = false;
    RunReportingErrors([&] { canClose = FormCloseQuery(); });
    if (!canClose) {
        Event->ignore();
        return;
    }
    Event->accept();
    if (FModalLoop != nullptr)
        FModalLoop->quit();
}

// Watches the zoom box, its line edit and the colour buttons. Returning true swallows the event:
// the wheel must not also step the combo box, and Enter must not reach the line edit's own
// handling after ZoomBoxEntered.
bool TMainForm::eventFilter(QObject* Watched, QEvent* Event) {
    if ((Watched == FZoomBox || Watched == FZoomBox->lineEdit()) && Event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(Event);
        WindowWheel(wheel->globalPosition().toPoint(), wheel->angleDelta().y(),
                    ShiftStateOf(wheel->modifiers(), wheel->buttons()));
        return true;
    }
    if (Event->type() == QEvent::MouseButtonPress && Watched->isWidgetType() &&
        AttributeButtonPressed(static_cast<QWidget*>(Watched), static_cast<QMouseEvent*>(Event)->button()))
        return true;
    if (Watched == FZoomBox->lineEdit() && Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            ZoomBoxEntered();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            // Moves the focus to the window, so that HandlesKeysItself lets later keys through to
            // the core.
            setFocus();
            return true;
        }
    }
    if ((Watched == FZoomBox || Watched == FZoomBox->lineEdit()) && Event->type() == QEvent::FocusIn) {
        if (TDiagramLayer* layer = FCore->ActiveLayer()) {
            layer->DeselectAll();
            FCore->SetActiveObject(nullptr);
            FCore->InvalidateCanvas();
        }
    }
    return QMainWindow::eventFilter(Watched, Event);
}

// --- Zoom box ---

void TMainForm::ZoomBoxPicked(int Index) {
    if (Index < 0 || Index >= FZoomBox->count())
        return;
    if (FZoomBox->itemText(Index) == kZoomPageItem) {
        // Put off to the next event loop turn, when the box has finished handling the pick;
        // FitPageFromZoomBox then clears the picked entry.
        QTimer::singleShot(0, this, &TMainForm::FitPageFromZoomBox);
        return;
    }
    const std::string text = QStringToCp1252(FZoomBox->itemText(Index));
    RunReportingErrors([&] { FCore->ApplyZoomText(text); });
}

void TMainForm::ZoomBoxEntered() {
    const QString typed = FZoomBox->currentText();
    if (typed.trimmed() == kZoomPageItem) {
        QTimer::singleShot(0, this, &TMainForm::FitPageFromZoomBox);
        return;
    }
    RunReportingErrors([&] { FCore->ApplyZoomText(QStringToCp1252(typed)); });
}

void TMainForm::FitPageFromZoomBox() {
    FSettingZoomText = true;
    FZoomBox->setCurrentIndex(-1);
    FSettingZoomText = false;
    RunReportingErrors([&] { FCore->FitPageZoom(); });
}

// --- Core notifications ---

void TMainForm::CanvasInvalidated() {
    if (FDrawingPanel != nullptr)
        Canvas()->update();
}

void TMainForm::PaletteInvalidated() {
    if (FPalettePanel != nullptr)
        FPalettePanel->PaletteInvalidated();
}

void TMainForm::ActionUpdateRequested() {
    // Requests that arrive while the timer runs are covered by the pending shot.
    if (!FIdleTimer.isActive())
        FIdleTimer.start();
}

void TMainForm::RunIdleUpdate() {
    if (FCore->ActionsDirty())
        RunReportingErrors([&] { FCore->UpdateActions(); });
}

void TMainForm::StatusTextChanged(int Panel) {
    FStatus->SetText(Panel, Cp1252ToQString(FCore->StatusText()[Panel]));
}

void TMainForm::ActiveLayerChanged(int LayerIndex) {
    QTabBar* tabs = LayerTabs();
    // The reverse of the mapping in the tab slot: -1 selects tab 3, 1 selects tab 1. Indexes
    // without a tab are ignored.
    int tab = LayerIndex == -1 ? 3 : LayerIndex;
    if (tab < 0 || tab >= tabs->count())
        return;
    // Without the block, setCurrentIndex would emit currentChanged and run the slot that sets the
    // core's active layer.
    QSignalBlocker block(tabs);
    tabs->setCurrentIndex(tab);
}

void TMainForm::ZoomTextChanged(const std::string& Text) {
    QSignalBlocker block(FZoomBox);
    FZoomBox->setEditText(Cp1252ToQString(Text));
}

void TMainForm::ScrollChanged() {
    if (FDrawingPanel != nullptr)
        FDrawingPanel->SyncScrollBars();
}

void TMainForm::MouseToolChanged(int /*Tool*/) {
    if (FDrawingPanel == nullptr)
        return;
    // A tool's own cursor wins; with crNone the standard shape is used. CanvasCursorChanged
    // follows the same rule, so hover results do not replace a tool's cursor.
    const TToolCursor cursor = FCore->ToolCursor();
    Canvas()->setCursor(cursor.Program != crNone ? EditorCursor(cursor.Program) : CanvasCursor(cursor.Shape));
}

void TMainForm::RubberBandChanged() {
    if (FDrawingPanel != nullptr)
        Canvas()->update();
}

void TMainForm::CanvasCursorChanged(int Cursor) {
    if (FDrawingPanel != nullptr && FCore->ToolCursor().Program == crNone)
        Canvas()->setCursor(CanvasCursor(Cursor));
}

void TMainForm::CanvasHintChanged(const std::string& Hint) {
    if (FDrawingPanel != nullptr)
        Canvas()->setToolTip(Cp1252ToQString(Hint));
}

void TMainForm::LinkFollowed(const std::string& Target) {
    FollowLink(Target);
}

void TMainForm::ActiveObjectChanged() {
    FObjectTree->ShowActiveObject();
    UpdateAttributeButtons();
}

void TMainForm::ObjectTreeRebuildRequested() {
    FObjectTree->Rebuild();
}

void TMainForm::QuickSearchRequested(const std::string& Text) {
    if (OnQuickSearch)
        OnQuickSearch(Text);
}

// A diagram link first looks for an editor window by its caption and brings it to the front,
// undoing minimisation before raise. If no window has that caption, or for other links, the target
// becomes a URL and goes to the opener.
void TMainForm::FollowLink(const std::string& Target) {
    if (IsDiagramLink(Target)) {
        const QString caption = Cp1252ToQString(DiagramWindowCaption(Target, FCore->AppTitle()));
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* editor = qobject_cast<TMainForm*>(window);
            if (editor == nullptr || editor->windowTitle() != caption)
                continue;
            if (editor->isHidden())
                return;
            if (editor->isMinimized())
                editor->showNormal();
            editor->raise();
            editor->activateWindow();
            return;
        }
    }
    // Folder of the current file, passed along with the target: "/plans/site/a.zrd" gives
    // "/plans/site". It stays empty for a document without a file name.
    std::string folder;
    if (!FCore->FileName().empty())
        folder = QStringToCp1252(QFileInfo(Cp1252ToQString(FCore->FileName())).absolutePath());
    const QUrl url = LinkTargetUrl(Target, folder);
    if (!UrlOpener()(url))
        throw Exception("Cannot open the link \"" + Target + "\"");
}

// --- Keyboard and wheel ---

bool TMainForm::HandlesKeysItself() const {
    // With no focus widget the window takes the keys. It leaves them to edit boxes and to children
    // of the tree and palette panels, which need them for typing and moving about.
    QWidget* focus = QApplication::focusWidget();
    return focus == nullptr ||
           !(IsEditBox(focus) || (FTreePanel != nullptr && FTreePanel->isAncestorOf(focus)) ||
             (FPalettePanel != nullptr && FPalettePanel->isAncestorOf(focus)));
}

void TMainForm::keyPressEvent(QKeyEvent* Event) {
    if (!HandlesKeysItself()) {
        QMainWindow::keyPressEvent(Event);
        return;
    }
    const TShiftState shift = ShiftStateOf(Event->modifiers(), QApplication::mouseButtons());
    bool handled = false;
    RunReportingErrors([&] {
        // A held space bar repeats; the repeats are swallowed so the core sees a single press,
        // matching the single release that keyReleaseEvent passes on.
        if (Event->key() == Qt::Key_Space && Event->isAutoRepeat())
            handled = true;
        else
            handled = FCore->KeyDown(Event->key(), shift);
        // KeyPress gets typed characters that KeyDown did not use. With Ctrl or Alt down the key
        // is a shortcut and not text. Counting in UCS-4 makes a character outside the basic plane
        // one code point, where UTF-16 would give two units.
        if (!handled && (Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0) {
            const QList<uint> typed = Event->text().toUcs4();
            if (typed.size() == 1)
                handled = FCore->KeyPress(typed.front());
        }
    });
    if (handled)
        Event->accept();
    else
        QMainWindow::keyPressEvent(Event);
}

void TMainForm::keyReleaseEvent(QKeyEvent* Event) {
    if (!Event->isAutoRepeat() &&
        FCore->KeyUp(Event->key(), ShiftStateOf(Event->modifiers(), QApplication::mouseButtons()))) {
        Event->accept();
        return;
    }
    QMainWindow::keyReleaseEvent(Event);
}

void TMainForm::wheelEvent(QWheelEvent* Event) {
    WindowWheel(Event->globalPosition().toPoint(), Event->angleDelta().y(),
                ShiftStateOf(Event->modifiers(), Event->buttons()));
    Event->accept();
}

// Decides by pointer position who gets the wheel: in the toolbar the zoom controls or an attribute
// button, over the palette the palette, elsewhere the core. The zoom box filter, wheelEvent and
// the canvas signal all come through here, so one rule holds wherever the event landed.
void TMainForm::WindowWheel(QPoint GlobalPos, int Delta, TShiftState Shift) {
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && FTreePanel->isAncestorOf(focus))
        return;
    const QPoint inBar = FToolBar->mapFromGlobal(GlobalPos);
    const QPoint inWindow = mapFromGlobal(GlobalPos);
    // QRect::bottom() is top + height - 1, so + 1 gives the first row below the bar: a bar at 24
    // with height 28 has bottom 51, and y = 52 belongs to the area below.
    if (inWindow.y() < FToolBar->geometry().bottom() + 1) {
        if (inBar.y() < 0 || !FToolBar->isVisible())
            return; // the menu bar
        QWidget* control = FToolBar->childAt(inBar);
        // childAt may return an inner widget such as the line edit of the zoom box, so the walk
        // goes up the parents until it meets the box, the zoom button or the bar.
        for (QWidget* w = control; w != nullptr && w != FToolBar; w = w->parentWidget())
            if (w == FZoomBox ||
                (Action(cmd::ZoomTool) != nullptr && w == FToolBar->widgetForAction(Action(cmd::ZoomTool)))) {
                if (w->isEnabled())
                    StepZoomBox(Delta);
                return;
            }
        for (const char* name : {cmd::LineWidth, cmd::CornerRadius, cmd::LineColor, cmd::FillColor,
                                 cmd::GradientColor, cmd::LineStart, cmd::LineEnd})
            if (QAction* action = Action(name);
                action != nullptr && control != nullptr && FToolBar->widgetForAction(action) == control) {
                RunReportingErrors([&] { FCore->AttributeWheel(name, Delta); });
                return;
            }
        return;
    }
    // Ctrl sends the wheel to the core even over the palette. The test looks at the left edge
    // alone, since the palette is the last panel of the splitter. A delta of 120 scrolls by -60.
    if ((Shift & ssCtrl) == 0 && FPalettePanel->isVisible() && FPalettePanel->width() > 1 &&
        FPalettePanel->mapFromGlobal(GlobalPos).x() >= 0) {
        FPalettePanel->ScrollBy(-Delta / 2);
        return;
    }
    RunReportingErrors([&] { FCore->Wheel(Delta, Shift); });
}

void TMainForm::StepZoomBox(int Delta) {
    // An editable box keeps its last picked index while other texts are shown: the text decides.
    int index = FZoomBox->findText(FZoomBox->currentText());
    // A text that is not in the list falls back to the last picked entry, and without one to
    // "100%".
    if (index < 0)
        index = FZoomBox->currentIndex();
    if (index < 0)
        index = FZoomBox->findText("100%");
    FZoomBox->setFocus();
    if (Delta == 0)
        return;
    const int last = FZoomBox->count() - 1;
    // Turning the wheel up moves to the previous entry, down to the next, and stops at both ends:
    // at index 0 an upward turn stays at 0.
    const int next = std::clamp(index + (Delta > 0 ? -1 : 1), 0, last);
    {
        QSignalBlocker block(FZoomBox);
        FZoomBox->setCurrentIndex(next);
    }
    // setCurrentIndex does not emit activated, so the pick is reported by hand.
    ZoomBoxPicked(next);
}

void TMainForm::FocusLeaveRequested() {
    // Takes the focus out of an edit box of this window, so keys reach the window again; focus in
    // another window or on other widgets is left alone.
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && isAncestorOf(focus) && IsEditBox(focus))
        setFocus();
}

// --- Commands of the window ---

void TMainForm::ConnectWindowCommands() {
    Command(cmd::Close).SetHandler([this] { close(); });
    Command(cmd::ShowObjectTree).SetHandler([this] {
        TCommand& command = Command(cmd::ShowObjectTree);
        command.SetChecked(!command.Checked());
        ShowObjectTree(command.Checked());
    });
    Command(cmd::FindText).SetHandler([this] {
        if (FFindForm == nullptr)
            FFindForm = new TFindTextForm(*FCore, this);
        FFindForm->Open();
    });
    Command(cmd::HelpContents).SetHandler([] {
        const std::string manual = ProgramFolder() + kHelpFileName;
        if (!UrlOpener()(QUrl::fromLocalFile(Cp1252ToQString(manual))))
            throw Exception("Cannot open " + manual);
    });
    // Opens the address its hint holds: the "HelpURL" setting, read at start-up.
    Command(cmd::InternetHelpPage).SetHandler([this] {
        const std::string address = Command(cmd::InternetHelpPage).Hint();
        if (!UrlOpener()(QUrl(Cp1252ToQString(address))))
            throw Exception("Cannot open " + address);
    });
    ConnectDialogCommands();
    ConnectAttributeCommands();
    ConnectClipboardCommands(*this, *FCore);
    Command(cmd::ExpressionEvaluator).SetHandler([this] {
        TExpressionEvalForm form(nullptr, this);
        form.exec();
    });
}

// The tree gives or takes its width from the drawing panel, and hiding means a width of 1. Showing
// it from sizes 1 and 650 gives 130 and 650 + 1 - 130 = 521; hiding brings 1 and 650 back. Hiding
// also drops the nodes, so showing has to rebuild them.
void TMainForm::ShowObjectTree(bool Show) {
    QList<int> sizes = FSplitter->sizes();
    int tree = Show ? kShownTreeWidth : 1;
    sizes[1] = std::max(1, sizes[1] + sizes[0] - tree);
    sizes[0] = tree;
    FSplitter->setSizes(sizes);
    if (Show) {
        FObjectTree->Rebuild();
        FCore->InvalidateCanvas();
    } else {
        FObjectTree->RemoveAllNodes();
    }
}

void TMainForm::BuildToolBar() {
    FToolBar->clear();
    auto addCommands = [this](const std::vector<const char*>& names) {
        // Tells the caller whether a button was added, so that no separator follows an empty
        // group.
        bool any = false;
        for (const char* name : names)
            if (Command(name).HasHandler()) {
                FToolBar->addAction(Action(name));
                any = true;
            }
        return any;
    };
    if (addCommands({cmd::DefaultFont}))
        FToolBar->addSeparator();
    addCommands({cmd::EditTool, cmd::ZoomTool, cmd::MoveCanvas});
    FToolBar->addWidget(FZoomBox);
    FToolBar->addSeparator();
    std::vector<const char*> drawCommands;
    for (const TDrawingTool& tool : DrawingTools())
        drawCommands.push_back(tool.Command);
    if (addCommands(drawCommands))
        FToolBar->addSeparator();
    addCommands({cmd::LineWidth, cmd::CornerRadius, cmd::LineColor, cmd::FillColor, cmd::GradientColor,
                 cmd::TextColor, cmd::LineStart, cmd::LineEnd});
    // Right clicks on the colour buttons clear the colour.
    for (const char* name : {cmd::LineColor, cmd::FillColor, cmd::GradientColor})
        if (QWidget* button = FToolBar->widgetForAction(Action(name)))
            button->installEventFilter(this);
    // The buttons are new, so the record of what they showed is dropped before the update.
    FShownAttributes.clear();
    UpdateAttributeButtons();
}

void TMainForm::ShowLayerMenu(QPoint GlobalPos) {
    QMenu* menu = LayerMenu();
    if (menu == nullptr)
        return;
    RunIdleUpdate();
    menu->popup(GlobalPos);
}

QPoint TMainForm::LayerMenuPosition() const {
    QMenu* menu = LayerMenu();
    int height = menu != nullptr ? menu->sizeHint().height() : 0;
    QRect panel = FStatus->PanelRect(spLayer);
    // The menu opens upwards: its height is taken off the top of the status bar, so with a height
    // of 90 it starts 90 pixels above and ends at the bar.
    return FStatus->mapToGlobal(QPoint(panel.left() + 2, 0)) - QPoint(0, height);
}

} // namespace markplate
