/*
 * Shows a template palette and turns pointer, wheel and key events on it into calls on the palette
 * model, the editor core and the host window. The picture paints what the palette renders and
 * keeps the state of a drag itself, from a press through the moves to the release that drops a
 * copy on the canvas. The pressed template is shared through the core's PaletteHot, which the
 * popup menu and the property editor read, so a press has to be registered before either opens.
 * Palettes chosen in the list or in the library menu go through one load method, which then
 * updates the name shown.
 */
#include "editor_ui/palette_panel.h"

#include "dialogs/error_handler.h"
#include "editor/command_table.h"
#include "editor_ui/canvas_widget.h"
#include "model/units.h"
#include "object_dialogs/property_editor_form.h"
#include "platform/codepage.h"
#include "settings/program_setup.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cstdlib>

namespace markplate {

// --- The list of palettes ---

TPaletteList::TPaletteList(TPalettePanel& Panel, QWidget* Parent) : QComboBox(Parent), FPanel(Panel) {}

void TPaletteList::showPopup() {
    // The entries are replaced before the base class opens the list, so the popup already shows
    // the refilled ones.
    RunReportingErrors([&] { FPanel.RefillList(); });
    QComboBox::showPopup();
}

// --- The palette picture ---

TPalettePicture::TPalettePicture(TPalettePanel& Panel, QWidget* Parent) : QWidget(Parent), FPanel(Panel) {
    setObjectName("PalettePicture");
    // Without tracking, Qt sends moves only while a button is down, and the PointerMoved call for
    // a free pointer would not be reached.
    setMouseTracking(true);
    // Qt no longer erases the background, so paintEvent has to cover the whole widget;
    // PaletteInvalidated keeps the widget at the picture's size for that.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPalettePicture::paintEvent(QPaintEvent* /*Event*/) {
    TTemplatePalette& palette = FPanel.Palette();
    // Paint comes first because FPicture, drawn below, is the image it works on.
    RunReportingErrors([&] { palette.Paint(); });
    QPainter painter(this);
    painter.drawImage(0, 0, palette.FPicture);
}

void TPalettePicture::mousePressEvent(QMouseEvent* Event) {
    const QPoint pos = Event->position().toPoint();
    const bool right = Event->button() == Qt::RightButton;
    TBaseObject* pressed = FPanel.Palette().Press(pos.x(), pos.y(), !right);
    // A further press during a drag ends that drag. Only a press on a template with a button other
    // than the right one sets a new start point, so a press on empty ground cannot become a drag.
    CancelDrag();
    if (right)
        FPanel.ShowPopupMenu(Event->globalPosition().toPoint());
    else if (pressed != nullptr)
        FDragStart = pos;
    Event->accept();
}

void TPalettePicture::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint pos = Event->position().toPoint();
    if (FDragStart && (Event->buttons() & (Qt::LeftButton | Qt::MiddleButton)) != 0) {
        const QPoint moved = pos - *FDragStart;
        // Each axis is tested on its own against the start point: with a threshold of 4, a move by
        // (3, 3) is still a click and one by (4, 0) starts the drag. Once set, FDragging stays on
        // even if the pointer comes back to the start.
        if (!FDragging &&
            (std::abs(moved.x()) >= kPaletteDragThreshold || std::abs(moved.y()) >= kPaletteDragThreshold))
            FDragging = true;
        // The cursor is chosen anew on each move with the same test the release uses, so the copy
        // cursor shows where a drop would be taken.
        if (FDragging)
            setCursor(DropTargetAt(Event->globalPosition().toPoint()) != nullptr ? Qt::DragCopyCursor
                                                                                 : Qt::ForbiddenCursor);
        return;
    }
    if (Event->buttons() == Qt::NoButton && Event->modifiers() == Qt::NoModifier)
        FPanel.Palette().PointerMoved(pos.x(), pos.y());
}

void TPalettePicture::mouseReleaseEvent(QMouseEvent* Event) {
    // Read before CancelDrag, which resets the flag and restores the cursor before the drop runs.
    const bool dropping = FDragging;
    CancelDrag();
    Event->accept();
    if (dropping) {
        const QPoint global = Event->globalPosition().toPoint();
        if (TCanvasWidget* canvas = DropTargetAt(global)) {
            // The core gets the drop point in the canvas's own coordinates: with the canvas corner
            // at (300, 100) on the screen, a release at (450, 180) drops at (150, 80).
            const QPoint at = canvas->mapFromGlobal(global);
            RunReportingErrors([&] { FPanel.Core().DropPaletteObject(TPoint{at.x(), at.y()}); });
        }
    }
    FPanel.TakeFocusAway();
}

void TPalettePicture::mouseDoubleClickEvent(QMouseEvent* Event) {
    // The second press of a double click arrives as this event alone.
    const QPoint pos = Event->position().toPoint();
    FPanel.Palette().Press(pos.x(), pos.y(), true);
    // No start point is left after a double click, so moving on with the button held drags
    // nothing.
    CancelDrag();
    Event->accept();
    RunReportingErrors([&] { FPanel.EditPressedTemplate(); });
}

void TPalettePicture::CancelDrag() {
    FDragStart.reset();
    if (FDragging) {
        FDragging = false;
        unsetCursor();
    }
}

TCanvasWidget* TPalettePicture::DropTargetAt(QPoint GlobalPos) const {
    TCanvasWidget* canvas = FPanel.Host().Canvas();
    // Asks for the topmost widget at the point, so a window lying over the canvas blocks the drop.
    // The result is null outside the application's own windows.
    QWidget* target = QApplication::widgetAt(GlobalPos);
    if (canvas == nullptr || target == nullptr || !canvas->isVisible())
        return nullptr;
    // Child widgets of the canvas count as the canvas.
    return target == canvas || canvas->isAncestorOf(target) ? canvas : nullptr;
}

// --- The panel ---

TPalettePanel::TPalettePanel(TPaletteHost& Host, QWidget* Parent)
    : QWidget(Parent), FHost(Host), FPalette(Host.Core()) {
    setObjectName("PalettePanel");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);

    auto* top = new QHBoxLayout;
    top->setSpacing(1);
    FList = new TPaletteList(*this, this);
    FList->setObjectName("PaletteList");
    FList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    FList->setMinimumContentsLength(4);
    // The filter is set on the list, the picture and the viewport, and eventFilter tells them
    // apart by Watched.
    FList->installEventFilter(this);
    // Qt emits activated only for a choice by the user, so setting the index from code loads
    // nothing.
    connect(FList, &QComboBox::activated, this, [this](int index) { ListActivated(index); });
    top->addWidget(FList, 1);
    FLoadButton = new QToolButton(this);
    FLoadButton->setObjectName("PaletteLoadButton");
    FLoadButton->setText("...");
    connect(FLoadButton, &QToolButton::clicked, this, [this] {
        RunReportingErrors([&] { Core().Commands().Get(cmd::LoadTemplatePalette).Execute(); });
    });
    top->addWidget(FLoadButton);
    layout->addLayout(top);

    FScroll = new QScrollArea(this);
    FScroll->setObjectName("PaletteScrollArea");
    FScroll->setStatusTip(kPaletteHint);
    FScroll->setFrameShape(QFrame::NoFrame);
    FScroll->setBackgroundRole(QPalette::Window);
    // The scroll area leaves the picture's size alone; PaletteInvalidated sets it.
    FScroll->setWidgetResizable(false);
    FScroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FPicture = new TPalettePicture(*this, FScroll);
    FPicture->installEventFilter(this);
    FScroll->setWidget(FPicture);
    FScroll->viewport()->setMouseTracking(true);
    FScroll->viewport()->installEventFilter(this);
    layout->addWidget(FScroll, 1);

    ShowPaletteName(FPalette.FDisplayName);
    ConnectCommands();
    // Gives the picture its first size, so it has to follow the creation of FPicture.
    PaletteInvalidated();
}

TPalettePanel::~TPalettePanel() = default;

void TPalettePanel::LoadPalette(const std::optional<std::string>& FileName) {
    // The load runs first and returns the name to show; if it throws, this method leaves the list
    // untouched.
    ShowPaletteName(FPalette.LoadPalette(FileName, ProgramSetup()));
}

void TPalettePanel::LoadStartupPalette(const std::string& ProgramFolder) {
    ShowPaletteName(FPalette.LoadStartupPalette(ProgramSetup(), ProgramFolder));
}

void TPalettePanel::ShowPaletteName(const std::string& Name) {
    const QString text = Cp1252ToQString(Name);
    QSignalBlocker block(FList);
    // The search is exact and case-sensitive. A name not found gives -1, and the list is then
    // reduced to that single entry.
    int index = FList->findText(text);
    if (index < 0) {
        FList->clear();
        FList->addItem(text);
        index = 0;
    }
    FList->setCurrentIndex(index);
}

void TPalettePanel::RefillList() {
    // Kept before clear(), which empties the current text too.
    const QString current = FList->currentText();
    QSignalBlocker block(FList);
    FList->clear();
    for (const std::string& entry : FPalette.PaletteListEntries())
        FList->addItem(Cp1252ToQString(entry));
    FList->setCurrentIndex(FList->findText(current));
}

void TPalettePanel::ListActivated(int Index) {
    if (Index < 0)
        return;
    const std::string entry = QStringToCp1252(FList->itemText(Index));
    RunReportingErrors([&] {
        // Entry 0 loads with no file name, as the "Default" item of the library menu does; the
        // text of other entries is turned into a file name first.
        LoadPalette(Index == 0 ? std::nullopt : std::optional<std::string>(FPalette.PaletteFileOf(entry)));
    });
}

void TPalettePanel::PaletteInvalidated() {
    const QSize size = FPalette.PictureSize();
    if (FPicture->size() != size)
        FPicture->resize(size);
    // Needed even when the size is unchanged, since then no resize asks for a repaint.
    FPicture->update();
}

void TPalettePanel::ScrollBy(int Pixels) {
    QScrollBar* bar = FScroll->verticalScrollBar();
    // The scroll bar clamps the value to its range: from 10, a scroll by -30 ends at 0.
    bar->setValue(bar->value() + Pixels);
}

void TPalettePanel::TakeFocusAway() {
    QWidget* focus = QApplication::focusWidget();
    // Focus in another window, such as a dialog, is left alone, because isAncestorOf covers only
    // widgets within the same window.
    if (focus != nullptr && focus != &FHost.Window() && FHost.Window().isAncestorOf(focus))
        FHost.Window().setFocus();
}

bool TPalettePanel::eventFilter(QObject* Watched, QEvent* Event) {
    switch (Event->type()) {
    case QEvent::Wheel: {
        // The window decides: zoom with Ctrl, otherwise this panel scrolls.
        auto* wheel = static_cast<QWheelEvent*>(Event);
        FHost.WindowWheel(wheel->globalPosition().toPoint(), wheel->angleDelta().y(),
                          ShiftStateOf(wheel->modifiers(), wheel->buttons()));
        // Consumed for all watched widgets, so the wheel does not also change the list's entry or
        // scroll the area a second time.
        return true;
    }
    case QEvent::MouseButtonPress:
        // Only the ground beside the picture; the picture handles its own presses. The pressed
        // template is forgotten before the popup opens, since the menu reads it to enable its
        // items.
        if (Watched == FScroll->viewport()) {
            FPalette.ForgetPressed();
            if (static_cast<QMouseEvent*>(Event)->button() == Qt::RightButton)
                ShowPopupMenu(static_cast<QMouseEvent*>(Event)->globalPosition().toPoint());
        }
        break;
    case QEvent::MouseMove:
        if (Watched == FScroll->viewport() && static_cast<QMouseEvent*>(Event)->buttons() == Qt::NoButton)
            Core().ShowAppHint(kPaletteHint);
        break;
    case QEvent::KeyPress:
        if (Watched == FList) {
            const int key = static_cast<QKeyEvent*>(Event)->key();
            if (key == Qt::Key_Escape) {
                TakeFocusAway();
                // Consumed, so the combo box does not handle the key as well.
                return true;
            }
            if (key == Qt::Key_F10) {
                RunReportingErrors([&] { Core().KeyDown(Qt::Key_F10, 0); });
                return true;
            }
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(Watched, Event);
}

// --- Popup menu ---

void TPalettePanel::BuildPopupMenu() {
    // Owned by the panel and built once; ShowPopupMenu refreshes the items that depend on the
    // pressed template.
    FPopup = new QMenu(this);
    FPopup->setObjectName("PalettePopupMenu");
    // The properties item shares the hint of the object's "Properties..." command.
    const QString hint = Cp1252ToQString(Core().Commands().Get(cmd::Properties).Hint());
    FPropertiesItem = FPopup->addAction(hint);
    FPropertiesItem->setStatusTip(hint);
    connect(FPropertiesItem, &QAction::triggered, this,
            [this] { RunReportingErrors([&] { EditPressedTemplate(); }); });
    FPopup->setDefaultAction(FPropertiesItem);
    FDeleteItem = FPopup->addAction(kDeleteTemplateCaption);
    FDeleteItem->setStatusTip(kDeleteTemplateCaption);
    connect(FDeleteItem, &QAction::triggered, this,
            [this] { RunReportingErrors([&] { FPalette.DeletePressed(); }); });
    FPopup->addSeparator();

    FLibraryMenu = FPopup->addMenu(kLibraryMenuCaption);
    FLibraryMenu->setObjectName("PaletteLibraryMenu");
    FLibraryMenu->menuAction()->setStatusTip(kLibraryMenuHint);
    FLibraryMenu->setToolTipsVisible(true);
    // This action and the separator after it must stay the first two entries, because
    // FillLibraryMenu deletes everything from index 2 on.
    QAction* standard = FLibraryMenu->addAction(kDefaultPaletteCaption);
    connect(standard, &QAction::triggered, this,
            [this] { RunReportingErrors([&] { LoadPalette(std::nullopt); }); });
    FLibraryMenu->addSeparator();
    connect(FLibraryMenu, &QMenu::aboutToShow, this, [this] { FillLibraryMenu(); });

    // The host's own actions are shared here, and the menu does not take ownership of them. Names
    // for which the host has no action are left out.
    for (const char* name : {cmd::LoadTemplatePalette, cmd::SaveTemplatePalette, cmd::MakePaletteFromLayer,
                             cmd::CopyTemplatesToPage})
        if (QAction* action = FHost.Action(name))
            FPopup->addAction(action);
}

void TPalettePanel::FillLibraryMenu() {
    // A copy of the action list, so removing actions does not disturb the loop. With three files
    // listed there are five entries, and indexes 2 to 4 go; the "No files found" item goes the
    // same way.
    const QList<QAction*> entries = FLibraryMenu->actions();
    // "Default" and its separator stay.
    for (qsizetype i = 2; i < entries.size(); ++i) {
        FLibraryMenu->removeAction(entries[i]);
        delete entries[i];
    }
    const std::vector<std::string> files = FPalette.PaletteFiles();
    for (const std::string& file : files) {
        QAction* entry = FLibraryMenu->addAction(Cp1252ToQString(PaletteDisplayName(file)));
        entry->setData(QString::fromStdString(file));
        entry->setToolTip(Cp1252ToQString(file));
        // The file name is captured by value because the vector is gone by the time the item is
        // chosen.
        connect(entry, &QAction::triggered, this,
                [this, file] { RunReportingErrors([&] { LoadPalette(file); }); });
    }
    if (files.empty())
        FLibraryMenu->addAction(kNoPaletteFiles)->setEnabled(false);
}

void TPalettePanel::ShowPopupMenu(QPoint GlobalPos) {
    // Built on first use: the window's actions for the palette commands exist by then.
    if (FPopup == nullptr)
        BuildPopupMenu();
    const bool pressed = Core().PaletteHot() != nullptr;
    FPropertiesItem->setEnabled(pressed);
    FDeleteItem->setEnabled(pressed);
    // A name is shown as it is, without accelerator markers.
    FPropertiesItem->setText(
        Cp1252ToQString(FPalette.PropertiesCaption(Core().Commands().Get(cmd::Properties).Hint()))
            .replace('&', QStringLiteral("&&")));
    // Returns at once; the chosen item runs later and reads the pressed template then.
    FPopup->popup(GlobalPos);
}

void TPalettePanel::EditPressedTemplate() {
    bool accepted = false;
    if (TBaseObject* pressed = Core().PaletteHot())
        accepted = EditProperties(&FHost.Window(), *pressed, Core().Setup(), false, FHost.EditContext());
    // Also told when nothing was pressed or the editor was cancelled, with false in both cases.
    FPalette.TemplatePropertiesEdited(accepted);
    TakeFocusAway();
}

} // namespace markplate
